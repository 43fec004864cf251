// The field's control on its own, with plain calls and no widget: each editing command and move
// on a text with a selection, and what it leaves (text, caret, anchor, result); the notices it
// raises and their order; a refused edit; undo and redo; the layout that follows the edits.

#include "FieldControl.h"
#include "TextCounts.h"
#include "TextMemory.h"

#include <QScopeGuard>
#include <QTest>
#include <functional>
#include <map>
#include <vector>

using namespace znk;

namespace {

using Command = std::function<FieldEditResult(FieldControl &)>;

// Lets a move, which gives no result, stand in the same table as the edits. The Unchanged it
// returns is this helper's own constant, so for the move rows the result column says nothing about
// the control; text, caret and anchor do.
FieldEditResult moved(FieldControl &, std::function<void()> move)
{
    move();
    return FieldEditResult::Unchanged;
}

// The commands by name, as the table's rows ask for them.
const std::map<QString, Command> &commandTable()
{
    static const std::map<QString, Command> table {
        { "type x", [](FieldControl &c) { return c.typeText(QStringLiteral("x"), UndoHistory::Kind::Typing); } },
        { "type break", [](FieldControl &c) { return c.typeText(QStringLiteral("\n")); } },
        { "backspace", [](FieldControl &c) { return c.deleteBackward(false); } },
        { "word backspace", [](FieldControl &c) { return c.deleteBackward(true); } },
        { "delete", [](FieldControl &c) { return c.deleteForward(false); } },
        { "word delete", [](FieldControl &c) { return c.deleteForward(true); } },
        { "delete selection", [](FieldControl &c) { return c.deleteSelection(); } },
        { "replace 1..3 by w", [](FieldControl &c) { return c.replace(1, 3, QStringLiteral("w")); } },
        { "replace 1..3 by yz", [](FieldControl &c) { return c.replace(1, 3, QStringLiteral("yz")); } },
        { "select all", [](FieldControl &c) { return moved(c, [&] { c.selectAll(); }); } },
        { "right", [](FieldControl &c) { return moved(c, [&] { c.moveByGrapheme(true, false); }); } },
        { "left", [](FieldControl &c) { return moved(c, [&] { c.moveByGrapheme(false, false); }); } },
        { "shift right", [](FieldControl &c) { return moved(c, [&] { c.moveByGrapheme(true, true); }); } },
        { "shift left", [](FieldControl &c) { return moved(c, [&] { c.moveByGrapheme(false, true); }); } },
        { "word right", [](FieldControl &c) { return moved(c, [&] { c.moveByWord(true, false); }); } },
        { "word left", [](FieldControl &c) { return moved(c, [&] { c.moveByWord(false, false); }); } },
        { "shift word right", [](FieldControl &c) { return moved(c, [&] { c.moveByWord(true, true); }); } },
        { "caret to 2", [](FieldControl &c) { return moved(c, [&] { c.moveCaret(2, false); }); } },
        { "type then undo", [](FieldControl &c) {
              // The result of the typing is dropped; the row checks what undo returns. With "abc"
              // selected from 3 back to 1 the x makes "ax", and undo must bring back both the text
              // and the selection with its direction.
              c.typeText(QStringLiteral("x"), UndoHistory::Kind::Typing);
              return c.undo();
          } },
        { "type then undo redo", [](FieldControl &c) {
              c.typeText(QStringLiteral("x"), UndoHistory::Kind::Typing);
              c.undo();
              return c.redo();
          } },
        { "undo nothing", [](FieldControl &c) { return c.undo(); } },
    };
    return table;
}

// The control of a test: the text set, then the selection.
void prepare(FieldControl &control, const QString &text, qsizetype anchor, qsizetype cursor)
{
    // The text goes first: setText puts the caret at 0, and setSelection fits its positions to the
    // text that is there, so the other order would lose the selection.
    control.setText(text);
    control.setSelection(anchor, cursor);
}

// Follows the control's edits as a layout does, and checks that it sees every one.
class RecordingLayout final : public FieldControl::Layout {
public:
    void textEdited(const TextEdit &edit) override { edits << QStringLiteral("edit %1 %2 %3").arg(edit.position).arg(edit.removed).arg(edit.inserted); }
    void textReset() override { edits << QStringLiteral("reset"); }
    // Each save hands out the next number as the layout, beginning at 1, so a later restore shows
    // which save it came from. The shared pointer to void still frees an int, because it keeps the
    // deleter it was made with.
    std::shared_ptr<const void> saveLayout(qsizetype *bytes) const override
    {
        if (bytes)
            *bytes = 1;
        ++saved;
        return std::make_shared<int>(saved);
    }
    bool restoreLayout(const std::shared_ptr<const void> &layout) override
    {
        // Restoring without a layout is recorded as 0, a number no save gives out. The cast back
        // to int is right because saveLayout hands out nothing else.
        edits << QStringLiteral("restore %1").arg(layout ? *static_cast<const int *>(layout.get()) : 0);
        return bool(layout);
    }
    QStringList edits;
    mutable int saved { 0 };
};

} // namespace

