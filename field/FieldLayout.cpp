#include "FieldLayout.h"

#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace znk {

namespace {

// A row or window longer than this is shaped only up to here: only hanging spaces or
// zero-width characters make a row that long, and shaping them all would stall the paint.
constexpr qsizetype kMaxShaped = 16384;
// The text shaped around the visible part of the one-line field, for shaping context.
constexpr qsizetype kWindowMargin = 64;
// How far the search for a hard line's first strong character goes before taking left to right.
constexpr qsizetype kDirectionReach = 4096;
// How many shaped pieces are kept for the caret, hit-testing, extents and the memo's painted
// rows (a view of them fits).
constexpr qsizetype kKeptShapes = 64;
// The one-line field shapes text outside its painted window in blocks of this many units (with
// its margin of context), so that each position always falls in the same piece.
constexpr qsizetype kOffWindowBlock = 128;
// Memo rows are kept by their number; the one-line field's painted window as kPaintedWindow,
// and its blocks outside it as -2 - the block's number.
constexpr qsizetype kPaintedWindow = -1;

} // namespace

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

template <typename Shape>
Shaped FieldLayout::kept(qsizetype id, Shape shape, bool always) const
{
    if (!m_keepShapes && !always)
        return shape();
    for (const auto &[keptId, shaped] : m_kept) {
        if (keptId == id)
            return shaped;
    }
    if (qsizetype(m_kept.size()) >= kKeptShapes)
        m_kept.erase(m_kept.begin());
    m_kept.emplace_back(id, shape());
    return m_kept.back().second;
}

QString FieldLayout::displayForm(QString text)
{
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
    const double x2 = shaped.holds(next) ? shaped.xOf(next) : x1;
    return QRectF(std::min(x1, x2), shaped.rowRect.top(), std::abs(x2 - x1), shaped.rowRect.height());
}

WrappedLayout::WrappedLayout(const FieldControl &control, const QFont &font)
    : FieldLayout(control)
    , m_rows(control.store(), font, qreal(INT_MAX))
    , m_hardLines(control.store().hardLineCount())
{
    m_font = font;
}

void WrappedLayout::followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &shownDirections)
{
    const qsizetype linesBefore = std::exchange(m_hardLines, m_control.store().hardLineCount());
    m_changed = m_rows.onEdit(edit);
    if (m_changed.all())
        return;
    // A row is drawn in its hard line's direction, taken from the line's first strong character:
    // an edit near a line's start may turn it, and an edit that adds or takes line breaks hands
    // rows to another line. Those lines are redrawn whole.
    const TextStore &store = m_control.store();
    const qsizetype head = store.lineOf(edit.position);
    const qsizetype last = store.lineOf(edit.position + edit.inserted);
    bool turned = linesBefore != m_hardLines || head != last;
    if (!turned && edit.position - store.lineStart(head) < kDirectionReach) {
        const auto shown = shownDirections.constFind(head);
        turned = shown == shownDirections.constEnd() || *shown != isRightToLeftLine(head);
    }
    if (!turned)
        return;
    const qsizetype from = std::min(m_changed.first, m_rows.rowOfPosition(store.lineStart(head)));
    const qsizetype to = std::max(m_changed.first + m_changed.inserted, m_rows.rowOfPosition(store.lineEnd(last)) + 1);
    const qsizetype moved = m_changed.inserted - m_changed.removed;
    m_changed = RowChange { from, to - from - moved, to - from };
}

void WrappedLayout::keepUnchanged(const TextEdit &edit, std::vector<std::pair<qsizetype, Shaped>> &&shown)
{
    if (m_changed.all() || !m_keepShapes)
        return;
    // The rows before the change are where they were with the text they had; those after it
    // hold the text they had, moved by the units and the rows the edit added.
    const qsizetype firstAfter = m_changed.first + m_changed.removed;
    const qsizetype rowsMoved = m_changed.inserted - m_changed.removed;
    const qsizetype unitsMoved = edit.inserted - edit.removed;
    for (auto &[number, shaped] : shown) {
        if (number < m_changed.first) {
            m_kept.emplace_back(number, std::move(shaped));
        } else if (number >= firstAfter) {
            const qsizetype now = number + rowsMoved;
            shaped.start += unitsMoved;
            for (ShapedRun &run : shaped.runs)
                run.start += unitsMoved;
            shaped.rowRect = rowRect(now);
            m_kept.emplace_back(now, std::move(shaped));
        }
    }
}

