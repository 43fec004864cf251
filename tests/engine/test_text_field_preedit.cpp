// An input method's pre-edit in both fields, sent as QInputMethodEvent to the real field and read
// back from what the field paints: the text after the caret moves aside for it (in the memo the
// caret's line re-wraps), the text and its counts never hold it, a commit inserts what it commits,
// and the one-line field scrolls to show it and goes back when it is cancelled.

#include "FieldTestSupport.h"
#include "TextField.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QInputMethodEvent>
#include <QTest>

using namespace znk;

namespace {

using Fixture = test::FieldWindow;

const QString kText = QStringLiteral("abc defghijklmnop");
const QString kPreedit = QStringLiteral("WWWW");

void compose(TextField &field, const QString &preedit)
{
    QList<QInputMethodEvent::Attribute> attributes;
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1);
    QInputMethodEvent event(preedit, attributes);
    QApplication::sendEvent(&field, &event);
}

void commit(TextField &field, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(&field, &event);
}

QImage painted(TextField &field) { return field.grab().toImage().convertToFormat(QImage::Format_RGB32); }

bool inked(const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

// The rightmost column with ink in `rect`, or -1.
int rightmostInk(const QImage &image, const QRectF &rect)
{
    const QRect r = rect.toAlignedRect() & image.rect();
    for (int x = r.right(); x >= r.left(); --x) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            if (inked(image, x, y))
                return x;
        }
    }
    return -1;
}

bool hasInk(const QImage &image, const QRectF &rect) { return rightmostInk(image, rect) >= 0; }

int leftmostInk(const QImage &image, const QRectF &rect)
{
    const QRect r = rect.toAlignedRect() & image.rect();
    for (int x = r.left(); x <= r.right(); ++x) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            if (inked(image, x, y))
                return x;
        }
    }
    return -1;
}

} // namespace

class TestTextFieldPreedit : public QObject {
    Q_OBJECT
private slots:
    void pushesTheRestAside_data() { test::addFieldRows(); }
    void pushesTheRestAside();
    void rightToLeftPushesTheRestLeft_data() { test::addFieldRows(); }
    void rightToLeftPushesTheRestLeft();
    void memoRewrapsTheCaretsLine();
    void commitInsertsTheCommitString_data() { test::addFieldRows(); }
    void commitInsertsTheCommitString();
    void oneLineFieldScrollsToThePreedit();
};

void TestTextFieldPreedit::pushesTheRestAside()
{
    QFETCH(bool, multiLine);
    Fixture fixture(multiLine, QSize(300, 120), kText);
    TextField &field = *fixture.field;
    field.setCursorPosition(3);
    const QRectF row = field.visibleRows().front().rect;
    const double caretX = field.cursorRect().x();
    const QImage before = painted(field);
    const int end = rightmostInk(before, row);
    QVERIFY(end > caretX);

    compose(field, kPreedit);
    QCOMPARE(field.preeditText(), kPreedit);
    const QImage during = painted(field);
    const double width = QFontMetricsF(field.font()).horizontalAdvance(kPreedit);
    // The last glyph moved right by the pre-edit's width: nothing is painted over it.
    QVERIFY2(std::abs(rightmostInk(during, row) - (end + width)) <= 1.5,
             qPrintable(QStringLiteral("%1 -> %2, pre-edit %3").arg(end).arg(rightmostInk(during, row)).arg(width)));
    // The text before the caret is painted as it was.
    for (int x = int(row.left()); x < int(caretX) - 1; ++x) {
        for (int y = int(row.top()); y < int(row.bottom()); ++y)
            QCOMPARE(during.pixel(x, y), before.pixel(x, y));
    }
    // The pre-edit has ink of its own between the two.
    QVERIFY(hasInk(during, QRectF(caretX + 2, row.top(), width - 4, row.height())));
    // Nothing of the text or its counts sees it.
    QCOMPARE(field.text(), kText);
    QCOMPARE(field.characterCount(), kText.size());
    QCOMPARE(field.rowCount(), 1);
    QCOMPARE(field.cursorPosition(), 3);

    // Cancelled, the row is painted as before.
    compose(field, QString());
    QCOMPARE(field.preeditText(), QString());
    QCOMPARE(rightmostInk(painted(field), row), end);
}

void TestTextFieldPreedit::rightToLeftPushesTheRestLeft()
{
    QFETCH(bool, multiLine);
    const QString text = QStringLiteral("אבג דהוזחטיכלמנ");
    Fixture fixture(multiLine, QSize(300, 120), text);
    TextField &field = *fixture.field;
    field.setCursorPosition(3);
    const QRectF row = field.visibleRows().front().rect;
    const double caretX = field.cursorRect().x();
    const QImage before = painted(field);
    const int end = leftmostInk(before, row);
    QVERIFY(end >= row.left() && end < caretX);

    compose(field, kPreedit);
    const double width = QFontMetricsF(field.font()).horizontalAdvance(kPreedit);
    const QImage during = painted(field);
    QVERIFY2(std::abs(leftmostInk(during, row) - (end - width)) <= 1.5,
             qPrintable(QStringLiteral("%1 -> %2, pre-edit %3").arg(end).arg(leftmostInk(during, row)).arg(width)));
    for (int x = int(caretX) + 2; x < int(row.right()) - 2; ++x) {
        for (int y = int(row.top()); y < int(row.bottom()); ++y)
            QCOMPARE(during.pixel(x, y), before.pixel(x, y));
    }
    QCOMPARE(field.text(), text);
}