// Controls are made inside the tests, so none carries its text or history into the next. The
// store's build tuning is shared by the whole process, and the test that changes it puts it back.
class TestFieldControl final : public QObject {
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void noticesInOrder();
    void refusedEditChangesNothing();
    void wholeTextStepUndoesWithItsLayout();
    void pasteOverBuiltOnThreadsUndoes_data();
    void pasteOverBuiltOnThreadsUndoes();
    void longTextShapeCountedInRangesAsInOnePass();
    void typingUndoesAsOneWord();
    void positionsAreSnapped();
    void countedShapeActsAsCounting_data();
    void countedShapeActsAsCounting();
};

// A row gives the text and selection before the command, then the text, anchor, cursor and result
// after it. Anchor and cursor are positions in UTF-16 units, and an anchor greater than the cursor
// is a selection made backwards.
void TestFieldControl::commands_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedAnchor");
    QTest::addColumn<int>("expectedCursor");
    QTest::addColumn<int>("result");

    const int changed = int(FieldEditResult::Changed);
    const int unchanged = int(FieldEditResult::Unchanged);
    const QString emoji = QStringLiteral("a\U0001F600b"); // a, a surrogate pair, b
    const QString accent = QStringLiteral("ae\u0301b");   // e and a combining acute: one grapheme
    // clang-format off
    QTest::newRow("type at the caret")          << false << "abc" << 1 << 1 << "type x" << "axbc" << 2 << 2 << changed;
    // Typing replaces the range whichever way it was selected: 3 back to 1 loses "bc", and the
    // caret ends after the x at 2.
    QTest::newRow("type over the selection")    << false << "abcd" << 3 << 1 << "type x" << "axd" << 2 << 2 << changed;
    QTest::newRow("one-line keeps a break")     << false << "ab" << 1 << 1 << "type break" << "a\nb" << 2 << 2 << changed;
    // Two units go in for the one typed, so the caret moves from 1 to 3.
    QTest::newRow("memo makes a break CR LF")   << true << "ab" << 1 << 1 << "type break" << "a\r\nb" << 3 << 3 << changed;
    QTest::newRow("backspace")                  << false << "abc" << 2 << 2 << "backspace" << "ac" << 1 << 1 << changed;
    QTest::newRow("backspace at the start")     << false << "abc" << 0 << 0 << "backspace" << "abc" << 0 << 0 << unchanged;
    QTest::newRow("backspace a selection")      << false << "abcd" << 1 << 3 << "backspace" << "ad" << 1 << 1 << changed;
    QTest::newRow("backspace a surrogate pair") << false << emoji << 3 << 3 << "backspace" << "ab" << 1 << 1 << changed;
    QTest::newRow("backspace a CR LF")          << true << "a\r\nb" << 3 << 3 << "backspace" << "ab" << 1 << 1 << changed;
    // Backspace takes off the accent alone and leaves the e, while delete, below, removes e and
    // accent together. A change that made both work by grapheme would fail here.
    QTest::newRow("backspace one code point")   << false << accent << 3 << 3 << "backspace" << "aeb" << 2 << 2 << changed;
    QTest::newRow("delete")                     << false << "abc" << 1 << 1 << "delete" << "ac" << 1 << 1 << changed;
    QTest::newRow("delete at the end")          << false << "abc" << 3 << 3 << "delete" << "abc" << 3 << 3 << unchanged;
    QTest::newRow("delete a whole grapheme")    << false << accent << 1 << 1 << "delete" << "ab" << 1 << 1 << changed;
    QTest::newRow("delete a surrogate pair")    << false << emoji << 1 << 1 << "delete" << "ab" << 1 << 1 << changed;
    QTest::newRow("word backspace")             << false << "foo bar" << 7 << 7 << "word backspace" << "foo " << 4 << 4 << changed;
    // With a selection the word flag plays no part: just the o between 1 and 2 goes, not the rest
    // of the word.
    QTest::newRow("word backspace a selection") << false << "foo bar" << 1 << 2 << "word backspace" << "fo bar" << 1 << 1 << changed;
    QTest::newRow("word delete")                << false << "foo bar" << 0 << 0 << "word delete" << "bar" << 0 << 0 << changed;
    QTest::newRow("delete selection")           << false << "abcd" << 3 << 1 << "delete selection" << "ad" << 1 << 1 << changed;
    QTest::newRow("delete no selection")        << false << "abcd" << 2 << 2 << "delete selection" << "abcd" << 2 << 2 << unchanged;
    // Replacing two units by one shifts what lies behind the range back by one, so the cursor goes
    // from 5 to 4. The anchor at 0 lies before the range and stays.
    QTest::newRow("replace shifts the caret")   << false << "abcdef" << 0 << 5 << "replace 1..3 by w" << "awdef" << 0 << 4 << changed;
    QTest::newRow("replace inside the selection") << false << "abcdef" << 2 << 2 << "replace 1..3 by w" << "awdef" << 2 << 2 << changed;
    // Units 1 to 3 already read "yz", so the control has to see that nothing would differ and
    // report Unchanged.
    QTest::newRow("replace by the same text")   << false << "ayzdef" << 5 << 5 << "replace 1..3 by yz" << "ayzdef" << 5 << 5 << unchanged;
    QTest::newRow("select all")                 << false << "abc" << 1 << 1 << "select all" << "abc" << 0 << 3 << unchanged;
    QTest::newRow("right")                      << false << "abc" << 1 << 1 << "right" << "abc" << 2 << 2 << unchanged;
    QTest::newRow("right over a pair")          << false << emoji << 1 << 1 << "right" << emoji << 3 << 3 << unchanged;
    QTest::newRow("right over a grapheme")      << false << accent << 1 << 1 << "right" << accent << 3 << 3 << unchanged;
    QTest::newRow("right over a CR LF")         << true << "a\r\nb" << 1 << 1 << "right" << "a\r\nb" << 3 << 3 << unchanged;
    // With a selection, right without shift goes to its upper end instead of taking a step: the
    // cursor is at 1 and ends at 3, not 2.
    QTest::newRow("right collapses the end")    << false << "abcd" << 3 << 1 << "right" << "abcd" << 3 << 3 << unchanged;
    QTest::newRow("left collapses the start")   << false << "abcd" << 1 << 3 << "left" << "abcd" << 1 << 1 << unchanged;
    QTest::newRow("left at the start")          << false << "abc" << 0 << 0 << "left" << "abc" << 0 << 0 << unchanged;
    QTest::newRow("shift right extends")        << false << "abcd" << 1 << 2 << "shift right" << "abcd" << 1 << 3 << unchanged;
    QTest::newRow("shift left shrinks")         << false << "abcd" << 1 << 3 << "shift left" << "abcd" << 1 << 2 << unchanged;
    QTest::newRow("word right")                 << false << "foo bar" << 0 << 0 << "word right" << "foo bar" << 4 << 4 << unchanged;
    // Unlike plain right, a word move does not stop at the selection's end at 2 but carries on to
    // the next word at 4.
    QTest::newRow("word right keeps no anchor") << false << "foo bar" << 1 << 2 << "word right" << "foo bar" << 4 << 4 << unchanged;
    QTest::newRow("word left")                  << false << "foo bar" << 7 << 7 << "word left" << "foo bar" << 4 << 4 << unchanged;
    QTest::newRow("shift word right")           << false << "foo bar" << 1 << 1 << "shift word right" << "foo bar" << 1 << 4 << unchanged;
    // Position 2 is between CR and LF; it snaps back to 1, before the break.
    QTest::newRow("caret off a CR LF's middle") << true << "a\r\nb" << 0 << 0 << "caret to 2" << "a\r\nb" << 1 << 1 << unchanged;
    QTest::newRow("undo typing")                << false << "abc" << 3 << 1 << "type then undo" << "abc" << 3 << 1 << changed;
    QTest::newRow("redo typing")                << false << "abc" << 3 << 1 << "type then undo redo" << "ax" << 2 << 2 << changed;
    QTest::newRow("undo with no history")       << false << "abc" << 1 << 1 << "undo nothing" << "abc" << 1 << 1 << unchanged;
    // clang-format on
}

