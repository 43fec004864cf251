// The entry field on its own, driven by real key and mouse events: what the editing keys and the
// mouse do, that the rows it paints are the rows it counts, that no route splits a CR LF or a
// surrogate pair, that each change is announced once, and that the capacity refuses whole.

#include "FieldTestSupport.h"
#include "TextField.h"
#include "TextFieldMime.h"
#include "TextStore.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QWheelEvent>
#include <cmath>

using namespace znk;

namespace {

using Fixture = test::FieldWindow;

// Types text as a keyboard would, one code point a key (QTest's own only types Latin-1).
void type(QWidget *widget, const QString &text)
{
    // Walks by UTF-16 unit but sends one key for each code point: a high surrogate takes the unit
    // after it along. For "a😀b" the pieces are "a", "😀" and "b", three presses for four units. A
    // high surrogate at the very end has no partner and goes out alone, so n stays within the
    // text.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, n);
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, piece, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, piece, Qt::NoModifier);
        // The loop's own ++i accounts for one unit; this adds the second one of a pair, so that
        // its low half is not sent again as a key of its own.
        i += n - 1;
    }
}

// A key script: 'text' types text; altgr:€ types what AltGr and a key give; anything else is a
// key with modifiers ("Ctrl+Shift+Z").
void play(QWidget *widget, const QStringList &script)
{
    for (const QString &step : script) {
        // Tested before the other two forms, because the prefix would otherwise be read as a key
        // name. The six units of "altgr:" are cut off and the rest goes out in one key event that
        // carries the group-switch modifier, as a character from AltGr does.
        if (step.startsWith(QStringLiteral("altgr:"))) {
            const QString typed = step.mid(6);
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, typed, Qt::GroupSwitchModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, typed, Qt::GroupSwitchModifier);
            continue;
        }
        // The size check keeps a single quote mark from counting as both the opening and the
        // closing one. What lies between the marks goes to type(), so 'abc' makes three key
        // presses and an editing test expects three changes from it.
        if (step.size() >= 2 && step.startsWith(u'\'') && step.endsWith(u'\'')) {
            type(widget, step.mid(1, step.size() - 2));
            continue;
        }
        // Read as portable key names, and just the first combination of the sequence is played, so
        // a step holds one key. keyClick sends the press and the release, with those of the
        // modifier keys around them.
        const QKeyCombination key = QKeySequence::fromString(step)[0];
        QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    }
}

// True where a caret at `position` would stand between a high and a low surrogate or between a CR
// and its LF. The two ends of the text cannot be inside a pair, and returning early for them keeps
// both index accesses in range. In "a\r\nb" position 2 gives true, 1 and 3 give false.
bool splitsPair(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size())
        return false;
    return (text[position - 1].isHighSurrogate() && text[position].isLowSurrogate())
        || (text[position - 1] == u'\r' && text[position] == u'\n');
}

// The rows the field paints, collected page by page from the top of its text to the end.
QList<TextField::PaintedRow> paintedRows(TextField &field)
{
    // Scrolls the field from top to bottom and leaves it there: a caller that goes on to compare
    // places on screen has to set the bar back first. Each row's rect is the one it had on the
    // page where it was first seen, so rects of different pages cannot be compared by height on
    // screen.
    QList<TextField::PaintedRow> rows;
    QScrollBar *bar = field.verticalScrollBar();
    bar->setValue(0);
    for (;;) {
        // A row can be in view on two pages, above all on the last one, which the bar's maximum
        // cuts short. Only a start beyond the last one gathered is new, so such a row is appended
        // once and the list stays sorted by start.
        for (const TextField::PaintedRow &row : field.visibleRows()) {
            // Row starts rise strictly: even empty rows stand a CR LF apart.
            if (rows.isEmpty() || row.start > rows.back().start)
                rows.append(row);
        }
        if (bar->value() >= bar->maximum())
            break;
        // Clamped so that the last step lands exactly on the maximum, which is what ends the loop.
        // The loop relies on a page step above zero to get there.
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
    }
    return rows;
}

// Gives the same text for the same count, each word followed by a blank, so the text ends in one.
// The list has seven words, so i * 7 drops out of the remainder and the index is i / 3 modulo 7:
// longWords(12) is "beseda", "in", "znakovnik" and "č", three times each, and the pattern repeats
// after 21 words.
QString longWords(int words)
{
    static const QStringList vocabulary { QStringLiteral("beseda"), QStringLiteral("in"), QStringLiteral("znakovnik"),
                                          QStringLiteral("č"), QStringLiteral("vrstica"), QStringLiteral("😀"),
                                          QStringLiteral("števec") };
    QString text;
    for (int i = 0; i < words; ++i) {
        text += vocabulary[(i * 7 + i / 3) % vocabulary.size()];
        text += u' ';
    }
    return text;
}

} // namespace

// QTest finds the slots by name and runs them in the order declared; a slot ending in _data fills
// the table of rows for the slot it is named after, which then runs once for each row. The
// clipboard and the style hints belong to the application, not to a fixture, so what one test
// leaves in them the next one meets.
class TestTextField final : public QObject {
    Q_OBJECT

private slots:
    void editingKeys_data();
    void editingKeys();
    void mouse_data();
    void mouse();
    void clickOverAGraphemeTakesItsNearerEnd_data();
    void clickOverAGraphemeTakesItsNearerEnd();
    void paintedRowsAreCountedRows_data();
    void paintedRowsAreCountedRows();
    void shapesKeptFollowEveryChange_data();
    void shapesKeptFollowEveryChange();
    void endOfAWrappedRowStaysOnIt();
    void hiddenMemoCountsItsShownRows();
    void hiddenMemoFollowsItsFontAndSize();
    void memoRepaintsWhatChanged_data();
    void memoRepaintsWhatChanged();
    void caretNeverSplitsPairs_data();
    void caretNeverSplitsPairs();
    void randomEditingKeepsTheRules_data();
    void randomEditingKeepsTheRules();
    void sameTextRaisesNothing();
    void setTextStartsAfresh();
    void undoOfAWholeTextLaysItOutAsAfresh_data();
    void undoOfAWholeTextLaysItOutAsAfresh();
    void undoOfAnEditThatMadeAPair_data();
    void undoOfAnEditThatMadeAPair();
    void rangePastTheEndStopsAtTheEnd();
    void capacityRefusesWhole_data();
    void capacityRefusesWhole();
    void capacityCountsAJoinedPairOnce();
    void preeditIsNotText();
    void lineBreaksFromKeysAndInputMethods_data();
    void lineBreaksFromKeysAndInputMethods();
    void inputMethodPositions_data();
    void inputMethodPositions();
    void keyReleasesSkipAutoRepeat();
    void clipboardServedLazily();
    void longLinePastedShowsItsEnd();
    void caretPutInTheMiddleOfALongLine();
    void selectionHiddenWithoutFocus();
    void caretBlinksAtTheFlashTime_data();
    void caretBlinksAtTheFlashTime();
    void caretKeptInView_data();
    void caretKeptInView();
    void wheelAndDragScroll_data();
    void wheelAndDragScroll();
    void wheelAddsUpSmallSteps_data();
    void wheelAddsUpSmallSteps();
    void contextMenu();
    void textDragsStopAtTheField();
};

// Each row is a start state, a key script for play() and the state after it. `changes` is the
// number of textChanged signals over the whole script, not over its last key, so undoing typed
// letters counts the letters too. Positions are UTF-16 units: in "a\r\nb" the b is at 3, and so it
// is in "a😀b".
void TestTextField::editingKeys_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("clipboard"); // null: left as it is
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCursor");
    QTest::addColumn<int>("changes");

    // A null string, which the test tells apart from an empty one with isNull(). Null leaves the
    // clipboard alone, while QString("") in the row on the empty clipboard is empty but not null,
    // so there an empty text is really put on the clipboard.
    const QString none;
    const QString crlf = QStringLiteral("a\r\nb");
    const QString pair = QStringLiteral("a😀b");
    const QString combining = QStringLiteral("e\u0301x");
    // clang-format off
    QTest::newRow("typing") << false << "" << 0 << 0 << none << QStringList { "'abc'" } << "abc" << 3 << 3 << 3;
    // Each character arrives with the group-switch modifier set and must still be taken as text,
    // unlike a letter with Ctrl or Meta, which types nothing in a later row.
    QTest::newRow("AltGr characters type") << false << "" << 0 << 0 << none << QStringList { "altgr:@", "altgr:€", "altgr:[", "altgr:|" } << "@€[|" << 4 << 4 << 4;
    QTest::newRow("typing replaces the selection") << false << "abcd" << 1 << 3 << none << QStringList { "'x'" } << "axd" << 2 << 2 << 1;
    QTest::newRow("Backspace takes a CR LF whole") << true << crlf << 3 << 3 << none << QStringList { "Backspace" } << "ab" << 1 << 1 << 1;
    QTest::newRow("Backspace takes a surrogate pair whole") << false << pair << 3 << 3 << none << QStringList { "Backspace" } << "ab" << 1 << 1 << 1;
    // The two deleting keys differ on purpose of the rules tested here: Backspace removes the last
    // code point, so the mark goes and "e" stays, while the next row's Delete removes the letter
    // together with its mark. A CR LF or a surrogate pair goes whole with either key.
    QTest::newRow("Backspace takes one code point of a grapheme") << false << combining << 2 << 2 << none << QStringList { "Backspace" } << "ex" << 1 << 1 << 1;
    QTest::newRow("Delete takes a whole grapheme") << false << combining << 0 << 0 << none << QStringList { "Delete" } << "x" << 0 << 0 << 1;
    QTest::newRow("Delete takes a CR LF whole") << true << crlf << 1 << 1 << none << QStringList { "Delete" } << "ab" << 1 << 1 << 1;
    QTest::newRow("Backspace at the start changes nothing") << false << "ab" << 0 << 0 << none << QStringList { "Backspace" } << "ab" << 0 << 0 << 0;
    QTest::newRow("Right steps over a CR LF") << true << crlf << 1 << 1 << none << QStringList { "Right" } << crlf << 3 << 3 << 0;
    QTest::newRow("Left steps over a surrogate pair") << false << pair << 3 << 3 << none << QStringList { "Left" } << pair << 1 << 1 << 0;
    QTest::newRow("Right steps over a grapheme") << false << combining << 0 << 0 << none << QStringList { "Right" } << combining << 2 << 2 << 0;
    // The anchor stays at 3 and the cursor walks back to 1, so the anchor may be the greater of
    // the two. Tests that need the selection in order ask for selectionStart() and selectionEnd().
    QTest::newRow("Shift+Left selects") << false << "abc" << 3 << 3 << none << QStringList { "Shift+Left", "Shift+Left" } << "abc" << 3 << 1 << 0;
    // The selection runs from anchor 3 back to cursor 1. Left puts the caret on its start, 1, and
    // does not go one character further to 0.
    QTest::newRow("Left ends a selection at its start") << false << "abcd" << 3 << 1 << none << QStringList { "Left" } << "abcd" << 1 << 1 << 0;
    // From 0 the first press goes to 4, the start of "two", and the second to 8, the start of
    // "three": the blank after a word belongs to the step over that word.
    QTest::newRow("Ctrl+Right goes to the next word") << false << "one two three" << 0 << 0 << none << QStringList { "Ctrl+Right", "Ctrl+Right" } << "one two three" << 8 << 8 << 0;
    QTest::newRow("Ctrl+Left goes to the word's start") << false << "one two three" << 13 << 13 << none << QStringList { "Ctrl+Left" } << "one two three" << 8 << 8 << 0;
    QTest::newRow("Ctrl+Shift+Left selects a word") << false << "one two" << 7 << 7 << none << QStringList { "Ctrl+Shift+Left" } << "one two" << 7 << 4 << 0;
    // The blank before the deleted word stays. In the row below, Ctrl+Delete takes the blank after
    // the word as well, since it deletes up to where the next word starts.
    QTest::newRow("Ctrl+Backspace deletes the word before") << false << "one two" << 7 << 7 << none << QStringList { "Ctrl+Backspace" } << "one " << 4 << 4 << 1;
    QTest::newRow("Ctrl+Delete deletes to the next word") << false << "one two" << 0 << 0 << none << QStringList { "Ctrl+Del" } << "two" << 0 << 0 << 1;
    QTest::newRow("Home") << false << "abc def" << 3 << 3 << none << QStringList { "Home" } << "abc def" << 0 << 0 << 0;
    QTest::newRow("Shift+End") << false << "abc def" << 3 << 3 << none << QStringList { "Shift+End" } << "abc def" << 3 << 7 << 0;
    // The rows start at 0, 4 and 9. From 5, within "cde", End goes to 7, which is before the CR
    // and not after the line break.
    QTest::newRow("memo: Home and End of the row") << true << "ab\r\ncde\r\nf" << 5 << 5 << none << QStringList { "End" } << "ab\r\ncde\r\nf" << 7 << 7 << 0;
    QTest::newRow("memo: Ctrl+End, Ctrl+Home") << true << "ab\r\ncd" << 1 << 1 << none << QStringList { "Ctrl+End" } << "ab\r\ncd" << 6 << 6 << 0;
    // The second row starts at 5, so the same x as position 2 in the first row is 5 + 2 = 7.
    QTest::newRow("memo: Down keeps x") << true << "abc\r\nabc" << 2 << 2 << none << QStringList { "Down" } << "abc\r\nabc" << 7 << 7 << 0;
    QTest::newRow("memo: Up keeps x") << true << "abc\r\nabc" << 7 << 7 << none << QStringList { "Up" } << "abc\r\nabc" << 2 << 2 << 0;
    // The rows start at 0, 6 and 8. The first Down lands on the empty row at 6, where x is the
    // row's start; the second must use the x that the caret had at 3, which gives 8 + 3 = 11.
    // Taking x afresh from the empty row would give 8.
    QTest::newRow("memo: Down through a short row keeps the first x") << true << "abcd\r\n\r\nabcd" << 3 << 3 << none << QStringList { "Down", "Down" } << "abcd\r\n\r\nabcd" << 11 << 11 << 0;
    QTest::newRow("memo: Enter inserts CR LF") << true << "ab" << 1 << 1 << none << QStringList { "Return" } << "a\r\nb" << 3 << 3 << 1;
    QTest::newRow("memo: Shift+Enter inserts CR LF") << true << "ab" << 1 << 1 << none << QStringList { "Shift+Return" } << "a\r\nb" << 3 << 3 << 1;
    QTest::newRow("one-line: Enter types nothing") << false << "ab" << 1 << 1 << none << QStringList { "Return", "Enter" } << "ab" << 1 << 1 << 0;
    // The key moves the focus on and leaves the text alone; the test function checks where the
    // focus went whenever a script contains "Tab".
    QTest::newRow("Tab types nothing") << true << "ab" << 1 << 1 << none << QStringList { "Tab" } << "ab" << 1 << 1 << 0;
    // Neither the press nor the release of Ctrl+A selects anything here. The field passes releases
    // on through its keyReleased callback, which this test leaves unset.
    QTest::newRow("Ctrl+A does nothing on the press") << false << "abc" << 1 << 1 << none << QStringList { "Ctrl+A" } << "abc" << 1 << 1 << 0;
    QTest::newRow("Ctrl+letter types nothing") << false << "abc" << 3 << 3 << none << QStringList { "Ctrl+B", "Ctrl+Shift+B", "Meta+B" } << "abc" << 3 << 3 << 0;
    QTest::newRow("Ctrl+C, Ctrl+V") << false << "abc" << 0 << 3 << none << QStringList { "Ctrl+C", "End", "Ctrl+V" } << "abcabc" << 6 << 6 << 1;
    // The cut leaves "ad" and is the first change, the paste at the start gives "bcad" and is the
    // second. Home in between raises nothing, and the caret ends up behind the pasted text, at 2.
    QTest::newRow("Ctrl+X") << false << "abcd" << 1 << 3 << none << QStringList { "Ctrl+X", "Home", "Ctrl+V" } << "bcad" << 2 << 2 << 2;
    // After the copy "ab" is still selected. The first paste puts "ab" over itself, which is no
    // change but collapses the caret to 2; the second paste appends there. Two pastes therefore
    // raise one signal.
    QTest::newRow("Ctrl+Insert, Shift+Insert") << false << "ab" << 0 << 2 << none << QStringList { "Ctrl+Ins", "Shift+Ins", "Shift+Ins" } << "abab" << 4 << 4 << 1;
    // The clipboard's LF becomes a CR LF before the comparison, so what arrives equals the
    // selected text. No change is announced, yet the selection is gone and the caret stands at 4,
    // behind the pasted text.
    QTest::newRow("pasting the selected text over itself changes nothing") << true << "ab\r\n" << 0 << 4 << QStringLiteral("ab\n") << QStringList { "Ctrl+V" } << "ab\r\n" << 4 << 4 << 0;
    QTest::newRow("Shift+Delete cuts") << false << "abcd" << 1 << 3 << none << QStringList { "Shift+Del", "End", "Shift+Ins" } << "adbc" << 4 << 4 << 2;
    // The string is built with an explicit length of 3, because a construction that stops at the
    // terminating NUL would lose the "y" and the row would test nothing.
    QTest::newRow("Ctrl+V takes the text up to its first NUL") << false << "" << 0 << 0 << QString::fromUtf16(u"x\0y", 3) << QStringList { "Ctrl+V" } << "x" << 1 << 1 << 1;
    // Five breaks of different kinds, each made two units long, and six letters give 5 * 2 + 6 =
    // 16. The CR LF already there is taken as one break and not doubled.
    QTest::newRow("memo: pasted line breaks become CR LF") << true << "" << 0 << 0 << QStringLiteral("a\nb\rc\u2028d\u2029e\r\nf") << QStringList { "Ctrl+V" } << "a\r\nb\r\nc\r\nd\r\ne\r\nf" << 16 << 16 << 1;
    // The seven units arrive as they are, so a one-line field can hold line breaks through a
    // paste, even though the Enter key brings none.
    QTest::newRow("one-line: pasted line breaks are kept") << false << "" << 0 << 0 << QStringLiteral("a\nb\r\nc\u000b") << QStringList { "Ctrl+V" } << "a\nb\r\nc\u000b" << 7 << 7 << 1;
    // Pasting nothing must not act as a deletion: the selected "ab" stays, and so does the
    // selection.
    QTest::newRow("empty clipboard changes nothing") << false << "ab" << 0 << 2 << QString("") << QStringList { "Ctrl+V" } << "ab" << 0 << 2 << 0;
    // Five letters typed are five changes and the undo is the sixth. One Ctrl+Z removes "cd"
    // together and stops behind the blank, so typed letters are undone by the word although they
    // are announced one by one.
    QTest::newRow("Ctrl+Z undoes a word") << false << "" << 0 << 0 << none << QStringList { "'ab cd'", "Ctrl+Z" } << "ab " << 3 << 3 << 6;
    QTest::newRow("Ctrl+Shift+Z redoes") << false << "" << 0 << 0 << none << QStringList { "'ab cd'", "Ctrl+Z", "Ctrl+Shift+Z" } << "ab cd" << 5 << 5 << 7;
    // Backspace, undo and redo each change the text, which makes three signals although the text
    // ends up as after the first.
    QTest::newRow("Ctrl+Y redoes") << false << "ab" << 2 << 2 << none << QStringList { "Backspace", "Ctrl+Z", "Ctrl+Y" } << "a" << 1 << 1 << 3;
    QTest::newRow("Ctrl+Z undoes a paste whole") << true << "x" << 1 << 1 << QStringLiteral("1 2 3") << QStringList { "Ctrl+V", "Ctrl+Z" } << "x" << 1 << 1 << 2;
    // clang-format on
}

