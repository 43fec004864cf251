// A row of an entry field shaped for painting: the text between tabs shaped by Qt, each stretch
// placed at the x the row index (or the one-line field's metrics) counted for it, so that what is
// painted stands where it was counted. The caret, hit-tests and extents are read from it too.
#pragma once

#include "RowIndex.h"

#include <QFont>
#include <QList>
#include <QRectF>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <vector>

class QPainter;

namespace znk {

struct ShapedRun {
    std::shared_ptr<QTextLayout> layout; // null for a tab
    qsizetype start { 0 };
    qsizetype length { 0 };
    double left { 0 }; // in widget coordinates
    double right { 0 };
    // Below 1 where Qt shapes the stretch wider than it was counted: it is drawn narrowed to the
    // counted width, so that nothing painted leaves the room the row index gave it.
    double scale { 1 };
    [[nodiscard]] qsizetype end() const { return start + length; }
};

struct Shaped {
    std::vector<ShapedRun> runs; // in the text's order
    qsizetype start { 0 };       // the text position of the first unit shaped
    qsizetype length { 0 };      // units shaped
    QRectF rowRect;              // the row it belongs to, in widget coordinates
    bool rtl { false };

    [[nodiscard]] bool holds(qsizetype position) const { return position >= start && position <= start + length; }
    // The x of a position as painted: the edge of its stretch of text; a tab's stop.
    [[nodiscard]] double xOf(qsizetype position) const;
    bool keepsCaretInRow { false }; // a memo row: its caret never leaves the text area
    // Where a caret one pixel wide stands at a position: at xOf; in a memo row kept inside the
    // row's rectangle (after spaces or tabs that hang past the row's end it stands at the edge).
    [[nodiscard]] double caretX(qsizetype position) const
    {
        if (!keepsCaretInRow)
            return xOf(position);
        return std::clamp(xOf(position), rowRect.left(), std::max(rowRect.left(), rowRect.left() + rowRect.width() - 1));
    }
    // The position nearest to x, as Qt places the caret between characters.
    [[nodiscard]] qsizetype positionAt(double x) const;
    // Whether x falls on what is painted.
    [[nodiscard]] bool covers(double x) const;
    // Draws the runs with the selection [from, to) in `selection`'s format.
    void draw(QPainter &painter, qsizetype from, qsizetype to, const QTextLayout::FormatRange &selection,
              const QBrush &selectionBrush) const;
};

// What the shaper needs to know of the field.
struct ShapeSetup {
    QFont font;
    qreal rowHeight { 0 };
    bool rtl { false };
    // Widget x of the logical x 0: the row's left edge, or for right to left its right edge.
    double base { 0 };
    // Whether a soft hyphen at the end of the text shaped is drawn as a hyphen (a memo row's end).
    bool hyphenAtEnd { false };
};

// Shapes `text` (the units [start, start + text.size()), marks already replaced by their glyphs)
// cut at the runs given, each placed at its x from the start; a stretch given a width is drawn no
// wider than that.
[[nodiscard]] Shaped shapeRuns(const QString &text, qsizetype start, const std::vector<RowRun> &runs,
                               const ShapeSetup &setup, const QRectF &rowRect);

} // namespace znk