// Each row gets a new control, so the undo rows start with no history but their own, and the row
// without any relies on setText leaving no step to undo.
void TestFieldControl::commands()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    QFETCH(int, expectedAnchor);
    QFETCH(int, expectedCursor);
    QFETCH(int, result);

    FieldControl control(multiLine);
    prepare(control, text, anchor, cursor);
    const auto found = commandTable().find(command);
    QVERIFY2(found != commandTable().end(), qPrintable(command));
    QCOMPARE(int(found->second(control)), result);
    QCOMPARE(control.store().text(), expected);
    QCOMPARE(control.anchor(), qsizetype(expectedAnchor));
    QCOMPARE(control.cursor(), qsizetype(expectedCursor));
}

void TestFieldControl::noticesInOrder()
{
    FieldControl control(false);
    control.setText(QStringLiteral("abcdef"));
    control.setSelection(1, 4);
    QStringList told;
    // The handlers are set after the text and selection, so preparing those leaves nothing in the
    // list. Both text notices read the store while they run: "about" must still see the old text,
    // and "changed" already the new one with its caret.
    control.OnTextAboutToChange = [&](const TextEdit &e) {
        told << QStringLiteral("about %1 %2 %3 (%4)").arg(e.position).arg(e.removed).arg(e.inserted).arg(control.store().text());
    };
    control.OnTextChanged = [&](const TextEdit &e, FieldControl::Change change) {
        told << QStringLiteral("changed %1 %2 %3 (%4) caret %5 kind %6")
                    .arg(e.position).arg(e.removed).arg(e.inserted).arg(control.store().text())
                    .arg(control.cursor()).arg(int(change));
    };
    control.OnCursorMoved = [&](qsizetype from, qsizetype to) { told << QStringLiteral("cursor %1 -> %2").arg(from).arg(to); };
    control.OnSelectionChanged = [&] { told << QStringLiteral("selection"); };
    control.OnRefused = [&] { told << QStringLiteral("refused"); };

    QCOMPARE(control.typeText(QStringLiteral("XY")), FieldEditResult::Changed);
    // Selection 1 to 4 gives position 1, three units removed and two inserted, and the caret lands
    // at 1 + 2 = 3. It is in place when the change is told, before the notice of its own move.
    QCOMPARE(told, QStringList({ "about 1 3 2 (abcdef)", "changed 1 3 2 (aXYef) caret 3 kind 0", "cursor 4 -> 3",
                                 "selection" }));

    // A move that changes nothing tells nothing; one that moves the caret alone tells both.
    told.clear();
    control.setSelection(3, 3);
    QVERIFY(told.isEmpty());
    control.moveByGrapheme(true, false);
    QCOMPARE(told, QStringList({ "cursor 3 -> 4", "selection" }));

    // A new text tells its whole range and puts the caret at 0.
    told.clear();
    control.setText(QStringLiteral("new"));
    // The caret had stood at 4. The kind is 1 here and was 0 for typing, so a handler can tell a
    // whole new text from an edit. No selection notice follows, unlike after the move above.
    QCOMPARE(told, QStringList({ "about 0 5 3 (aXYef)", "changed 0 5 3 (new) caret 0 kind 1", "cursor 4 -> 0" }));
}

