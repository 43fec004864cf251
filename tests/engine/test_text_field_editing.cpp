// The entry field's editing moves beside Qt's stock fields, driven by real key and mouse events:
// where the word keys stop and how far the word deletes reach, End on a wrapped row, a third
// click after a double-click, the context menu's access keys and shortcuts, Up, Down and the
// Page keys at the text's ends, how far the Page keys scroll, and a caret moved by a screen
// reader coming into view.

#include "FieldTestSupport.h"
#include "TextField.h"
#include "TextStore.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>

using namespace znk;

namespace {

using Fixture = test::FieldWindow;

// A position in the field as the stock fields count it: each CR LF one "\n".
int stockOffset(const TextField &field, qsizetype position)
{
    return int(position - (field.isMultiLine() ? field.store().lineOf(position) : 0));
}

// The stops of Ctrl+Right from the start to the end, then of Ctrl+Left back to the start.
template <typename Press, typename Caret>
QList<int> wordStops(Press press, Caret caret, int end)
{
    QList<int> stops;
    for (int i = 0; i < 64 && (stops.isEmpty() || stops.back() != end); ++i) {
        press(Qt::Key_Right);
        stops << caret();
    }
    stops << -1; // between the two ways
    for (int i = 0; i < 64 && stops.back() != 0; ++i) {
        press(Qt::Key_Left);
        stops << caret();
    }
    return stops;
}

QList<int> fieldStops(TextField &field)
{
    field.setCursorPosition(0);
    return wordStops([&](Qt::Key key) { QTest::keyClick(&field, key, Qt::ControlModifier); },
                     [&] { return stockOffset(field, field.cursorPosition()); }, stockOffset(field, field.length()));
}

void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, quint64 time)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestTextFieldEditing final : public QObject {
    Q_OBJECT

private slots:
    void wordStopsAsTheStockFields_data();
    void wordStopsAsTheStockFields();
    void wordStopsByUnicodeWords_data();
    void wordStopsByUnicodeWords();
    void wordDeletesCrossOneLineBreakAtMost_data();
    void wordDeletesCrossOneLineBreakAtMost();
    void endOfAWrappedRowThenTyping();
    void thirdClickKeepsTheSelection_data();
    void thirdClickKeepsTheSelection();
    void contextMenuAccessKeysAndShortcuts();
    void upAndDownAtTheEnds_data();
    void upAndDownAtTheEnds();
    void pageKeysScrollAsTheStockMemo_data();
    void pageKeysScrollAsTheStockMemo();
    void screenReaderMovesBringTheCaretIntoView_data();
    void screenReaderMovesBringTheCaretIntoView();
};

void TestTextFieldEditing::wordStopsAsTheStockFields_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text"); // line breaks as "\n"
    QTest::addColumn<QList<int>>("stops");
    // clang-format off
    QTest::newRow("punctuation is no part of a word") << false << "foo bar, baz-qux" << QList<int> { 4, 7, 9, 12, 13, 16, -1, 13, 12, 9, 7, 4, 0 };
    QTest::newRow("memo: the same") << true << "foo bar, baz-qux" << QList<int> { 4, 7, 9, 12, 13, 16, -1, 13, 12, 9, 7, 4, 0 };
    QTest::newRow("a run of punctuation is one stop") << false << "foo,,bar" << QList<int> { 3, 5, 8, -1, 5, 3, 0 };
    QTest::newRow("brackets") << false << "(a) b" << QList<int> { 1, 2, 4, 5, -1, 4, 2, 1, 0 };
    QTest::newRow("a dash between blanks") << false << "x  - y" << QList<int> { 3, 5, 6, -1, 5, 3, 0 };
    QTest::newRow("blanks first and last") << false << "  ena dva  " << QList<int> { 2, 6, 11, -1, 6, 2, 0 };
    QTest::newRow("an address") << false << "e-mail@host.org" << QList<int> { 1, 2, 6, 7, 11, 12, 15, -1, 12, 11, 7, 6, 2, 1, 0 };
    QTest::newRow("letters of Slovenian") << false << "čez šest žab" << QList<int> { 4, 9, 12, -1, 9, 4, 0 };
    QTest::newRow("memo: a line break is a stop") << true << "foo\nbar" << QList<int> { 3, 4, 7, -1, 4, 3, 0 };
    QTest::newRow("memo: blanks stop at the line's end and start") << true << "ena \n  dva" << QList<int> { 4, 5, 7, 10, -1, 7, 5, 4, 0 };
    QTest::newRow("memo: empty lines") << true << "a\n\n\nb" << QList<int> { 1, 2, 3, 4, 5, -1, 4, 3, 2, 1, 0 };
    // clang-format on
}

