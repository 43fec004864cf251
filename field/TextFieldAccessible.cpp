#include "TextFieldAccessible.h"

#include "Accessibility.h"
#include "TextField.h"
#include "TextFieldMime.h"
#include "TextStore.h"
#ifdef ZNK_ATSPI_FRONT
#include "TextFieldAtSpi.h"
#endif

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace znk {
namespace {

// How far around a position a word, a sentence or a grapheme is looked for, in UTF-16 units.
// An item reaching further is cut at that distance: a screen reader asks for what it can say.
constexpr qsizetype GraphemeReach = 64;
constexpr qsizetype WordReach = 1024;
constexpr qsizetype SentenceReach = 4096;
// The longest range whose extents are the union of each of its characters' rectangles; a longer
// one is measured by its ends and the rows between.
constexpr int ExactRangeLimit = 256;

QAccessibleInterface *createTextFieldAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String(TextField::staticMetaObject.className()))
        return nullptr;
    if (auto *field = qobject_cast<TextField *>(object))
        return new TextFieldAccessible(field);
    return nullptr;
}

TextFieldAccessible::EventSink g_eventSink = nullptr;

void setNoItem(int *startOffset, int *endOffset)
{
    *startOffset = -1;
    *endOffset = -1;
}

} // namespace

void installTextFieldAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(createTextFieldAccessible);
#ifdef ZNK_ATSPI_FRONT
        installTextFieldAtSpi();
#endif
        return true;
    }();
    Q_UNUSED(installed);
}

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

TextFieldAccessible::TextFieldAccessible(TextField *field)
    : QAccessibleWidget(field, QAccessible::EditableText)
{
    m_connections.push_back(QObject::connect(field, &TextField::textAboutToChange, field,
                                             [this](qsizetype position, qsizetype removed, qsizetype) {
                                                 m_lastMapped = { -1, 0 };
                                                 textAboutToChange(position, removed);
                                             }));
    m_connections.push_back(QObject::connect(field, &TextField::textChanged, field,
                                             [this](qsizetype position, qsizetype removed, qsizetype inserted) {
                                                 m_lastMapped = { -1, 0 };
                                                 textChanged(position, removed, inserted);
                                             }));
    m_connections.push_back(QObject::connect(field, &TextField::cursorPositionChanged, field,
                                             [this](qsizetype, qsizetype position) {
                                                 if (!listened())
                                                     return;
                                                 QAccessibleTextCursorEvent event(this->field(), offsetOf(position));
                                                 send(&event);
                                             }));
    m_connections.push_back(QObject::connect(field, &TextField::selectionChanged, field, [this] {
        if (listened())
            selectionChanged();
    }));
    m_announcedSelection = currentSelection();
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

TextFieldAccessible::~TextFieldAccessible()
{
    for (const QMetaObject::Connection &connection : m_connections)
        QObject::disconnect(connection);
}

TextField *TextFieldAccessible::field() const
{
    return static_cast<TextField *>(widget());
}

void *TextFieldAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextFieldAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = true;
    state.selectableText = true;
    state.multiLine = field()->isMultiLine();
    return state;
}

QString TextFieldAccessible::text(QAccessible::Text type) const
{
    // The value is the whole text; a large one is left to be read by range.
    if (type == QAccessible::Value)
        return field()->length() <= EventTextLimit ? presented(0, field()->length()) : QString();
    return QAccessibleWidget::text(type);
}

QList<QPair<QAccessibleInterface *, QAccessible::Relation>> TextFieldAccessible::relations(QAccessible::Relation match) const
{
    auto related = captionRelations(widget(), match);
    for (const auto &other : QAccessibleWidget::relations(match)) {
        if (!related.contains(other)) // a caption that is also the field's buddy, once
            related.append(other);
    }
    return related;
}

int TextFieldAccessible::offsetOf(qsizetype position) const
{
    const TextStore &store = field()->store();
    position = std::clamp<qsizetype>(position, 0, store.units());
    qsizetype offset = store.characterIndexOf(position);
    if (field()->isMultiLine())
        offset -= store.lineOf(position); // each CR LF before it is one "\n"
    return int(offset);
}