void TestFieldControl::refusedEditChangesNothing()
{
    FieldControl control(false);
    control.setText(QStringLiteral("abc"));
    // The capacity is in characters. With "abc" in the field one is left, so "de" would make 5 and
    // is refused whole rather than cut to fit.
    control.setCapacity(4);
    control.setSelection(3, 3);
    int refusals = 0;
    int changes = 0;
    control.OnRefused = [&] { ++refusals; };
    control.OnTextChanged = [&](const TextEdit &, FieldControl::Change) { ++changes; };

    QCOMPARE(control.typeText(QStringLiteral("de")), FieldEditResult::OverCapacity);
    QCOMPARE(control.setText(QStringLiteral("abcde")), FieldEditResult::OverCapacity);
    QCOMPARE(control.store().text(), QStringLiteral("abc"));
    QCOMPARE(control.cursor(), qsizetype(3));
    QCOMPARE(refusals, 2);
    QCOMPARE(changes, 0);
    // Neither the first setText nor the two refusals left a step to undo.
    QVERIFY(!control.canUndo());

    // A surrogate pair counts one character: it fits where two units would not.
    QCOMPARE(control.typeText(QStringLiteral("\U0001F600")), FieldEditResult::Changed);
    QCOMPARE(control.store().characters(), qsizetype(4));
    QCOMPARE(refusals, 2);
}