void TestTextFieldPreedit::memoRewrapsTheCaretsLine()
{
    const QString text = kText + QStringLiteral("\r\nxyz");
    const QFontMetricsF metrics(test::fieldFont());
    // Room for the first line and a little more, not for the pre-edit too.
    Fixture probe(true, QSize(300, 120));
    const int frame = probe.field->width() - probe.field->textArea().width();
    const int width = int(metrics.horizontalAdvance(kText)) + 8 + frame;
    Fixture fixture(true, QSize(width, 120), text);
    TextField &field = *fixture.field;
    QCOMPARE(field.rowCount(), 2);
    field.setCursorPosition(3);
    // Each row clear of the scroll bar and of the descenders of the row above.
    const QRectF first = field.visibleRows().front().rect;
    const QRectF rows[] = { first.adjusted(0, 2, -2, 0), first.translated(0, first.height()).adjusted(0, 2, -2, 0),
                            first.translated(0, 2 * first.height()).adjusted(0, 2, -2, 0) };
    QVERIFY(rows[2].bottom() <= field.textArea().bottom() + 1);
    const QImage before = painted(field);
    QVERIFY(hasInk(before, rows[1])); // xyz
    QVERIFY(!hasInk(before, rows[2]));

    compose(field, kPreedit);
    const QImage during = painted(field);
    // "defghijklmnop" wrapped to the second row; "xyz" moved down to the third.
    QVERIFY(hasInk(during, rows[2]));
    QVERIFY(rightmostInk(during, rows[0]) < rows[0].left() + metrics.horizontalAdvance(QStringLiteral("abc WWWW")) + 2);
    QVERIFY(rightmostInk(during, rows[1]) > rows[1].left() + metrics.horizontalAdvance(QStringLiteral("defghijklm")));
    QCOMPARE(field.rowCount(), 2); // the counted rows do not change
    QCOMPARE(field.text(), text);

    compose(field, QString());
    const QImage after = painted(field);
    QVERIFY(!hasInk(after, rows[2]));
    QCOMPARE(rightmostInk(after, rows[0]), rightmostInk(before, rows[0]));
}

void TestTextFieldPreedit::commitInsertsTheCommitString()
{
    QFETCH(bool, multiLine);
    Fixture fixture(multiLine, QSize(300, 120), kText);
    TextField &field = *fixture.field;
    field.setCursorPosition(3);
    compose(field, QStringLiteral("かなかな"));
    QCOMPARE(field.text(), kText);
    commit(field, QStringLiteral("仮名"));
    QCOMPARE(field.text(), QStringLiteral("abc仮名 defghijklmnop"));
    QCOMPARE(field.cursorPosition(), 5);
    QCOMPARE(field.preeditText(), QString());
    QCOMPARE(field.characterCount(), kText.size() + 2);
    field.undo();
    QCOMPARE(field.text(), kText);
}

void TestTextFieldPreedit::oneLineFieldScrollsToThePreedit()
{
    const QString text = QString(200, u'x');
    Fixture fixture(false, QSize(300, 26), text);
    TextField &field = *fixture.field;
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), text.size());
    const QRect area = field.textArea();
    const QRectF caret = field.cursorRect();
    const auto range = field.visibleRange();
    QVERIFY(caret.right() <= area.right() + 1);

    const QString preedit = QStringLiteral("WWWWWWWW");
    const double width = QFontMetricsF(field.font()).horizontalAdvance(preedit);
    compose(field, preedit);
    // The caret moved left by at least what the pre-edit needs beyond the room there was.
    const QRectF moved = field.cursorRect();
    QVERIFY2(moved.x() + width <= area.right() + 2, qPrintable(QStringLiteral("%1 + %2").arg(moved.x()).arg(width)));
    QVERIFY(moved.x() >= area.left());
    const QImage during = painted(field);
    QVERIFY(rightmostInk(during, QRectF(area)) >= moved.x() + width - 3); // the pre-edit's end is painted
    QCOMPARE(field.text(), text);

    compose(field, QString()); // cancelled: the view is as it was
    QCOMPARE(field.cursorRect(), caret);
    QCOMPARE(field.visibleRange(), range);
}

QTEST_MAIN(TestTextFieldPreedit)
#include "test_text_field_preedit.moc"
