// The window icon as the program finds it: compiled into the executable with Qt's resource
// system under the path that main() passes to QIcon, and the very picture of the icon file.

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>

namespace {
const QString kResourcePath = QStringLiteral(":/znakovnik/znakovnik.png");
}

class TestIconResource final : public QObject {
    Q_OBJECT

private slots:
    void iconIsCompiledIn();
    void iconIsTheDrawnPicture();
};

void TestIconResource::iconIsCompiledIn()
{
    QVERIFY2(QFile::exists(kResourcePath), "the window icon is not in the program's resources");
    const QIcon icon(kResourcePath);
    QVERIFY(!icon.isNull());
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QCOMPARE(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
}

void TestIconResource::iconIsTheDrawnPicture()
{
    const QImage compiled(kResourcePath);
    const QImage drawn(QStringLiteral(ZNK_RESOURCES_DIR "/znakovnik.png"));
    QVERIFY(!drawn.isNull());
    QCOMPARE(compiled.size(), QSize(32, 32));
    QVERIFY(compiled.hasAlphaChannel());
    QCOMPARE(compiled.convertToFormat(QImage::Format_ARGB32),
             drawn.convertToFormat(QImage::Format_ARGB32));
    // transparent around the sheet, opaque on it
    QCOMPARE(qAlpha(compiled.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(compiled.pixel(10, 16)), 255);
}

QTEST_MAIN(TestIconResource)
#include "test_icon_resource.moc"