void TestFieldControl::wholeTextStepUndoesWithItsLayout()
{
    FieldControl control(true);
    RecordingLayout layout;
    control.setLayout(&layout);
    control.setText(QStringLiteral("first"));
    control.setSelection(2, 2);
    // Step makes the replacement undoable. The layout of "first" is saved for it, the first save
    // of this test and so number 1.
    control.setText(QStringLiteral("second\nline"), FieldControl::History::Step);
    QCOMPARE(control.store().text(), QStringLiteral("second\r\nline"));
    QCOMPARE(layout.edits, QStringList({ "reset", "reset" }));

    QCOMPARE(control.undo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), QStringLiteral("first"));
    QCOMPARE(control.cursor(), qsizetype(2)); // the selection the step replaced
    QCOMPARE(layout.edits.back(), QStringLiteral("restore 1")); // the layout saved with "first"
    QCOMPARE(control.redo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), QStringLiteral("second\r\nline"));
    QVERIFY(layout.edits.back().startsWith(QStringLiteral("restore ")));

    // A small edit reaches the layout as the range it changed.
    control.setSelection(0, 0);
    control.typeText(QStringLiteral("x"));
    QCOMPARE(layout.edits.back(), QStringLiteral("edit 0 0 1"));
}

void TestFieldControl::pasteOverBuiltOnThreadsUndoes_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one-line") << false;
    QTest::newRow("memo") << true;
}

// A paste over the whole of a text and a paste into it, their stores' leaves made on several
// threads: the field holds the text, its counts and its selection as one thread would make them,
// and undo and redo go back and forth exactly.
void TestFieldControl::pasteOverBuiltOnThreadsUndoes()
{
    QFETCH(bool, multiLine);
    // The tuning belongs to the class and not to one store, so a change would outlast this test.
    // The guard puts it back on every way out, including a failed QCOMPARE, which returns from the
    // middle of the function.
    const TextStore::BuildTuning saved = TextStore::buildTuning();
    const auto restore = qScopeGuard([&] { TextStore::setBuildTuning(saved); });
    TextStore::setBuildTuning({ 2, 4 });
    QString pasted;
    // The piece for i = 0 is a CR LF, so the text starts with a break. No lone breaks are made,
    // which is why even the memo must keep this text unit for unit.
    for (int i = 0; pasted.size() < 40000; ++i)
        pasted += i % 11 == 0 ? QStringLiteral("\r\n") : i % 7 == 0 ? QStringLiteral("😀\t") : QStringLiteral("beseda ");
    FieldControl control(multiLine);
    control.setText(QStringLiteral("prej\r\n"));
    control.selectAll();
    QCOMPARE(control.typeText(pasted), FieldEditResult::Changed);
    QVERIFY(control.store().checkInvariants());
    QCOMPARE(control.store().text(), pasted);
    QCOMPARE(control.store().counts(), countText(pasted));
    QCOMPARE(control.cursor(), pasted.size());
    // Into the middle, a lone break at either end (which the memo makes CR LF).
    const QString into = QStringLiteral("\n") + pasted + QStringLiteral("\r");
    // The leading LF comes right before the CR LF that opens the pasted text, so the memo must
    // make two breaks of these three units and not join them. The one-line field takes the text as
    // it is.
    const QString normalizedInto = multiLine ? QStringLiteral("\r\n") + pasted + QStringLiteral("\r\n") : into;
    QString expected = pasted;
    // Units 0 and 1 are the CR LF and 2 to 7 are "beseda", so 7 falls between d and a. It splits
    // no pair or break, and the closing CR of the insertion meets no LF.
    expected.insert(7, normalizedInto);
    control.setSelection(7, 7);
    QCOMPARE(control.typeText(into), FieldEditResult::Changed);
    QVERIFY(control.store().checkInvariants());
    QCOMPARE(control.store().text(), expected);
    QCOMPARE(control.store().counts(), countText(expected));

    QCOMPARE(control.undo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), pasted);
    QCOMPARE(control.undo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), QStringLiteral("prej\r\n"));
    // Four letters plus CR and LF: the two halves of a break count one character each.
    QCOMPARE(control.store().characters(), qsizetype(6));
    QCOMPARE(control.redo(), FieldEditResult::Changed);
    QCOMPARE(control.redo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), expected);
    QCOMPARE(control.store().counts(), countText(expected));
}

