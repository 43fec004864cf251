// The accessible field's edits (copy, cut, delete, insert, replace) and the events it sends when
// the text or the selection changes, to Qt's accessibility or to a test's sink.
#include "TextFieldAccessible.h"

#include "TextField.h"
#include "TextFieldMime.h"
#include "TextStore.h"
#ifdef ZNK_ATSPI_FRONT
#include "TextFieldAtSpi.h"
#endif

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <utility>

namespace znk {
namespace {

TextFieldAccessible::EventSink g_eventSink = nullptr;

} // namespace

void TextFieldAccessible::setEventSink(EventSink sink) noexcept
{
    g_eventSink = sink;
}

bool TextFieldAccessible::listened()
{
    return g_eventSink || QAccessible::isActive();
}

void TextFieldAccessible::send(QAccessibleEvent *event)
{
    if (g_eventSink)
        g_eventSink(event);
    else
        QAccessible::updateAccessibility(event);
}

std::pair<int, int> TextFieldAccessible::currentSelection() const
{
    const TextField *f = field();
    if (!f->hasSelection())
        return { -1, -1 };
    return { offsetOf(f->selectionStart()), offsetOf(f->selectionEnd()) };
}

// Only a selection that is or was there is announced: the field tells of every move of an empty
// selection with the caret, which the caret's own event already announces.
void TextFieldAccessible::selectionChanged()
{
    const std::pair<int, int> selection = currentSelection();
    if (selection == m_announcedSelection)
        return;
    m_announcedSelection = selection;
    const int cursor = offsetOf(field()->cursorPosition());
    QAccessibleTextSelectionEvent event(field(), selection.first < 0 ? cursor : selection.first,
                                        selection.second < 0 ? cursor : selection.second);
    event.setCursorPosition(cursor);
    send(&event);
}

std::pair<qsizetype, qsizetype> TextFieldAccessible::rangeOf(int startOffset, int endOffset) const
{
    const int count = characterCount();
    qsizetype from = positionOf(std::clamp(resolve(startOffset), 0, count));
    qsizetype to = positionOf(std::clamp(resolve(endOffset), 0, count));
    return { std::min(from, to), std::max(from, to) };
}

void TextFieldAccessible::copyText(int startOffset, int endOffset) const
{
    const auto [from, to] = rangeOf(startOffset, endOffset);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && to > from)
        clipboard->setMimeData(new TextFieldMime(field()->store(), from, to), QClipboard::Clipboard);
}

bool TextFieldAccessible::cutText(int startOffset, int endOffset)
{
    const auto [from, to] = rangeOf(startOffset, endOffset);
    if (to <= from)
        return false;
    copyText(startOffset, endOffset);
    return field()->remove(from, to) == TextField::EditResult::Changed;
}

void TextFieldAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TextFieldAccessible::insertText(int offset, const QString &text)
{
    // A text cut to a length in UTF-16 units by a caller counting characters can end in half a
    // character outside the BMP. Never insert the half that is left.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        replaceText(offset, offset, text.chopped(1));
    else
        replaceText(offset, offset, text);
}

bool TextFieldAccessible::insertText(int offset, const QString &text, int length)
{
    qsizetype units = text.size();
    if (length >= 0) {
        units = 0;
        for (int k = 0; k < length && units < text.size(); ++k) {
            const bool pair = text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate();
            units += pair ? 2 : 1;
        }
    }
    const qsizetype position = positionOf(resolve(offset));
    return field()->insert(position, text.left(units)) != TextField::EditResult::OverCapacity;
}

bool TextFieldAccessible::setTextContents(const QString &text)
{
    return field()->replace(0, field()->length(), text) != TextField::EditResult::OverCapacity;
}

void TextFieldAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    qsizetype from = positionOf(resolve(startOffset));
    qsizetype to = positionOf(resolve(endOffset));
    if (to < from)
        std::swap(from, to);
    // The field widens a range to whole characters: an empty one inside a CR LF or a grapheme
    // would take the pair or the grapheme with it.
    if (from == to && text.isEmpty())
        return;
    field()->replace(from, to, text);
}

void TextFieldAccessible::textAboutToChange(qsizetype position, qsizetype removed)
{
    if (!listened())
        return;
    m_pendingPosition = position;
    m_pendingOffset = offsetOf(position);
    m_pendingRemoved = removed > 0 ? eventText(position, removed) : QString();
}

void TextFieldAccessible::textChanged(qsizetype position, qsizetype removed, qsizetype inserted)
{
    if (!listened())
        return;
    // The text before the edit's position is as it was, so its offset can also be taken now.
    const bool announced = m_pendingPosition == position;
    const int offset = announced ? m_pendingOffset : offsetOf(position);
    const QString removedText = announced ? std::exchange(m_pendingRemoved, QString()) : QString();
    m_pendingPosition = -1;
    const QString insertedText = inserted > 0 ? eventText(position, inserted) : QString();
    TextField *f = field();
#ifdef ZNK_ATSPI_FRONT
    if (!g_eventSink && sendTextChanged(this, offset, removedText, insertedText))
        return; // told on the bus with lengths in characters
#endif
    const int cursor = offsetOf(f->cursorPosition());
    if (removed > 0 && inserted > 0) {
        QAccessibleTextUpdateEvent event(f, offset, removedText, insertedText);
        event.setCursorPosition(cursor);
        send(&event);
    } else if (inserted > 0) {
        QAccessibleTextInsertEvent event(f, offset, insertedText);
        event.setCursorPosition(cursor);
        send(&event);
    } else if (removed > 0) {
        QAccessibleTextRemoveEvent event(f, offset, removedText);
        event.setCursorPosition(cursor);
        send(&event);
    }
}

} // namespace znk
