// The entry field under seeded random runs of edits, selections, caret moves, cut and paste, undo
// and redo, through its public interface and its keys, checked after every step against a plain
// model written apart from it: the text, the caret and anchor, the selection, the counts, what
// undo and redo can do, and that a change is announced once. The seed is printed; ZNK_SEED
// repeats a run, ZNK_CASES_SCALE makes it longer.
//
// The model's rules are the field's promises: positions are clamped to the text and never stand
// inside a surrogate pair or a CR LF; the memo makes every other line break CR LF; an edit that
// changes nothing is no step; every other edit by code is one step of its own, which undo takes
// back to the text and selection before it and redo makes again with the selection after it.

#include "ReliabilitySupport.h"
#include "ReferenceCounts.h"

#include "TextField.h"
#include "TextStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <vector>

using namespace znk;
using namespace znk::reliability;

namespace {

bool isHigh(QChar c) { return c.isHighSurrogate(); }
bool isLow(QChar c) { return c.isLowSurrogate(); }

// Keeps the text as one plain string and the history as two stacks of whole states, so undo and
// redo only copy a state back. Edits go through apply(), apart from setText(), which replaces
// everything; both drop the redoable steps once the text changes. A stored position is 0 or has
// passed snap() against the text stored with it.
class FieldModel {
public:
    struct State {
        QString text;
        qsizetype anchor { 0 };
        qsizetype cursor { 0 };
    };
    using Result = TextField::EditResult;

    explicit FieldModel(bool multiLine)
        : m_multiLine(multiLine)
    {
    }

    [[nodiscard]] const State &state() const { return m_state; }
    [[nodiscard]] qsizetype selectionStart() const { return std::min(m_state.anchor, m_state.cursor); }
    [[nodiscard]] qsizetype selectionEnd() const { return std::max(m_state.anchor, m_state.cursor); }
    [[nodiscard]] bool canUndo() const { return !m_done.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_undone.empty(); }
    [[nodiscard]] const QString &clipboard() const { return m_clipboard; }

    // Rounds down: in "a\r\nb" position 2 lies between CR and LF and becomes 1. At 0 and at the
    // end of the text there is no unit on one side, so the pair test is skipped there.
    qsizetype snap(qsizetype p) const
    {
        const QString &t = m_state.text;
        p = std::clamp<qsizetype>(p, 0, t.size());
        if (p > 0 && p < t.size() && ((isHigh(t[p - 1]) && isLow(t[p])) || (t[p - 1] == u'\r' && t[p] == u'\n')))
            --p;
        return p;
    }
    // snap() steps back only from the middle of a pair, so s < p means just that, and s + 2 lies
    // behind the pair: 2 in "a\r\nb" gives s = 1 and returns 3. p has to be clamped here too, or a
    // position past the end would also be greater than s.
    qsizetype snapForward(qsizetype p) const
    {
        p = std::clamp<qsizetype>(p, 0, m_state.text.size());
        const qsizetype s = snap(p);
        return s < p ? s + 2 : s;
    }
    // The next and previous caret stops: one unit, or a pair (surrogates, CR LF) at once.
    qsizetype next(qsizetype p) const { return p >= m_state.text.size() ? p : snapForward(p + 1); }
    // From 3 in "a\r\nb", snap(2) gives 1, so the CR LF is crossed in one move; next(1) returns
    // through snapForward(2) to 3.
    qsizetype previous(qsizetype p) const { return p <= 0 ? 0 : snap(p - 1); }

    // Snaps against the text as it is now, so an edit must replace the text before it calls this.
    // The anchor may lie behind the cursor, and that order is kept.
    void select(qsizetype anchor, qsizetype cursor)
    {
        m_state.anchor = snap(anchor);
        m_state.cursor = snap(cursor);
    }

    // With caretAfter false the anchor and caret keep their place in the surrounding text instead
    // of jumping behind the insertion.
    Result replace(qsizetype from, qsizetype to, const QString &text) { return apply(from, to, text, false); }

    Result typeText(const QString &text)
    {
        return apply(selectionStart(), selectionEnd(), text, true);
    }

    Result deleteSelection() { return selectionStart() == selectionEnd() ? Result::Unchanged : typeText(QString()); }

    // With nothing selected the former clipboard stays, so an empty cut does not lose what an
    // earlier one took.
    void copy()
    {
        if (selectionStart() != selectionEnd())
            m_clipboard = m_state.text.mid(selectionStart(), selectionEnd() - selectionStart());
    }

    Result paste()
    {
        // "ab\0c" pastes as "ab". A clipboard that begins with NUL leaves nothing to paste, and
        // the selection is then kept, not deleted.
        const qsizetype nul = m_clipboard.indexOf(QChar(u'\0'));
        const QString text = nul < 0 ? m_clipboard : m_clipboard.left(nul);
        return text.isEmpty() ? Result::Unchanged : typeText(text);
    }

