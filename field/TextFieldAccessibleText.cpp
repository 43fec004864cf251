// The accessible field's reading calls: the text of a range and the character, word, sentence,
// line or paragraph at, before or after an offset; the selection as offsets; where characters
// and ranges are on the screen, and which character is at a point.
#include "TextFieldAccessible.h"

#include "TextField.h"
#include "TextStore.h"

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

void setNoItem(int *startOffset, int *endOffset)
{
    *startOffset = -1;
    *endOffset = -1;
}

} // namespace

QString TextFieldAccessible::text(int startOffset, int endOffset) const
{
    const int count = characterCount();
    startOffset = std::clamp(resolve(startOffset), 0, count);
    endOffset = std::clamp(resolve(endOffset), 0, count);
    if (endOffset <= startOffset)
        return QString();
    return presented(positionOf(startOffset), positionOf(endOffset));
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

} // namespace znk