qsizetype TextFieldAccessible::positionOf(int offset) const
{
    const TextStore &store = field()->store();
    const int target = std::clamp(offset, 0, characterCount());
    // A screen reader walks the text an offset at a time (Qt's bridge asks a range's extents
    // character by character): the offset after the last one asked is one character on.
    qsizetype position = -1;
    if (m_lastMapped.first >= 0 && target == m_lastMapped.first) {
        position = m_lastMapped.second;
    } else if (m_lastMapped.first >= 0 && target == m_lastMapped.first + 1) {
        position = m_lastMapped.second;
        const bool pair = store.at(position).isHighSurrogate() && store.at(position + 1).isLowSurrogate();
        position += (pair || isLineBreakAt(position)) ? 2 : 1;
    } else {
        position = positionAfresh(target);
    }
    m_lastMapped = { target, position };
    return position;
}

qsizetype TextFieldAccessible::positionAfresh(int target) const
{
    const TextStore &store = field()->store();
    if (!field()->isMultiLine())
        return store.unitPositionOf(target);
    // The last hard line starting at or before the offset; a line's first offset is its first
    // character's index less the CR LFs before it.
    qsizetype low = 0;
    qsizetype high = store.hardLineCount() - 1;
    while (low < high) {
        const qsizetype middle = low + (high - low + 1) / 2;
        if (store.characterIndexOf(store.lineStart(middle)) - middle <= target)
            low = middle;
        else
            high = middle - 1;
    }
    return std::min(store.unitPositionOf(target + low), store.lineEnd(low));
}

int TextFieldAccessible::characterCount() const
{
    const TextStore &store = field()->store();
    return int(store.characters() - (field()->isMultiLine() ? store.lineBreakCount() : 0));
}

int TextFieldAccessible::resolve(int offset) const
{
    if (offset == -1)
        return characterCount();
    if (offset == -2)
        return cursorPosition();
    return offset;
}

QString TextFieldAccessible::presented(qsizetype from, qsizetype to) const
{
    if (to <= from)
        return QString();
    QString text = field()->textRange(from, to);
    if (field()->isMultiLine())
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

QString TextFieldAccessible::eventText(qsizetype from, qsizetype count) const
{
    qsizetype to = from + std::min(count, EventTextLimit);
    if (count > EventTextLimit) {
        // Never end the part inside a surrogate pair or a CR LF.
        const QChar last = field()->store().at(to - 1);
        if (last.isHighSurrogate() || last == u'\r')
            --to;
    }
    return presented(from, to);
}

QString TextFieldAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    startOffset = std::clamp(resolve(startOffset), 0, count);
    endOffset = std::clamp(resolve(endOffset), 0, count);
    if (endOffset <= startOffset)
        return QString();
    return presented(positionOf(startOffset), positionOf(endOffset));
}

bool TextFieldAccessible::isLineBreakAt(qsizetype position) const
{
    const TextStore &store = field()->store();
    return field()->isMultiLine() && store.at(position) == u'\r' && store.at(position + 1) == u'\n';
}

// The grapheme, word or sentence holding `position`, looked for within `reach` units of it and
// within its hard line; the ends of that stretch count as boundaries. Words and sentences run
// between boundaries that start or end an item, so a run of spaces is an item of its own.
TextFieldAccessible::Span TextFieldAccessible::boundaryItemAt(qsizetype position, int finderType,
                                                              qsizetype reach) const
{
    const TextStore &store = field()->store();
    qsizetype lineFrom = 0;
    qsizetype lineTo = store.units();
    if (field()->isMultiLine()) {
        const qsizetype line = store.lineOf(position);
        lineFrom = store.lineStart(line);
        lineTo = store.lineEnd(line);
    }
    const qsizetype from = std::max(lineFrom, position - reach);
    const qsizetype to = std::min(lineTo, position + reach);
    const QString window = store.mid(from, to - from);
    const auto type = QTextBoundaryFinder::BoundaryType(finderType);
    QTextBoundaryFinder finder(type, window);
    const qsizetype local = position - from;
    const auto isItemEdge = [&] {
        return type == QTextBoundaryFinder::Grapheme
            || (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem));
    };

    finder.setPosition(local);
    while (finder.position() > 0 && !(finder.isAtBoundary() && isItemEdge()))
        finder.toPreviousBoundary();
    const qsizetype start = std::max<qsizetype>(finder.position(), 0);

    finder.setPosition(local);
    qsizetype end = -1;
    while ((end = finder.toNextBoundary()) >= 0 && end < window.size() && !isItemEdge()) {
    }
    if (end < 0)
        end = window.size();
    return { from + start, from + end };
}