    Result setText(const QString &text, bool step)
    {
        // Folded before the comparison, since a memo's stored text is folded already; a raw lone
        // LF would pass for a change where the folded texts are equal.
        const QString incoming = m_multiLine ? memoFolded(text) : text;
        // An equal text leaves the selection and both stacks alone, even when step is false and
        // the history would otherwise be cleared.
        if (incoming == m_state.text)
            return Result::Unchanged;
        const State before = m_state;
        m_state = { incoming, 0, 0 };
        if (step) {
            m_done.push_back({ before, m_state });
        } else {
            m_done.clear();
        }
        m_undone.clear();
        return Result::Changed;
    }

    Result undo()
    {
        if (m_done.empty())
            return Result::Unchanged;
        // The step is copied to the other stack before the pop destroys it; the state is then read
        // from that copy.
        m_undone.push_back(m_done.back());
        m_done.pop_back();
        m_state = m_undone.back().before;
        return Result::Changed;
    }

    Result redo()
    {
        if (m_undone.empty())
            return Result::Unchanged;
        m_done.push_back(m_undone.back());
        m_undone.pop_back();
        m_state = m_done.back().after;
        return Result::Changed;
    }

private:
    struct Step {
        State before;
        State after;
    };

    // Both ends widen outwards to whole pairs, so even an empty range can replace something:
    // replace(2, 2, "x") in "a\r\nb" gets f = 1 and t = 3 and leaves "axb". When from is greater
    // than to, the range is empty at to: (7, 3) inserts at 3, unless 3 splits a pair.
    Result apply(qsizetype from, qsizetype to, const QString &text, bool caretAfter)
    {
        const qsizetype f = snap(std::min(from, to));
        const qsizetype t = snapForward(std::max(f, to));
        const QString inserted = m_multiLine ? memoFolded(text) : text;
        if (f == t && inserted.isEmpty())
            return Result::Unchanged;
        const qsizetype end = f + inserted.size();
        // Typing the same text over a selection makes no step and keeps redo possible, but the
        // caret still moves: "b" typed over the selected "b" of "ab" puts anchor and caret at 2.
        if (QStringView(m_state.text).sliced(f, t - f) == inserted) {
            if (caretAfter)
                select(end, end);
            return Result::Unchanged;
        }
        const State before = m_state;
        m_state.text.replace(f, t - f, inserted);
        if (caretAfter) {
            // The edit can itself form a pair around the caret: deleting x from "\rx\n" in the
            // one-line field gives end = 1, inside a new CR LF, and select() moves it to 0.
            select(end, end);
        } else {
            // Positions up to f stay, those inside the replaced range go to the end of the
            // insertion, and those from t on move by the change in length. With f = 1, t = 4 and
            // two units inserted, end is 3: 1 stays, 2 becomes 3 and 5 becomes 4. In a pure
            // insertion f equals t, and a caret standing there is pushed behind the new text.
            const auto shifted = [&](qsizetype p) {
                if (p >= t)
                    return p + inserted.size() - (t - f);
                return p > f ? end : p;
            };
            select(shifted(before.anchor), shifted(before.cursor));
        }
        // Pushed after select(), so that the after state holds the final, snapped selection for
        // redo.
        m_done.push_back({ before, m_state });
        m_undone.clear();
        return Result::Changed;
    }

    bool m_multiLine;
    State m_state;
    // The last element is the next step to undo; in m_undone it is the next to redo.
    std::vector<Step> m_done;
    std::vector<Step> m_undone;
    QString m_clipboard;
};

// Text for the field: letters and blanks with what makes trouble for positions and counts: tabs,
// CR, LF and CR LF, a character outside the BMP, lone surrogates that an edit may pair, NUL and
// the line and paragraph separators. Now and then long enough for an undo step kept as whole
// texts.
QString fieldText(QRandomGenerator &random)
{
    // The two lone surrogates side by side make the same U+1F600 as the whole piece, and CR beside
    // LF makes a CR LF, so pairs can arise from separate pieces or separate edits.
    static const QString pieces[] = {
        QStringLiteral("a"), QStringLiteral("beseda"), QStringLiteral(" "), QStringLiteral("\t"),
        QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("čšž"),
        QString::fromUcs4(U"\U0001F600"), QString(QChar(char16_t(0xD83D))), QString(QChar(char16_t(0xDE00))),
        QString(QChar(u'\0')), QString(QChar::LineSeparator), QString(QChar::ParagraphSeparator),
    };
    // One text in fifty has 1200 to 2399 pieces; the others have 0 to 5, and 0 gives an empty
    // text, which turns a replace into a deletion.
    const int count = random.bounded(50) == 0 ? 1200 + random.bounded(1200) : random.bounded(6);
    QString text;
    for (int i = 0; i < count; ++i)
        text += pieces[random.bounded(int(std::size(pieces)))];
    return text;
}

QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text.left(80)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029 || c.isSurrogate())
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return text.size() > 80 ? out + QStringLiteral("…(%1 units)").arg(text.size()) : out;
}

