// The undo history: which edits undo takes back as one step (typing and deleting by words), that
// undo and redo hand back edits that restore the text and the selection exactly, and that the
// history's memory stays within its capacity whatever is recorded.

#include "TextStore.h"
#include "UndoHistory.h"

#include <QRandomGenerator>
#include <QTest>

using znk::UndoHistory;
using Edit = UndoHistory::Edit;
using Kind = UndoHistory::Kind;
using Selection = UndoHistory::Selection;
using Version = UndoHistory::Version;
using znk::TextStore;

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

// A text in a store, edited as the field edits it: an edit of `wholeFrom` units or more is kept
// as the whole text before it, a smaller one as its units.
struct StoreDocument {
    explicit StoreDocument(qsizetype wholeFrom, qsizetype capacity = UndoHistory::DefaultCapacity)
        : history(capacity), wholeFrom(wholeFrom)
    {
    }

    TextStore text;
    Selection selection;
    UndoHistory history;
    qsizetype wholeFrom;

    void replace(qsizetype from, qsizetype to, const QString &inserted, Kind kind)
    {
        const Selection before = selection;
        const Selection after { from + inserted.size(), from + inserted.size() };
        if ((to - from) + inserted.size() >= wholeFrom) {
            Version version { text, nullptr, 0 };
            const znk::TextEdit edit = text.replace(from, to - from, inserted);
            selection = after;
            history.recordWhole(std::move(version), edit, inserted, before, after, kind);
        } else {
            Edit edit { from, text.mid(from, to - from), inserted, before, after };
            text.replace(from, to - from, inserted);
            selection = after;
            history.record(std::move(edit), kind);
        }
    }

    void typeOverSelection(const QString &key)
    {
        replace(std::min(selection.anchor, selection.caret), std::max(selection.anchor, selection.caret), key, Kind::Typing);
    }

    void select(qsizetype anchor, qsizetype caret)
    {
        selection = Selection { anchor, caret };
        history.breakGroup();
    }

    // False if the edit does not fit the text it is applied to.
    bool apply(const std::optional<Edit> &edit)
    {
        if (!edit)
            return false;
        if (edit->whole) {
            if (text.units() - edit->removedUnits + edit->insertedUnits != edit->whole->text.units())
                return false;
            text = edit->whole->text;
        } else {
            if (text.mid(edit->position, edit->removed.size()) != edit->removed)
                return false;
            text.replace(edit->position, edit->removed.size(), edit->inserted);
        }
        selection = edit->after;
        return true;
    }

    bool undo() { return apply(history.undo([this] { return Version { text, nullptr, 0 }; })); }
    bool redo() { return apply(history.redo()); }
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
    void aStepOverTheCapacityIsKeptAlone();
    void aTypingRunBeyondTheCapacityKeepsItsLatestPart();
    void randomEditsStayWithinCapacityAndUndoExactly();
    void anyEditSequenceUndoesAndRedoesToEveryEarlierText();
    void aReplaceAllOfALargeTextIsAlwaysUndoable();
    void theMemoryBoundDropsTheOldestStepsFirst();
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
    QCOMPARE(doc.history.heldBytes(), 0);
    // Typing on after a clear does not join what was forgotten.
    doc.type(QStringLiteral("x"));
    QVERIFY(doc.undo());
    QCOMPARE(doc.text, QStringLiteral("one two "));
    QVERIFY(!doc.history.canUndo());
}