QRectF WrappedLayout::rowRect(qsizetype number) const
{
    const qreal top = m_area.top() + qreal(number - m_topRow) * rowHeight();
    return QRectF(m_area.left(), top, m_area.width(), rowHeight());
}

void WrappedLayout::followReset()
{
    m_rows.reset();
    m_hardLines = m_control.store().hardLineCount();
    m_changed = RowChange::whole();
}

bool WrappedLayout::followRestore(const std::shared_ptr<const void> &saved)
{
    m_hardLines = m_control.store().hardLineCount();
    m_changed = RowChange::whole();
    return m_rows.restoreLayout(saved);
}

void WrappedLayout::areaChanged()
{
    // No width yet (a field never laid out): one row a hard line.
    m_rows.setWidth(m_area.width() > 0 ? qreal(m_area.width()) : qreal(INT_MAX));
}

void WrappedLayout::setTopRow(qsizetype row)
{
    if (row == m_topRow)
        return;
    m_topRow = row;
    // A scroll moves the rows, their text stays: what was shaped is kept, moved with them.
    for (auto &[number, shaped] : m_kept)
        shaped.rowRect = rowRect(number);
}

int WrappedLayout::visibleRowCount() const { return std::max(1, int(m_area.height() / rowHeight())); }

qsizetype WrappedLayout::rowOf(qsizetype position, bool upstream) const
{
    return m_rows.rowOfPosition(position, upstream ? Affinity::Upstream : Affinity::Downstream);
}

qsizetype WrappedLayout::rowEnd(const Row &row) const
{
    qsizetype end = row.start + row.length;
    if (!row.lastOfLine) {
        while (end > row.start && TextMeasure::isSpace(m_control.store().at(end - 1).unicode()))
            --end;
    }
    return end;
}

Shaped WrappedLayout::shapeRow(qsizetype number) const
{
    const Row row = m_rows.row(number);
    const QRect area = m_area;
    qsizetype length = std::min(row.length, kMaxShaped);
    if (length < row.length)
        length = m_control.snap(row.start + length) - row.start;
    const bool rtl = isRightToLeftLine(row.line);
    // A right-to-left row ends at the text area's right edge.
    const ShapeSetup setup { m_font, rowHeight(), rtl, rtl ? double(area.left() + area.width()) : double(area.left()),
                             length == row.length };
    Shaped shaped = shapeRuns(displayText(row.start, length), row.start, m_rows.runsOfRow(number), setup, rowRect(number));
    shaped.keepsCaretInRow = true;
    return shaped;
}

Shaped WrappedLayout::keptRow(qsizetype number) const
{
    return kept(number, [&] { return shapeRow(number); });
}

std::vector<FieldLayout::VisibleRow> WrappedLayout::visibleRows() const
{
    std::vector<VisibleRow> shown;
    const qreal height = rowHeight();
    const qsizetype total = m_rows.rowCount();
    for (qsizetype i = m_topRow; i < total; ++i) {
        const qreal y = m_area.top() + qreal(i - m_topRow) * height;
        if (y >= m_area.bottom() + 1)
            break;
        const Row row = m_rows.row(i);
        shown.push_back({ i, row.start, row.start + row.length, QRectF(m_area.left(), y, m_area.width(), height) });
    }
    return shown;
}

Shaped WrappedLayout::shapedAt(qsizetype position, bool upstream) const { return keptRow(rowOf(position, upstream)); }

std::pair<qsizetype, bool> WrappedLayout::hitTest(QPointF point) const
{
    const double rowOffset = std::floor((point.y() - m_area.top()) / rowHeight());
    const qsizetype number = std::clamp<qsizetype>(m_topRow + qsizetype(rowOffset), 0, m_rows.rowCount() - 1);
    const Shaped shaped = keptRow(number);
    const Row row = m_rows.row(number);
    const qsizetype position = shaped.positionAt(point.x());
    const bool softEnd = !row.lastOfLine && position >= row.start + row.length;
    return { m_control.snap(position), softEnd };
}

std::pair<qsizetype, qsizetype> WrappedLayout::visibleRange() const
{
    const std::vector<VisibleRow> rows = visibleRows();
    if (rows.empty())
        return { 0, 0 };
    return { rows.front().start, rows.back().end };
}