// A lone CR or LF is not counted: "\r\r\n" holds one pair.
qsizetype crLfPairs(const QString &text) { return text.count(QStringLiteral("\r\n")); }

// What differs between the field and the model, or nothing.
QString difference(const TextField &field, const FieldModel &model)
{
    const FieldModel::State &want = model.state();
    // The text goes first: once it agrees, the counts and positions in the later messages refer to
    // one and the same text.
    if (field.text() != want.text)
        return QStringLiteral("text \"%1\", the model \"%2\"").arg(printable(field.text()), printable(want.text));
    if (field.length() != want.text.size() || field.characterCount() != test::referenceCharacters(want.text)
        || field.store().lineBreakCount() != crLfPairs(want.text))
        return QStringLiteral("counts %1 units, %2 characters, %3 CR LF; the model %4, %5, %6")
            .arg(field.length()).arg(field.characterCount()).arg(field.store().lineBreakCount())
            .arg(want.text.size()).arg(test::referenceCharacters(want.text)).arg(crLfPairs(want.text));
    if (field.anchor() != want.anchor || field.cursorPosition() != want.cursor)
        return QStringLiteral("anchor %1, caret %2; the model %3, %4")
            .arg(field.anchor()).arg(field.cursorPosition()).arg(want.anchor).arg(want.cursor);
    if (field.selectedText() != want.text.mid(model.selectionStart(), model.selectionEnd() - model.selectionStart()))
        return QStringLiteral("selected \"%1\"").arg(printable(field.selectedText()));
    if (field.isUndoAvailable() != model.canUndo() || field.isRedoAvailable() != model.canRedo())
        return QStringLiteral("undo %1, redo %2; the model %3, %4")
            .arg(int(field.isUndoAvailable())).arg(int(field.isRedoAvailable())).arg(int(model.canUndo())).arg(int(model.canRedo()));
    return {};
}

} // namespace

class TestReliabilityFieldProperties final : public QObject {
    Q_OBJECT

private slots:
    void fieldFollowsItsModel_data();
    void fieldFollowsItsModel();
};

// Qt Test finds this by its _data suffix and runs fieldFollowsItsModel once for each row; the
// column's name and type must match the QFETCH there.
void TestReliabilityFieldProperties::fieldFollowsItsModel_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one-line field") << false;
    QTest::newRow("memo") << true;
}