void TestTextFieldEditing::wordStopsAsTheStockFields()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(QList<int>, stops);

    Fixture fixture(multiLine);
    fixture.field->setText(text);
    QCOMPARE(fieldStops(*fixture.field), stops);

    // The stock field of the same kind, in the same window.
    const int end = int(text.size());
    if (multiLine) {
        auto *stock = new QPlainTextEdit(&fixture.window);
        stock->setPlainText(text);
        stock->show();
        stock->setFocus();
        QCOMPARE(wordStops([&](Qt::Key key) { QTest::keyClick(stock, key, Qt::ControlModifier); },
                           [&] { return stock->textCursor().position(); }, end),
                 stops);
    } else {
        auto *stock = new QLineEdit(text, &fixture.window);
        stock->show();
        stock->setFocus();
        stock->setCursorPosition(0);
        QCOMPARE(wordStops([&](Qt::Key key) { QTest::keyClick(stock, key, Qt::ControlModifier); },
                           [&] { return stock->cursorPosition(); }, end),
                 stops);
    }
}

void TestTextFieldEditing::wordStopsByUnicodeWords_data()
{
    // Where Unicode's words are not the stock fields' (they stop at every apostrophe and full stop).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("stops");
    QTest::newRow("an apostrophe inside a word") << "don't stop" << QList<int> { 6, 10, -1, 6, 0 };
    QTest::newRow("a number with a decimal point") << "3.14 x" << QList<int> { 5, 6, -1, 5, 0 };
    QTest::newRow("a letter outside the BMP is a letter") << "𝐀𝐁 c" << QList<int> { 5, 6, -1, 5, 0 };
}

void TestTextFieldEditing::wordStopsByUnicodeWords()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, stops);
    Fixture fixture(false);
    fixture.field->setText(text);
    QCOMPARE(fieldStops(*fixture.field), stops);
}

void TestTextFieldEditing::wordDeletesCrossOneLineBreakAtMost_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCaret");
    const QString lines = QStringLiteral("ena\r\n\r\n\r\ndva");
    QTest::newRow("Ctrl+Backspace at a line's start takes its break") << lines << 9 << "Ctrl+Backspace" << "ena\r\n\r\ndva" << 7;
    QTest::newRow("Ctrl+Delete at a line's end takes its break") << lines << 3 << "Ctrl+Del" << "ena\r\n\r\ndva" << 3;
    QTest::newRow("Ctrl+Backspace after blanks at a line's start takes the blanks") << QStringLiteral("ena\r\n   dva") << 8 << "Ctrl+Backspace" << "ena\r\ndva" << 5;
    QTest::newRow("Ctrl+Delete before blanks at a line's end takes the blanks") << QStringLiteral("ena   \r\ndva") << 3 << "Ctrl+Del" << "ena\r\ndva" << 3;
    QTest::newRow("Ctrl+Backspace takes a word and the blanks after it") << QStringLiteral("ena dva, tri") << 8 << "Ctrl+Backspace" << "ena dva tri" << 7;
    QTest::newRow("Ctrl+Delete takes a word and the blanks after it") << QStringLiteral("ena dva, tri") << 4 << "Ctrl+Del" << "ena , tri" << 4;
}

void TestTextFieldEditing::wordDeletesCrossOneLineBreakAtMost()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QFETCH(int, expectedCaret);
    Fixture fixture(true);
    TextField &field = *fixture.field;
    field.setText(text);
    field.setCursorPosition(caret);
    const QKeyCombination keys = QKeySequence::fromString(key)[0];
    QTest::keyClick(&field, keys.key(), keys.keyboardModifiers());
    QCOMPARE(field.text(), expected);
    QCOMPARE(field.cursorPosition(), expectedCaret);
}

