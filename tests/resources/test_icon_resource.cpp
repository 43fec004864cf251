// The window icon as the program sets it: every size of the drawing, compiled into the program
// with Qt's resource system, each the very picture of its icon file.

#include "WindowIcon.h"

#include <QIcon>
#include <QImage>
#include <QTest>
#include <algorithm>

class TestIconResource final : public QObject {
    Q_OBJECT

private slots:
    void everySizeIsItsOwnPicture_data();
    void everySizeIsItsOwnPicture();
    void noOtherSizes();
};

namespace {
const QList<int> kSizes { 16, 22, 24, 32, 48, 64, 128, 256 };
}

void TestIconResource::everySizeIsItsOwnPicture_data()
{
    QTest::addColumn<int>("size");
    for (const int size : kSizes)
        QTest::addRow("%d", size) << size;
}

void TestIconResource::everySizeIsItsOwnPicture()
{
    QFETCH(int, size);
    const QIcon icon = znk::windowIcon();
    QVERIFY2(icon.availableSizes().contains(QSize(size, size)), "the window icon lacks this size");
    const QImage shown = icon.pixmap(QSize(size, size)).toImage();
    const QImage drawn(QStringLiteral(ZNK_RESOURCES_DIR "/znakovnik-%1.png").arg(size));
    QVERIFY(!drawn.isNull());
    QCOMPARE(shown.size(), QSize(size, size));
    QVERIFY(shown.hasAlphaChannel());
    // the same pixels: the platform is handed the drawing for this size, not another one scaled
    // (compared premultiplied, as a pixmap holds them)
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0); // transparent around the sheet
}

void TestIconResource::noOtherSizes()
{
    QList<int> sizes;
    for (const QSize &size : znk::windowIcon().availableSizes()) {
        QCOMPARE(size.width(), size.height());
        sizes << size.width();
    }
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, kSizes);
}

QTEST_MAIN(TestIconResource)
#include "test_icon_resource.moc"