// A long pasted text's shape, counted in ranges on the helper threads, is the one a pass over it
// gives, with a CR LF or a surrogate pair split by every cut that two to eight threads make.
void TestFieldControl::longTextShapeCountedInRangesAsInOnePass()
{
    QString text;
    for (int i = 0; text.size() < 5'000'000; ++i)
        text += i % 13 == 0 ? QStringLiteral("\r\n") : i % 5 == 0 ? QStringLiteral("😀\t") : i % 17 == 0 ? QStringLiteral("\n") : QStringLiteral("beseda ");
    const qsizetype n = text.size();
    for (int threads = 2; threads <= 8; ++threads) {
        for (int part = 1; part < threads; ++part) {
            const qsizetype cut = n * part / threads;
            // The pair is laid over the cut, one unit before it and one after, and the length
            // stays n. Equal fractions such as 1/2 and 2/4 meet at the same place, where the later
            // pair overwrites the earlier. Overwriting can leave half of a neighbouring pair
            // behind; the count below takes a stray CR or LF as a lone break.
            text.replace(cut - 1, 2, part % 2 ? QStringLiteral("\r\n") : QStringLiteral("😀"));
        }
    }
    const TextShape counted = shapeOf(text);
    // This plain pass is what the result is measured by, and it uses nothing of the counting under
    // test. The unit count is known; the other four start at 0.
    TextShape passed { n, 0, 0, 0, 0 };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        const char16_t after = i + 1 < n ? text[i + 1].unicode() : u'\0';
        passed.tabs += c == u'\t';
        if (c == u'\r' && after == u'\n') {
            ++passed.lineBreaks;
            // Steps over the LF, which would otherwise be counted again as a lone break.
            ++i;
        } else if (c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029) {
            ++passed.loneBreaks;
        } else if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(after)) {
            ++passed.surrogatePairs;
            ++i;
        }
    }
    QVERIFY(passed.lineBreaks > 0 && passed.surrogatePairs > 0 && passed.loneBreaks > 0);
    QCOMPARE(counted.units, passed.units);
    QCOMPARE(counted.lineBreaks, passed.lineBreaks);
    QCOMPARE(counted.tabs, passed.tabs);
    QCOMPARE(counted.loneBreaks, passed.loneBreaks);
    QCOMPARE(counted.surrogatePairs, passed.surrogatePairs);
}

void TestFieldControl::typingUndoesAsOneWord()
{
    FieldControl control(false);
    // Each key arrives as a call of its own and the history joins them: "ab " is one step, its
    // space included, and "cd" the next.
    for (const QChar c : QStringLiteral("ab cd"))
        control.typeText(QString(c), UndoHistory::Kind::Typing);
    QCOMPARE(control.store().text(), QStringLiteral("ab cd"));
    QCOMPARE(control.undo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), QStringLiteral("ab "));
    QCOMPARE(control.undo(), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), QString());
    QVERIFY(!control.canUndo());

    // A caret move between keys ends the step.
    control.redo();
    control.redo();
    control.moveCaret(1, false);
    control.typeText(QStringLiteral("z"), UndoHistory::Kind::Typing);
    // The z made "azb cd", so 5 lies between c and d and the q gives "azb cqd". Undo then takes
    // back the q alone.
    control.moveCaret(5, false);
    control.typeText(QStringLiteral("q"), UndoHistory::Kind::Typing);
    QCOMPARE(control.store().text(), QStringLiteral("azb cqd"));
    control.undo();
    QCOMPARE(control.store().text(), QStringLiteral("azb cd"));
}

void TestFieldControl::positionsAreSnapped()
{
    FieldControl control(true);
    control.setText(QStringLiteral("a\r\n\U0001F600"));
    control.setSelection(2, 4); // inside the CR LF, inside the pair
    // Both positions move down to the start of what they fall into: 2 to the CR at 1, 4 to the
    // pair at 3.
    QCOMPARE(control.anchor(), qsizetype(1));
    QCOMPARE(control.cursor(), qsizetype(3));
    // An edit reaching into a pair takes the whole pair; the goal x goes with any move.
    control.setGoalX(12);
    // The range 4 to 5 covers just the pair's second half and is widened to 3 to 5; removing it as
    // given would leave a lone surrogate.
    QCOMPARE(control.replace(4, 5, QString()), FieldEditResult::Changed);
    QCOMPARE(control.store().text(), QStringLiteral("a\r\n"));
    QVERIFY(!control.goalX());
    QCOMPARE(control.wordAt(0), std::make_pair(qsizetype(0), qsizetype(1)));
}

