// The undo history: which edits undo takes back as one step (typing and deleting by words), that
// undo and redo hand back edits that restore the text and the selection exactly, and that the
// history's memory stays within its capacity whatever is recorded.

#include "UndoHistory.h"

#include <QRandomGenerator>
#include <QTest>

using znk::UndoHistory;
using Edit = UndoHistory::Edit;
using Kind = UndoHistory::Kind;
using Selection = UndoHistory::Selection;

namespace {

// A text with a caret that edits itself the way an entry field does and records every edit.
struct Document {
    explicit Document(qsizetype capacity = UndoHistory::DefaultCapacity) : history(capacity) {}

    QString text;
    Selection selection;
    UndoHistory history;

    [[nodiscard]] qsizetype selectionStart() const { return std::min(selection.anchor, selection.caret); }
    [[nodiscard]] qsizetype selectionEnd() const { return std::max(selection.anchor, selection.caret); }

    void replace(qsizetype from, qsizetype to, const QString &inserted, Kind kind)
    {
        Edit edit { from, text.mid(from, to - from), inserted, selection, {} };
        edit.after = Selection { from + inserted.size(), from + inserted.size() };
        text.replace(from, to - from, inserted);
        selection = edit.after;
        history.record(std::move(edit), kind);
    }

    // Types text one character at a time; a CR LF is one key (Enter).
    void type(const QString &keys)
    {
        for (qsizetype i = 0; i < keys.size();) {
            qsizetype n = 1;
            if ((keys[i].isHighSurrogate() && i + 1 < keys.size()) || keys.mid(i, 2) == QLatin1String("\r\n"))
                n = 2;
            replace(selectionStart(), selectionEnd(), keys.mid(i, n), Kind::Typing);
            i += n;
        }
    }

    [[nodiscard]] qsizetype unitsBefore(qsizetype position) const
    {
        if (position >= 2 && (text.mid(position - 2, 2) == QLatin1String("\r\n")
                              || (text[position - 1].isLowSurrogate() && text[position - 2].isHighSurrogate())))
            return 2;
        return 1;
    }

    void backspace()
    {
        if (selection.anchor != selection.caret)
            replace(selectionStart(), selectionEnd(), QString(), Kind::Backspace);
        else if (selection.caret > 0)
            replace(selection.caret - unitsBefore(selection.caret), selection.caret, QString(), Kind::Backspace);
    }

    void deleteForward()
    {
        const qsizetype at = selection.caret;
        if (at >= text.size())
            return;
        const qsizetype n = (at + 1 < text.size() && (text.mid(at, 2) == QLatin1String("\r\n") || text[at].isHighSurrogate())) ? 2 : 1;
        replace(at, at + n, QString(), Kind::Delete);
    }

    void paste(const QString &clip) { replace(selectionStart(), selectionEnd(), clip, Kind::Other); }

    void select(qsizetype anchor, qsizetype caret)
    {
        selection = Selection { anchor, caret };
        history.breakGroup();
    }

    // Applies an edit from the history; false if it does not fit the text it is applied to.
    bool apply(const std::optional<Edit> &edit)
    {
        if (!edit || edit->position < 0 || edit->position + edit->removed.size() > text.size()
            || text.mid(edit->position, edit->removed.size()) != edit->removed)
            return false;
        text.replace(edit->position, edit->removed.size(), edit->inserted);
        selection = edit->after;
        return true;
    }

    bool undo() { return apply(history.undo()); }
    bool redo() { return apply(history.redo()); }