void TestTextFieldEditing::endOfAWrappedRowThenTyping()
{
    Fixture fixture(true, QSize(160, 120));
    TextField &field = *fixture.field;
    QString text;
    for (int i = 30; i < 40; ++i)
        text += QStringLiteral("beseda%1 ").arg(i);
    field.setText(text);
    const std::vector<TextField::PaintedRow> rows = field.visibleRows();
    QVERIFY(rows.size() >= 3);
    const TextField::PaintedRow &row = rows[1];
    QCOMPARE(field.textRange(row.end - 1, row.end), QStringLiteral(" ")); // the blank hangs at its end

    field.setCursorPosition(row.start);
    QTest::keyClick(&field, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(field.selectedText(), field.textRange(row.start, row.end - 1));
    QTest::keyClick(&field, Qt::Key_Right);
    QTest::keyClicks(&field, QStringLiteral("!"));
    // The mark stays with the word before it, on its row, and the next row's word keeps its blank.
    const QString word = field.textRange(row.start, row.end - 1);
    QVERIFY(field.text().contains(word + QStringLiteral("! ")));
    QCOMPARE(field.cursorRect().top(), row.rect.top());
    QCOMPARE(field.rowRange(field.cursorPosition() - 1).first, row.start);

    // A word too long for a row is broken inside it: End stays at the end of that row.
    field.setText(QString(60, u'w'));
    const std::vector<TextField::PaintedRow> broken = field.visibleRows();
    QVERIFY(broken.size() >= 2 && broken[0].end == broken[1].start);
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), broken[0].end);
    QCOMPARE(field.cursorRect().top(), broken[0].rect.top());

    // The last row of a line has no blank that hangs: End goes to the line's end.
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&field, Qt::Key_Home);
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), field.length());
}

void TestTextFieldEditing::thirdClickKeepsTheSelection_data()
{
    QTest::addColumn<int>("after"); // ms from the double-click to the third press
    QTest::addColumn<int>("moved"); // pixels to the right
    QTest::addColumn<bool>("kept");
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::newRow("at once") << 50 << 0 << true;
    QTest::newRow("just within the double-click time") << interval << 1 << true;
    QTest::newRow("after the double-click time") << interval + 1 << 0 << false;
    QTest::newRow("away from the double-click") << 50 << 40 << false;
}

void TestTextFieldEditing::thirdClickKeepsTheSelection()
{
    QFETCH(int, after);
    QFETCH(int, moved);
    QFETCH(bool, kept);
    for (const bool multiLine : { false, true }) {
        Fixture fixture(multiLine);
        TextField &field = *fixture.field;
        field.setText(QStringLiteral("ena dva tri štiri"));
        field.doubleClicked = [&] { field.selectAll(); }; // as the form does
        const QRectF box = field.characterRect(5);
        const QPoint at(int(box.left()) + 1, int(box.center().y()));
        const quint64 t = 100000;
        sendMouse(&field, QEvent::MouseButtonPress, at, t);
        sendMouse(&field, QEvent::MouseButtonRelease, at, t + 40);
        sendMouse(&field, QEvent::MouseButtonPress, at, t + 80);
        sendMouse(&field, QEvent::MouseButtonDblClick, at, t + 80);
        sendMouse(&field, QEvent::MouseButtonRelease, at, t + 120);
        QCOMPARE(field.selectedText(), field.text());

        const QPoint third = at + QPoint(moved, 0);
        sendMouse(&field, QEvent::MouseButtonPress, third, t + 80 + after);
        sendMouse(&field, QEvent::MouseButtonRelease, third, t + 100 + after);
        QCOMPARE(field.selectedText(), kept ? field.text() : QString());
        if (!kept)
            QCOMPARE(field.cursorPosition(), field.positionAt(third));
    }
}

void TestTextFieldEditing::contextMenuAccessKeysAndShortcuts()
{
    Fixture fixture(true);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("ena dva"));
    field.setSelection(4, 7);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&field, Qt::Key_Menu);
    QMenu *menu = field.findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu && menu->isVisible());

    QStringList items;
    QStringList keys;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        items << action->text();
        keys << action->shortcut().toString(QKeySequence::NativeText);
        QVERIFY(action->isShortcutVisibleInContextMenu());
    }
    QCOMPARE(items, (QStringList { "&Razveljavi", "&Uveljavi", "I&zreži", "&Kopiraj", "&Prilepi", "&Izbriši", "Izberi &vse" }));
    QCOMPARE(keys, (QStringList { "Ctrl+Z", "Ctrl+Y", "Ctrl+X", "Ctrl+C", "Ctrl+V", "", "Ctrl+A" }));

    // The underlined letters work: K copies, then (menu opened again) V selects everything.
    QTest::keyClick(menu, Qt::Key_K);
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("dva"));
    QTest::keyClick(&field, Qt::Key_Menu);
    QMenu *again = nullptr;
    for (QMenu *candidate : field.findChildren<QMenu *>(QStringLiteral("contextMenu")))
        again = candidate->isVisible() ? candidate : again;
    QVERIFY(again);
    QTest::keyClick(again, Qt::Key_V);
    QTRY_VERIFY(!again->isVisible());
    QCOMPARE(field.selectedText(), field.text());
}