namespace {

// A text shorter than this is always measured from its start.
constexpr qsizetype kTailMinUnits = qsizetype(1) << 16;
// The tail's first reach back from the end, and how far back a run start is looked for.
constexpr qsizetype kTailFirst = 4096;
constexpr qsizetype kRunStartReach = qsizetype(1) << 20;
// An insert longer than this drops the tail: it is measured again from the new end.
constexpr qsizetype kTailLargeInsert = qsizetype(1) << 16;
// The most the tail copies of the text: a view further back than this is measured from the
// line's start, as it would be without a tail.
constexpr qsizetype kTailMaxUnits = qsizetype(1) << 20;


// The last position at or before `from`, down to `lowest`, where `accept(previous, c, next)`;
// -1 where none. Reads the store backwards in blocks.
template <typename Accept>
qsizetype lastWhere(const TextStore &store, qsizetype from, qsizetype lowest, Accept accept)
{
    constexpr qsizetype block = 4096;
    const qsizetype units = store.units();
    for (qsizetype hi = from; hi >= std::max<qsizetype>(1, lowest);) {
        const qsizetype lo = std::max<qsizetype>({ 1, lowest, hi - block + 1 });
        const QString u = store.mid(lo - 1, hi + 2 - lo);
        for (qsizetype i = hi; i >= lo; --i) {
            const qsizetype k = i - lo + 1;
            if (i < units && accept(u[k - 1].unicode(), u[k].unicode(), i + 1 < units && k + 1 < u.size() ? u[k + 1].unicode() : 0))
                return i;
        }
        hi = lo - 1;
    }
    return -1;
}

} // namespace

LineLayout::LineLayout(const FieldControl &control, const QFont &font)
    : FieldLayout(control)
    , m_line(control.store(), font)
{
    m_font = font;
}

LineLayout::~LineLayout() = default;

void LineLayout::release()
{
    m_line.reset();
    dropTail();
    m_headReach = 0;
    dropShapes();
}

void LineLayout::fontChanged(const QFont &font)
{
    m_line.setFont(font);
    dropTail();
    m_headReach = 0;
}

void LineLayout::followReset()
{
    m_line.reset();
    dropTail();
    m_headReach = 0;
}

bool LineLayout::followRestore(const std::shared_ptr<const void> &saved)
{
    dropTail();
    m_headReach = 0;
    return m_line.restoreLayout(saved);
}

void LineLayout::followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &)
{
    m_line.onEdit(edit);
    m_headReach = std::min(m_headReach, edit.position);
    if (!m_tail)
        return;
    const TextStore &store = m_control.store();
    const qsizetype start = m_tailStart;
    if (edit.position >= start + 2 && edit.inserted <= kTailLargeInsert) {
        // Within the tail, its start untouched: the tail follows, and a view from the end keeps
        // the text before the edit where it was, as a view from the start does.
        const QString inserted = store.mid(edit.position, edit.inserted);
        const bool tab = inserted.contains(u'\t');
        if (tab && !m_tailHasTab && start > 0 && store.at(start - 1) != u'\t') {
            dropTail(); // its x would count tab stops from a start that is not on one
            return;
        }
        const double before = m_tail->width();
        m_tail->onEdit(m_tailText->replace(edit.position - start, edit.removed, inserted));
        m_tailHasTab = m_tailHasTab || tab;
        if (measuredFromEnd())
            m_scrollX -= m_tail->width() - before;
    } else if (edit.position + edit.removed <= start - 2) {
        m_tailStart += edit.inserted - edit.removed; // before the tail: its x from the end stand
    } else {
        dropTail();
    }
}

void LineLayout::dropTail() const
{
    m_tail.reset();
    m_tailText.reset();
    m_tailStart = -1;
    m_tailHasTab = false;
}