// Each step draws one operation, applies it to field and model and compares the two. A single
// generator serves all runs of a row, so an added case or an extra draw changes what a given seed
// plays, and a late run is repeated only by playing those before it.
void TestReliabilityFieldProperties::fieldFollowsItsModel()
{
    QFETCH(bool, multiLine);
    QRandomGenerator random(seed(multiLine ? "memo model" : "edit model"));
    const int runs = cases(60);
    const int steps = 150;
    qsizetype checked = 0;
    for (int run = 0; run < runs; ++run) {
        TextField field(multiLine);
        field.resize(multiLine ? 420 : 300, multiLine ? 160 : 24);
        field.show();
        FieldModel model(multiLine);
        // The clipboard outlives the field, while the new model starts with an empty one; without
        // this a paste before the first cut could bring text from the run before.
        QGuiApplication::clipboard()->clear();
        QSignalSpy changes(&field, &TextField::textChanged);
        QStringList log;
        for (int step = 0; step < steps; ++step) {
            const qsizetype length = model.state().text.size();
            // Gives -2 to length + 2, so that clamping is exercised at both ends: with length 3,
            // bounded(8) yields 0 to 7 and so -2 to 5.
            const auto position = [&] { return qsizetype(random.bounded(int(length) + 5)) - 2; };
            using Result = TextField::EditResult;
            Result got = Result::Unchanged;
            Result want = Result::Unchanged;
            bool edits = true; // the step's result and its change notice are compared
            QString op;
            switch (random.bounded(14)) {
            case 0:
            case 1: {
                // Drawn into variables because declarators are evaluated in order; two position()
                // calls as arguments of one call would not be, and a seed could play differently
                // under another compiler.
                const qsizetype from = position(), to = position();
                const QString text = fieldText(random);
                op = QStringLiteral("replace(%1, %2, \"%3\")").arg(from).arg(to).arg(printable(text));
                got = field.replace(from, to, text);
                want = model.replace(from, to, text);
                break;
            }
            case 2:
            case 3: {
                const QString text = fieldText(random);
                op = QStringLiteral("insertAtCursor(\"%1\")").arg(printable(text));
                got = field.insertAtCursor(text);
                want = model.typeText(text);
                break;
            }
            case 4:
                op = QStringLiteral("deleteSelection()");
                got = field.deleteSelection();
                want = model.deleteSelection();
                break;
            case 5: {
                const qsizetype anchor = position(), cursor = position();
                op = QStringLiteral("setSelection(%1, %2)").arg(anchor).arg(cursor);
                field.setSelection(anchor, cursor);
                model.select(anchor, cursor);
                edits = false;
                break;
            }
            case 6: {
                const qsizetype at = position();
                op = QStringLiteral("setCursorPosition(%1)").arg(at);
                field.setCursorPosition(at);
                model.select(at, at);
                edits = false;
                break;
            }
            case 7:
                op = QStringLiteral("selectAll()");
                field.selectAll();
                model.select(0, length);
                edits = false;
                break;
            case 8:
            case 9: {
                const bool shift = random.bounded(2) == 0;
                const bool right = random.bounded(2) == 0;
                op = QStringLiteral("%1%2").arg(shift ? QStringLiteral("Shift+") : QString(),
                                                right ? QStringLiteral("Right") : QStringLiteral("Left"));
                QTest::keyClick(&field, right ? Qt::Key_Right : Qt::Key_Left, shift ? Qt::ShiftModifier : Qt::NoModifier);
                const FieldModel::State &s = model.state();
                // An arrow without Shift only closes the selection: over 2 to 5, Right goes to 5
                // and Left to 2, with no further move.
                if (!shift && model.selectionStart() != model.selectionEnd()) {
                    const qsizetype to = right ? model.selectionEnd() : model.selectionStart();
                    model.select(to, to);
                } else {
                    // With Shift the anchor stays and the move starts from the caret, even where
                    // the caret is the left end of the selection.
                    const qsizetype to = right ? model.next(s.cursor) : model.previous(s.cursor);
                    model.select(shift ? s.anchor : to, to);
                }
                edits = false;
                break;
            }
            case 10:
                op = QStringLiteral("undo()");
                got = field.undo();
                want = model.undo();
                break;
            case 11:
                op = QStringLiteral("redo()");
                got = field.redo();
                want = model.redo();
                break;
            case 12: {
                if (random.bounded(2) == 0) {
                    op = QStringLiteral("cut()");
                    // Has to come before deleteSelection(), which collapses the selection that
                    // copy() reads.
                    model.copy();
                    got = field.cut();
                    want = model.deleteSelection();
                } else {
                    op = QStringLiteral("paste()");
                    got = field.paste();
                    want = model.paste();
                }
                break;
            }
            default: {
                const QString text = fieldText(random);
                const bool keep = random.bounded(2) == 0;
                op = QStringLiteral("setText(\"%1\", %2)").arg(printable(text), keep ? u"Step" : u"Clear");
                got = field.setText(text, keep ? TextField::History::Step : TextField::History::Clear);
                want = model.setText(text, keep);
                break;
            }
            }
            // Logged before the checks, so the last of the twelve lines kept is the failing step
            // itself.
            log << op;
            if (log.size() > 12)
                log.removeFirst();
            const auto fail = [&](const QString &what) {
                return QStringLiteral("run %1, step %2 (%3): %4\nlast steps:\n  %5")
                    .arg(run).arg(step).arg(op, what, log.join(QStringLiteral("\n  ")))
                    .toLocal8Bit();
            };
            if (edits) {
                QVERIFY2(got == want, fail(QStringLiteral("result %1, the model %2").arg(int(got)).arg(int(want))).constData());
                // By now got equals want, so this demands exactly one notice for a change and none
                // otherwise.
                QVERIFY2(changes.size() == (got == TextField::EditResult::Changed ? 1 : 0),
                         fail(QStringLiteral("%1 change notices").arg(changes.size())).constData());
            }
            // Cleared after every kind of step, or a notice from a selection or an arrow key would
            // be counted against the next edit.
            changes.clear();
            const QString problem = difference(field, model);
            QVERIFY2(problem.isEmpty(), fail(problem).constData());
            // Also compared after a cut with nothing selected, when the clipboard must still hold
            // what an earlier cut of this run put there.
            if (op == u"cut()" && !model.clipboard().isEmpty()) {
                QVERIFY2(QGuiApplication::clipboard()->text() == model.clipboard(),
                         fail(QStringLiteral("the clipboard holds \"%1\"").arg(printable(QGuiApplication::clipboard()->text())))
                             .constData());
            }
            ++checked;
        }
    }
    // QVERIFY2 returns from the function on failure, so this line appears only when all steps
    // agreed.
    std::printf("%s: %lld steps checked against the model\n", multiLine ? "memo" : "one-line field",
                static_cast<long long>(checked));
}

ZNK_TEST_MAIN(TestReliabilityFieldProperties)
#include "test_field_properties.moc"