void TestTextField::editingKeys()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QString, clipboard);
    QFETCH(QStringList, keys);
    QFETCH(QString, expected);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCursor);
    QFETCH(int, changes);

    Fixture fixture(multiLine);
    TextField &field = *fixture.field;
    // A new field is empty, so setting an empty text is no change and has to be reported as such;
    // any other text is one.
    QCOMPARE(field.setText(text), text.isEmpty() ? TextField::EditResult::Unchanged : TextField::EditResult::Changed);
    field.setSelection(anchor, cursor);
    if (!clipboard.isNull())
        QGuiApplication::clipboard()->setText(clipboard);
    // Attached after the start state is set up, so that only the signals of the key script are
    // counted.
    QSignalSpy changed(&field, &TextField::textChanged);

    play(&field, keys);

    QCOMPARE(field.text(), expected);
    QCOMPARE(field.anchor(), expectedAnchor);
    QCOMPARE(field.cursorPosition(), expectedCursor);
    QCOMPARE(changed.size(), changes); // synchronously: no event loop ran since the keys
    // The count is in code points, so each "😀" in the expected text is one character for its two
    // units. CR LF counts as two and a combining mark as one of its own. This runs for every row,
    // so a count kept up wrongly through an edit shows up here even where the text is right.
    QCOMPARE(field.characterCount(), expected.size() - expected.count(QStringLiteral("😀")));
    // The text alone could not tell an ignored Tab from one that moved the focus, so the neighbour
    // widget has to have it now.
    if (keys.contains(QStringLiteral("Tab")))
        QVERIFY(fixture.other->hasFocus());
}

// An action is a list of steps separated by ", ", each a verb and a character position. In "one
// two three" the words start at 0, 4 and 8.
void TestTextField::mouse_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCursor");
    QTest::addColumn<int>("doubleClicks");
    // The text is "one two three"; the actions point at the left edges of characters.
    QTest::newRow("click places the caret") << "click 4" << 4 << 4 << 0;
    QTest::newRow("drag selects") << "press 4, move 7, release 7" << 4 << 7 << 0;
    QTest::newRow("drag backwards selects") << "press 7, move 1, release 1" << 7 << 1 << 0;
    // The first click sets both ends to 4; the second, with Shift, moves the cursor alone, so the
    // anchor is still at 4.
    QTest::newRow("Shift+click extends") << "click 4, shift-click 9" << 4 << 9 << 0;
    // Position 5 is inside "two", so the selection becomes 4 to 7, and the callback is called
    // once.
    QTest::newRow("double-click selects the word, then reports") << "double 5" << 4 << 7 << 1;
    // The caret was never placed, so both ends stay at 0 and the callback stays silent.
    QTest::newRow("right double-click reports nothing") << "right-double 5" << 0 << 0 << 0;
}

void TestTextField::mouse()
{
    QFETCH(QString, action);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCursor);
    QFETCH(int, doubleClicks);

    Fixture fixture(false);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("one two three"));
    int reported = 0;
    qsizetype selectionWhenReported = -1;
    // The length of the selection is taken inside the callback, at the moment of the report.
    // Reading it after the event could not show whether the word was selected before or after the
    // callback ran. It starts at -1, a length that no selection has.
    field.doubleClicked = [&] {
        ++reported;
        selectionWhenReported = field.selectionEnd() - field.selectionStart();
    };
    // One pixel inside the left edge of the character's box, at half its height, so that the
    // nearer end of the character is its start and the caret goes exactly to `position`.
    auto at = [&](int position) {
        const QRectF rect = field.characterRect(position);
        return QPoint(int(rect.left()) + 1, int(rect.center().y()));
    };
    for (const QString &step : action.split(QStringLiteral(", "))) {
        const QStringList words = step.split(u' ');
        const QPoint point = at(words[1].toInt());
        if (words[0] == u"click")
            QTest::mouseClick(&field, Qt::LeftButton, {}, point);
        else if (words[0] == u"shift-click")
            QTest::mouseClick(&field, Qt::LeftButton, Qt::ShiftModifier, point);
        else if (words[0] == u"press")
            QTest::mousePress(&field, Qt::LeftButton, {}, point);
        else if (words[0] == u"move")
            QTest::mouseMove(&field, point);
        else if (words[0] == u"release")
            QTest::mouseRelease(&field, Qt::LeftButton, {}, point);
        else if (words[0] == u"double")
            QTest::mouseDClick(&field, Qt::LeftButton, {}, point);
        else if (words[0] == u"right-double")
            QTest::mouseDClick(&field, Qt::RightButton, {}, point);
        // A right-button step may bring up the field's menu. It is closed before the next step, so
        // that the following mouse events are meant for the field and not for an open popup.
        if (QMenu *menu = field.findChild<QMenu *>())
            menu->close();
    }
    QCOMPARE(field.anchor(), expectedAnchor);
    QCOMPARE(field.cursorPosition(), expectedCursor);
    QCOMPARE(reported, doubleClicks);
    if (doubleClicks)
        QCOMPARE(selectionWhenReported, expectedCursor - expectedAnchor); // the field selected first
}

void TestTextField::clickOverAGraphemeTakesItsNearerEnd_data()
{
    // Three texts in both kinds of field: the same joined emoji sequence over and over, a
    // left-to-right mix with Hebrew words, flags and joined emoji, and a text that starts right to
    // left. The last two hold the changes of direction in which the start of a grapheme is at its
    // right edge.
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    const QStringList texts { QStringLiteral("👩‍💻").repeated(12), QStringLiteral("x👩‍💻y🧑🏿‍🚀z🇸🇮 👍🏽 שלום 👨‍👩‍👧‍👦 עולם w"),
                              QStringLiteral("עולם 👩‍💻🇸🇮 שלום") };
    for (const bool multiLine : { false, true }) {
        for (qsizetype i = 0; i < texts.size(); ++i)
            QTest::addRow("%s %lld", multiLine ? "memo" : "one-line", qlonglong(i)) << multiLine << texts[i];
    }
}

// A click on the left or right part of a grapheme, an emoji sequence drawn as several boxes
// too, puts the caret at that grapheme's end on that side.
void TestTextField::clickOverAGraphemeTakesItsNearerEnd()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    Fixture fixture(multiLine, QSize(600, 80));
    TextField &field = *fixture.field;
    field.setText(text);
    std::vector<double> stops;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    std::vector<qsizetype> ends { 0 };
    // Collects the boundaries from 0 to the text's length; toNextBoundary returns -1 beyond the
    // last one, which ends the loop. Grapheme i is then the range from ends[i] to ends[i + 1].
    while (graphemes.toNextBoundary() > 0)
        ends.push_back(graphemes.position());
    // The x of the caret at each boundary, used twice below: to find the graphemes that have a
    // foreign caret place inside their box, and to tell on which side of its box a grapheme
    // starts.
    for (const qsizetype p : ends)
        stops.push_back(field.caretRect(p).left());
    int clicked = 0;
    for (size_t i = 0; i + 1 < ends.size(); ++i) {
        const QRectF box = field.characterRect(ends[i]);
        // Too narrow for two clicks apart, or not its own box where the direction turns.
        if (box.width() < 6 || std::any_of(stops.begin(), stops.end(), [&](double x) { return x > box.left() + 0.01 && x < box.right() - 0.01; }))
            continue;
        // In left-to-right text the caret at a grapheme's start is at the left edge of its box, in
        // right-to-left text at the right edge. The nearer edge decides, and the two expected
        // positions are swapped in the second case.
        const bool startOnLeft = std::abs(stops[i] - box.left()) <= std::abs(stops[i] - box.right());
        const int y = int(box.center().y());
        // The clicks land a quarter of the width in from each side, one on either side of the
        // middle. For a box from 10 to 30 they are at x 15 and 25, and must give the two different
        // ends of the grapheme.
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(qRound(box.left() + box.width() / 4), y));
        const qsizetype atLeft = field.cursorPosition();
        QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(qRound(box.right() - box.width() / 4), y));
        const qsizetype atRight = field.cursorPosition();
        QVERIFY2(atLeft == (startOnLeft ? ends[i] : ends[i + 1]) && atRight == (startOnLeft ? ends[i + 1] : ends[i]),
                 qPrintable(QStringLiteral("grapheme [%1, %2) at %3..%4: clicks took %5 and %6")
                                .arg(ends[i]).arg(ends[i + 1]).arg(box.left()).arg(box.right()).arg(atLeft).arg(atRight)));
        ++clicked;
    }
    // Boxes that are too narrow or that other caret places cut are skipped above. Without a least
    // number of graphemes really clicked, a text whose boxes were all skipped would pass untested.
    QVERIFY(clicked >= 3);
}

