#include "FieldControl.h"

#include "TextLength.h"
#include "WordMoves.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace znk {

namespace {

// How far grapheme and word searches look, so that a key never reads a long line whole.
constexpr qsizetype kGraphemeReach = 512;
constexpr qsizetype kWordReach = 4096;

} // namespace

FieldControl::FieldControl(bool multiLine)
    : m_multiLine(multiLine)
{
}

QString FieldControl::selectedText() const
{
    return m_store.mid(selectionStart(), selectionEnd() - selectionStart());
}

// The memo's form of arriving text: CR LF for every line break, shared as it is when it has
// no other break, so that a long text is not copied for nothing. A counted shape tells whether
// it has such a break without looking at the text again.
QString FieldControl::normalized(const QString &text, const TextShape *shape) const
{
    if (!m_multiLine)
        return text;
    const bool needed = shape ? shape->loneBreaks > 0 : needsMemoLineBreaks(text);
    return needed ? normalizeMemoLineBreaks(text) : text;
}

// The shape of normalized(text) from the shape of text.
TextShape FieldControl::normalizedShape(const TextShape &shape) const noexcept
{
    return m_multiLine ? memoShapeOf(shape) : shape;
}

qsizetype FieldControl::snap(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_store.units());
    if (position > 0 && position < m_store.units()) {
        const QChar before = m_store.at(position - 1);
        const QChar after = m_store.at(position);
        if (isSurrogatePair(before.unicode(), after.unicode()) || (before == u'\r' && after == u'\n'))
            --position;
    }
    return position;
}

qsizetype FieldControl::snapForward(qsizetype position) const
{
    // Clamped first: past the end only the end stands, not two units beyond it.
    position = std::clamp<qsizetype>(position, 0, m_store.units());
    const qsizetype snapped = snap(position);
    return snapped < position ? snapped + 2 : snapped;
}

qsizetype FieldControl::nextGrapheme(qsizetype position) const
{
    const qsizetype units = m_store.units();
    if (position >= units)
        return units;
    // Below U+0300 no character joins the one after it (only a CR joins its LF), and none
    // joins the one before it: two such characters have a grapheme boundary between them.
    // The common case, asked for every character a screen reader measures, without a finder.
    const char16_t here = m_store.at(position).unicode();
    const char16_t after = m_store.at(position + 1).unicode(); // 0 at the end
    if (here < 0x300 && here != u'\r' && after < 0x300)
        return position + 1;
    const qsizetype end = std::min(units, position + kGraphemeReach);
    const QString piece = m_store.mid(position, end - position);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    finder.setPosition(0);
    const qsizetype next = finder.toNextBoundary();
    return snapForward(next > 0 ? position + next : end);
}

qsizetype FieldControl::previousGrapheme(qsizetype position) const
{
    if (position <= 0)
        return 0;
    const qsizetype start = std::max<qsizetype>(0, position - kGraphemeReach);
    const QString piece = m_store.mid(start, position - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, piece);
    finder.setPosition(piece.size());
    const qsizetype previous = finder.toPreviousBoundary();
    return snap(previous >= 0 ? start + previous : start);
}

qsizetype FieldControl::previousCodePoint(qsizetype position) const
{
    return position <= 0 ? 0 : snap(position - 1);
}

qsizetype FieldControl::nextWord(qsizetype position) const { return snapForward(nextWordStop(m_store, position)); }
qsizetype FieldControl::previousWord(qsizetype position) const { return snap(previousWordStop(m_store, position)); }

std::pair<qsizetype, qsizetype> FieldControl::wordAt(qsizetype position) const
{
    const qsizetype units = m_store.units();
    const qsizetype start = std::max<qsizetype>(0, position - kWordReach);
    const qsizetype end = std::min(units, position + kWordReach);
    const QString piece = m_store.mid(start, end - start);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, piece);
    const qsizetype local = position - start;
    finder.setPosition(local);
    qsizetype from = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
        ? local
        : finder.toPreviousBoundary();
    finder.setPosition(local);
    qsizetype to = finder.toNextBoundary();
    if (from < 0)
        from = 0;
    if (to < 0)
        to = piece.size();
    return { snap(start + from), snapForward(start + to) };
}

