#include "UndoHistory.h"

#include <QChar>
#include <algorithm>
#include <utility>

namespace znk {
namespace {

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


// What a kept text holds that the text next to it in the history does not: the units that
// differ, the part of its layout that covers them, and the leaves on either side of the edit.
qsizetype wholeCost(const UndoHistory::Version &version, qsizetype units) noexcept
{
    constexpr qsizetype PathBytes = 2 * 2 * 4096;
    const qsizetype total = std::max<qsizetype>(1, version.text.units());
    const qsizetype layout = qsizetype(double(version.layoutBytes) * double(std::min(units, total)) / double(total));
    return 2 * units + layout + PathBytes;
}

} // namespace

UndoHistory::UndoHistory(qsizetype capacity) noexcept
    : m_capacity(std::max(capacity, EntryCost + 1))
{
}

qsizetype UndoHistory::costOf(const Step &step) noexcept
{
    const Edit &edit = step.edit;
    qsizetype cost = 2 * (edit.removed.size() + edit.inserted.size()) + EntryCost;
    if (step.after)
        cost += wholeCost(*step.after, edit.insertedUnits);
    else if (step.before)
        cost += wholeCost(*step.before, edit.removedUnits);
    return cost;
}

void UndoHistory::record(Edit edit, Kind kind)
{
    dropRedo();
    if (edit.removed.isEmpty() && edit.inserted.isEmpty())
        return;
    edit.whole.reset();
    edit.removedUnits = edit.removed.size();
    edit.insertedUnits = edit.inserted.size();
    if (tryJoin(edit, kind)) {
        dropOldestWhileOver();
        return;
    }
    push(Step { std::move(edit), kind, std::nullopt, std::nullopt, true });
    m_open = kind != Kind::Other;
}

void UndoHistory::recordWhole(Version before, const TextEdit &edit, const QString &inserted, Selection selectionBefore,
                              Selection selectionAfter, Kind kind)
{
    dropRedo();
    if (edit.changesNothing())
        return;
    const bool keptInserted = inserted.size() == edit.inserted && inserted.size() < WholeTextUnits;
    Edit made { edit.position, QString(), keptInserted ? inserted : QString(), selectionBefore, selectionAfter,
                std::nullopt, edit.removed, edit.inserted };
    push(Step { std::move(made), kind, std::move(before), std::nullopt, keptInserted });
    // Only typing goes on in the same step: the units the step removed are not at hand to
    // tell where a word starts for Backspace or Delete.
    m_open = kind == Kind::Typing && keptInserted && edit.inserted > 0;
}

void UndoHistory::push(Step step)
{
    const qsizetype cost = costOf(step);
    m_steps.push_back(std::move(step));
    ++m_done;
    m_held += cost;
    dropOldestWhileOver();
}

bool UndoHistory::tryJoin(const Edit &edit, Kind kind)
{
    if (!m_open || kind == Kind::Other || m_steps.empty() || m_steps.back().kind != kind)
        return false;
    Step &step = m_steps.back();
    Edit &last = step.edit;
    if (edit.before != last.after || !step.keptInserted)
        return false;
    const qsizetype added = 2 * (edit.removed.size() + edit.inserted.size());
    // A step of whole texts grows only by what is typed into it; a step of units stays within
    // the capacity, or the oldest steps would go to make room for it.
    if (!step.before && costOf(step) + added > m_capacity)
        return false;
    switch (kind) {
    case Kind::Typing:
        if (!edit.removed.isEmpty() || last.inserted.isEmpty() || edit.position != last.position + last.inserted.size()
            || startsWord(last.inserted, edit.inserted))
            return false;
        if (step.before && last.inserted.size() + edit.inserted.size() >= WholeTextUnits)
            return false;
        last.inserted += edit.inserted;
        last.insertedUnits += edit.inserted.size();
        break;
    case Kind::Backspace:
        if (step.before || !edit.inserted.isEmpty() || !last.inserted.isEmpty()
            || edit.position + edit.removed.size() != last.position || startsWord(edit.removed, last.removed))
            return false;
        last.removed.prepend(edit.removed);
        last.removedUnits += edit.removed.size();
        last.position = edit.position;
        break;
    case Kind::Delete:
        if (step.before || !edit.inserted.isEmpty() || !last.inserted.isEmpty() || edit.position != last.position
            || startsWord(last.removed, edit.removed))
            return false;
        last.removed += edit.removed;
        last.removedUnits += edit.removed.size();
        break;
    case Kind::Other:
        return false;
    }
    last.after = edit.after;
    m_held += added;
    return true;
}

void UndoHistory::breakGroup() noexcept
{
    m_open = false;
}

std::optional<UndoHistory::Edit> UndoHistory::undo(const std::function<Version()> &now)
{
    if (!canUndo())
        return std::nullopt;
    m_open = false;
    Step &step = m_steps[--m_done];
    const Edit &done = step.edit;
    Edit inverse { done.position, done.inserted, done.removed, done.after, done.before, std::nullopt,
                   done.insertedUnits, done.removedUnits };
    if (step.before) {
        m_held -= costOf(step);
        if (now)
            step.after = now();
        m_held += costOf(step);
        inverse.removed.clear();
        inverse.whole = step.before;
    }
    return inverse;
}

std::optional<UndoHistory::Edit> UndoHistory::redo()
{
    if (!canRedo())
        return std::nullopt;
    m_open = false;
    Step &step = m_steps[m_done++];
    Edit edit = step.edit;
    if (step.before) {
        if (!step.after) {
            // The step was undone without the text it led to: it cannot be made again, nor
            // anything after it.
            --m_done;
            dropRedo();
            return std::nullopt;
        }
        m_held -= costOf(step);
        edit.inserted.clear();
        edit.whole = std::move(step.after);
        step.after.reset();
        m_held += costOf(step);
    }
    return edit;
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
        m_held -= costOf(m_steps.back());
        m_steps.pop_back();
    }
}

void UndoHistory::dropOldestWhileOver() noexcept
{
    while (m_held > m_capacity && m_steps.size() > 1) {
        m_held -= costOf(m_steps.front());
        m_steps.pop_front();
        if (m_done > 0)
            --m_done;
    }
}

} // namespace znk