// Each row is a text and a width for the memo. Several texts come at two widths, so that both
// words and tab stops meet the row's end in different places; the unbroken word has no blank to
// break at and has to be broken inside.
void TestTextField::paintedRowsAreCountedRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << QString() << 300;
    QTest::newRow("short lines") << QStringLiteral("ena\r\ndva\r\n\r\ntri\r\n") << 300;
    QTest::newRow("one hard line of words") << longWords(400) << 300;
    QTest::newRow("one hard line of words, narrow") << longWords(400) << 97;
    QTest::newRow("one unbroken word") << QString(3000, u'm') << 200;
    QTest::newRow("tabs and marks") << QStringLiteral("a\tb\tc\u0085d\u000ce\u0000f ").repeated(80) << 250;
    QTest::newRow("right to left") << QStringLiteral("שלום עולם טוב ").repeated(60) << 220;
    QTest::newRow("combining marks and emoji") << QStringLiteral("e\u0301\u0302 👍🏽 ").repeated(150) << 180;
    const QString columns = QStringLiteral("Kamnik d.o.o.\tLjubljana\tMaribor\tCelje\tKranj\tKoper\tNovo mesto\tVelenje\tPtuj"
                                           "\tTrbovlje\tKamnik\tJesenice\r\n");
    QTest::newRow("tab-separated columns") << columns.repeated(30) << 1016;
    QTest::newRow("tab-separated columns, narrow") << columns.repeated(10) << 300;
    QTest::newRow("soft hyphens") << QStringLiteral("pre\u00adbi\u00advalst\u00advo pro\u00adgra\u00admi\u00adra\u00adnje ").repeated(40) << 157;
    QTest::newRow("Devanagari") << QStringLiteral("नमस्ते दुनिया यह एक परीक्षण है ").repeated(30) << 250;
    QTest::newRow("Thai") << QStringLiteral("สวัสดีชาวโลกนี่คือการทดสอบภาษาไทย ").repeated(30) << 250;
    QTest::newRow("Arabic") << QStringLiteral("مرحبا بالعالم هذا نص عربي للتجربة ").repeated(30) << 230;
    QTest::newRow("CJK without spaces") << QStringLiteral("日本語の文章は単語の間に空白を入れずに書かれます。中文也是这样书写的").repeated(20) << 240;
    QTest::newRow("prose") << QStringLiteral("Dne 12. 3. 2024 je »Kamnik d.o.o.« (glej https://www.primer.si/o-nas) sporočilo – "
                                             "po e-pošti info@primer.si –, da bo „novi“ izdelek stal 1.234,56 € oz. 12 % več. ").repeated(20) << 333;
    // Seeded mixes of all of it, at widths from narrow to wide.
    static const QString atoms[] = { QStringLiteral("beseda "), QStringLiteral("\t"), QStringLiteral("a\u00adb"), QStringLiteral("नमस्ते "),
                                     QStringLiteral("שלום "), QStringLiteral("漢字かな"), QStringLiteral("e\u0301\u0302"), QStringLiteral("👩‍💻 "),
                                     QStringLiteral("🇸🇮"), QStringLiteral("12.34, "), QStringLiteral("„x“ "), QStringLiteral("\u0085"),
                                     QStringLiteral("WAVE "), QStringLiteral("\r\n"), QStringLiteral("ffi "), QStringLiteral("สวัสดี") };
    // The seed fixes both the text and the width: 600 pieces are drawn first, then a width from 90
    // to 699 from the same generator. A row that fails is thus the same on the next run, and a
    // change in the list of pieces changes every mix.
    for (const quint32 seed : { 1u, 2u, 3u, 4u }) {
        QRandomGenerator random(seed);
        QString mix;
        for (int i = 0; i < 600; ++i)
            mix += atoms[random.bounded(int(std::size(atoms)))];
        QTest::addRow("mix %u", seed) << mix << random.bounded(90, 700);
    }
}

void TestTextField::paintedRowsAreCountedRows()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    Fixture fixture(true, QSize(width, 160));
    TextField &field = *fixture.field;
    field.setText(text);

    // Page by page, the painted rows follow one another through the whole text.
    const QList<TextField::PaintedRow> rows = paintedRows(field);
    // The rows gathered by scrolling are compared with the number the field gives without
    // painting. The first has to start at 0 and the last to end at the text's length, which with
    // the gap check below leaves no unit of the text outside the rows.
    QCOMPARE(rows.size(), field.rowCount());
    QCOMPARE(rows.front().start, 0);
    QCOMPARE(rows.back().end, field.length());
    for (qsizetype i = 1; i < rows.size(); ++i) {
        // Two rows of one wrapped line meet, so the gap is 0; between two lines the CR LF belongs
        // to neither row and the gap is 2. In "ena\r\ndva" the first row ends at 3 and the second
        // starts at 5. Any other gap would be text that is counted but not painted, or painted
        // twice.
        const qsizetype gap = rows[i].start - rows[i - 1].end;
        QVERIFY2(gap == 0 || (gap == 2 && field.textRange(rows[i - 1].end, rows[i].start) == u"\r\n"),
                 qPrintable(QStringLiteral("row %1 starts at %2 after %3").arg(i).arg(rows[i].start).arg(rows[i - 1].end)));
        // Rows are of one height whatever fonts their characters need. The walk at the end of this
        // test divides by that height to get from a place on screen to a row number.
        QCOMPARE(rows[i].rect.height(), rows[0].rect.height());
    }
    // No grapheme of a painted row reaches past the text area, but for the spaces and tabs that
    // hang at its end.
    const QRectF area = field.textArea();
    const double areaRight = area.left() + area.width();
    for (const TextField::PaintedRow &row : rows) {
        // Steps back over the blanks and tabs at the row's end, which may reach beyond the text
        // area. A row of nothing else has no character left to measure and is skipped below, as is
        // an empty row.
        qsizetype last = row.end;
        while (last > row.start && (field.textRange(last - 1, last) == u" " || field.textRange(last - 1, last) == u"\t"))
            --last;
        if (last == row.start)
            continue;
        // Judged by the whole text, whose first strongly directed character decides. There a row
        // begins at the right edge, so the box of its first character has to touch it to within a
        // pixel and a half.
        if (text.isRightToLeft()) {
            const QRectF first = field.characterRect(row.start); // where the row starts: at the right
            QVERIFY2(std::abs(first.right() - area.right()) <= 1.5, qPrintable(QString::number(first.right())));
        }
        // Every tab stops, as painted, where it was counted: 80 pixels apart from the row's start.
        const QString rowText = field.textRange(row.start, last);
        const qsizetype lineStart = row.start == 0 ? 0 : std::max<qsizetype>(0, text.lastIndexOf(QStringLiteral("\r\n"), row.start - 1) + 2);
        const qsizetype lineEnd = text.indexOf(QStringLiteral("\r\n"), lineStart);
        if (!text.mid(lineStart, lineEnd < 0 ? -1 : lineEnd - lineStart).isRightToLeft()) {
            const double rowLeft = area.left();
            // The caret right after a tab stands where the tab ends, so its distance from the
            // row's left edge has to be a multiple of 80 above zero: 80, 160, 240. The tolerance
            // only covers rounding in the division; a tab painted a fraction of a pixel off its
            // stop fails.
            for (qsizetype t = rowText.indexOf(u'\t'); t >= 0; t = rowText.indexOf(u'\t', t + 1)) {
                // Where the text after it starts on the left: not where right-to-left text does.
                const QChar after = t + 1 < rowText.size() ? rowText[t + 1] : QChar(u'a');
                if (after != u'\t' && after.direction() != QChar::DirL)
                    continue;
                const double stop = field.caretRect(row.start + t + 1).left() - rowLeft;
                QVERIFY2(std::abs(stop / 80 - std::round(stop / 80)) < 1e-9 && stop > 0,
                         qPrintable(QStringLiteral("the tab at %1 stops at %2").arg(row.start + t).arg(stop)));
            }
        }
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rowText);
        // The first pass measures the grapheme at 0, then the finder gives the start of the next
        // one, and -1 or the end of the row's text stops the loop. Stepping by grapheme avoids
        // asking for the box of a combining mark or of half an emoji.
        for (qsizetype g = 0; g >= 0 && g < rowText.size(); g = graphemes.toNextBoundary()) {
            const QRectF rect = field.characterRect(row.start + g);
            QVERIFY2(rect.left() >= area.left() - 0.01 && rect.right() <= areaRight + 0.01,
                     qPrintable(QStringLiteral("character %1 painted at %2..%3, the text area is %4..%5, in the row %6")
                                    .arg(row.start + g).arg(rect.left()).arg(rect.right()).arg(area.left()).arg(areaRight)
                                    .arg(rowText)));
        }
    }

    // Down from the top visits every counted row once, in order, the caret painted in each.
    field.verticalScrollBar()->setValue(0);
    // The walk starts in row 0, with the bar at the top again after paintedRows() left it at the
    // end.
    field.setCursorPosition(0);
    const qreal rowHeight = rows.front().rect.height();
    qsizetype visited = 0;
    // The loop normally ends with the break below. The bound of two passes beyond the row count
    // stops it if Down should go on moving the caret without reaching an end.
    for (qsizetype guard = 0; guard <= field.rowCount() + 1; ++guard) {
        const QRectF caret = field.cursorRect();
        QVERIFY2(QRectF(field.textArea()).contains(caret.center()),
                 qPrintable(QStringLiteral("caret at %1 (%2, %3)").arg(field.cursorPosition()).arg(caret.left()).arg(caret.top())));
        // The bar's value is the number of the first row in view, and the caret's distance from
        // the top of the first row, in rows, is added to it. With the bar at 3 and the caret two
        // row heights down, the caret is in row 5. Rounding takes out the small error of the
        // division.
        const qsizetype row = field.verticalScrollBar()->value() + qRound((caret.top() - rows.front().rect.top()) / rowHeight);
        QVERIFY2(row == visited, qPrintable(QStringLiteral("the caret at %1 stands in row %2, not %3 (%4..%5)")
                                                .arg(field.cursorPosition()).arg(row).arg(visited)
                                                .arg(rows[visited].start).arg(rows[visited].end) + QStringLiteral(" [") + field.textRange(rows[visited].start - 4, rows[visited].end) + QStringLiteral("]")));
        ++visited;
        const qsizetype before = field.cursorPosition();
        QTest::keyClick(&field, Qt::Key_Down);
        // Down in the last row leaves the caret where it is. Either that or having visited as many
        // rows as were counted ends the walk, and the comparison after the loop tells the two
        // apart: a caret stuck earlier leaves `visited` too small.
        if (field.cursorPosition() == before || visited == field.rowCount())
            break;
    }
    QCOMPARE(visited, field.rowCount());
}

// Six changes for each of the two kinds of field, twelve rows. The change is passed by name and
// the test function picks its action from it, so a name has to be spelt the same in both.
void TestTextField::shapesKeptFollowEveryChange_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("change");
    for (const bool multiLine : { false, true }) {
        const char *field = multiLine ? "memo" : "one-line field";
        for (const char *change :
             { "typing at the start", "undo", "Ctrl+End scrolls", "resized", "larger font", "new text" })
            QTest::addRow("%s: %s", field, change) << multiLine << QString::fromLatin1(change);
    }
}

// The rows and windows the field keeps shaped for its caret, hit-tests and extents are dropped
// by every change that moves text on screen: after it, the answers are those of rows shaped
// afresh, and they differ from the answers before it.
void TestTextField::shapesKeptFollowEveryChange()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, change);
    Fixture fixture(multiLine, QSize(300, 120));
    TextField &field = *fixture.field;
    field.setText(longWords(150));
    // The letters are typed before the first round of answers, so that the undo is the change
    // under test and takes back something the first answers included.
    if (change == u"undo") {
        field.setCursorPosition(0);
        type(&field, QStringLiteral("xyz "));
    }
    // Few enough places that all their rows (the memo's first seven, the one-line field's
    // painted window and two blocks past it) stay kept from one asking to the next.
    const qsizetype positions[] { 0, 1, 5, 10, 20, 40, 41, 80, 150, 300 };
    // Asks for two rects at each place and for the position under a grid of points, 7 pixels apart
    // across and 15 down, within the first 60 pixels of the text area. Called three times with the
    // same questions, so the results can be compared whole.
    const auto answers = [&] {
        QList<QRectF> rects;
        for (const qsizetype p : positions)
            rects << field.characterRect(p) << field.caretRect(p);
        const QRect area = field.textArea();
        QList<qsizetype> hits;
        for (int y = area.top() + 2; y < area.top() + 60 && y < area.bottom(); y += 15) {
            for (int x = area.left(); x < area.right(); x += 7)
                hits << field.positionAt(QPointF(x, y));
        }
        return std::make_pair(rects, hits);
    };
    // Besides giving the picture to compare with, this first round makes the field shape and keep
    // the rows in question. Without it there would be nothing old for the change to drop.
    const auto before = answers();

    if (change == u"typing at the start") {
        field.setCursorPosition(0);
        type(&field, QStringLiteral("ab "));
    } else if (change == u"undo") {
        QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    } else if (change == u"Ctrl+End scrolls") {
        QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    } else if (change == u"resized") {
        field.setFixedSize(field.width() - 70, field.height() + 14); // the memo re-wraps, the one line re-centres
    } else if (change == u"larger font") {
        QFont font = test::fieldFont();
        font.setPixelSize(17);
        field.setFont(font);
    } else if (change == u"new text") {
        field.setText(QStringLiteral("in ") + longWords(150));
    }

    // The order matters: the answers with the kept shapes come first, then the cache is switched
    // off and the same questions are answered afresh. Asked the other way round, a stale shape
    // could already have been replaced.
    const auto kept = answers();
    field.setShapeCacheEnabled(false);
    const auto fresh = answers();
    field.setShapeCacheEnabled(true);
    QCOMPARE(kept.first, fresh.first);
    QCOMPARE(kept.second, fresh.second);
    // The rects have to differ from those before the change. If they did not, stale shapes would
    // give the right answers too, and the two comparisons above would prove nothing.
    QVERIFY(fresh.first != before.first);
}