bool FieldControl::holds(qsizetype position, QStringView text) const
{
    qsizetype offset = 0;
    bool same = true;
    m_store.forEachChunk(position, text.size(), [&](QStringView chunk) {
        same = chunk == text.sliced(offset, chunk.size());
        offset += chunk.size();
        return same;
    });
    return same && offset == text.size();
}

// The text as it stands with what is laid out for it, in O(1): for the undo history.
UndoHistory::Version FieldControl::version() const
{
    UndoHistory::Version v { m_store, nullptr, 0 };
    if (m_layout)
        v.layout = m_layout->saveLayout(&v.layoutBytes);
    return v;
}

FieldEditResult FieldControl::refused()
{
    if (OnRefused)
        OnRefused();
    return FieldEditResult::OverCapacity;
}

void FieldControl::tellSelection(qsizetype oldCursor, qsizetype oldStart, qsizetype oldEnd)
{
    if (m_cursor != oldCursor && OnCursorMoved)
        OnCursorMoved(oldCursor, m_cursor);
    if ((selectionStart() != oldStart || selectionEnd() != oldEnd) && OnSelectionChanged)
        OnSelectionChanged();
}

FieldEditResult FieldControl::setText(const QString &text, History history, const TextShape *shape)
{
    const QString incoming = normalized(text, shape);
    if (m_store.equals(incoming))
        return FieldEditResult::Unchanged;
    // A line break made CR LF is no surrogate: the pairs stay what they were.
    const qsizetype characters = shape ? incoming.size() - shape->surrogatePairs : codePointCount(incoming);
    if (characters > m_capacity)
        return refused();
    const qsizetype removed = m_store.units();
    std::optional<UndoHistory::Version> replaced;
    if (history == History::Step)
        replaced = version();
    if (OnTextAboutToChange)
        OnTextAboutToChange(TextEdit { 0, removed, incoming.size() });
    m_store.assign(incoming);
    return finishReplaceAll(removed, std::move(replaced));
}

FieldEditResult FieldControl::setText(const TextStore &other, History history, const TextShape *shape)
{
    if (m_store == other)
        return FieldEditResult::Unchanged;
    if (m_multiLine && (shape ? shape->loneBreaks : other.loneBreakCount()) > 0)
        return setText(other.text(), history, shape);
    if (other.characters() > m_capacity)
        return refused();
    const qsizetype removed = m_store.units();
    std::optional<UndoHistory::Version> replaced;
    if (history == History::Step)
        replaced = version();
    if (OnTextAboutToChange)
        OnTextAboutToChange(TextEdit { 0, removed, other.units() });
    m_store = other;
    return finishReplaceAll(removed, std::move(replaced));
}

FieldEditResult FieldControl::finishReplaceAll(qsizetype removed, std::optional<UndoHistory::Version> replaced)
{
    if (m_layout)
        m_layout->textReset();
    if (replaced)
        m_history.recordWhole(std::move(*replaced), TextEdit { 0, removed, m_store.units() }, QString(),
                              { m_anchor, m_cursor }, {});
    else
        m_history.clear();
    m_goalX.reset();
    m_upstream = false;
    const qsizetype oldCursor = m_cursor;
    const bool hadSelection = hasSelection();
    m_cursor = m_anchor = 0;
    if (OnTextChanged)
        OnTextChanged(TextEdit { 0, removed, m_store.units() }, Change::NewText);
    if (oldCursor != 0 && OnCursorMoved)
        OnCursorMoved(oldCursor, 0);
    // A caret alone that goes to 0 selected nothing before and nothing after.
    if (hadSelection && OnSelectionChanged)
        OnSelectionChanged();
    return FieldEditResult::Changed;
}

