#include "LineLayout.h"

#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <utility>

namespace znk {

namespace {

// The text shaped around the visible part of the one-line field, for shaping context.
constexpr qsizetype kWindowMargin = 64;
// The one-line field shapes text outside its painted window in blocks of this many units (with
// its margin of context), so that each position always falls in the same piece.
constexpr qsizetype kOffWindowBlock = 128;
// The painted window is kept as kPaintedWindow, the blocks outside it as -2 - the block's number.
constexpr qsizetype kPaintedWindow = -1;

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
    // A view in the middle keeps where its copy started and that start's x: the copy is made
    // again from there when next asked for, the same frame.
    const qsizetype midStart = m_midStart;
    const double midOrigin = m_midOrigin;
    dropMiddle();
    if (measuredFromMiddle()) {
        m_midStart = midStart;
        m_midOrigin = midOrigin;
    }
    m_headReach = 0;
    dropShapes();
}

void LineLayout::fontChanged(const QFont &font)
{
    m_line.setFont(font);
    dropTail();
    m_headReach = 0;
    if (measuredFromMiddle()) {
        // The view stays at the same text: its first position keeps the view's leading edge.
        const qsizetype first = m_midStart;
        dropMiddle();
        if (!makeMiddle(first, kMiddleX))
            m_scrollX = 0;
        else
            m_scrollX = kMiddleX;
    } else {
        dropMiddle();
    }
}

void LineLayout::followReset()
{
    m_line.reset();
    dropTail();
    m_headReach = 0;
    if (measuredFromMiddle())
        m_scrollX = 0; // a new text: nothing to keep the view at
    dropMiddle();
}

bool LineLayout::followRestore(const std::shared_ptr<const void> &saved)
{
    dropTail();
    m_headReach = 0;
    if (measuredFromMiddle())
        m_scrollX = 0;
    dropMiddle();
    return m_line.restoreLayout(saved);
}

void LineLayout::followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &)
{
    m_line.onEdit(edit);
    m_headReach = std::min(m_headReach, edit.position);
    followEditInMiddle(edit);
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

double LineLayout::xOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, 0, m_control.store().units());
    if (measuredFromMiddle()) {
        if (middleCovers(position))
            return middleX(position);
        middleToStart();
    }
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
    if (x >= kMiddleX / 2) {
        if (!measuredFromMiddle())
            return m_control.store().units();
        const qsizetype units = m_control.store().units();
        for (;;) {
            if (!middleCovers(m_midStart < 0 ? 0 : m_midStart))
                break;
            if (x < m_midOrigin) {
                // Before the copy: it grows back, or the view goes over to the frame from the start.
                if (middleCovers(m_midStart - 1))
                    continue;
                break;
            }
            // Measured only as far as x: where it falls in the copy's last context, the copy grows.
            const qsizetype position = m_midStart + m_mid->positionAtX(x - m_midOrigin);
            if (position < middleTrusted() || m_midEnd >= units)
                return std::min(position, units);
            if (!middleCovers(std::min(units, m_midEnd + 1)))
                break;
        }
        const double shift = m_scrollX;
        middleToStart();
        x += m_scrollX - shift;
    }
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