void TestUndoHistory::capacityDropsTheOldestSteps()
{
    const qsizetype capacity = 2000;
    const qsizetype stepCost = 2 * 20 + UndoHistory::EntryCost;
    Document doc(capacity);
    QStringList texts;
    for (int i = 0; i < 100; ++i) {
        texts << doc.text;
        doc.paste(QString(20, QLatin1Char('a' + i % 26)));
        QVERIFY(doc.history.heldBytes() <= capacity);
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

// The newest step is kept whatever it costs, alone; the next step pushes it out.
void TestUndoHistory::aStepOverTheCapacityIsKeptAlone()
{
    Document doc(1000);
    doc.type(QStringLiteral("one two three"));
    doc.select(0, 13);
    doc.paste(QString(1000, QLatin1Char('x')));
    QCOMPARE(doc.history.undoCount(), 1);
    QVERIFY(doc.history.heldBytes() > doc.history.capacity());
    QVERIFY(doc.undo());
    QCOMPARE(doc.text, QStringLiteral("one two three"));
    QVERIFY(doc.redo());

    doc.type(QStringLiteral("!"));
    QCOMPARE(doc.history.undoCount(), 1);
    QVERIFY(doc.history.heldBytes() <= doc.history.capacity());
    QVERIFY(doc.undo());
    QCOMPARE(doc.text, QString(1000, QLatin1Char('x')));
    QVERIFY(!doc.history.canUndo());
}

void TestUndoHistory::aTypingRunBeyondTheCapacityKeepsItsLatestPart()
{
    const qsizetype capacity = 400;
    Document doc(capacity);
    doc.type(QString(500, QLatin1Char('a')));
    QVERIFY(doc.history.heldBytes() <= capacity);
    while (doc.history.canUndo())
        QVERIFY(doc.undo());
    // The run is kept in steps that fit; the oldest went, the latest can be undone.
    QVERIFY(doc.text.size() > 0);
    QVERIFY(doc.text.size() < 500);
    QCOMPARE(doc.text, QString(doc.text.size(), QLatin1Char('a')));
}

// Seeded random edits, undos and redos with a small capacity: the history never holds more than
// its capacity, and undoing everything then redoing everything always fits the text exactly.
void TestUndoHistory::randomEditsStayWithinCapacityAndUndoExactly()
{
    static const QString alphabet = QStringLiteral("ab ,\u010D\U0001F600\r\n");
    for (quint32 seed = 1; seed <= 40; ++seed) {
        QRandomGenerator random(seed);
        Document doc(1000);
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
            // Over the capacity only while the newest step alone is.
            QVERIFY(doc.history.heldBytes() <= doc.history.capacity()
                    || doc.history.undoCount() + doc.history.redoCount() == 1);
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

// Seeded random edits of every kind, some kept as units and some as whole texts, with undos and
// redos between them: each undo brings back exactly the text and selection before its step, each
// redo the text and selection after it, and undoing then redoing everything walks them all.
void TestUndoHistory::anyEditSequenceUndoesAndRedoesToEveryEarlierText()
{
    static const QString alphabet = QStringLiteral("ab ,\u010D\U0001F600\r\n");
    // What a step of the history must do, as the document saw it happen.
    struct Expected {
        QString before;
        Selection selectionBefore;
        QString after;
        Selection selectionAfter;
    };
    for (quint32 seed = 1; seed <= 30; ++seed) {
        QRandomGenerator random(seed);
        StoreDocument doc(1 + random.bounded(40));
        std::vector<Expected> done;
        std::vector<Expected> undone; // the next to redo last
        const auto where = [&](int i) { return qPrintable(QStringLiteral("seed %1 action %2").arg(seed).arg(i)); };
        const auto edit = [&](int i, auto &&change) {
            const QString was = doc.text.text();
            const Selection wasSelected = doc.selection;
            const qsizetype steps = doc.history.undoCount();
            change();
            if (doc.history.canRedo()) { // nothing to do, nothing recorded
                QVERIFY2(doc.history.undoCount() == steps, where(i));
                return;
            }
            undone.clear();
            if (doc.history.undoCount() == steps + 1) {
                done.push_back({ was, wasSelected, doc.text.text(), doc.selection });
            } else if (done.empty()) {
                QVERIFY2(doc.history.undoCount() == 0 && doc.text.text() == was, where(i)); // nothing to do
            } else {
                QVERIFY2(doc.history.undoCount() == steps, where(i)); // joined the last step
                done.back().after = doc.text.text();
                done.back().selectionAfter = doc.selection;
            }
        };
        for (int i = 0; i < 300; ++i) {
            const qsizetype size = doc.text.units();
            // Somewhere between units, never inside a pair.
            const auto boundary = [&] {
                qsizetype p = random.bounded(size + 1);
                while (p > 0 && p < size && (doc.text.at(p).isLowSurrogate() || (doc.text.at(p) == u'\n' && doc.text.at(p - 1) == u'\r')))
                    --p;
                return p;
            };
            const qsizetype from = std::min(doc.selection.anchor, doc.selection.caret);
            const qsizetype to = std::max(doc.selection.anchor, doc.selection.caret);
            const int action = random.bounded(12);
            if (action < 4) {
                const qsizetype at = random.bounded(alphabet.size() - 1);
                edit(i, [&] { doc.typeOverSelection(alphabet.mid(at, alphabet[at].isHighSurrogate() ? 2 : 1)); });
            } else if (action == 4) {
                edit(i, [&] {
                    if (from < to)
                        doc.replace(from, to, QString(), Kind::Backspace);
                    else if (from > 0 && doc.text.at(from - 1) != u'\n' && !doc.text.at(from - 1).isLowSurrogate())
                        doc.replace(from - 1, from, QString(), Kind::Backspace);
                });
            } else if (action == 5) {
                const QString clip = QString(random.bounded(60), QLatin1Char('p')) + QStringLiteral("\r\nq");
                edit(i, [&] { doc.replace(from, to, clip, Kind::Other); });
            } else if (action == 6) {
                doc.select(0, size); // then typing or a paste replaces all
            } else if (action == 7) {
                const qsizetype a = boundary();
                doc.select(a, boundary());
            } else if (action == 8) {
                const qsizetype p = boundary();
                doc.select(p, p);
            } else if (action <= 10) {
                if (!doc.history.canUndo())
                    continue;
                QCOMPARE(doc.text.text(), done.back().after);
                QVERIFY2(doc.undo(), where(i));
                QCOMPARE(doc.text.text(), done.back().before);
                QCOMPARE(doc.selection, done.back().selectionBefore);
                undone.push_back(done.back());
                done.pop_back();
            } else {
                if (!doc.history.canRedo())
                    continue;
                QCOMPARE(doc.text.text(), undone.back().before);
                QVERIFY2(doc.redo(), where(i));
                QCOMPARE(doc.text.text(), undone.back().after);
                QCOMPARE(doc.selection, undone.back().selectionAfter);
                done.push_back(undone.back());
                undone.pop_back();
            }
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(doc.history.undoCount(), qsizetype(done.size()));
        QCOMPARE(doc.history.redoCount(), qsizetype(undone.size()));
        // All the way back and forth again.
        while (doc.history.canRedo()) {
            QVERIFY(doc.redo());
            QCOMPARE(doc.text.text(), undone.back().after);
            done.push_back(undone.back());
            undone.pop_back();
        }
        const QString latest = doc.text.text();
        while (doc.history.canUndo()) {
            QVERIFY(doc.undo());
            QCOMPARE(doc.text.text(), done.back().before);
            undone.push_back(done.back());
            done.pop_back();
        }
        while (doc.history.canRedo()) {
            QVERIFY(doc.redo());
            QCOMPARE(doc.text.text(), undone.back().after);
            undone.pop_back();
        }
        QCOMPARE(doc.text.text(), latest);
    }
}

// Select all, then a key, over millions of units: undo puts back the very text that was
// replaced (its store, shared, not a copy), redo the key, even when the step alone is far over
// the capacity; the key's next letters join it. A large edit of a small part of a text costs
// about that part.
void TestUndoHistory::aReplaceAllOfALargeTextIsAlwaysUndoable()
{
    const qsizetype n = 6 << 20;
    for (const qsizetype capacity : { UndoHistory::DefaultCapacity, qsizetype(1) << 20 }) {
        StoreDocument doc(UndoHistory::WholeTextUnits, capacity);
        doc.replace(0, 0, QStringLiteral("start "), Kind::Typing);
        doc.text = TextStore(QString(n, QLatin1Char('a')) + QStringLiteral(" tekst")); // as a drop sets it
        doc.history.clear();
        doc.select(n, n);
        doc.replace(n, n, QString(5000, QLatin1Char('p')), Kind::Other);
        QVERIFY(doc.history.heldBytes() < 64 * 1024);
        QVERIFY(doc.undo());
        QVERIFY(doc.redo());
        const TextStore large = doc.text;

        doc.select(0, large.units());
        doc.typeOverSelection(QStringLiteral("x"));
        QCOMPARE(doc.text.text(), QStringLiteral("x"));
        doc.typeOverSelection(QStringLiteral("y"));
        QVERIFY(doc.history.canUndo());
        QVERIFY(doc.undo());
        QVERIFY(doc.text.sharesTextWith(large));
        QCOMPARE(doc.selection, (Selection { 0, large.units() }));
        QVERIFY(doc.redo());
        QCOMPARE(doc.text.text(), QStringLiteral("xy"));
        QVERIFY(doc.undo());
        QVERIFY(doc.text.sharesTextWith(large));
    }
}

// With whole texts kept step after step, the history stays within its memory: the oldest texts
// go first, the newest can always be undone, one after the other, back to the oldest kept.
void TestUndoHistory::theMemoryBoundDropsTheOldestStepsFirst()
{
    const qsizetype capacity = qsizetype(1) << 20;
    const qsizetype units = 100'000;
    StoreDocument doc(UndoHistory::WholeTextUnits, capacity);
    std::vector<TextStore> texts;
    for (int i = 0; i < 10; ++i) {
        texts.push_back(doc.text);
        doc.select(0, doc.text.units());
        doc.replace(0, doc.text.units(), QString(units, QLatin1Char('a' + i)), Kind::Other);
        QVERIFY(doc.history.heldBytes() <= capacity);
    }
    const qsizetype kept = doc.history.undoCount();
    QVERIFY(kept >= 2);
    QVERIFY(kept < 10);
    for (qsizetype k = 1; k <= kept; ++k) {
        QVERIFY(doc.undo());
        QVERIFY(doc.text.sharesTextWith(texts[size_t(10 - k)]));
    }
    QVERIFY(!doc.history.canUndo());
    while (doc.history.canRedo())
        QVERIFY(doc.redo());
    QCOMPARE(doc.text.text(), QString(units, QLatin1Char('a' + 9)));

    // A text larger than the capacity replaced: its step alone is kept, the others make room.
    doc.select(0, doc.text.units());
    doc.replace(0, doc.text.units(), QString(capacity, QLatin1Char('z')), Kind::Other);
    QVERIFY(doc.history.undoCount() > 1); // the text that came is the document's, not the step's
    const TextStore large = doc.text;
    doc.select(0, doc.text.units());
    doc.replace(0, doc.text.units(), QStringLiteral("x"), Kind::Other);
    QCOMPARE(doc.history.undoCount(), 1);
    QVERIFY(doc.undo());
    QVERIFY(doc.text.sharesTextWith(large));
}

QTEST_GUILESS_MAIN(TestUndoHistory)
#include "test_undo_history.moc"