    // Runs "type:…", "bs:N", "del:N", "move:N", "select:A,C", "paste:…", "undo", "redo".
    void run(const QStringList &actions)
    {
        for (const QString &action : actions) {
            const QString verb = action.section(QLatin1Char(':'), 0, 0);
            const QString arg = action.section(QLatin1Char(':'), 1);
            if (verb == QLatin1String("type"))
                type(arg);
            else if (verb == QLatin1String("paste"))
                paste(arg);
            else if (verb == QLatin1String("bs"))
                for (int i = 0; i < arg.toInt(); ++i)
                    backspace();
            else if (verb == QLatin1String("del"))
                for (int i = 0; i < arg.toInt(); ++i)
                    deleteForward();
            else if (verb == QLatin1String("move"))
                select(arg.toInt(), arg.toInt());
            else if (verb == QLatin1String("select"))
                select(arg.section(QLatin1Char(','), 0, 0).toInt(), arg.section(QLatin1Char(','), 1).toInt());
            else if (verb == QLatin1String("undo"))
                QVERIFY(undo());
            else if (verb == QLatin1String("redo"))
                QVERIFY(redo());
            else
                QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }
};

} // namespace

class TestUndoHistory final : public QObject {
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void undoRestoresTheSelectionAndRedoTheCaret();
    void undoAndRedoAtTheEndsGiveNothing();
    void clearForgetsEverything();
    void capacityDropsTheOldestSteps();
    void aStepOverTheCapacityIsNotKeptAndTakesTheOlderWithIt();
    void aTypingRunBeyondTheCapacityKeepsItsLatestPart();
    void pasteOverTenMegabytesKeepsNoText();
    void randomEditsStayWithinCapacityAndUndoExactly();
};

void TestUndoHistory::steps_data()
{
    QTest::addColumn<QStringList>("actions");
    // The text after each undo, until nothing is left to undo.
    QTest::addColumn<QStringList>("afterEachUndo");

    QTest::newRow("typing: a step per word")
        << QStringList { "type:hello world" } << QStringList { "hello ", "" };
    QTest::newRow("typing: punctuation and spaces end with the word before them")
        << QStringList { "type:ena, dve. tri" } << QStringList { "ena, dve. ", "ena, ", "" };
    QTest::newRow("typing: a caret move ends the step, even back to the same place")
        << QStringList { "type:abc", "move:1", "move:3", "type:def" } << QStringList { "abc", "" };
    QTest::newRow("typing: elsewhere is a new step")
        << QStringList { "type:abc", "move:0", "type:x" } << QStringList { "abc", "" };
    QTest::newRow("typing: Enter ends with the word before it")
        << QStringList { "type:ab\r\ncd" } << QStringList { "ab\r\n", "" };
    QTest::newRow("typing: a combining mark stays in its word")
        << QStringList { "type:ce\u0301 x" } << QStringList { "ce\u0301 ", "" };
    QTest::newRow("typing: an emoji is not a word character")
        << QStringList { "type:a\U0001F600b" } << QStringList { "a\U0001F600", "" };
    QTest::newRow("typing over a selection: one step with the letters after it")
        << QStringList { "type:stari", "select:0,5", "type:nov" } << QStringList { "stari", "" };
    QTest::newRow("backspace: a step per word, the space with the word before it")
        << QStringList { "type:hello world", "move:11", "bs:7" }
        << QStringList { "hello ", "hello world", "hello ", "" };
    QTest::newRow("backspace: surrogate pairs and CR LF whole")
        << QStringList { "type:x\U0001F600\U0001F600\r\n", "move:7", "bs:3" }
        << QStringList { "x\U0001F600\U0001F600\r\n", "" };
    QTest::newRow("backspace after typing: a step of its own")
        << QStringList { "type:abc", "bs:1" } << QStringList { "abc", "" };
    QTest::newRow("delete: a step per word, forwards")
        << QStringList { "type:ab cd", "move:0", "del:4" } << QStringList { "cd", "ab cd", "ab ", "" };
    QTest::newRow("delete: a step of its own after backspace")
        << QStringList { "type:abcd", "move:2", "bs:1", "del:1" } << QStringList { "acd", "abcd", "" };
    QTest::newRow("paste: a step of its own, and typing after it another")
        << QStringList { "type:ab", "paste:XY", "type:cd" } << QStringList { "abXY", "ab", "" };
    QTest::newRow("two pastes in a row: two steps")
        << QStringList { "paste:one", "paste:two" } << QStringList { "one", "" };
    QTest::newRow("paste over a selection")
        << QStringList { "type:stari tekst", "select:0,11", "paste:nov" } << QStringList { "stari tekst", "stari ", "" };
    QTest::newRow("typing after an undo drops the redo and starts anew")
        << QStringList { "type:one two", "undo", "type:three" } << QStringList { "one ", "" };
    QTest::newRow("typing after undo does not join the step before")
        << QStringList { "type:ab", "paste:X", "undo", "type:c" } << QStringList { "ab", "" };
    QTest::newRow("redo then typing: a new step")
        << QStringList { "type:ab", "undo", "redo", "type:c" } << QStringList { "ab", "" };
}

// Undoing every step gives each earlier text in turn; redoing them all gives them back in the
// opposite order, ending at the text and selection the actions left.
void TestUndoHistory::steps()
{
    QFETCH(QStringList, actions);
    QFETCH(QStringList, afterEachUndo);

    Document doc;
    doc.run(actions);
    if (QTest::currentTestFailed())
        return;
    const QString final = doc.text;
    const Selection finalSelection = doc.selection;

    QStringList texts { final };
    QStringList undone;
    while (doc.history.canUndo()) {
        QVERIFY(doc.undo());
        undone << doc.text;
        texts << doc.text;
    }
    QCOMPARE(undone, afterEachUndo);

    texts.removeLast();
    while (doc.history.canRedo()) {
        QVERIFY(doc.redo());
        QCOMPARE(doc.text, texts.takeLast());
    }
    QVERIFY(texts.isEmpty());
    QCOMPARE(doc.text, final);
    QCOMPARE(doc.selection, finalSelection);
}

void TestUndoHistory::undoRestoresTheSelectionAndRedoTheCaret()
{
    Document doc;
    doc.type(QStringLiteral("stari tekst"));
    doc.select(11, 6); // "tekst", selected from the end backwards
    doc.type(QStringLiteral("nov"));
    QCOMPARE(doc.text, QStringLiteral("stari nov"));

    QVERIFY(doc.undo());
    QCOMPARE(doc.text, QStringLiteral("stari tekst"));
    QCOMPARE(doc.selection, (Selection { 11, 6 }));
    QVERIFY(doc.redo());
    QCOMPARE(doc.text, QStringLiteral("stari nov"));
    QCOMPARE(doc.selection, (Selection { 9, 9 }));
}

void TestUndoHistory::undoAndRedoAtTheEndsGiveNothing()
{
    UndoHistory history;
    QVERIFY(!history.canUndo());
    QVERIFY(!history.canRedo());
    QVERIFY(!history.undo());
    QVERIFY(!history.redo());

    Document doc;
    doc.paste(QStringLiteral("x"));
    QVERIFY(doc.undo());
    QVERIFY(!doc.history.canUndo());
    QVERIFY(!doc.history.undo());
    QVERIFY(doc.redo());
    QVERIFY(!doc.history.canRedo());
    QVERIFY(!doc.history.redo());
    QCOMPARE(doc.text, QStringLiteral("x"));
}

void TestUndoHistory::clearForgetsEverything()
{
    Document doc;
    doc.type(QStringLiteral("one two three"));
    QVERIFY(doc.undo());
    QVERIFY(doc.history.canUndo());
    QVERIFY(doc.history.canRedo());

    doc.history.clear();
    QVERIFY(!doc.history.canUndo());
    QVERIFY(!doc.history.canRedo());
    QCOMPARE(doc.history.heldUnits(), 0);
    // Typing on after a clear does not join what was forgotten.
    doc.type(QStringLiteral("x"));
    QVERIFY(doc.undo());
    QCOMPARE(doc.text, QStringLiteral("one two "));
    QVERIFY(!doc.history.canUndo());
}

void TestUndoHistory::capacityDropsTheOldestSteps()
{
    const qsizetype capacity = 1000;
    const qsizetype stepCost = 20 + UndoHistory::EntryCost;
    Document doc(capacity);
    QStringList texts;
    for (int i = 0; i < 100; ++i) {
        texts << doc.text;
        doc.paste(QString(20, QLatin1Char('a' + i % 26)));
        QVERIFY(doc.history.heldUnits() <= capacity);
    }
    const qsizetype kept = capacity / stepCost;
    int undone = 0;
    while (doc.history.canUndo()) {
        QVERIFY(doc.undo());
        ++undone;
    }
    QCOMPARE(undone, kept);
    QCOMPARE(doc.text, texts.at(100 - kept));
}

void TestUndoHistory::aStepOverTheCapacityIsNotKeptAndTakesTheOlderWithIt()
{
    Document doc(1000);
    doc.type(QStringLiteral("one two three"));
    doc.select(0, 13);
    doc.paste(QString(1000, QLatin1Char('x')));
    QVERIFY(!doc.history.canUndo());
    QCOMPARE(doc.history.heldUnits(), 0);

    // What comes after it is kept again, and undoing it stops at the big text.
    doc.type(QStringLiteral("!"));
    QVERIFY(doc.undo());
    QCOMPARE(doc.text, QString(1000, QLatin1Char('x')));
    QVERIFY(!doc.history.canUndo());

    // fits() says beforehand what record() would keep.
    QVERIFY(doc.history.fits(1000 - UndoHistory::EntryCost));
    QVERIFY(!doc.history.fits(1000 - UndoHistory::EntryCost + 1));
}

void TestUndoHistory::aTypingRunBeyondTheCapacityKeepsItsLatestPart()
{
    const qsizetype capacity = 200;
    Document doc(capacity);
    doc.type(QString(500, QLatin1Char('a')));
    QVERIFY(doc.history.heldUnits() <= capacity);
    while (doc.history.canUndo())
        QVERIFY(doc.undo());
    // The run is kept in steps that fit; the oldest went, the latest can be undone.
    QVERIFY(doc.text.size() > 0);
    QVERIFY(doc.text.size() < 500 - capacity / 2);
    QCOMPARE(doc.text, QString(doc.text.size(), QLatin1Char('a')));
}

// Replacing 10 M units by 10 M others (a paste over a large text): the history keeps neither.
void TestUndoHistory::pasteOverTenMegabytesKeepsNoText()
{
    const qsizetype n = 10'000'000;
    UndoHistory history;
    history.record(Edit { 0, QStringLiteral("small"), QStringLiteral("start"), {}, { 5, 5 } }, Kind::Other);
    QVERIFY(history.canUndo());

    const QString before(n, QLatin1Char('a'));
    const QString pasted(n, QLatin1Char('b'));
    QVERIFY(!history.fits(before.size() + pasted.size()));
    history.record(Edit { 0, before, pasted, { 0, n }, { n, n } }, Kind::Other);
    QVERIFY(!history.canUndo());
    QCOMPARE(history.heldUnits(), 0);
    // Nothing in the history still refers to either text.
    QVERIFY(before.isDetached());
    QVERIFY(pasted.isDetached());

    // Pastes of a quarter of the capacity are kept until the next one would go over it; then
    // the oldest go.
    const QString quarter(UndoHistory::DefaultCapacity / 4, QLatin1Char('c'));
    history.record(Edit { 0, QString(), quarter, {}, {} }, Kind::Other);
    history.record(Edit { 0, quarter, quarter, {}, {} }, Kind::Other);
    QVERIFY(history.undo());
    QVERIFY(history.undo());
    QVERIFY(history.redo());
    QVERIFY(history.redo());
    history.record(Edit { 0, quarter, quarter, {}, {} }, Kind::Other);
    QVERIFY(history.heldUnits() <= history.capacity());
    QVERIFY(history.undo());
    QVERIFY(!history.canUndo());
}

// Seeded random edits, undos and redos with a small capacity: the history never holds more than
// its capacity, and undoing everything then redoing everything always fits the text exactly.
void TestUndoHistory::randomEditsStayWithinCapacityAndUndoExactly()
{
    static const QString alphabet = QStringLiteral("ab ,\u010D\U0001F600\r\n");
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        Document doc(300);
        for (int i = 0; i < 400; ++i) {
            const int action = random.bounded(10);
            const qsizetype size = doc.text.size();
            if (action < 4) {
                const qsizetype at = random.bounded(alphabet.size() - 1);
                doc.type(alphabet.mid(at, alphabet[at].isHighSurrogate() ? 2 : 1));
            } else if (action == 4) {
                doc.backspace();
            } else if (action == 5) {
                doc.deleteForward();
            } else if (action == 6) {
                doc.paste(QString(random.bounded(150), QLatin1Char('p')));
            } else if (action == 7) {
                // Somewhere between units, never inside a pair.
                qsizetype p = random.bounded(size + 1);
                while (p > 0 && p < size && (doc.text[p].isLowSurrogate() || (doc.text[p] == u'\n' && doc.text[p - 1] == u'\r')))
                    --p;
                doc.select(p, p);
            } else if (action == 8) {
                if (doc.history.canUndo())
                    QVERIFY2(doc.undo(), qPrintable(QStringLiteral("seed %1 step %2").arg(seed).arg(i)));
            } else if (doc.history.canRedo()) {
                QVERIFY2(doc.redo(), qPrintable(QStringLiteral("seed %1 step %2").arg(seed).arg(i)));
            }
            QVERIFY(doc.history.heldUnits() <= doc.history.capacity());
        }
        while (doc.history.canRedo())
            QVERIFY2(doc.redo(), qPrintable(QStringLiteral("seed %1").arg(seed)));
        const QString latest = doc.text;
        while (doc.history.canUndo())
            QVERIFY2(doc.undo(), qPrintable(QStringLiteral("seed %1").arg(seed)));
        while (doc.history.canRedo())
            QVERIFY2(doc.redo(), qPrintable(QStringLiteral("seed %1").arg(seed)));
        QCOMPARE(doc.text, latest);
    }
}

QTEST_GUILESS_MAIN(TestUndoHistory)
#include "test_undo_history.moc"