void TestTextFieldEditing::upAndDownAtTheEnds_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("expected");
    // "abcd\r\nabcd": the first row 0-4, the last 6-10.
    QTest::newRow("Up on the first row goes to the text's start") << 2 << "Up" << 0;
    QTest::newRow("Down on the last row goes to the text's end") << 8 << "Down" << 10;
    // The Page keys on the first or last page go to the first or last row, keeping the caret's x.
    QTest::newRow("Page Up on the first page goes to the first row") << 8 << "PgUp" << 2;
    QTest::newRow("Page Down on the last page goes to the last row") << 2 << "PgDown" << 8;
}

void TestTextFieldEditing::upAndDownAtTheEnds()
{
    QFETCH(int, caret);
    QFETCH(QString, key);
    QFETCH(int, expected);
    Fixture fixture(true);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("abcd\r\nabcd"));
    field.setCursorPosition(caret);
    QTest::keyClick(&field, QKeySequence::fromString(key)[0].key());
    QCOMPARE(field.cursorPosition(), expected);
}

void TestTextFieldEditing::pageKeysScrollAsTheStockMemo_data()
{
    QTest::addColumn<int>("height");
    for (const int height : { 90, 105, 145, 200 })
        QTest::addRow("%d px", height) << height;
}

void TestTextFieldEditing::pageKeysScrollAsTheStockMemo()
{
    QFETCH(int, height);
    QString lines;
    for (int i = 0; i < 100; ++i)
        lines += QStringLiteral("vrstica %1\n").arg(i);
    // From the top: the stock memo's margin above its first row scrolls away after this, so
    // later pages there can show a row more than at the top.
    QStringList keys { "PgDown", "PgUp" };

    QWidget window;
    auto *stock = new QPlainTextEdit(&window);
    stock->setFont(test::fieldFont());
    stock->setFixedSize(300, height);
    stock->setPlainText(lines);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<int> stockTops;
    for (const QString &key : keys) {
        QTest::keyClick(stock, QKeySequence::fromString(key)[0].key());
        stockTops << stock->verticalScrollBar()->value();
    }

    Fixture fixture(true, QSize(300, height));
    TextField &field = *fixture.field;
    field.setText(lines);
    QList<int> tops;
    int caretRowOnScreen = -1;
    for (const QString &key : keys) {
        QTest::keyClick(&field, QKeySequence::fromString(key)[0].key());
        tops << field.verticalScrollBar()->value();
        // The caret keeps its place in the view while the view moves.
        const int onScreen = int(field.store().lineOf(field.cursorPosition())) - tops.back();
        if (caretRowOnScreen >= 0)
            QCOMPARE(onScreen, caretRowOnScreen);
        caretRowOnScreen = onScreen;
    }
    QCOMPARE(tops, stockTops); // the view moves by the rows it shows whole
}

void TestTextFieldEditing::screenReaderMovesBringTheCaretIntoView_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("how");
    QTest::newRow("memo: the caret") << true << "caret";
    QTest::newRow("memo: a selection") << true << "selection";
    QTest::newRow("one-line: the caret") << false << "caret";
    QTest::newRow("one-line: a selection") << false << "selection";
}

void TestTextFieldEditing::screenReaderMovesBringTheCaretIntoView()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, how);
    Fixture fixture(multiLine, QSize(300, 120));
    TextField &field = *fixture.field;
    QString text;
    for (int i = 1; i <= 60; ++i)
        text += multiLine ? QStringLiteral("vrstica %1\r\n").arg(i) : QStringLiteral("beseda%1 ").arg(i);
    field.setText(text);
    // Row 26 of 60, or the 26th word of 60; offsets count each CR LF as one.
    const qsizetype target = multiLine ? field.store().lineStart(25) : text.indexOf(QStringLiteral("beseda26"));
    const int offset = stockOffset(field, target);
    QVERIFY(!(field.visibleRange().first <= target && target < field.visibleRange().second));

    QAccessibleTextInterface *accessible = QAccessible::queryAccessibleInterface(&field)->textInterface();
    if (how == u"caret")
        accessible->setCursorPosition(offset);
    else
        accessible->setSelection(0, offset, offset + 3);
    QCOMPARE(field.cursorPosition(), how == u"caret" ? target : target + 3);
    const auto [first, last] = field.visibleRange();
    QVERIFY2(first <= field.cursorPosition() && field.cursorPosition() <= last,
             qPrintable(QStringLiteral("%1 shown, %2 to %3").arg(field.cursorPosition()).arg(first).arg(last)));
    QVERIFY(field.textArea().adjusted(-1, 0, 1, 0).contains(field.cursorRect().center().toPoint()));
}

QTEST_MAIN(TestTextFieldEditing)
#include "test_text_field_editing.moc"
