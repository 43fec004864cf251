/*
 * Records edits as a queue of steps, of which the first m_done are done and the rest can be
 * redone. Recording cuts off the redoable steps, then either merges the edit into the last step or
 * appends a new one, and finally drops the oldest steps until the total fits the capacity. Undo
 * and redo only move m_done and hand back an edit for the caller to apply. m_held must follow
 * every change to the steps, since the limit is checked against it alone.
 */
#include "UndoHistory.h"

#include <QChar>
#include <algorithm>
#include <utility>

namespace znk {
namespace {

// The text must not be empty. A lone surrogate is returned as it is, and its category makes it no
// word character.
char32_t firstCodePoint(const QString &text) noexcept
{
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

char32_t lastCodePoint(const QString &text) noexcept
{
    const qsizetype n = text.size();
    if (n > 1 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

// Letters, digits and the marks that combine with them make up words.
bool isWordCharacter(char32_t c) noexcept
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    // Connectors such as the underscore count too, so an identifier like a_b stays one word.
    case QChar::Punctuation_Connector:
        return true;
    default:
        return false;
    }
}

// A step of typing ends where a word starts: between a space or punctuation and a word character.
bool startsWord(const QString &left, const QString &right) noexcept
{
    return !isWordCharacter(lastCodePoint(left)) && isWordCharacter(firstCodePoint(right));
}

} // namespace

// The minimum leaves room for a step of at least one unit, and keeps the subtraction in fits()
// positive.
UndoHistory::UndoHistory(qsizetype capacity) noexcept
    : m_capacity(std::max(capacity, EntryCost + 1))
{
}

qsizetype UndoHistory::costOf(const Edit &edit) noexcept
{
    return edit.removed.size() + edit.inserted.size() + EntryCost;
}

bool UndoHistory::fits(qsizetype units) const noexcept
{
    return units <= m_capacity - EntryCost;
}

void UndoHistory::record(Edit edit, Kind kind)
{
    // This comes first so that the last step in the queue is the last one done, which is what
    // tryJoin extends.
    dropRedo();
    if (edit.removed.isEmpty() && edit.inserted.isEmpty())
        return;
    if (tryJoin(edit, kind)) {
        dropOldestWhileOver();
        return;
    }
    const qsizetype cost = costOf(edit);
    if (cost > m_capacity) {
        // Undoing anything before this edit would need this edit undone first.
        clear();
        return;
    }
    m_steps.push_back(Step { std::move(edit), kind });
    ++m_done;
    m_held += cost;
    m_open = kind != Kind::Other;
    dropOldestWhileOver();
}

bool UndoHistory::tryJoin(const Edit &edit, Kind kind)
{
    if (!m_open || kind == Kind::Other || m_steps.empty() || m_steps.back().kind != kind)
        return false;
    Edit &last = m_steps.back().edit;
    // A different selection means the caret moved between the two edits, even if breakGroup() was
    // not called.
    if (edit.before != last.after)
        return false;
    // EntryCost is left out because the step being extended has already paid it.
    const qsizetype added = edit.removed.size() + edit.inserted.size();
    if (costOf(last) + added > m_capacity)
        return false;
    switch (kind) {
    case Kind::Typing:
        // The last step may have replaced a selection, but the new edit may only insert, right
        // behind the text so far. Typing "ab c" gives the steps "ab " and "c": the space joins,
        // and the c after it starts a word.
        if (!edit.removed.isEmpty() || last.inserted.isEmpty() || edit.position != last.position + last.inserted.size()
            || startsWord(last.inserted, edit.inserted))
            return false;
        last.inserted += edit.inserted;
        break;
    case Kind::Backspace:
        // Backspace moves left, so the new text goes in front and the position follows it. Erasing
        // "ab cd" from its end gives the steps "cd" and "ab ".
        if (!edit.inserted.isEmpty() || !last.inserted.isEmpty() || edit.position + edit.removed.size() != last.position
            || startsWord(edit.removed, last.removed))
            return false;
        last.removed.prepend(edit.removed);
        last.position = edit.position;
        break;
    case Kind::Delete:
        // The text behind the caret moves up after each Delete, so the position stays the same and
        // the removed text grows at its end.
        if (!edit.inserted.isEmpty() || !last.inserted.isEmpty() || edit.position != last.position
            || startsWord(last.removed, edit.removed))
            return false;
        last.removed += edit.removed;
        break;
    case Kind::Other:
        return false;
    }
    // `before` keeps the selection from the first edit, so undoing the step returns to where the
    // group began.
    last.after = edit.after;
    m_held += added;
    return true;
}

void UndoHistory::breakGroup() noexcept
{
    m_open = false;
}

std::optional<UndoHistory::Edit> UndoHistory::undo()
{
    if (!canUndo())
        return std::nullopt;
    m_open = false;
    // The step stays in the queue for redo(); its inverse swaps the two texts and the two
    // selections.
    const Edit &done = m_steps[--m_done].edit;
    return Edit { done.position, done.inserted, done.removed, done.after, done.before };
}

std::optional<UndoHistory::Edit> UndoHistory::redo()
{
    if (!canRedo())
        return std::nullopt;
    m_open = false;
    return m_steps[m_done++].edit;
}

void UndoHistory::clear() noexcept
{
    m_steps.clear();
    m_done = 0;
    m_held = 0;
    m_open = false;
}

void UndoHistory::dropRedo() noexcept
{
    while (m_steps.size() > m_done) {
        m_held -= costOf(m_steps.back().edit);
        m_steps.pop_back();
    }
}

void UndoHistory::dropOldestWhileOver() noexcept
{
    // With capacity 100, three steps costing 40 each hold 120, so the oldest goes and 80 remain.
    // m_done drops along with it because the remaining steps move down by one index.
    while (m_held > m_capacity && m_steps.size() > 1) {
        m_held -= costOf(m_steps.front().edit);
        m_steps.pop_front();
        if (m_done > 0)
            --m_done;
    }
}

} // namespace znk