bool LineLayout::tailCovers(qsizetype position) const
{
    const TextStore &store = m_control.store();
    const qsizetype units = store.units();
    if (units < kTailMinUnits)
        return false;
    if (m_tail && position >= m_tailStart)
        return true;
    // As much again as the tail holds, at least: a walk back to any point costs O(n) in all.
    const qsizetype end = m_tail ? m_tailStart : units;
    const qsizetype want = std::max<qsizetype>(0, std::min(position, end - std::max(kTailFirst, units - end)));
    if (units - want > kTailMaxUnits)
        return false;
    qsizetype start = lastWhere(store, want, want - kRunStartReach, LineMetrics::isRunStart);
    if (start <= 0)
        return false;
    // With a tab in it, the tail must start on a tab stop (right after a tab), for its tab
    // stops to be the line's.
    QString text = store.mid(start, units - start);
    if (text.contains(u'\t') && store.at(start - 1) != u'\t') {
        const qsizetype tab = lastWhere(store, start - 1, start - kRunStartReach,
                                        [](char16_t previous, char16_t, char16_t) { return previous == u'\t'; });
        if (tab <= 0)
            return false;
        text = store.mid(tab, units - tab);
        start = tab;
    }
    m_tail.reset();
    m_tailText = std::make_unique<TextStore>(text);
    m_tail = std::make_unique<LineMetrics>(*m_tailText, m_font);
    m_tailStart = start;
    m_tailHasTab = text.contains(u'\t');
    return true;
}

double LineLayout::tailX(qsizetype position) const
{
    return kLineEndX - m_tail->width() + m_tail->xOfPosition(position - m_tailStart);
}

void LineLayout::viewFromStart() const
{
    const double fromEnd = kLineEndX - m_scrollX;
    dropTail();
    m_scrollX = m_line.width() - fromEnd;
    m_headReach = m_control.store().units(); // measured whole
    dropShapes();
}

double LineLayout::xOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_control.store().units());
    if (measuredFromEnd()) {
        if (tailCovers(position))
            return tailX(position);
        viewFromStart();
    }
    m_headReach = std::max(m_headReach, position);
    return m_line.xOfPosition(position);
}

qsizetype LineLayout::positionAt(double x) const
{
    if (x >= kLineEndX / 2) {
        if (!measuredFromEnd())
            return m_control.store().units();
        for (;;) {
            if (!tailCovers(m_tailStart < 0 ? m_control.store().units() : m_tailStart)) {
                const double shift = m_scrollX;
                viewFromStart();
                x += m_scrollX - shift;
                break;
            }
            const double base = kLineEndX - m_tail->width();
            if (x >= base || m_tailStart == 0)
                return m_tailStart + m_tail->positionAtX(x - base);
            if (!tailCovers(m_tailStart - 1)) {
                const double shift = m_scrollX;
                viewFromStart();
                x += m_scrollX - shift;
                break;
            }
        }
    }
    const qsizetype position = m_line.positionAtX(x);
    m_headReach = std::max(m_headReach, position);
    return position;
}

bool LineLayout::useTailFor(qsizetype position) const
{
    const qsizetype units = m_control.store().units();
    if (units < kTailMinUnits)
        return false;
    const qsizetype fromStart = std::max<qsizetype>(0, position - m_headReach);
    const qsizetype fromEnd = m_tail && position >= m_tailStart ? 0 : (m_tail ? m_tailStart : units) - position;
    // The view changes frame only when its own would measure a long way.
    if (measuredFromEnd())
        return fromEnd <= kTailMinUnits || fromEnd <= fromStart;
    return fromStart > kTailMinUnits && fromEnd < fromStart;
}

void LineLayout::scrollToShow(qsizetype position)
{
    if (measuredFromEnd() && m_control.store().units() < kTailMinUnits)
        viewFromStart();
    double x = 0;
    if (useTailFor(position) && tailCovers(position)) {
        x = tailX(position);
    } else {
        if (measuredFromEnd()) {
            // The caret is where the frame from the start measures less: the view goes there.
            dropTail();
            m_scrollX = 0;
            dropShapes();
        }
        m_headReach = std::max(m_headReach, position);
        x = m_line.xOfPosition(position);
    }
    const double width = m_area.width();
    if (x < m_scrollX)
        setScrollX(x);
    else if (x > m_scrollX + width - 1)
        setScrollX(x - width + 1);
}

void LineLayout::setScrollX(double x)
{
    if (x == m_scrollX)
        return;
    m_scrollX = x;
    dropShapes();
}