// At a soft break the end of one row and the start of the next are the same number, so the
// position alone does not say on which row the caret stands. The field has to remember the row,
// and the test reads it from the top of cursorRect().
void TestTextField::endOfAWrappedRowStaysOnIt()
{
    Fixture fixture(true, QSize(120, 100));
    TextField &field = *fixture.field;
    field.setText(longWords(12));
    const std::vector<TextField::PaintedRow> rows = field.visibleRows();
    QVERIFY(rows.size() >= 3);
    QCOMPARE(rows[0].end, rows[1].start); // a soft break: the two rows meet at one position

    // End stops before the blank that hangs at the row's end, on the row.
    QCOMPARE(field.textRange(rows[0].end - 1, rows[0].end), QStringLiteral(" "));
    // The last unit of the row is the blank at which it wraps, so End goes to rows[0].end - 1.
    // That position belongs to the first row alone, and the caret can stand there without any
    // doubt about its row.
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), rows[0].end - 1);
    QCOMPARE(field.cursorRect().top(), rows[0].rect.top()); // at the end of the first row, not the next
    QTest::keyClick(&field, Qt::Key_Home);
    QCOMPARE(field.cursorPosition(), rows[0].start);
    QTest::keyClick(&field, Qt::Key_Down);
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), rows[1].end - 1);
    QCOMPARE(field.cursorRect().top(), rows[1].rect.top());

    // A click past the end of a row puts the caret there, on that row.
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(field.textArea().right() - 1, int(rows[0].rect.center().y())));
    // This is the same number as rows[1].start, which the click further down gives too. Only the
    // caret's top differs: the first row's after the click at the right, the second row's after
    // the click at the left.
    QCOMPARE(field.cursorPosition(), rows[0].end);
    QCOMPARE(field.cursorRect().top(), rows[0].rect.top());
    QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(field.textArea().left() + 1, int(rows[1].rect.center().y())));
    QCOMPARE(field.cursorPosition(), rows[1].start);
    QCOMPARE(field.cursorRect().top(), rows[1].rect.top());
}

void TestTextField::hiddenMemoCountsItsShownRows()
{
    // Never shown, in a window never shown, sized while hidden, with its font from a style sheet.
    QWidget window;
    // The window owns the field as its parent, so nothing here deletes it. No fixture is used,
    // because the point is a field that has not been shown when it is asked for its rows.
    auto *field = new TextField(true, &window);
    window.setStyleSheet(QStringLiteral("* { font-family: 'DejaVu Sans'; font-size: 15px; }"));
    field->setGeometry(0, 0, 180, 100);
    field->setText(longWords(120));
    const qsizetype hiddenRows = field->rowCount();
    field->setGeometry(0, 0, 260, 100);
    const qsizetype widerRows = field->rowCount();
    // A row that holds more needs fewer rows for the same text. This shows that the hidden field
    // counted anew at its second size and did not repeat its first answer.
    QVERIFY(widerRows < hiddenRows);

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The count given while hidden has to hold once the field is on screen, with the same font of
    // 15 pixels from the style sheet. The rows painted are then gathered as a third witness.
    QCOMPARE(field->rowCount(), widerRows);
    QCOMPARE(field->font().pixelSize(), 15);
    QCOMPARE(qsizetype(paintedRows(*field).size()), widerRows);
}

// A memo hidden after it was shown (as the mode switch hides it) counts its rows at the font and
// the size it gets while hidden, and shows those rows when it is shown again.
void TestTextField::hiddenMemoFollowsItsFontAndSize()
{
    Fixture fixture(true, QSize(300, 120), longWords(80));
    TextField &field = *fixture.field;
    const qsizetype shownRows = field.rowCount();
    field.hide();
    QFont bigger = field.font();
    bigger.setPixelSize(bigger.pixelSize() * 2);
    field.setFont(bigger);
    const qsizetype biggerRows = field.rowCount();
    // With letters twice as large a row holds about half as much, so about twice as many rows are
    // expected. The bound of one and a half leaves room for where words happen to break, and still
    // fails if the old count was kept.
    QVERIFY2(biggerRows > shownRows * 3 / 2, qPrintable(QStringLiteral("%1, %2").arg(shownRows).arg(biggerRows)));
    field.setFixedSize(600, 120);
    const qsizetype widerRows = field.rowCount();
    QVERIFY(widerRows < biggerRows);
    // The two ways to ask agree while the memo is hidden, and both at the new width and not at the
    // one it was last painted with.
    QCOMPARE(field.lineCount(), widerRows);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    QCOMPARE(field.rowCount(), widerRows);
    QCOMPARE(qsizetype(paintedRows(field).size()), widerRows);
}

namespace {

// Gathers what a widget is asked to repaint.
class PaintRecorder final : public QObject {
public:
    // Watches the widget through an event filter, so it sees the region of a paint without the
    // widget knowing. It only adds up; whoever uses it empties `painted` to start a new count.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // False lets the event go on to the widget. Returning true would swallow the paint, and
        // the pixels compared in the test would be old ones.
        return false;
    }
};

// What the window's backing store holds where the field is: the pixels on screen, whatever
// parts of them were repainted (a grab of the widget would paint it all afresh).
QImage shownPixels(TextField &field)
{
    // Updates are posted, not done at once. The second turn of the event loop takes what the first
    // one posted in its course, so that the picture is taken after the repainting and not in the
    // middle of it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QWidget *window = field.window();
    const QRect at(field.mapTo(window, QPoint(0, 0)), field.size());
    // Taken from the screen by the window's id, with the field's place given in the window's
    // coordinates, hence the mapping to the window above.
    return window->screen()->grabWindow(window->winId(), at.x(), at.y(), at.width(), at.height()).toImage();
}

} // namespace

// The text starts with "one" and "two" on lines of their own, so "two" begins at 5 and the
// paragraph at 10. Backspace at 5 and Delete at 8 therefore each join two lines, and 15 is inside
// the paragraph's first word. A cursor of -1 stands for the end of the text.
void TestTextField::memoRepaintsWhatChanged_data()
{
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("fewRows"); // what is repainted stays within a few rows
    const QStringList none;
    QTest::newRow("a letter within a row") << 1 << QStringList { QStringLiteral("'x'") } << true;
    // What moves the rows below it has to repaint them as well, so no bound is set on the
    // repainted height in this and the similar rows; the pixels are still compared.
    QTest::newRow("Return adds a row") << 1 << QStringList { QStringLiteral("Return") } << false;
    QTest::newRow("Backspace joins two lines") << 5 << QStringList { QStringLiteral("Backspace") } << false;
    QTest::newRow("Delete joins a line with the paragraph") << 8 << QStringList { QStringLiteral("Delete") } << false;
    QTest::newRow("a word typed into the paragraph") << 15 << QStringList { QStringLiteral("'vrstice '") } << false;
    QTest::newRow("a letter at the end") << -1 << QStringList { QStringLiteral("'s'") } << true;
    QTest::newRow("a line break at the end") << -1 << QStringList { QStringLiteral("Return") } << false;
    QTest::newRow("typing undone") << 1 << QStringList { QStringLiteral("'ab'"), QStringLiteral("Ctrl+Z") } << true;
    QTest::newRow("Down moves the caret") << 1 << QStringList { QStringLiteral("Down") } << true;
    QTest::newRow("End on a wrapped row") << 12 << QStringList { QStringLiteral("End") } << true;
    QTest::newRow("Shift+Right selects") << 1 << QStringList { QStringLiteral("Shift+Right") } << true;
    // The keys are checked one at a time, but the bound applies to the area they repaint together.
    QTest::newRow("a selection grows and shrinks")
        << 1 << QStringList { QStringLiteral("Shift+Down"), QStringLiteral("Shift+Down"), QStringLiteral("Shift+Up") } << true;
    QTest::newRow("a selection grows upwards and shrinks")
        << 60 << QStringList { QStringLiteral("Shift+Up"), QStringLiteral("Shift+Up"), QStringLiteral("Shift+Down") } << true;
    QTest::newRow("a selection typed over")
        << 1 << QStringList { QStringLiteral("Shift+Down"), QStringLiteral("Shift+Down"), QStringLiteral("'z'") } << false;
    QTest::newRow("select all, then a move") << 1 << QStringList { QStringLiteral("Ctrl+A"), QStringLiteral("Left") } << false;
}

// Each key repaints only what it changed, yet what shows is what a paint of the whole memo shows.
void TestTextField::memoRepaintsWhatChanged()
{
    QFETCH(int, cursor);
    QFETCH(QStringList, keys);
    QFETCH(bool, fewRows);
    const int saved = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0); // a steady caret: both pictures show it
    // Runs however the function is left, also when a comparison fails and returns early, so the
    // steady caret does not reach the tests that follow.
    const auto restore = qScopeGuard([saved] { QGuiApplication::styleHints()->setCursorFlashTime(saved); });
    const QString text = QStringLiteral("one\r\ntwo\r\n") + longWords(24) + QStringLiteral("\r\nlast");
    Fixture fixture(true, QSize(300, 200), text);
    TextField &field = *fixture.field;
    // All of it in view, with room for a row more.
    const auto shownRows = field.visibleRows();
    // A precondition of the test: if adding a row made the memo scroll, the whole view would move
    // and be repainted. The check asks for every row in view and for the height of one more below
    // the last.
    QVERIFY2(field.rowCount() > 5 && qsizetype(shownRows.size()) == field.rowCount()
                 && shownRows.back().rect.bottom() + shownRows.back().rect.height() < field.textArea().bottom(),
             qPrintable(QStringLiteral("%1 rows, %2 in view").arg(field.rowCount()).arg(shownRows.size())));
    field.setCursorPosition(cursor < 0 ? field.length() : cursor);
    // Called for its effect: it lets the paints still waiting from showing the field and setting
    // the caret happen now, before the recorder exists, so that they are not put down to the first
    // key.
    shownPixels(field);
    PaintRecorder recorder(&field);
    QRegion byKeys;
    for (const QString &key : keys) {
        // Emptied for each key, because the full repaint at the end of the previous pass was
        // recorded too and would otherwise count as that key's work.
        recorder.painted = QRegion();
        play(&field, { key });
        const QImage shown = shownPixels(field);
        // Added up before the repaint below, which covers the whole field.
        byKeys += recorder.painted;
        // Paints the whole field, and the picture after it has to be the one the key left behind.
        // A difference means that the key changed something it did not ask to have repainted, such
        // as an old caret or a selection left standing.
        field.repaint();
        QCOMPARE(shownPixels(field), shown);
    }
    const QRect area = field.textArea();
    // The bounding rectangle, cut to the text area, so two far rows count with everything between
    // them. Its height over the height of a row gives the number of rows: a caret that moves down
    // one row makes about two, within the bound of 3.5.
    const QRect painted = byKeys.boundingRect() & area;
    QVERIFY(!painted.isEmpty());
    const qreal rows = painted.height() / field.visibleRows().front().rect.height();
    if (fewRows)
        QVERIFY2(rows < 3.5, qPrintable(QStringLiteral("%1 rows repainted").arg(rows)));
}

// The texts put pairs next to one another and at the end: an emoji before a CR LF, two emoji in a
// row, and a CR LF as the last thing. The memo's text has one more CR LF, and with it an empty row
// to click on.
void TestTextField::caretNeverSplitsPairs_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::newRow("one-line") << false << QStringLiteral("a😀\r\nb\r\n😀😀c\r\n");
    QTest::newRow("memo") << true << QStringLiteral("a😀\r\nb\r\n😀😀c\r\n\r\n");
}

void TestTextField::caretNeverSplitsPairs()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    Fixture fixture(multiLine);
    TextField &field = *fixture.field;
    field.setText(text);

    for (qsizetype p = 0; p <= text.size(); ++p) {
        // Asks for each position in turn, also for those inside a pair, and for one past the end
        // when p is the text's length. The field has to move both ends out of the pairs by itself.
        field.setSelection(p, p + 1);
        QVERIFY(!splitsPair(text, field.cursorPosition()));
        QVERIFY(!splitsPair(text, field.anchor()));
    }
    // Every click along every row lands between pairs.
    for (const TextField::PaintedRow &row : field.visibleRows()) {
        for (int x = field.textArea().left(); x < field.textArea().right(); x += 2) {
            QTest::mouseClick(&field, Qt::LeftButton, {}, QPoint(x, int(row.rect.center().y())));
            QVERIFY2(!splitsPair(text, field.cursorPosition()), qPrintable(QString::number(field.cursorPosition())));
        }
    }
    // Arrows both ways, and an edit asked for inside a pair takes the pair whole.
    field.setCursorPosition(0);
    // As many presses as the text has units are more than needed, since a pair takes a single one.
    // The presses left over at the end must leave the caret where it is, which the comparison
    // after the loop confirms.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QTest::keyClick(&field, Qt::Key_Right);
        QVERIFY(!splitsPair(text, field.cursorPosition()));
    }
    QCOMPARE(field.cursorPosition(), text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // With Shift, so that the anchor stays at the end while the cursor moves, and the same
        // rule is tested for an end of a selection.
        QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier);
        QVERIFY(!splitsPair(text, field.cursorPosition()));
    }
    // The arguments are two positions, not a position and a length. The emoji is at 1 and 2, so
    // the range from 2 to 3 is its low half alone, and the field widens it to 1 to 3. In the
    // shorter text the same numbers meet the LF of the CR LF that has moved up.
    QCOMPARE(field.remove(2, 3), TextField::EditResult::Changed); // the second half of 😀
    QCOMPARE(field.text(), text.left(1) + text.mid(3));
    const QString shorter = field.text();
    QCOMPARE(field.remove(2, 3), TextField::EditResult::Changed); // the LF of a CR LF
    QCOMPARE(field.text(), shorter.left(1) + shorter.mid(3));
}

void TestTextField::randomEditingKeepsTheRules_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("one-line") << false << 12u;
    QTest::newRow("memo") << true << 34u;
    QTest::newRow("memo, another run") << true << 56u;
}