// A whole text or a paste handed over with its shape (counted once by the caller) is taken
// exactly as one the control counts itself: the same normalised text, the same character count,
// the same refusal at the capacity. `capacity` is given relative to the characters of the
// text as the field would hold it: 0 fits exactly, -1 is one short.
void TestFieldControl::countedShapeActsAsCounting_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("capacity");

    const QString emoji = QString::fromUtf16(u"a\U0001F600b");
    const QString lone = QString::fromUtf16(u"x\xD800y\xDC00z"); // two lone surrogates, no pair
    // Lone CR, LF, U+2028 and U+2029 stand beside a CR LF, pairs and a tab, so a shape counted
    // before the breaks are normalised has to lead to the right count after it.
    const QString mixed = QString::fromUtf16(u"\U0001F600\r\U0001F600\n\u2028\r\n\u2029\t\r");
    for (const bool multiLine : { false, true }) {
        for (const int capacity : { 0, -1 }) {
            const QByteArray tag = (multiLine ? "memo, " : "edit, ") + QByteArray(capacity ? "one short, " : "exact, ");
            QTest::newRow(tag + "plain") << multiLine << QStringLiteral("abc def") << capacity;
            QTest::newRow(tag + "surrogate pair") << multiLine << emoji << capacity;
            QTest::newRow(tag + "lone surrogates") << multiLine << lone << capacity;
            QTest::newRow(tag + "CR LF only") << multiLine << QStringLiteral("a\r\nb\r\n") << capacity;
            QTest::newRow(tag + "lone breaks and pairs") << multiLine << mixed << capacity;
        }
    }
}

void TestFieldControl::countedShapeActsAsCounting()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, text);
    QFETCH(int, capacity);

    const TextShape shape = shapeOf(text);
    QCOMPARE(shape.codePoints(), TextStore(text).characters());
    // A probe with no capacity set shows what the field makes of the text, and the limit is taken
    // from that. "abc def" holds 7 characters, so its two rows allow 7 and 6.
    FieldControl probe(multiLine);
    probe.setText(text);
    const qsizetype limit = probe.store().characters() + capacity;
    const QString held = probe.store().text();

    using Step = std::function<FieldEditResult(FieldControl &, const TextShape *)>;
    const TextStore store(text);
    // Three ways in that accept a shape. With a null shape the control counts for itself, which is
    // the behaviour the counted one is held to.
    const std::vector<std::pair<const char *, Step>> steps {
        { "set text", [&](FieldControl &c, const TextShape *s) { return c.setText(text, FieldControl::History::Clear, s); } },
        { "set store", [&](FieldControl &c, const TextShape *s) { return c.setText(store, FieldControl::History::Step, s); } },
        { "paste over all", [&](FieldControl &c, const TextShape *s) {
              // Without the selection the paste would go in beside "old", whose three characters
              // would then count towards the limit.
              c.selectAll();
              return c.typeText(text, UndoHistory::Kind::Other, s);
          } },
    };
    for (const auto &[name, step] : steps) {
        FieldControl counting(multiLine);
        FieldControl counted(multiLine);
        for (FieldControl *c : { &counting, &counted }) {
            // "old" must go in before the capacity is set: the emoji text is 3 characters, so its
            // one-short limit is 2 and would refuse "old" itself.
            c->setText(QStringLiteral("old"));
            c->setCapacity(limit);
        }
        const FieldEditResult expected = step(counting, nullptr);
        QCOMPARE(step(counted, &shape), expected);
        // Pins the outcome to the row, since two controls that were wrong in the same way would
        // still agree with each other.
        QCOMPARE(expected, capacity < 0 ? FieldEditResult::OverCapacity : FieldEditResult::Changed);
        QCOMPARE(counted.store().text(), counting.store().text());
        QCOMPARE(counted.store().characters(), counting.store().characters());
        // After a refusal the field keeps what it had, so the text is compared with the probe's
        // just when it was taken.
        if (expected == FieldEditResult::Changed)
            QVERIFY2(counted.store().text() == held, name);
    }
}

QTEST_GUILESS_MAIN(TestFieldControl)
#include "test_field_control.moc"