void LineLayout::scrollToShow(qsizetype position)
{
    const qsizetype units = m_control.store().units();
    position = std::clamp<qsizetype>(position, 0, units);
    if (measuredFromMiddle() && units < kTailMinUnits)
        middleToStart();
    if (measuredFromEnd() && units < kTailMinUnits)
        viewFromStart();
    enum class Frame { Start, End, Middle };
    const Frame now = measuredFromMiddle() ? Frame::Middle : measuredFromEnd() ? Frame::End : Frame::Start;
    // How far each frame would measure to reach the caret.
    const qsizetype fromStart = std::max<qsizetype>(0, position - m_headReach);
    const qsizetype fromEnd = m_tail && position >= m_tailStart ? 0 : (m_tail ? m_tailStart : units) - position;
    const qsizetype fromMiddle = !m_mid ? std::numeric_limits<qsizetype>::max()
                                        : position < m_midStart ? m_midStart - position
                                                                : std::max<qsizetype>(0, position - middleTrusted());
    const qsizetype own = now == Frame::Start ? fromStart : now == Frame::End ? fromEnd : fromMiddle;
    // The view changes frame only when its own would measure a long way: to the start or the
    // end where either is near, else to a middle made at the caret.
    Frame frame = now;
    bool newMiddle = false;
    if (units < kTailMinUnits) {
        frame = Frame::Start;
    } else if (own > kTailMinUnits) {
        frame = fromStart <= kTailMinUnits ? Frame::Start : fromEnd <= kTailMinUnits ? Frame::End : Frame::Middle;
        newMiddle = frame == Frame::Middle;
    }
    if (frame == Frame::Middle) {
        bool made = false;
        if (newMiddle) {
            const qsizetype keptStart = m_midStart;
            const double keptOrigin = m_midOrigin;
            std::unique_ptr<TextStore> keptText = std::move(m_midText);
            std::unique_ptr<LineMetrics> keptMetrics = std::move(m_mid);
            const qsizetype keptEnd = m_midEnd;
            const bool keptTab = m_midHasTab;
            made = makeMiddle(position, kMiddleX);
            if (!made && now == Frame::Middle) { // the view stays in the middle it had
                m_midText = std::move(keptText);
                m_mid = std::move(keptMetrics);
                m_midStart = keptStart;
                m_midEnd = keptEnd;
                m_midHasTab = keptTab;
                m_midOrigin = keptOrigin;
            }
        } else {
            made = middleCovers(position);
        }
        if (!made) {
            if (now == Frame::Middle)
                middleToStart();
            frame = fromEnd < fromStart ? Frame::End : Frame::Start; // as with no middle
        }
    }
    if (frame == Frame::End && !tailCovers(position))
        frame = Frame::Start;
    if (frame != now || newMiddle) {
        // The view goes over to the other frame, to the caret: the scroll starts from below
        // every x of that frame.
        if (frame != Frame::Middle)
            dropMiddle();
        if (frame != Frame::End)
            dropTail();
        m_scrollX = frame == Frame::Middle ? kMiddleX / 2 : frame == Frame::End ? kLineEndX / 2 : 0;
        dropShapes();
    }
    double x = 0;
    if (measuredFromMiddle() && middleCovers(position)) {
        x = middleX(position);
    } else if (measuredFromEnd() && tailCovers(position)) {
        x = tailX(position);
    } else {
        if (measuredFromMiddle())
            middleToStart();
        else if (measuredFromEnd())
            viewFromStart();
        m_headReach = std::max(m_headReach, position);
        x = m_line.xOfPosition(position);
    }
    const double width = m_area.width();
    if (x < m_scrollX)
        setScrollX(x);
    else if (x > m_scrollX + width - 1)
        setScrollX(x - width + 1);
    // The caret is painted where the shaped window puts it: inside a cluster of several
    // graphemes (a conjunct, a ligature) that is not where the metrics put the position (at the
    // cluster's start), and a window shaped from another start may differ by a fraction. The
    // window painted (kept for the paint) says where it stands; the scroll moves by what it is
    // out of sight, and the window moved is asked again.
    const bool rtl = isRightToLeft();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Shaped window = paintedWindow();
        if (!window.holds(position))
            break;
        const double painted = window.caretX(position);
        const double lead = rtl ? m_area.left() + width - 1 - painted : painted - m_area.left();
        if (lead < 0)
            setScrollX(m_scrollX + lead);
        else if (lead > width - 1)
            setScrollX(m_scrollX + lead - (width - 1));
        else
            break;
    }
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
    if (measuredFromMiddle()) {
        if (m_control.store().units() < kTailMinUnits) {
            middleToStart();
        } else {
            // Room after the line's end only when the view reaches it; nothing before its start
            // (the middle goes over to the frame from the start before that).
            const qsizetype units = m_control.store().units();
            if (positionAt(m_scrollX + width - 1) < units || !measuredFromMiddle()) {
                if (!measuredFromMiddle())
                    clampScrollX();
                return;
            }
            setScrollX(std::min(m_scrollX, xOf(units) + 1 - width));
            return;
        }
    }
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
