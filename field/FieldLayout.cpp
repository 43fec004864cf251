/*
 * Holds what both kinds of layout share: the area and font, the shaped pieces kept for reuse, and
 * the direction found for each hard line. A change of area or font drops the pieces and then calls
 * the subclass's hook; directions survive it, as they depend on the text alone. An edit empties
 * both stores, lets the subclass follow the text, and then offers it the old pieces back. Caret
 * and character rectangles are read from whatever piece the subclass's shapedAt() returns.
 */
#include "FieldLayout.h"

#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace znk {



FieldLayout::FieldLayout(const FieldControl &control)
    : m_control(control)
{
}

void FieldLayout::setArea(const QRect &area)
{
    if (area == m_area)
        return;
    m_area = area;
    dropShapes();
    areaChanged();
}

void FieldLayout::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    dropShapes();
    fontChanged(font);
}

void FieldLayout::setShapeCacheEnabled(bool on)
{
    m_keepShapes = on;
    dropShapes();
}

void FieldLayout::dropShapes() const { m_kept.clear(); }

void FieldLayout::textEdited(const TextEdit &edit)
{
    // Both stores are emptied before followEdit() runs, so anything it looks up is worked out from
    // the new text, while the old values remain at hand for comparison.
    const QHash<qsizetype, bool> shownDirections = std::exchange(m_lineDirection, {});
    std::vector<std::pair<qsizetype, Shaped>> shown = std::exchange(m_kept, {});
    followEdit(edit, shownDirections);
    keepUnchanged(edit, std::move(shown));
}

void FieldLayout::textReset()
{
    followReset();
    dropShapes();
    m_lineDirection.clear();
}

bool FieldLayout::restoreLayout(const std::shared_ptr<const void> &saved)
{
    // Whatever comes back, the text changed: nothing shaped for the old one stands.
    dropShapes();
    m_lineDirection.clear();
    return followRestore(saved);
}

QString FieldLayout::displayForm(QString text)
{
    // Each mark is replaced by a single unit, so the length stays the same and an index into the
    // displayed text is still an index into the stored text.
    for (QChar &c : text) {
        if (TextMeasure::isMark(c.unicode()))
            c = TextMeasure::markGlyph(c.unicode());
    }
    return text;
}

QString FieldLayout::displayText(qsizetype from, qsizetype count) const
{
    return displayForm(m_control.store().mid(from, count));
}

QTextOption FieldLayout::optionFor(bool rtl)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setTabStopDistance(TextMeasure::tabStopDistance());
    return option;
}

void FieldLayout::finishLayout(QTextLayout &layout, qreal lineWidth) const
{
    // Without its glyphs kept, a layout shapes its whole text again for every x asked of it.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(lineWidth);
    // Every row is the font's line height, its baseline where the font puts it, whatever
    // taller fallback font a character brings.
    const QFontMetricsF metrics(m_font);
    // With a row height of 20, a font height of 16 and an ascent of 12, the baseline is at 14; a
    // line whose fallback font has an ascent of 15 is then placed at -1.
    const qreal baseline = (rowHeight() - metrics.height()) / 2 + metrics.ascent();
    textLine.setPosition(QPointF(0, baseline - textLine.ascent()));
    layout.endLayout();
}

bool FieldLayout::isRightToLeftLine(qsizetype hardLine) const
{
    auto found = m_lineDirection.constFind(hardLine);
    if (found != m_lineDirection.constEnd())
        return *found;
    const TextStore &store = m_control.store();
    const qsizetype start = hardLine < 0 ? 0 : store.lineStart(hardLine);
    const qsizetype lineEnd = hardLine < 0 ? store.units() : store.lineEnd(hardLine);
    const qsizetype end = std::min(lineEnd, start + kDirectionReach);
    bool rtl = false;
    // Returning false ends the search at the first strong character. Digits and spaces are passed
    // over, so a line of these alone counts as left to right.
    store.forEachChunk(start, end - start, [&rtl](QStringView chunk) {
        for (QChar c : chunk) {
            switch (c.direction()) {
            case QChar::DirL: return false;
            case QChar::DirR:
            case QChar::DirAL: rtl = true; return false;
            default: break;
            }
        }
        return true;
    });
    m_lineDirection.insert(hardLine, rtl);
    return rtl;
}

QRectF FieldLayout::caretRect(qsizetype position, bool upstream) const
{
    const Shaped shaped = shapedAt(position, upstream);
    return QRectF(shaped.caretX(position), shaped.rowRect.top(), 1, shaped.rowRect.height());
}

QRectF FieldLayout::characterRect(qsizetype position) const
{
    const qsizetype next = m_control.nextGrapheme(position);
    const Shaped shaped = shapedAt(position, false);
    const double x1 = shaped.xOf(position);
    // When the next grapheme lies outside this piece, the rectangle has no width. In right-to-left
    // text x2 is the smaller: 50 and 42 give a left edge of 42 and a width of 8.
    const double x2 = shaped.holds(next) ? shaped.xOf(next) : x1;
    return QRectF(std::min(x1, x2), shaped.rowRect.top(), std::abs(x2 - x1), shaped.rowRect.height());
}

} // namespace znk
