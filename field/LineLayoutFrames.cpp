// The one-line field's frames from the end and from the middle: the copies of the text they
// measure, where such a copy may start, and how each follows the view and the edits.
#include "LineLayout.h"

#include "TextMeasure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace znk {

namespace {

// The tail's first reach back from the end, and how far back a run start is looked for.
constexpr qsizetype kTailFirst = 256;
constexpr qsizetype kRunStartReach = qsizetype(1) << 20;
// The most the tail copies of the text: a view further back than this is measured from the
// line's start, as it would be without a tail.
constexpr qsizetype kTailMaxUnits = qsizetype(1) << 20;
// The middle is made from a run start this far before the caret to this far after it, and
// grows at least as much again as it holds, up to its most; its last kMiddleContext units are
// only context for the runs before them (a run's breaks and graphemes look ahead).
constexpr qsizetype kMiddleBefore = 256;
constexpr qsizetype kMiddleAfter = 4096;
constexpr qsizetype kMiddleContext = 1024;
constexpr qsizetype kMiddleMaxUnits = qsizetype(1) << 21;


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

// The last run start at or before `want`, looked for as far as kRunStartReach back; 0 or -1
// where none is near.
qsizetype runStartBefore(const TextStore &store, qsizetype want)
{
    return lastWhere(store, want, want - kRunStartReach, LineMetrics::isRunStart);
}

// The last position right after a tab before `start`, as far as kRunStartReach back: where a
// copy of the text that holds a tab starts, for its tab stops to be the line's; 0 or -1 where
// none is near.
qsizetype tabStopBefore(const TextStore &store, qsizetype start)
{
    return lastWhere(store, start - 1, start - kRunStartReach, [](char16_t previous, char16_t, char16_t) { return previous == u'\t'; });
}

} // namespace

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
    qsizetype start = runStartBefore(store, want);
    if (start <= 0)
        return false;
    // With a tab in it, the tail must start on a tab stop (right after a tab), for its tab
    // stops to be the line's.
    QString text = store.mid(start, units - start);
    if (text.contains(u'\t') && store.at(start - 1) != u'\t') {
        const qsizetype tab = tabStopBefore(store, start);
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

void LineLayout::dropMiddle() const
{
    m_mid.reset();
    m_midText.reset();
    m_midStart = -1;
    m_midEnd = -1;
    m_midHasTab = false;
}

bool LineLayout::makeMiddle(qsizetype position, double x) const
{
    const TextStore &store = m_control.store();
    const qsizetype units = store.units();
    if (units < kTailMinUnits)
        return false;
    const qsizetype want = std::max<qsizetype>(0, position - kMiddleBefore);
    qsizetype start = runStartBefore(store, want);
    if (start <= 0)
        return false;
    const qsizetype end = std::min(units, std::max(position, want) + kMiddleAfter);
    QString text = store.mid(start, end - start);
    // With a tab in it, the copy starts on a tab stop (right after a tab), for its tab stops to
    // be the line's.
    if (text.contains(u'\t') && store.at(start - 1) != u'\t') {
        const qsizetype tab = tabStopBefore(store, start);
        if (tab <= 0)
            return false;
        start = tab;
        text = store.mid(start, end - start);
    }
    if (end - start > kMiddleMaxUnits)
        return false;
    m_midHasTab = text.contains(u'\t');
    m_midText = std::make_unique<TextStore>(text);
    m_mid = std::make_unique<LineMetrics>(*m_midText, m_font);
    m_midStart = start;
    m_midEnd = end;
    m_midBack = std::max<qsizetype>(kMiddleBefore, position - start);
    m_midOrigin = x - m_mid->xOfPosition(position - start);
    return true;
}

qsizetype LineLayout::middleTrusted() const
{
    const qsizetype units = m_control.store().units();
    return m_midEnd >= units ? units : std::max(m_midStart, m_midEnd - kMiddleContext);
}

double LineLayout::middleX(qsizetype position) const
{
    return m_midOrigin + m_mid->xOfPosition(position - m_midStart);
}

bool LineLayout::middleCovers(qsizetype position) const
{
    const TextStore &store = m_control.store();
    const qsizetype units = store.units();
    if (units < kTailMinUnits)
        return false;
    if (!m_mid) {
        // Released: made again from the run start it began at, that start at the same x.
        if (m_midStart <= 0 || m_midStart >= units)
            return false;
        const qsizetype start = m_midStart;
        const double origin = m_midOrigin;
        if (!makeMiddle(start, origin)) {
            m_midStart = start;
            m_midOrigin = origin;
            return false;
        }
    }
    position = std::clamp<qsizetype>(position, 0, units);
    if (position > middleTrusted()) {
        // On to `position` at least, as much again as the copy holds: growing costs O(n) in all.
        const qsizetype end = std::min(units, std::max(position + kMiddleAfter, 2 * m_midEnd - m_midStart));
        if (end - m_midStart > kMiddleMaxUnits)
            return false;
        const QString text = store.mid(m_midEnd, end - m_midEnd);
        const bool tab = text.contains(u'\t');
        if (tab && !m_midHasTab && store.at(m_midStart - 1) != u'\t')
            return false; // its x would count tab stops from a start that is not on one
        m_mid->onEdit(m_midText->replace(m_midText->units(), 0, text));
        m_midEnd = end;
        m_midHasTab = m_midHasTab || tab;
    }
    if (position < m_midStart) {
        // Back to a run start before `position`, as much again as was measured back from the
        // caret the middle was made for (growing back costs O(n) in all); the copy's old start
        // keeps its x, its runs being the same whatever came before.
        const qsizetype want = std::max<qsizetype>(0, std::min(position, m_midStart - m_midBack));
        if (m_midEnd - want > kMiddleMaxUnits)
            return false;
        qsizetype start = runStartBefore(store, want);
        if (start <= 0)
            return false;
        QString text = store.mid(start, m_midStart - start);
        if ((m_midHasTab || text.contains(u'\t')) && store.at(start - 1) != u'\t') {
            const qsizetype tab = tabStopBefore(store, start);
            if (tab <= 0 || m_midEnd - tab > kMiddleMaxUnits)
                return false;
            start = tab;
            text = store.mid(start, m_midStart - start);
        }
        m_mid->onEdit(m_midText->replace(0, 0, text));
        m_midOrigin -= m_mid->xOfPosition(m_midStart - start);
        m_midBack += m_midStart - start;
        m_midStart = start;
        m_midHasTab = m_midHasTab || text.contains(u'\t');
    }
    return true;
}

void LineLayout::middleToStart() const
{
    const qsizetype anchor = m_midStart;
    const double anchorX = m_midOrigin;
    dropMiddle();
    if (anchor < 0) {
        m_scrollX = 0;
    } else {
        m_scrollX = m_scrollX - anchorX + m_line.xOfPosition(anchor);
        m_headReach = std::max(m_headReach, anchor);
    }
    dropShapes();
}

void LineLayout::followEditInMiddle(const TextEdit &edit)
{
    if (m_midStart < 0)
        return;
    if (!measuredFromMiddle()) {
        dropMiddle();
        return;
    }
    const TextStore &store = m_control.store();
    const qsizetype start = m_midStart;
    const qsizetype end = m_midEnd;
    const qsizetype delta = edit.inserted - edit.removed;
    if (!m_mid) {
        // Released: the kept start moves with the text before it, else the view starts over.
        if (edit.position + edit.removed <= start - 2)
            m_midStart += delta;
        else
            middleToStartAfterEdit(edit, -1, 0);
        return;
    }
    if (edit.position >= end + 2) {
        return; // after the copy and its context
    }
    if (edit.position + edit.removed <= start - 2) {
        m_midStart += delta; // before the copy: its x stand
        m_midEnd += delta;
        return;
    }
    const QString inserted = store.mid(edit.position, edit.inserted);
    const bool tab = inserted.contains(u'\t');
    if (edit.position >= start + 2 && edit.position + edit.removed <= end && edit.inserted <= kTailLargeInsert
        && (!tab || m_midHasTab || store.at(start - 1) == u'\t')) {
        // Within the copy, its start untouched: the copy follows, the text before the edit
        // stays where it was.
        m_mid->onEdit(m_midText->replace(edit.position - start, edit.removed, inserted));
        m_midEnd += delta;
        m_midHasTab = m_midHasTab || tab;
        return;
    }
    // Over the copy's start, a long paste, or a tab the copy's start cannot count from: the
    // middle is made again at the edit, the text before it (or, over the start, after it)
    // staying where it was.
    qsizetype anchor = edit.position;
    double anchorX = 0;
    if (edit.position >= start) {
        anchorX = middleX(std::min(edit.position, end));
    } else {
        anchor = edit.position + edit.inserted;
        anchorX = middleX(std::clamp(edit.position + edit.removed, start, end));
    }
    dropMiddle();
    if (!makeMiddle(anchor, anchorX))
        middleToStartAfterEdit(edit, anchor, anchorX);
}

void LineLayout::middleToStartAfterEdit(const TextEdit &, qsizetype anchor, double anchorX)
{
    dropMiddle();
    if (anchor < 0) {
        m_scrollX = 0;
    } else {
        m_scrollX = m_scrollX - anchorX + m_line.xOfPosition(anchor);
        m_headReach = std::max(m_headReach, anchor);
    }
    dropShapes();
}

} // namespace znk