FieldEditResult FieldControl::applyEdit(qsizetype from, qsizetype to, const QString &text, UndoHistory::Kind kind,
                                        std::optional<std::pair<qsizetype, qsizetype>> after, bool record,
                                        const TextShape *shape)
{
    if (record) {
        from = snap(std::min(from, to));
        to = snapForward(std::max(from, to));
    } else {
        // A step undone or redone goes exactly where it was made: an edit can pair a unit of its
        // own with one beside it (a CR with an LF, two lone surrogates), and snapping its
        // inverse would take the neighbour too, or put it on the other side of the pair.
        from = std::clamp<qsizetype>(std::min(from, to), 0, m_store.units());
        to = std::clamp<qsizetype>(std::max(from, to), from, m_store.units());
    }
    const QString inserted = normalized(text, shape);
    if (from == to && inserted.isEmpty())
        return FieldEditResult::Unchanged;
    if (to - from == inserted.size() && holds(from, inserted)) {
        // The same text over itself changes nothing: no notice, only the caret goes where asked.
        if (after)
            moveSelection(after->first, after->second);
        return FieldEditResult::Unchanged;
    }
    // The count after the edit, taken before it: a lone high surrogate and a lone low one that
    // the edit brings together become one character.
    const auto joins = [](QChar first, QChar second) { return first.isHighSurrogate() && second.isLowSurrogate(); };
    const QChar left = m_store.at(from - 1);
    const QChar right = m_store.at(to);
    const qsizetype insertedCharacters = shape ? inserted.size() - shape->surrogatePairs : codePointCount(inserted);
    qsizetype count = m_store.characterIndexOf(from) + insertedCharacters
        + (m_store.characters() - m_store.characterIndexOf(to));
    if (inserted.isEmpty())
        count -= joins(left, right);
    else
        count -= qsizetype(joins(left, inserted.front())) + qsizetype(joins(inserted.back(), right));
    if (count > m_capacity)
        return refused();
    // A large edit keeps the text before it (shared, O(1)) rather than a copy of what it removes.
    std::optional<UndoHistory::Version> before;
    if (record && (to - from) + inserted.size() >= UndoHistory::WholeTextUnits)
        before = version();
    const QString removed = record && !before ? m_store.mid(from, to - from) : QString();
    const UndoHistory::Selection selectionBefore { m_anchor, m_cursor };

    // Over the whole of a text the layout starts afresh, as for a new text: following the edit
    // would first read where every old line ended only to drop them all.
    const bool wholeText = from == 0 && to == m_store.units() && to > 0;
    if (OnTextAboutToChange)
        OnTextAboutToChange(TextEdit { from, to - from, inserted.size() });
    const TextEdit edit = m_store.replace(from, to - from, inserted);
    if (m_layout && wholeText)
        m_layout->textReset();
    else if (m_layout)
        m_layout->textEdited(edit);

    const qsizetype oldCursor = m_cursor;
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    const qsizetype delta = edit.inserted - edit.removed;
    auto shifted = [&](qsizetype p) {
        if (p >= to)
            return p + delta;
        if (p > from)
            return from + edit.inserted;
        return p;
    };
    if (after) {
        m_anchor = snap(after->first);
        m_cursor = snap(after->second);
    } else {
        m_anchor = snap(shifted(m_anchor));
        m_cursor = snap(shifted(m_cursor));
    }
    m_upstream = false;
    m_goalX.reset();
    if (before)
        m_history.recordWhole(std::move(*before), edit, inserted, selectionBefore, { m_anchor, m_cursor }, kind);
    else if (record)
        m_history.record(UndoHistory::Edit { edit.position, removed, inserted, selectionBefore, { m_anchor, m_cursor } },
                         kind);
    if (OnTextChanged)
        OnTextChanged(edit, Change::Edit);
    tellSelection(oldCursor, oldStart, oldEnd);
    return FieldEditResult::Changed;
}

FieldEditResult FieldControl::replace(qsizetype from, qsizetype to, const QString &text)
{
    return applyEdit(from, to, text, UndoHistory::Kind::Other, std::nullopt, true);
}

FieldEditResult FieldControl::replaceAndPlaceCaret(qsizetype from, qsizetype to, const QString &text,
                                                   UndoHistory::Kind kind, const TextShape *shape)
{
    const QString inserted = normalized(text, shape);
    const qsizetype end = snap(std::min(from, to)) + inserted.size();
    // The normalised text's shape follows from the given one, so applyEdit reads it no more.
    std::optional<TextShape> held;
    if (shape)
        held = normalizedShape(*shape);
    return applyEdit(from, to, inserted, kind, std::make_pair(end, end), true, held ? &*held : nullptr);
}

FieldEditResult FieldControl::typeText(const QString &text, UndoHistory::Kind kind, const TextShape *shape)
{
    return replaceAndPlaceCaret(selectionStart(), selectionEnd(), text, kind, shape);
}