// A display row, or a hard line, with the "\n" that ends it.
TextFieldAccessible::Span TextFieldAccessible::lineAt(qsizetype position, bool hard) const
{
    const TextStore &store = field()->store();
    Span line = field()->rowRange(position);
    if (hard && field()->isMultiLine()) {
        const qsizetype number = store.lineOf(position);
        line = { store.lineStart(number), store.lineEnd(number) };
    }
    if (isLineBreakAt(line.second))
        line.second += 2;
    if (line.second - line.first <= EventTextLimit)
        return line;
    // A line too long to hand over whole: the part of it around the position.
    qsizetype from = std::clamp(position - EventTextLimit / 2, line.first, line.second - EventTextLimit);
    qsizetype to = from + EventTextLimit;
    if (from > line.first && store.at(from).isLowSurrogate() && store.at(from - 1).isHighSurrogate())
        ++from;
    if (to < line.second && (store.at(to - 1).isHighSurrogate() || isLineBreakAt(to - 1)))
        --to;
    return { from, to };
}

TextFieldAccessible::Span TextFieldAccessible::itemAt(qsizetype position, QAccessible::TextBoundaryType type) const
{
    const qsizetype units = field()->length();
    switch (type) {
    case QAccessible::NoBoundary:
        return { 0, units };
    case QAccessible::LineBoundary:
        return lineAt(position, false);
    case QAccessible::ParagraphBoundary:
        return lineAt(position, true);
    case QAccessible::CharBoundary:
        if (position >= units)
            return { -1, -1 };
        break;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
        break;
    }
    if (isLineBreakAt(position))
        return { position, position + 2 };
    if (type == QAccessible::CharBoundary)
        return boundaryItemAt(position, QTextBoundaryFinder::Grapheme, GraphemeReach);
    if (type == QAccessible::WordBoundary)
        return boundaryItemAt(position, QTextBoundaryFinder::Word, WordReach);
    return boundaryItemAt(position, QTextBoundaryFinder::Sentence, SentenceReach);
}

QString TextFieldAccessible::reply(Span span, int *startOffset, int *endOffset) const
{
    if (span.first < 0 || span.second < span.first) {
        setNoItem(startOffset, endOffset);
        return QString();
    }
    *startOffset = offsetOf(span.first);
    *endOffset = offsetOf(span.second);
    return presented(span.first, span.second);
}

QString TextFieldAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                                          int *endOffset) const
{
    const int count = characterCount();
    offset = resolve(offset);
    if (count == 0 || offset < 0 || offset > count || (offset == count && boundaryType == QAccessible::CharBoundary)) {
        setNoItem(startOffset, endOffset);
        return QString();
    }
    return reply(itemAt(positionOf(offset), boundaryType), startOffset, endOffset);
}

QString TextFieldAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const
{
    const int count = characterCount();
    offset = resolve(offset);
    if (count == 0 || offset <= 0 || offset > count || boundaryType == QAccessible::NoBoundary) {
        setNoItem(startOffset, endOffset);
        return QString();
    }
    const qsizetype position = positionOf(offset);
    // An offset inside a grapheme (a joiner or a mark after its base) stands in it: the
    // character before is the one before that grapheme.
    const qsizetype start = boundaryType == QAccessible::CharBoundary && position >= field()->length()
        ? position
        : itemAt(position, boundaryType).first;
    if (start <= 0) {
        setNoItem(startOffset, endOffset);
        return QString();
    }
    // The character before the item's start, whole.
    const TextStore &store = field()->store();
    qsizetype before = start - 1;
    if (before > 0 && ((store.at(before).isLowSurrogate() && store.at(before - 1).isHighSurrogate())
                       || isLineBreakAt(before - 1)))
        --before;
    return reply(itemAt(before, boundaryType), startOffset, endOffset);
}

QString TextFieldAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const
{
    const int count = characterCount();
    offset = resolve(offset);
    if (count == 0 || offset < 0 || offset >= count || boundaryType == QAccessible::NoBoundary) {
        setNoItem(startOffset, endOffset);
        return QString();
    }
    const Span current = itemAt(positionOf(offset), boundaryType);
    const qsizetype units = field()->length();
    if (current.second >= units) {
        setNoItem(startOffset, endOffset);
        return QString();
    }
    return reply(itemAt(current.second, boundaryType), startOffset, endOffset);
}

void TextFieldAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    const TextField *f = field();
    if (selectionIndex != 0 || !f->hasSelection()) {
        setNoItem(startOffset, endOffset);
        return;
    }
    *startOffset = offsetOf(f->selectionStart());
    *endOffset = offsetOf(f->selectionEnd());
}

int TextFieldAccessible::selectionCount() const
{
    return field()->hasSelection() ? 1 : 0;
}