void TestTextField::randomEditingKeepsTheRules()
{
    QFETCH(bool, multiLine);
    QFETCH(quint32, seed);
    // Small enough that the text wraps in the memo and scrolls in the one-line field, so random
    // clicks and arrows meet soft breaks and the edges of the view.
    Fixture fixture(multiLine, QSize(140, 90));
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("a😀b\r\ne\u0301 שלום x\r\n\r\n👍🏽 end"));
    // Holds a lone LF, a lone CR and an emoji, so a paste into the memo has breaks to convert. A
    // later Ctrl+C or Ctrl+X with a selection puts the field's own text there instead.
    QGuiApplication::clipboard()->setText(QStringLiteral("p\nq\r😀"));
    QRandomGenerator random(seed);
    const QStringList keys { "Left", "Right", "Shift+Left", "Shift+Right", "Up", "Down", "Shift+Down", "Home", "End",
                             "Ctrl+Left", "Ctrl+Right", "Backspace", "Delete", "Ctrl+Backspace", "Ctrl+Del",
                             "Return", "'x'", "'😀'", "' '", "Ctrl+Z", "Ctrl+Y", "Ctrl+X", "Ctrl+V", "Ctrl+C",
                             "PgDown", "PgUp", "Ctrl+End", "Ctrl+Home" };
    QSignalSpy changed(&field, &TextField::textChanged);
    QString before = field.text();
    for (int step = 0; step < 600; ++step) {
        // The key is drawn even when the step turns out to be a click, so the message of a failure
        // names a key that was not pressed in that case.
        const QString key = keys[random.bounded(int(keys.size()))];
        // About one step in eight is a click at a random point of the text area, half of them with
        // Shift to extend the selection.
        if (random.bounded(8) == 0) {
            const QRect area = field.textArea();
            QTest::mouseClick(&field, Qt::LeftButton, random.bounded(2) ? Qt::ShiftModifier : Qt::NoModifier,
                              QPoint(area.left() + random.bounded(area.width()), area.top() + random.bounded(area.height())));
        } else {
            play(&field, { key });
        }
        const QString text = field.text();
        const QString where = QStringLiteral("step %1 (%2)").arg(step).arg(key);
        QVERIFY2(!splitsPair(text, field.cursorPosition()) && !splitsPair(text, field.anchor()), qPrintable(where));
        QVERIFY2(field.characterCount() == text.toUcs4().size(), qPrintable(where)); // a pair, or a lone half, is one
        // The memo may hold no CR without an LF after it and no LF without a CR before it,
        // whatever was typed, pasted, cut or undone. The one-line field may hold them, so there
        // the rule is that their number grows through a paste, an undo or a redo and through no
        // other key.
        if (multiLine)
            QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n"))), qPrintable(where));
        else
            QVERIFY2(text.count(u'\r') + text.count(u'\n') <= before.count(u'\r') + before.count(u'\n')
                         || key == u"Ctrl+V" || key == u"Ctrl+Z" || key == u"Ctrl+Y",
                     qPrintable(where)); // the keyboard brings no line break
        // Compared with the text of the step before: one signal if it differs, none if it is the
        // same, as after an arrow or an undo with nothing to undo. The spy is emptied below so
        // that each step is judged by itself.
        QVERIFY2(changed.size() == (text == before ? 0 : 1), qPrintable(where)); // one notice a change
        changed.clear();
        before = text;
    }
    // The rows kept through all those edits are the rows of the same text laid out afresh.
    Fixture fresh(multiLine, QSize(140, 90));
    // The text goes in at once, without any of the edits. If the kept rows had drifted from the
    // text by a small error in one of the 600 steps, the counts would differ here.
    fresh.field->setText(field.text());
    QCOMPARE(field.rowCount(), fresh.field->rowCount());
    if (multiLine)
        QCOMPARE(paintedRows(field).size(), paintedRows(*fresh.field).size());
}

void TestTextField::sameTextRaisesNothing()
{
    Fixture fixture(true);
    TextField &field = *fixture.field;
    QSignalSpy changed(&field, &TextField::textChanged);
    QCOMPARE(field.setText(QStringLiteral("a\r\nb")), TextField::EditResult::Changed);
    QCOMPARE(changed.size(), 1);
    field.setCursorPosition(3);
    // Setting the same text again is not a fresh start: the caret put at 3 stays there, while a
    // text that differs sends it back to 0.
    QCOMPARE(field.setText(QStringLiteral("a\r\nb")), TextField::EditResult::Unchanged);
    QCOMPARE(field.setText(QStringLiteral("a\nb")), TextField::EditResult::Unchanged); // the same once made CR LF
    // The overload that takes a store compares by content too, not by which store it is.
    QCOMPARE(field.setText(TextStore(QStringLiteral("a\r\nb"))), TextField::EditResult::Unchanged);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(field.cursorPosition(), 3);

    // From a one-line field's text, lone breaks become CR LF as they arrive.
    QCOMPARE(field.setText(TextStore(QStringLiteral("x\ny"))), TextField::EditResult::Changed);
    QCOMPARE(field.text(), QStringLiteral("x\r\ny"));
    QCOMPARE(changed.size(), 2);
    // The arguments speak of the text as the field holds it: the change starts at 0 and both the
    // old "a\r\nb" and the new "x\r\ny" have 4 units. The text that came in had 3, before its LF
    // was made a CR LF.
    QCOMPARE(changed.last(), (QList<QVariant> { qsizetype(0), qsizetype(4), qsizetype(4) }));
}

void TestTextField::setTextStartsAfresh()
{
    Fixture fixture(true, QSize(200, 80));
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("row\r\n").repeated(50));
    QTest::keyClick(&field, Qt::Key_End, Qt::ControlModifier);
    type(&field, QStringLiteral("abc"));
    // Makes sure that there is something to reset: without a scrolled view and a step to undo, the
    // checks after the second setText would pass on any field.
    QVERIFY(field.verticalScrollBar()->value() > 0);
    QVERIFY(field.isUndoAvailable());

    field.setText(QStringLiteral("new\r\n").repeated(50));
    QCOMPARE(field.cursorPosition(), 0);
    QCOMPARE(field.anchor(), 0);
    QCOMPARE(field.verticalScrollBar()->value(), 0);
    QVERIFY(!field.isUndoAvailable());
    // Besides the flag, the key itself is tried: it must bring back neither the typed letters nor
    // the earlier text.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.text(), QStringLiteral("new\r\n").repeated(50));
}

// In each row the edit leaves one of its own edges inside a pair, where remove() and the caret
// would otherwise move to the pair's end. Two rows form a CR LF in a one-line field, which may
// hold a lone CR or LF; the others form a surrogate pair, which can happen in both kinds.
void TestTextField::undoOfAnEditThatMadeAPair_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("edited");
    // The two halves of "😀", each a valid unit of a QString but not a character alone.
    const QString high(QChar(char16_t(0xD83D)));
    const QString low(QChar(char16_t(0xDE00)));
    // The result is "a\r\nb", and the undo has to remove the range 0 to 2, which ends between the
    // CR and the LF. Widened to the whole pair it would take the LF, which was there before the
    // edit.
    QTest::newRow("a CR inserted before an LF") << false << QStringLiteral("\nb") << 0 << 0 << QStringLiteral("a\r")
                                                << QStringLiteral("a\r\nb");
    // Here the undo has to insert: the "x" goes back to position 1, between a CR and an LF that
    // have become a pair. Moved to either side of the pair, it would give "x\r\n" or "\r\nx" and
    // not the old text.
    QTest::newRow("the units between a CR and an LF deleted") << false << QStringLiteral("\rx\n") << 1 << 2 << QString()
                                                              << QStringLiteral("\r\n");
    QTest::newRow("a high surrogate inserted before a low one") << false << low + QStringLiteral("b") << 0 << 0
                                                                << QStringLiteral("a") + high << QStringLiteral("a") + high + low + QStringLiteral("b");
    QTest::newRow("memo: a lone low surrogate after a high one") << true << QStringLiteral("a") + high << 2 << 2 << low
                                                                 << QStringLiteral("a") + high + low;
    QTest::newRow("memo: what kept two lone surrogates apart deleted") << true << high + QStringLiteral("x") + low << 1 << 2
                                                                       << QString() << high + low;
}

// An edit that pairs a unit of its own with one beside it (a CR and an LF, two lone surrogates)
// is undone and redone exactly: the neighbour stays, and nothing goes to the other side of it.
void TestTextField::undoOfAnEditThatMadeAPair()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, inserted);
    QFETCH(QString, edited);
    Fixture fixture(multiLine, QSize(300, 120));
    TextField &field = *fixture.field;
    field.setText(text);
    field.setCursorPosition(from);
    QCOMPARE(field.replace(from, to, inserted), TextField::EditResult::Changed);
    QCOMPARE(field.text(), edited);
    QCOMPARE(field.undo(), TextField::EditResult::Changed);
    QCOMPARE(field.text(), text);
    // Undo puts the caret back to where it was before the edit, and that place is between pairs in
    // the restored text.
    QCOMPARE(field.cursorPosition(), from);
    QCOMPARE(field.redo(), TextField::EditResult::Changed);
    QCOMPARE(field.text(), edited);
}

// A range that reaches past the end stops at the end: an insertion there moves a caret at the
// end past what it inserts, as at the end itself, and an empty range changes and raises nothing.
void TestTextField::rangePastTheEndStopsAtTheEnd()
{
    Fixture fixture(false, QSize(300, 120));
    TextField &field = *fixture.field;
    QSignalSpy changes(&field, &TextField::textChanged);
    // The field is empty, so the range 0 to 2 shrinks to nothing. With nothing to insert either,
    // this must come back as no change and without a signal.
    QCOMPARE(field.replace(0, 2, QString()), TextField::EditResult::Unchanged);
    QCOMPARE(changes.size(), 0);
    // Position 1 is past the end of the empty text, so the insertion happens at 0. The caret stood
    // there and is carried along to 3, behind what was inserted.
    QCOMPARE(field.replace(1, 1, QStringLiteral("abc")), TextField::EditResult::Changed);
    QCOMPARE(field.text(), QStringLiteral("abc"));
    QCOMPARE(field.cursorPosition(), 3);
    // The range 2 to 9 stops at 3, so just the "c" is replaced. The caret was at the old end and
    // is at the new one, which is 3 again.
    QCOMPARE(field.replace(2, 9, QStringLiteral("x")), TextField::EditResult::Changed);
    QCOMPARE(field.text(), QStringLiteral("abx"));
    QCOMPARE(field.cursorPosition(), 3);
}

void TestTextField::undoOfAWholeTextLaysItOutAsAfresh_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("between");
    for (const bool multiLine : { false, true }) {
        const char *field = multiLine ? "memo" : "one-line field";
        for (const char *between : { "nothing", "resized", "larger font" })
            QTest::addRow("%s, %s between", field, between) << multiLine << QString::fromLatin1(between);
    }
}

// A whole text replaced by one key and brought back by Ctrl+Z, whatever changed in between,
// is laid out as the same text set afresh: the same rows painted and counted, the same places
// of the caret, and so again after an edit; Ctrl+Shift+Z brings the key back.
void TestTextField::undoOfAWholeTextLaysItOutAsAfresh()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, between);
    QString text;
    // Makes 120 stretches of 20 to 49 words. The memo gets them as lines of their own, which wrap
    // into different numbers of rows; the one-line field gets one long line.
    for (int line = 0; line < 120; ++line)
        text += longWords(20 + line % 30) + (multiLine ? QStringLiteral("\r\n") : QStringLiteral(" "));
    QVERIFY(text.size() > 3 * 4096);
    Fixture fixture(multiLine, QSize(300, 120));
    TextField &field = *fixture.field;
    field.setText(text);
    // Asking for the count makes the field lay out the long text now. The layout that the undo
    // brings back has then really existed before the key, at the size and font of that time.
    QVERIFY(field.rowCount() > 0); // laid out before the step
    // Typing over the selection removes the whole text and inserts the "x" in a single edit, which
    // is why one Ctrl+Z is enough to bring the text back.
    field.selectAll();
    type(&field, QStringLiteral("x"));
    QCOMPARE(field.text(), QStringLiteral("x"));

    // Also used for the comparison field further down, which gets it in every row; it differs from
    // the fixture's font only where the row asks for the larger one.
    QFont font = test::fieldFont();
    if (between == u"resized") {
        field.setFixedSize(field.width() - 70, field.height());
    } else if (between == u"larger font") {
        font.setPixelSize(17);
        field.setFont(font);
    }
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.text(), text);

    Fixture fresh(multiLine, QSize(300, 120));
    // Takes over the size the field under test has by now, and the font after it, so that nothing
    // but the history of the two fields is different.
    fresh.field->setFixedSize(field.size());
    fresh.field->setFont(font);
    fresh.field->setText(text);
    // Compares the two fields as they are at the moment of the call: the number of rows, then for
    // the memo the two ends of each row and for the one-line field the place of the caret near the
    // start, in the middle and at the end.
    const auto sameLayout = [&] {
        QCOMPARE(field.rowCount(), fresh.field->rowCount());
        if (multiLine) {
            const auto rows = paintedRows(field);
            const auto freshRows = paintedRows(*fresh.field);
            QCOMPARE(rows.size(), freshRows.size());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                QCOMPARE(rows[i].start, freshRows[i].start);
                QCOMPARE(rows[i].end, freshRows[i].end);
            }
        } else {
            // Each field scrolled where its own caret took it: x from the text's start.
            const auto x = [](TextField &f, qsizetype p) { return f.caretRect(p).x() - f.caretRect(0).x(); };
            // Exact distances from the start of the text. For the one-line field that is what a
            // layout amounts to: a stretch measured at the old font or size would shift all the
            // positions behind it.
            for (const qsizetype p : { qsizetype(7), text.size() / 2, text.size() - 3, text.size() })
                QCOMPARE(x(field, p), x(*fresh.field, p));
        }
    };
    sameLayout();
    // A failed comparison inside the lambda returns from the lambda alone, and the test would run
    // on. The flag is therefore asked after the call, before the next keys change the state that
    // failed.
    if (QTest::currentTestFailed())
        return;
    // Redoes the replacement, and the undo after it brings the long text back a second time. The
    // layout is then compared again, as the step has been through both directions.
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(field.text(), QStringLiteral("x"));
    QCOMPARE(field.rowCount(), 1);
    QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(field.text(), text);
    sameLayout();
    if (QTest::currentTestFailed())
        return;
    // The same insertion near the start of both fields. It moves everything behind it, so a
    // restored layout that was right but could not be edited further would show up in the last
    // comparison.
    for (TextField *f : { &field, fresh.field }) {
        f->setCursorPosition(5);
        type(f, QStringLiteral("in "));
    }
    sameLayout();
}