FieldEditResult FieldControl::deleteSelection()
{
    if (!hasSelection())
        return FieldEditResult::Unchanged;
    return typeText(QString());
}

FieldEditResult FieldControl::deleteBackward(bool word)
{
    if (hasSelection())
        return deleteSelection();
    if (word)
        return applyEdit(previousWord(m_cursor), m_cursor, QString(), UndoHistory::Kind::Other, std::nullopt, true);
    if (m_cursor == 0)
        return FieldEditResult::Unchanged;
    return applyEdit(previousCodePoint(m_cursor), m_cursor, QString(), UndoHistory::Kind::Backspace, std::nullopt, true);
}

FieldEditResult FieldControl::deleteForward(bool word)
{
    if (hasSelection())
        return deleteSelection();
    if (word)
        return applyEdit(m_cursor, nextWord(m_cursor), QString(), UndoHistory::Kind::Other, std::nullopt, true);
    if (m_cursor >= m_store.units())
        return FieldEditResult::Unchanged;
    return applyEdit(m_cursor, nextGrapheme(m_cursor), QString(), UndoHistory::Kind::Delete, std::nullopt, true);
}

// Puts in place a whole text that undo or redo handed back, and its layout when it still fits:
// a replace-all of any size comes back in O(log n).
FieldEditResult FieldControl::install(const UndoHistory::Edit &edit)
{
    const UndoHistory::Version &whole = *edit.whole;
    TextEdit change { edit.position, edit.removedUnits, edit.insertedUnits };
    if (m_store.units() - change.removed + change.inserted != whole.text.units())
        change = { 0, m_store.units(), whole.text.units() }; // not the text the step left: all of it changes
    if (OnTextAboutToChange)
        OnTextAboutToChange(change);
    m_store = whole.text;
    if (m_layout && !m_layout->restoreLayout(whole.layout))
        m_layout->textEdited(change);
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    m_anchor = snap(edit.after.anchor);
    m_cursor = snap(edit.after.caret);
    m_upstream = false;
    m_goalX.reset();
    if (OnTextChanged)
        OnTextChanged(change, Change::Restored);
    tellSelection(oldCursor, oldStart, oldEnd);
    return FieldEditResult::Changed;
}

// Applies what undo or redo handed back, without recording it again.
FieldEditResult FieldControl::replay(const std::optional<UndoHistory::Edit> &edit)
{
    if (!edit)
        return FieldEditResult::Unchanged;
    if (edit->whole)
        return install(*edit);
    return applyEdit(edit->position, edit->position + edit->removed.size(), edit->inserted, UndoHistory::Kind::Other,
                     std::make_pair(edit->after.anchor, edit->after.caret), false);
}

FieldEditResult FieldControl::undo()
{
    return replay(m_history.undo([this] { return version(); }));
}

FieldEditResult FieldControl::redo() { return replay(m_history.redo()); }

void FieldControl::moveSelection(qsizetype anchor, qsizetype cursor)
{
    const qsizetype oldCursor = m_cursor;
    const qsizetype oldStart = selectionStart();
    const qsizetype oldEnd = selectionEnd();
    m_anchor = snap(anchor);
    m_cursor = snap(cursor);
    if (m_cursor != oldCursor)
        m_history.breakGroup();
    tellSelection(oldCursor, oldStart, oldEnd);
}

void FieldControl::setSelection(qsizetype anchor, qsizetype cursor, bool upstream)
{
    m_upstream = upstream;
    m_goalX.reset();
    moveSelection(anchor, cursor);
}

void FieldControl::moveCaret(qsizetype position, bool extend, bool upstream)
{
    setSelection(extend ? m_anchor : position, position, upstream);
}

void FieldControl::moveByGrapheme(bool forward, bool extend)
{
    if (!extend && hasSelection())
        moveCaret(forward ? selectionEnd() : selectionStart(), false);
    else
        moveCaret(forward ? nextGrapheme(m_cursor) : previousGrapheme(m_cursor), extend);
}

void FieldControl::moveByWord(bool forward, bool extend)
{
    moveCaret(forward ? nextWord(m_cursor) : previousWord(m_cursor), extend);
}

} // namespace znk