void LineLayout::clampScrollX()
{
    const double width = m_area.width();
    if (measuredFromEnd()) {
        if (m_control.store().units() < kTailMinUnits) {
            viewFromStart();
        } else {
            double lowest = 0;
            if (tailCovers(m_tailStart < 0 ? m_control.store().units() : m_tailStart) && m_tailStart == 0)
                lowest = kLineEndX - m_tail->width();
            setScrollX(std::clamp(m_scrollX, lowest, std::max(lowest, kLineEndX + 1 - width)));
            return;
        }
    }
    // Measured from the start only as far as the view's end: a line that goes on past it
    // leaves the scroll as it is.
    const qsizetype units = m_control.store().units();
    if (m_line.positionAtX(m_scrollX + width - 1) < units) {
        setScrollX(std::max(0.0, m_scrollX));
        return;
    }
    setScrollX(std::clamp(m_scrollX, 0.0, std::max(0.0, m_line.width() + 1 - width)));
}

// The window around [from, to): shaped with some context on either side, cut at its tabs and
// each stretch placed by its logical x, so no absolute x of a long line ever reaches Qt.
Shaped LineLayout::shapeWindow(qsizetype from, qsizetype to) const
{
    const QRect area = m_area;
    const qsizetype units = m_control.store().units();
    const qsizetype start = m_control.snap(std::max<qsizetype>(0, from - kWindowMargin));
    const qsizetype windowEnd = m_control.snapForward(std::min(units, std::max(to, from) + kWindowMargin));
    const qsizetype end = m_control.snap(start + std::min(windowEnd - start, kMaxShaped));
    const QString text = displayText(start, end - start);
    const double startX = xOf(start);
    std::vector<RowRun> runs;
    qsizetype stretch = start;
    for (qsizetype t = start; t < end; ++t) {
        if (text[t - start] != u'\t')
            continue;
        const double x = xOf(t) - startX;
        if (t > stretch)
            runs.push_back(RowRun { stretch, t - stretch, xOf(stretch) - startX, 0, false });
        runs.push_back(RowRun { t, 1, x, xOf(t + 1) - startX - x, true });
        stretch = t + 1;
    }
    if (stretch < end || runs.empty())
        runs.push_back(RowRun { stretch, end - stretch, xOf(stretch) - startX, 0, false });
    const bool rtl = isRightToLeft();
    const double lead = startX - m_scrollX;
    const ShapeSetup setup { m_font, rowHeight(), rtl, rtl ? area.left() + area.width() - 1 - lead : area.left() + lead,
                             false };
    const qreal rowTop = area.top() + (area.height() - rowHeight()) / 2;
    return shapeRuns(text, start, runs, setup, QRectF(area.left(), rowTop, area.width(), rowHeight()));
}

Shaped LineLayout::paintedWindow() const
{
    return kept(
        kPaintedWindow,
        [this] {
            const double width = m_area.width();
            const qsizetype first = positionAt(m_scrollX); // may move the view to the other frame
            return shapeWindow(first, positionAt(m_scrollX + width) + 1);
        },
        true); // the painted window is kept even with the cache off
}

std::vector<FieldLayout::VisibleRow> LineLayout::visibleRows() const
{
    const qreal top = m_area.top() + (m_area.height() - rowHeight()) / 2;
    return { VisibleRow { 0, 0, m_control.store().units(), QRectF(m_area.left(), top, m_area.width(), rowHeight()) } };
}

Shaped LineLayout::shapedAt(qsizetype position, bool) const
{
    Shaped window = paintedWindow();
    if (window.holds(position))
        return window;
    const qsizetype block = position / kOffWindowBlock;
    return kept(-2 - block, [&] {
        const qsizetype from = block * kOffWindowBlock;
        return shapeWindow(from, std::min(m_control.store().units(), from + kOffWindowBlock));
    });
}

std::pair<qsizetype, bool> LineLayout::hitTest(QPointF point) const
{
    const Shaped shaped = paintedWindow();
    if (!shaped.covers(point.x())) {
        // Past the painted window (only when dragging beyond the edge): the metrics know.
        const double lead = isRightToLeft() ? m_area.left() + m_area.width() - point.x() : point.x() - m_area.left();
        return { m_control.snap(positionAt(m_scrollX + lead)), false };
    }
    return { m_control.snap(shaped.positionAt(point.x())), false };
}

std::pair<qsizetype, qsizetype> LineLayout::visibleRange() const
{
    const double width = m_area.width();
    const qsizetype first = m_control.snap(positionAt(m_scrollX));
    return { first, m_control.snapForward(std::min(m_control.store().units(), positionAt(m_scrollX + width) + 1)) };
}

} // namespace znk