void TestTextField::capacityRefusesWhole_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("arriving");
    // Capacity 6 characters, CR LF counting 2, a surrogate pair 1.
    QTest::newRow("typing") << false << "abcdef" << "type" << "g";
    // Twelve units but six characters, so the field is exactly full; counted in units, the text
    // could not even have been set.
    QTest::newRow("typing over a pair's room") << false << "😀😀😀😀😀😀" << "type" << "😀";
    // Five characters and the two of the CR LF make seven. There is room for one of the two, and
    // none must go in.
    QTest::newRow("Enter") << true << "abcde" << "type-enter" << "";
    QTest::newRow("paste") << false << "abc" << "paste" << "defg";
    // As they arrive the three breaks would fit, 2 + 3 = 5. Made CR LF they take six characters, 2
    // + 6 = 8, so the limit has to be checked after the conversion.
    QTest::newRow("memo paste: lone breaks grow to CR LF") << true << "ab" << "paste" << "\n\n\n";
    QTest::newRow("setText") << false << "abc" << "setText" << "abcdefg";
    // Six characters as given and nine once the breaks are CR LF. The text already in the field
    // must stay, although setText would have replaced all of it.
    QTest::newRow("memo setText: lone breaks grow to CR LF") << true << "abc" << "setText" << "a\nb\nc\n";
    // The one character replaced is counted out before the two new ones are counted in: 6 - 1 + 2
    // = 7.
    QTest::newRow("replace by code") << false << "abcdef" << "replace" << "xy";
    QTest::newRow("input method commit") << false << "abcdef" << "commit" << "č";
}

void TestTextField::capacityRefusesWhole()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(QString, route);
    QFETCH(QString, arriving);
    Fixture fixture(multiLine);
    TextField &field = *fixture.field;
    field.setCapacity(6);
    QCOMPARE(field.setText(text), TextField::EditResult::Changed);
    // Setting the text has left the caret at 0. It is moved before the spies are attached, so a
    // movement they record can come from the refused step alone.
    field.setCursorPosition(field.length());
    int refusals = 0;
    field.capacityExceeded = [&] { ++refusals; };
    QSignalSpy changed(&field, &TextField::textChanged);
    QSignalSpy moved(&field, &TextField::cursorPositionChanged);

    // Stays empty for the routes that go through an event, where there is no value to return. The
    // checks below use this to tell the two kinds of route apart.
    std::optional<TextField::EditResult> result;
    if (route == u"type") {
        type(&field, arriving);
    } else if (route == u"type-enter") {
        QTest::keyClick(&field, Qt::Key_Return);
    } else if (route == u"paste") {
        QGuiApplication::clipboard()->setText(arriving);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    } else if (route == u"setText") {
        result = field.setText(arriving);
    } else if (route == u"replace") {
        result = field.replace(0, 1, arriving);
    } else if (route == u"commit") {
        QInputMethodEvent commit;
        commit.setCommitString(arriving);
        QApplication::sendEvent(&field, &commit);
    }

    QCOMPARE(field.text(), text);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(moved.size(), 0);
    if (result)
        QCOMPARE(*result, TextField::EditResult::OverCapacity);
    // A refusal is told once and in one way: to the calling code by its return value, with the
    // callback silent, or through the callback when it was the user who typed, pasted or composed.
    QCOMPARE(refusals, result ? 0 : 1);
    // Exactly at the capacity is allowed.
    field.setCapacity(field.characterCount() + 1);
    type(&field, QStringLiteral("z"));
    QCOMPARE(field.text(), text + u'z');
}

void TestTextField::capacityCountsAJoinedPairOnce()
{
    Fixture fixture(false);
    TextField &field = *fixture.field;
    field.setCapacity(3);
    // The lone half at the end counts as a character, so the field is full with three.
    QCOMPARE(field.setText(QStringLiteral("ab") + QChar(0xD83D)), TextField::EditResult::Changed);
    // Adding up the parts would give 3 + 1 = 4 and a refusal. The two halves become one character
    // where they meet, so the text still has three and the insertion must go through.
    QCOMPARE(field.insert(3, QString(QChar(0xDE00))), TextField::EditResult::Changed); // now ab😀: 3
    QCOMPARE(field.characterCount(), 3);
    // Shows that the count after the join is neither too low nor too high: one more is refused
    // now, and once a character is removed the same insertion fits again.
    QCOMPARE(field.insert(0, QStringLiteral("x")), TextField::EditResult::OverCapacity);
    QCOMPARE(field.remove(0, 1), TextField::EditResult::Changed);
    QCOMPARE(field.insert(0, QStringLiteral("x")), TextField::EditResult::Changed);
    QCOMPARE(field.text(), QStringLiteral("xb😀"));
}

void TestTextField::preeditIsNotText()
{
    Fixture fixture(true, QSize(120, 100));
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("abc def"));
    field.setCursorPosition(3);
    QSignalSpy changed(&field, &TextField::textChanged);
    const qsizetype rows = field.rowCount();

    QVERIFY(field.testAttribute(Qt::WA_InputMethodEnabled)); // dead keys come through the input method
    QVERIFY(field.inputMethodQuery(Qt::ImEnabled).toBool());
    // Much longer than the text and the narrow memo is wide. If it were laid out as text, the
    // number of rows would grow; it must stay as it was before the composition.
    QInputMethodEvent compose(QStringLiteral("ˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇˇ"), {});
    QApplication::sendEvent(&field, &compose);
    QCOMPARE(field.text(), QStringLiteral("abc def"));
    QCOMPARE(field.characterCount(), 7);
    QCOMPARE(field.rowCount(), rows);
    QCOMPARE(changed.size(), 0);
    // The input method gets the text without its own composition, and the caret at the place where
    // the composition stands.
    QCOMPARE(field.inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("abc def"));
    QCOMPARE(field.inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    QCOMPARE(field.inputMethodQuery(Qt::ImCursorRectangle).toRect(), field.cursorRect().toAlignedRect());

    // An event with a commit string and no composition text ends the composition: "č" goes in at 3
    // and what was being composed is gone. This is the one change that is announced.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("č"));
    QApplication::sendEvent(&field, &commit);
    QCOMPARE(field.text(), QStringLiteral("abcč def"));
    QCOMPARE(field.preeditText(), QString());
    QCOMPARE(changed.size(), 1);

    // Leaving the field drops an unfinished composition.
    QInputMethodEvent again(QStringLiteral("ˇ"), {});
    QApplication::sendEvent(&field, &again);
    // Nothing is committed in its place: the text is the same after the focus has left.
    fixture.other->setFocus();
    QCOMPARE(field.preeditText(), QString());
    QCOMPARE(field.text(), QStringLiteral("abcč def"));

    // The surrounding text is a bounded stretch, not the whole text.
    field.setText(QString(100000, u'x'));
    field.setFocus();
    field.setCursorPosition(50000);
    QVERIFY(field.inputMethodQuery(Qt::ImSurroundingText).toString().size() < 4096);
    // Also with all of it selected, the caret and the anchor within what is told.
    field.selectAll();
    const QString surrounding = field.inputMethodQuery(Qt::ImSurroundingText).toString();
    QVERIFY(surrounding.size() < 4096);
    QCOMPARE(field.inputMethodQuery(Qt::ImCursorPosition).toInt(), surrounding.size());
    QCOMPARE(field.inputMethodQuery(Qt::ImAnchorPosition).toInt(), 0);
    QCOMPARE(field.inputMethodQuery(Qt::ImAbsolutePosition).toInt(), 100000);
}

void TestTextField::lineBreaksFromKeysAndInputMethods_data()
{
    // "ab" with the b selected, then a key or an input method's commit brings `arriving`.
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<QString>("arriving");
    QTest::addColumn<QString>("expected");
    const QString unchanged = QStringLiteral("ab");
    const QString broken = QStringLiteral("a\r\n");
    // The breaks that a memo turns into a CR LF by either route. Those of the second list are
    // refused as keys by the memo, and a one-line field refuses both lists as keys and as commits.
    const QList<std::pair<const char *, QString>> memoBreaks {
        { "LF", QStringLiteral("\n") }, { "CR", QStringLiteral("\r") },
        { "U+2028", QStringLiteral("\u2028") }, { "U+2029", QStringLiteral("\u2029") },
    };
    const QList<std::pair<const char *, QString>> otherBreaks {
        { "VT", QStringLiteral("\v") }, { "FF", QStringLiteral("\f") }, { "NEL", QStringLiteral("\u0085") },
    };
    for (const bool byKey : { true, false }) {
        const QByteArray route = byKey ? "key " : "commit ";
        // Joining the lists gives the one-line field seven breaks for each route; the memo gets
        // its own four in the loop below.
        for (const auto &[name, text] : memoBreaks + otherBreaks)
            QTest::newRow("one-line: " + route + name) << false << byKey << text << unchanged;
        for (const auto &[name, text] : memoBreaks)
            QTest::newRow("memo: " + route + name) << true << byKey << text << broken;
    }
    for (const auto &[name, text] : otherBreaks)
        QTest::newRow(QByteArray("memo: key ") + name) << true << true << text << unchanged; // a control character
    // The commit is refused as a whole: the "x" before the break does not go in either, and the
    // selected "b" is not replaced.
    QTest::newRow("one-line: commit of a word and a break") << false << false << QStringLiteral("x\u2028y") << unchanged;
    QTest::newRow("one-line: commit of CR LF") << false << false << QStringLiteral("\r\n") << unchanged;
    QTest::newRow("memo: commit of CR LF") << true << false << QStringLiteral("\r\n") << broken;
    // Replaces the "b" and converts the break inside the committed text: "a", then "x", CR LF and
    // "y".
    QTest::newRow("memo: commit of a word and a break") << true << false << QStringLiteral("x\u2028y") << QStringLiteral("ax\r\ny");
}

void TestTextField::lineBreaksFromKeysAndInputMethods()
{
    QFETCH(bool, multiLine);
    QFETCH(bool, byKey);
    QFETCH(QString, arriving);
    QFETCH(QString, expected);
    Fixture fixture(multiLine);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("ab"));
    field.setSelection(1, 2);
    QSignalSpy changed(&field, &TextField::textChanged);

    if (byKey) {
        // Sent with the text alone and no key code that means Enter, so it is the character that
        // decides what happens.
        QTest::sendKeyEvent(QTest::Press, &field, Qt::Key_unknown, arriving, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, &field, Qt::Key_unknown, arriving, Qt::NoModifier);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(arriving);
        QApplication::sendEvent(&field, &commit);
    }

    QCOMPARE(field.text(), expected);
    QCOMPARE(changed.size(), expected == u"ab" ? 0 : 1);
    QCOMPARE(field.characterCount(), expected.size());
    // The expected text doubles as the sign of a refusal, since a row in which something goes in
    // replaces the "b". A refused break must not delete the selection first and then insert
    // nothing.
    if (expected == u"ab") {
        QCOMPARE(field.anchor(), 1); // what was selected stays selected
        QCOMPARE(field.cursorPosition(), 2);
    } else {
        QCOMPARE(field.cursorPosition(), expected.size());
        QCOMPARE(field.rowCount(), 2);
    }
}

void TestTextField::inputMethodPositions_data()
{
    // An input method's event at `caret`: a commit replacing [caret + from, + length), and a
    // Selection attribute counted from the start of the surrounding text it was told of.
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QList<int>>("selection"); // start, length; empty: none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCursor");

    const QString shortText = QStringLiteral("abcdef");
    // 2000 units before the caret, more than the input method is told of.
    const QString longText = QString(1998, u'x') + QStringLiteral("ab") + QString(1000, u'y');
    const QString none;
    // clang-format off
    QTest::newRow("near the start: a selection") << false << shortText << 2 << none << 0 << 0 << QList<int> { 1, 2 } << shortText << 1 << 3;
    // The start 4 is within the six units; the end would be 14 and stops at 6.
    QTest::newRow("near the start: a selection past the end is clamped") << false << shortText << 2 << none << 0 << 0 << QList<int> { 4, 10 } << shortText << 4 << 6;
    // The selection would run from -5 to -3. Both ends are before the text and stop at 0, which
    // leaves a plain caret.
    QTest::newRow("near the start: a selection before the start is clamped") << false << shortText << 2 << none << 0 << 0 << QList<int> { -5, 2 } << shortText << 0 << 0;
    // 976 + 1022 = 1998 and two units on is 2000, which selects the "ab". Read as places in the
    // whole text, the same numbers would select 1022 to 1024.
    QTest::newRow("far in: a selection counts from the surrounding text") << false << longText << 2000 << none << 0 << 0 << QList<int> { 1022, 2 } << longText << 1998 << 2000;
    QTest::newRow("far in: the caret where the query put it") << true << longText << 2000 << none << 0 << 0 << QList<int> { 1024, 0 } << longText << 2000 << 2000;
    // The "Z" goes in at 2000, and the selection then counts from the same start as before the
    // commit: 976 + 1024 = 2000, one unit long, which is the "Z" itself.
    QTest::newRow("far in: a commit, then a selection of it") << false << longText << 2000 << QStringLiteral("Z") << 0 << 0 << QList<int> { 1024, 1 } << longText.left(2000) + u'Z' + longText.mid(2000) << 2000 << 2001;
    // Position 2 is between the halves of the emoji and goes back to 1. The row below does the
    // same with the end of a selection between a CR and its LF.
    QTest::newRow("a selection never splits a surrogate pair") << false << QStringLiteral("a😀b") << 0 << none << 0 << 0 << QList<int> { 2, 0 } << QStringLiteral("a😀b") << 1 << 1;
    QTest::newRow("a selection never splits a CR LF") << true << QStringLiteral("a\r\nb") << 0 << none << 0 << 0 << QList<int> { 0, 2 } << QStringLiteral("a\r\nb") << 0 << 1;
    // Counted from the caret at 3, the range starts at 1 and is two units long, so "bc" gives way
    // to "X" and the caret stands behind it at 2.
    QTest::newRow("near the start: a commit replaces before the caret") << false << shortText << 3 << QStringLiteral("X") << -2 << 2 << QList<int> {} << QStringLiteral("aXdef") << 2 << 2;
    // The start, 1 - 5 = -4, is moved to 0 and the length of 3 is kept, so "abc" is replaced and
    // not just the part of the range that lay within the text.
    QTest::newRow("near the start: a replacement before the start is clamped") << false << shortText << 1 << QStringLiteral("X") << -5 << 3 << QList<int> {} << QStringLiteral("Xdef") << 1 << 1;
    QTest::newRow("far in: a commit replaces before the caret") << true << longText << 2000 << QStringLiteral("Z") << -2 << 2 << QList<int> {} << longText.left(1998) + u'Z' + longText.mid(2000) << 1999 << 1999;
    // From 1998 one further is 1999, the "b", with the "a" between the caret and the range left
    // alone. The caret ends behind the "Z", at 2000, and not where it stood.
    QTest::newRow("far in: a replacement after the caret") << false << longText << 1998 << QStringLiteral("Z") << 1 << 1 << QList<int> {} << longText.left(1999) + u'Z' + longText.mid(2000) << 2000 << 2000;
    // The range from 2 to 3 is the low half of the emoji and is widened to the whole pair. In the
    // next row it is the LF, with the CR taken along.
    QTest::newRow("a replacement takes a surrogate pair whole") << false << QStringLiteral("a😀b") << 3 << none << -1 << 1 << QList<int> {} << QStringLiteral("ab") << 1 << 1;
    QTest::newRow("a replacement takes a CR LF whole") << true << QStringLiteral("a\r\nb") << 3 << none << -1 << 1 << QList<int> {} << QStringLiteral("ab") << 1 << 1;
    // clang-format on
}