void TextFieldAccessible::addSelection(int startOffset, int endOffset)
{
    // The fields have one selection: adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void TextFieldAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        field()->deselect();
}

void TextFieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    field()->setSelection(positionOf(resolve(startOffset)), positionOf(resolve(endOffset)));
    field()->ensureCursorVisible(); // as when keys move it
}

int TextFieldAccessible::cursorPosition() const
{
    return offsetOf(field()->cursorPosition());
}

void TextFieldAccessible::setCursorPosition(int position)
{
    field()->setCursorPosition(positionOf(resolve(position)));
    field()->ensureCursorVisible();
}

QRect TextFieldAccessible::characterRect(int offset) const
{
    const TextField *f = field();
    offset = resolve(offset);
    const qsizetype position = positionOf(offset);
    return onScreen(offset < characterCount() ? f->characterRect(position) : f->caretRect(position));
}

// A rectangle in the field's coordinates, on the screen. A row scrolled far out of a long memo's
// view stays within what a QRect holds.
QRect TextFieldAccessible::onScreen(const QRectF &rect) const
{
    if (rect.isNull())
        return QRect();
    static constexpr qreal limit = qreal(1 << 30);
    const auto bounded = [](QPointF point) {
        return QPointF(std::clamp(point.x(), -limit, limit), std::clamp(point.y(), -limit, limit));
    };
    const QPointF topLeft = field()->mapToGlobal(rect.topLeft());
    return QRectF(bounded(topLeft), bounded(topLeft + QPointF(rect.width(), rect.height()))).toAlignedRect();
}

QRect TextFieldAccessible::rangeExtents(int startOffset, int endOffset) const
{
    const int count = characterCount();
    startOffset = std::clamp(resolve(startOffset), 0, count);
    endOffset = std::clamp(resolve(endOffset), 0, count);
    if (endOffset <= startOffset)
        return QRect();
    const TextField *f = field();
    QRectF box;
    if (endOffset - startOffset <= ExactRangeLimit) {
        // A word or a line, as a screen reader asks for one: character by character, right in
        // text of either direction.
        for (int k = startOffset; k < endOffset; ++k)
            box |= f->characterRect(positionOf(k));
        return onScreen(box);
    }
    const qsizetype first = positionOf(startOffset);
    const qsizetype last = positionOf(endOffset - 1);
    const QRectF firstBox = f->characterRect(first);
    const QRectF lastBox = f->characterRect(last);
    box = firstBox | lastBox;
    const std::pair<qsizetype, qsizetype> firstRow = f->rowRange(first);
    const std::pair<qsizetype, qsizetype> lastRow = f->rowRange(last);
    if (firstRow != lastRow) {
        // The range runs to the end of its first row and from the start of its last, over every
        // row between them whole.
        const TextStore &store = f->store();
        qsizetype rowLast = std::max(firstRow.first, firstRow.second - 1);
        if (rowLast > firstRow.first && store.at(rowLast).isLowSurrogate() && store.at(rowLast - 1).isHighSurrogate())
            --rowLast;
        box |= f->characterRect(rowLast);
        box |= f->characterRect(lastRow.first);
        const qsizetype next = firstRow.second + (isLineBreakAt(firstRow.second) ? 2 : 0);
        if (next < lastRow.first) {
            const QRect area = f->textArea();
            box |= QRectF(area.left(), firstBox.top(), area.width(), lastBox.bottom() - firstBox.top());
        }
    }
    return onScreen(box);
}

int TextFieldAccessible::offsetAtPoint(const QPoint &point) const
{
    const TextField *f = field();
    const QPointF local = f->mapFromGlobal(QPointF(point));
    if (!QRectF(f->rect()).contains(local))
        return -1;
    // The caret position nearest the point is at one edge of the character under it.
    const qsizetype position = f->positionAt(local);
    qsizetype before = position - 1;
    const TextStore &store = f->store();
    if (before > 0 && ((store.at(before).isLowSurrogate() && store.at(before - 1).isHighSurrogate())
                       || (store.at(before) == u'\n' && store.at(before - 1) == u'\r')))
        --before;
    if (before >= 0 && !f->characterRect(position).contains(local) && f->characterRect(before).contains(local))
        return offsetOf(before);
    return offsetOf(position);
}

void TextFieldAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The field scrolls to its caret: put it at the end, then at the start, as stock fields do.
    setCursorPosition(endIndex);
    setCursorPosition(startIndex);
}

QString TextFieldAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // One font and colour for the whole text: no attributes, over all of it.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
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