void TestTextField::inputMethodPositions()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QList<int>, selection);
    QFETCH(QString, expected);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCursor);
    Fixture fixture(multiLine);
    TextField &field = *fixture.field;
    field.setText(text);
    field.setCursorPosition(caret);
    // What the input method was told: the caret within the surrounding text, and where that starts.
    const int told = field.inputMethodQuery(Qt::ImCursorPosition).toInt();
    QCOMPARE(field.inputMethodQuery(Qt::ImAbsolutePosition).toInt() - told, std::max(0, caret - 1024));
    QCOMPARE(field.inputMethodQuery(Qt::ImSurroundingText).toString().left(told), text.mid(caret - told, told));

    QList<QInputMethodEvent::Attribute> attributes;
    // One event carries both the commit with its range and the selection, as in the row that
    // commits a letter and then selects it.
    if (!selection.isEmpty())
        attributes.append({ QInputMethodEvent::Selection, selection[0], selection[1] });
    QInputMethodEvent event(QString(), attributes);
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(&field, &event);

    QCOMPARE(field.text(), expected);
    QCOMPARE(field.anchor(), expectedAnchor);
    QCOMPARE(field.cursorPosition(), expectedCursor);
    QCOMPARE(field.characterCount(), expected.size() - expected.count(QStringLiteral("😀")));
}

void TestTextField::keyReleasesSkipAutoRepeat()
{
    Fixture fixture(false);
    TextField &field = *fixture.field;
    QList<std::pair<int, Qt::KeyboardModifiers>> released;
    // Keeps the key and its modifiers by value, since the event does not outlive the callback.
    field.keyReleased = [&](QKeyEvent *event) { released.append({ event->key(), event->modifiers() }); };
    // The last argument marks the release as one of a key held down. Such releases come again and
    // again while the key stays pressed, and must not reach the callback.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QString(), true);
    QApplication::sendEvent(&field, &repeat);
    QVERIFY(released.isEmpty());
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier); // Ctrl down, A down, A up, Ctrl up
    // Two releases for one click, as Ctrl is a key too: the letter's comes first and still has
    // Ctrl among its modifiers, which is how a handler can tell Ctrl+A.
    QCOMPARE(released.size(), 2);
    QCOMPARE(released[0].first, int(Qt::Key_A));
    QCOMPARE(released[0].second, Qt::ControlModifier);
    QCOMPARE(released[1].first, int(Qt::Key_Control));
    QVERIFY(!field.hasSelection());
}

// A long line pasted over a short one shows its end, the caret at the right edge; Home shows
// its start, a click in the middle puts the caret under the pointer, and End shows the very view
// the paste showed, every character where it was.
void TestTextField::longLinePastedShowsItsEnd()
{
    Fixture fixture(false);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("abc"));
    QString text;
    // A mix of directions, marks, emoji and tabs with a changing number in it, until it is over
    // 200000 units long. Every seventh piece ends in a CR LF, which a one-line field keeps when it
    // is pasted.
    for (int i = 0; text.size() < 200000; ++i)
        text += QStringLiteral("Čez šest\tžab 😀 e\u0301 שלום %1 ").arg(i % 89) + (i % 7 == 0 ? QStringLiteral("\r\n") : QString());
    QGuiApplication::clipboard()->setText(text);
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field.text().size(), text.size());
    const QRect area = field.textArea();
    const qsizetype units = text.size();
    QCOMPARE(field.cursorPosition(), units);
    // The end of the text is at the right edge of the view to within a pixel and a half, so the
    // view is neither left at the start nor scrolled beyond the end.
    QVERIFY(std::abs(field.cursorRect().left() - (area.right())) <= 1.5);
    // The boxes of the last 40 units as the paste shows them, kept for the comparison at the end
    // of the test.
    std::vector<QRectF> shown;
    for (qsizetype p = units - 40; p < units; ++p)
        shown.push_back(field.characterRect(p));

    QTest::keyClick(&field, Qt::Key_Home);
    QCOMPARE(field.cursorPosition(), qsizetype(0));
    QVERIFY(std::abs(field.cursorRect().left() - area.left()) <= 1.5);
    const QPoint middle = area.center();
    QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, middle);
    const qsizetype clicked = field.cursorPosition();
    // After Home the view shows the start of the text, so a click in its middle has to give a
    // small position. One near the end of the text would mean that the click was measured in the
    // old view.
    QVERIFY(clicked > 0 && clicked < 100);
    QVERIFY(std::abs(field.cursorRect().center().x() - middle.x()) < 12); // the nearest caret to the pointer
    // The first character is still at the left edge: the click has placed the caret without
    // scrolling.
    QVERIFY(std::abs(field.characterRect(0).left() - area.left()) <= 1.5);

    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), units);
    // The view was reached once from a paste and once from the start, and each box has to be the
    // same. The subtraction turns a position into the index 0 to 39 of the boxes kept above.
    for (qsizetype p = units - 40; p < units; ++p)
        QCOMPARE(field.characterRect(p), shown[size_t(p - (units - 40))]);
}

// A caret put in the middle of a long line by a screen reader is shown at once, the characters
// around it as far apart as the same line shows them scrolled there from its start; a letter
// typed there is painted where the caret stood, in the text area, the caret after it; a click
// puts the caret under the pointer; Home and End show the line's ends.
void TestTextField::caretPutInTheMiddleOfALongLine()
{
    QString text;
    for (int i = 0; text.size() < 300000; ++i)
        text += QStringLiteral("Čez šest\tžab e\u0301\u0323 क्षत्रिय 漢字 %1 ").arg(i % 89);
    // The position right after a blank near the half of the text, so the caret stands at the start
    // of a piece and not between a letter and its marks.
    const qsizetype middle = text.indexOf(u' ', text.size() / 2) + 1;
    Fixture fixture(false, QSize(300, 120), text);
    TextField &field = *fixture.field;
    const QRect area = field.textArea();
    // Goes through the accessibility interface, which moves the caret without a key or a mouse
    // event; the field has to bring it into view all the same.
    QAccessible::queryAccessibleInterface(&field)->textInterface()->setCursorPosition(int(middle));
    QCOMPARE(field.cursorPosition(), middle);
    const double caretBefore = field.cursorRect().left();
    QVERIFY2(caretBefore >= area.left() && caretBefore <= area.right() + 1, qPrintable(QString::number(caretBefore)));

    // The same line brought to the same caret from its start, a step at a time.
    Fixture measured(false, QSize(300, 120), text);
    // Reaches the middle in steps of 30000 units, so this field has been through the line from its
    // start, while the field under test has jumped there.
    for (qsizetype at = 0; at < middle; at += 30000)
        measured.field->setCursorPosition(at);
    measured.field->setCursorPosition(middle);
    // Each field may be scrolled a little differently, so boxes are compared by their distance
    // from the box at `middle` in their own field. The widths need no such base.
    const double base = field.characterRect(middle).left();
    const double measuredBase = measured.field->characterRect(middle).left();
    for (qsizetype p = middle - 30; p < middle + 30; ++p) {
        const QRectF box = field.characterRect(p);
        const QRectF expected = measured.field->characterRect(p);
        QVERIFY2(std::abs((box.left() - base) - (expected.left() - measuredBase)) < 0.05 && std::abs(box.width() - expected.width()) < 0.05,
                 qPrintable(QString::number(p)));
    }

    // A colour of its own for the text makes the letter's pixels recognisable in the grabbed
    // picture.
    QPalette palette = field.palette();
    const QColor ink(200, 0, 0);
    palette.setColor(QPalette::Text, ink);
    field.setPalette(palette);
    QTest::keyClick(&field, 'W');
    // `text` is still the line before the letter was typed, so text.at(middle) is the character
    // that stood behind the caret and now has to follow the "W".
    QCOMPARE(field.text().mid(middle - 1, 3), QStringLiteral(" W") + text.at(middle));
    QCOMPARE(field.cursorPosition(), middle + 1);
    const QRectF typed = field.characterRect(middle);
    QVERIFY(typed.left() >= area.left() - 1 && typed.right() <= area.right() + 2);
    QVERIFY(std::abs(field.cursorRect().left() - typed.right()) < 1.5);
    // The letter is painted in its box: ink there, none in a box of that size left of it.
    const QImage image = field.grab().toImage();
    // Counts the pixels that are clearly red. The thresholds let blended edge pixels count if most
    // of them is ink, and leave out a light background, where green and blue are high too.
    const auto inkIn = [&](QRectF box) {
        int count = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int x = int(std::ceil(box.left())); x < int(box.right()); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 120 && c.green() < 100 && c.blue() < 100;
            }
        return count;
    };
    QVERIFY(inkIn(typed) > 10);
    QTest::keyClick(&field, 'z');
    QCOMPARE(field.text().mid(middle, 2), QStringLiteral("Wz"));
    // The second letter starts where the first one ends, to within half a pixel: typing on in the
    // middle of the line leaves no gap and no overlap.
    QVERIFY(std::abs(field.characterRect(middle + 1).left() - field.characterRect(middle).right()) < 0.5);

    // The middle of a character's box is equally near to its two ends, so the checks allow a small
    // distance, 12 pixels on screen and two positions in the text, and do not ask for one certain
    // place.
    const QPoint point(int(field.characterRect(middle - 4).center().x()), area.center().y());
    QTest::mouseClick(&field, Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY2(std::abs(field.cursorRect().center().x() - point.x()) < 12, qPrintable(QString::number(field.cursorPosition())));
    QVERIFY(std::abs(field.cursorPosition() - (middle - 4)) <= 2);

    QTest::keyClick(&field, Qt::Key_Home);
    QCOMPARE(field.cursorPosition(), qsizetype(0));
    QVERIFY(std::abs(field.characterRect(0).left() - area.left()) <= 1.5);
    QTest::keyClick(&field, Qt::Key_End);
    QCOMPARE(field.cursorPosition(), field.text().size());
    QVERIFY(std::abs(field.cursorRect().left() - area.right()) <= 1.5);
}

void TestTextField::clipboardServedLazily()
{
    Fixture fixture(true);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("prva\r\ndruga"));
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(qobject_cast<const TextFieldMime *>(data)); // holds the text shared, builds it on request
    // Replaces the selected text, so the field holds just "x" by the time the clipboard is first
    // asked for its text. A copy that looked into the field on request would give "x" here.
    type(&field, QStringLiteral("x")); // editing later does not change what was copied
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("prva\r\ndruga"));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
             QByteArray("prva\r\ndruga"));
}

void TestTextField::selectionHiddenWithoutFocus()
{
    Fixture fixture(false);
    TextField &field = *fixture.field;
    QPalette palette = field.palette();
    // The highlight gets a colour that nothing else in the field is painted in, so counting its
    // pixels tells whether the selection is shown.
    const QColor marker(255, 0, 0);
    palette.setColor(QPalette::Highlight, marker);
    field.setPalette(palette);
    field.setText(QStringLiteral("mmmmmmmm"));
    field.selectAll();
    // Grabs the field as it would be painted now, with the focus it has at this moment.
    auto markedPixels = [&] {
        const QImage image = field.grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == marker;
        return count;
    };
    QVERIFY(markedPixels() > 100);
    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&field, &menuEvent); // the menu takes the focus for a while
    // Losing the focus to the field's own menu is not leaving the field: the user has to see what
    // Cut or Copy would act on. The focus going to another widget, below, does hide the selection.
    QVERIFY(markedPixels() > 100);
    field.findChild<QMenu *>()->close();
    fixture.other->setFocus();
    QCOMPARE(markedPixels(), 0);
    // The selection is hidden and not given up, so it is there again as soon as the focus comes
    // back.
    QVERIFY(field.hasSelection());
    field.setFocus(Qt::MouseFocusReason);
    QVERIFY(markedPixels() > 100);
}

void TestTextField::caretBlinksAtTheFlashTime_data()
{
    QTest::addColumn<int>("flashTime");
    QTest::newRow("blinking") << 120;
    QTest::newRow("steady") << 0;
}

void TestTextField::caretBlinksAtTheFlashTime()
{
    QFETCH(int, flashTime);
    const int saved = QGuiApplication::styleHints()->cursorFlashTime();
    // Set before the fixture is built, so that the field has this flash time from its start.
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    Fixture fixture(false);
    TextField &field = *fixture.field;
    QPalette palette = field.palette();
    const QColor marker(0, 200, 0);
    palette.setColor(QPalette::Text, marker); // with no text, the caret is all that is drawn in it
    field.setPalette(palette);
    QTest::keyClick(&field, Qt::Key_Home); // a key starts the blink afresh
    auto caretDrawn = [&] {
        const QImage image = field.grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == marker)
                    return true;
        return false;
    };
    QVERIFY(caretDrawn());
    int shown = 0;
    int hidden = 0;
    // Sixteen waits of 20 ms are 320 ms or more, over two full cycles of the 120 ms flash time, in
    // which the caret is on and off for 60 ms each. Looking three times in each half makes it very
    // unlikely to miss one. With a flash time of 0 no look may find the caret gone.
    for (int i = 0; i < 16; ++i) {
        QTest::qWait(20);
        (caretDrawn() ? shown : hidden)++;
    }
    // Put back before the checks below, since one that fails returns from the function at once.
    QGuiApplication::styleHints()->setCursorFlashTime(saved);
    QVERIFY(shown > 0);
    if (flashTime == 0)
        QCOMPARE(hidden, 0);
    else
        QVERIFY(hidden > 0);
}

void TestTextField::caretKeptInView_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("one-line: typing at the end of a long text") << false << QString(2000, u'w') << QStringList { "End", "'abc'" };
    QTest::newRow("one-line: Home after End") << false << QString(2000, u'w') << QStringList { "End", "Home" };
    QTest::newRow("memo: Ctrl+End") << true << QStringLiteral("row\r\n").repeated(200) << QStringList { "Ctrl+End" };
    QTest::newRow("memo: Page Down") << true << QStringLiteral("row\r\n").repeated(200) << QStringList { "PgDown", "PgDown" };
    QTest::newRow("memo: typing after Ctrl+End and a scroll up") << true << QStringLiteral("row\r\n").repeated(200) << QStringList { "Ctrl+End", "PgUp", "PgUp", "PgUp", "Ctrl+End", "'x'" };
    // A word of 400 letters without a blank has to be broken inside, again and again while it is
    // typed, so the caret moves to a new row without any Enter and the view has to follow.
    QTest::newRow("memo: a long word typed") << true << QString() << QStringList { QStringLiteral("'%1'").arg(QString(400, u'k')) };
}

void TestTextField::caretKeptInView()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    Fixture fixture(multiLine, QSize(200, 90));
    TextField &field = *fixture.field;
    field.setText(text);
    play(&field, keys);
    // The area is widened by a pixel on both sides, because a caret at the very start or end of a
    // row stands on the edge itself and its centre may round to the pixel beyond.
    QVERIFY2(field.textArea().adjusted(-1, 0, 1, 0).contains(field.cursorRect().center().toPoint()),
             qPrintable(QStringLiteral("caret at %1,%2").arg(field.cursorRect().x()).arg(field.cursorRect().y())));
    const auto [first, last] = field.visibleRange();
    // The range the field reports as visible has to agree with the picture: the caret's position
    // lies in it, with both ends counted in.
    QVERIFY(first <= field.cursorPosition() && field.cursorPosition() <= last);
}

void TestTextField::wheelAndDragScroll_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("action");
    QTest::newRow("memo: the wheel scrolls, the caret stays") << true << "wheel";
    QTest::newRow("memo: a drag past the bottom scrolls and selects") << true << "drag";
    QTest::newRow("one-line: a drag past the right edge scrolls and selects") << false << "drag";
}

void TestTextField::wheelAndDragScroll()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, action);
    Fixture fixture(multiLine, QSize(200, 90));
    TextField &field = *fixture.field;
    field.setText(multiLine ? QStringLiteral("row\r\n").repeated(200) : QString(2000, u'w'));
    const QRect area = field.textArea();
    if (action == u"wheel") {
        // One notch towards the user, 120 units of angle and no pixels. It scrolls as many rows as
        // the platform's setting says and leaves the caret behind in row 0.
        QWheelEvent wheel(QPointF(area.center()), field.mapToGlobal(QPointF(area.center())), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&field, &wheel);
        QCOMPARE(field.verticalScrollBar()->value(), QApplication::wheelScrollLines());
        QCOMPARE(field.cursorPosition(), 0);
        return;
    }
    // Well inside the first character's left half: two pixels in is the middle of an "r" where
    // advances are whole pixels (4 under Windows' font engine), and the middle may go either way.
    const QPoint start(area.left() + 1, area.top() + 5);
    const QPoint beyond = multiLine ? QPoint(area.left() + 20, area.bottom() + 20) : QPoint(area.right() + 30, area.center().y());
    QTest::mousePress(&field, Qt::LeftButton, {}, start);
    QTest::mouseMove(&field, beyond);
    const auto [firstBefore, lastBefore] = field.visibleRange();
    // The mouse does not move again, so the view has to go on scrolling by itself while the button
    // is held outside the text area. The macro lets the event loop run and looks again until the
    // first visible position has moved on by more than 10.
    QTRY_VERIFY(field.visibleRange().first > firstBefore + 10);
    QTest::mouseRelease(&field, Qt::LeftButton, {}, beyond);
    QCOMPARE(field.anchor(), 0);
    // The anchor is still where the press was, and the cursor is beyond everything that was in
    // view at the start of the drag: the scrolling has extended the selection and not just moved
    // the view.
    QVERIFY(field.cursorPosition() > lastBefore);
    const auto [first, last] = field.visibleRange();
    QVERIFY(first <= field.cursorPosition() && field.cursorPosition() <= last);
}

void TestTextField::wheelAddsUpSmallSteps_data()
{
    // Wheel events: "a-15" turns the wheel by -15 (a notch is 120; negative is towards the user,
    // down the text), "p-0.3" moves a touchpad by -0.3 of a row height in pixels.
    QTest::addColumn<QString>("from"); // top, middle or bottom
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("rows"); // how far the view moves, down positive
    QTest::addColumn<bool>("lastTaken");
    // Read from the platform, so the expected rows hold for any setting. The worked numbers of the
    // following rows are easiest to follow with three lines a notch, where 40 units of angle make
    // a row.
    const int lines = QApplication::wheelScrollLines();
    const QStringList eighths(8, QStringLiteral("a-15"));
    QTest::newRow("a notch down") << "top" << QStringList { "a-120" } << lines << true;
    QTest::newRow("a notch up") << "middle" << QStringList { "a120" } << -lines << true;
    QTest::newRow("eight eighths of a notch down") << "top" << eighths << lines << true;
    QTest::newRow("eight eighths of a notch up") << "middle" << QStringList(8, QStringLiteral("a15")) << -lines << true;
    // Seven steps of 15 are 105 units. With three lines a notch that is 105 / 40, so two whole
    // rows and a rest that is kept and not shown, which is what the whole-number division 3 * 7 /
    // 8 gives as well.
    QTest::newRow("seven eighths stop short of a notch") << "top" << eighths.mid(1) << lines * 7 / 8 << true;
    // The steps cancel out before a whole row has come together, so the view does not move, and
    // the last event is left unaccepted.
    QTest::newRow("small steps there and back") << "middle" << QStringList { "a-15", "a-15", "a15", "a15" } << 0 << false;
    QTest::newRow("single degrees add up") << "top" << QStringList(8 * 15, QStringLiteral("a-1")) << lines << true;
    // Four times 0.3 of a row is 1.2, one whole row with a rest. The three steps in the row below
    // stop at 0.9, move nothing and are accepted nevertheless.
    QTest::newRow("touchpad pixels add up to a row") << "top" << QStringList(4, QStringLiteral("p-0.3")) << 1 << true;
    QTest::newRow("touchpad pixels short of a row") << "middle" << QStringList(3, QStringLiteral("p0.3")) << 0 << true;
    QTest::newRow("touchpad pixels are rows, not notches") << "middle" << QStringList { "p2.5" } << -2 << true;
    // One event with both values: the pixels give one and a half rows, of which one is shown,
    // while the angle would have given a whole notch.
    QTest::newRow("pixels win over the angle") << "top" << QStringList { "p-1.5 a-120" } << 1 << true;
    QTest::newRow("up at the top") << "top" << QStringList { "a120" } << 0 << false;
    QTest::newRow("a small step up at the top") << "top" << QStringList { "a15" } << 0 << false;
    QTest::newRow("down at the bottom") << "bottom" << QStringList { "a-120" } << 0 << false;
    // What was turned towards the end is dropped there: the first turn back moves at once.
    QTest::newRow("a part step at the bottom is dropped") << "bottom" << QStringList { "a-20", "a-20", "a80" } << -(80 * lines / 120) << true;
    // The move up at the top is dropped, so the move down counts from nothing: 0.6 of a row is not
    // enough to scroll, but it is a step in a direction that has room, and is accepted.
    QTest::newRow("touchpad at the top, then down") << "top" << QStringList { "p0.6", "p-0.6" } << 0 << true;
}

void TestTextField::wheelAddsUpSmallSteps()
{
    QFETCH(QString, from);
    QFETCH(QStringList, events);
    QFETCH(int, rows);
    QFETCH(bool, lastTaken);
    Fixture fixture(true, QSize(200, 90));
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("row\r\n").repeated(200));
    QScrollBar *bar = field.verticalScrollBar();
    QVERIFY(bar->maximum() > 100);
    const int start = from == u"top" ? 0 : (from == u"bottom" ? bar->maximum() : bar->maximum() / 2);
    bar->setValue(start);
    // Taken from a painted row, because the pixel steps are given as parts of a row's height,
    // whatever the font makes it.
    const double rowHeight = field.visibleRows().front().rect.height();
    QVERIFY(rowHeight > 5);
    const QPointF at = QPointF(field.textArea().center());

    bool taken = false;
    for (const QString &step : events) {
        QPoint pixels;
        QPoint angle;
        for (const QString &part : step.split(u' ')) {
            const double amount = part.mid(1).toDouble();
            if (part.startsWith(u'p'))
                pixels = QPoint(0, int(std::lround(amount * rowHeight)));
            else
                angle = QPoint(0, int(amount));
        }
        if (angle.isNull())
            angle = pixels; // what a touchpad's driver sends beside its pixels
        QWheelEvent wheel(at, field.mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&field, &wheel);
        // Overwritten by each event, so what is compared in the end is whether the last one was
        // accepted.
        taken = wheel.isAccepted();
    }
    QCOMPARE(bar->value() - start, rows);
    QCOMPARE(taken, lastTaken);
    QCOMPARE(field.cursorPosition(), 0);
}

void TestTextField::contextMenu()
{
    Fixture fixture(false);
    TextField &field = *fixture.field;
    field.setText(QStringLiteral("ena dva"));
    QGuiApplication::clipboard()->clear();
    // Looks for the menu by its object name and takes one that is visible, since a closed one can
    // still be a child of the field. Null if none is open, which the end of the test uses as well.
    auto visibleMenu = [&] {
        QMenu *menu = nullptr;
        for (QMenu *candidate : field.findChildren<QMenu *>(QStringLiteral("contextMenu")))
            menu = candidate->isVisible() ? candidate : menu; // a closed one waits for deletion
        return menu;
    };
    // Opens the menu at the caret through a context menu event and gives it back with the labels
    // of the entries that can be chosen. The "&" that marks a label's shortcut letter is taken
    // out, so the labels can be compared as they are read.
    auto open = [&] {
        const QPoint at = field.cursorRect().center().toPoint();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, field.mapToGlobal(at));
        QApplication::sendEvent(&field, &event);
        QMenu *menu = visibleMenu();
        QStringList enabled;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                enabled << action->text().remove(u'&');
        }
        return std::make_pair(menu, enabled);
    };
    auto [menu, enabled] = open();
    QStringList all;
    for (QAction *action : menu->actions()) {
        if (!action->isSeparator())
            all << action->text().remove(u'&');
    }
    QCOMPARE(all, (QStringList { "Razveljavi", "Uveljavi", "Izreži", "Kopiraj", "Prilepi", "Izbriši", "Izberi vse" }));
    // Nothing else can be done: setting the text leaves nothing to undo, nothing is selected, and
    // the clipboard was emptied at the start.
    QCOMPARE(enabled, QStringList { "Izberi vse" });
    menu->actions().last()->trigger(); // Izberi vse
    menu->close();
    QVERIFY(field.selectionStart() == 0 && field.selectionEnd() == 7);

    std::tie(menu, enabled) = open();
    // With the whole text selected the three entries that need a selection are on, and "Izberi
    // vse" is off as it would change nothing. Pasting is still off, since nothing has been copied
    // yet.
    QCOMPARE(enabled, (QStringList { "Izreži", "Kopiraj", "Izbriši" }));
    for (QAction *action : menu->actions()) {
        if (action->text().remove(u'&') == u"Izreži")
            action->trigger();
    }
    menu->close();
    QCOMPARE(field.text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("ena dva"));

    std::tie(menu, enabled) = open();
    // The cut has left a step to undo and a text on the clipboard. The field is empty, so there is
    // nothing to select, to copy or to delete.
    QCOMPARE(enabled, (QStringList { "Razveljavi", "Prilepi" }));
    menu->actions().first()->trigger(); // Razveljavi
    menu->close();
    QCOMPARE(field.text(), QStringLiteral("ena dva"));

    // The Menu key and Shift+F10 open it too.
    for (const QKeyCombination key : { QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10) }) {
        // Closes the menu of the previous pass and makes sure that none is visible, so that the
        // one found after the key was opened by that key.
        menu->close();
        QVERIFY(!visibleMenu());
        QTest::keyClick(&field, key.key(), key.keyboardModifiers());
        menu = visibleMenu();
        QVERIFY(menu);
    }
}

void TestTextField::textDragsStopAtTheField()
{
    Fixture fixture(false);
    TextField &field = *fixture.field;
    QMimeData text;
    text.setText(QStringLiteral("dragged"));
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &enterText);
    // Accepting the entry makes the field the target of the drag, and the moves then come to it.
    QVERIFY(enterText.isAccepted()); // taken here, so the window's file drop never sees it
    QDragMoveEvent moveText(QPoint(6, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &moveText);
    QVERIFY(!moveText.isAccepted()); // and refused
    // A drop that arrives in spite of the refused move must put nothing into the text either.
    QDropEvent dropText(QPointF(6, 5), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &dropText);
    QCOMPARE(field.text(), QString());

    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")) });
    QDragEnterEvent enterFiles(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&field, &enterFiles);
    // Left unaccepted by the field, in contrast to the dragged text above: data with file
    // addresses is not the field's to take.
    QVERIFY(!enterFiles.isAccepted()); // a list of files goes on to the window
}

// Builds a full QApplication before the tests run, which widgets, the clipboard and the style
// hints need.
QTEST_MAIN(TestTextField)
#include "test_text_field.moc"
