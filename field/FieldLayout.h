// What an entry field shows of its text, without the widget: its rows, each shaped as it is
// painted, where a position is painted and which position a point is over. Two kinds share the
// one interface: WrappedLayout, rows wrapped at the text area's width (the memo), and
// LineLayout, one line scrolled sideways (the one-line field). Both follow the control's edits
// (FieldControl::Layout) and keep the pieces they shaped until the text, the view or the font
// changes; what they show through is pushed into them: setArea() and setFont() when the
// widget's geometry or font changes, setTopRow() and setScrollX() when it scrolls. The memo's
// says which rows each edit changed (rowsChanged()), so that the widget repaints those alone.
//
// WrappedLayout.h and LineLayout.h have the two kinds.
//
// Knows the control (its text and its snapping rules), never the widget.
#pragma once

#include "FieldControl.h"
#include "RowIndex.h"
#include "ShapedRow.h"

#include <QFont>
#include <QHash>
#include <QRect>
#include <QRectF>
#include <QTextOption>
#include <memory>
#include <utility>
#include <vector>

class QTextLayout;

namespace znk {

class FieldLayout : public FieldControl::Layout {
public:
    // A row as it is painted: its number, the text range it shows (the line break that ends a
    // hard line is not part of its row) and its rectangle.
    struct VisibleRow {
        qsizetype number { 0 };
        qsizetype start { 0 };
        qsizetype end { 0 };
        QRectF rect;
    };

    explicit FieldLayout(const FieldControl &control);

    // The text area in widget coordinates and the font, as the widget has them now.
    void setArea(const QRect &area);
    void setFont(const QFont &font);
    [[nodiscard]] const QRect &area() const noexcept { return m_area; }
    [[nodiscard]] const QFont &font() const noexcept { return m_font; }
    // Off, every call shapes its piece afresh (the one-line field's painted window is kept either way).
    void setShapeCacheEnabled(bool on);

    [[nodiscard]] virtual const TextMeasure &measure() const = 0;
    [[nodiscard]] qreal rowHeight() const { return measure().lineHeight(); }
    [[nodiscard]] virtual qsizetype rowCount() const = 0;
    // The rows shown now, top to bottom: the paint draws these and no others.
    [[nodiscard]] virtual std::vector<VisibleRow> visibleRows() const = 0;
    // The visible row the caret is painted in, or -1 when it is not painted.
    [[nodiscard]] virtual qsizetype caretRow(qsizetype cursor, bool upstream) const = 0;
    // A visible row shaped as it is painted.
    [[nodiscard]] virtual Shaped shapeVisible(const VisibleRow &row) const = 0;
    // The shaped piece that holds `position` (at the end of a soft-broken row when `upstream`).
    [[nodiscard]] virtual Shaped shapedAt(qsizetype position, bool upstream) const = 0;
    // The position under a point, and whether it stands at the end of a soft-broken row.
    [[nodiscard]] virtual std::pair<qsizetype, bool> hitTest(QPointF point) const = 0;
    // The range of text at least partly visible, [first, last).
    [[nodiscard]] virtual std::pair<qsizetype, qsizetype> visibleRange() const = 0;
    [[nodiscard]] QRectF caretRect(qsizetype position, bool upstream) const;
    [[nodiscard]] QRectF characterRect(qsizetype position) const;

    // A hard line's direction, from its first strong character; -1 is the whole text as one line.
    [[nodiscard]] bool isRightToLeftLine(qsizetype hardLine) const;
    // How every piece is laid out, the pre-edit's own too: no wrapping, the line's direction,
    // the tab stops, the row's baseline where the font puts it.
    [[nodiscard]] static QTextOption optionFor(bool rtl);
    void finishLayout(QTextLayout &layout, qreal lineWidth) const;
    // Marks (line breaks, controls) as the glyphs that show them.
    [[nodiscard]] static QString displayForm(QString text);

    // FieldControl::Layout: the control's edits drop whatever was shaped.
    void textEdited(const TextEdit &edit) override;
    void textReset() override;
    bool restoreLayout(const std::shared_ptr<const void> &saved) override;

protected:
    // A row or window longer than this is shaped only up to here: only hanging spaces or
    // zero-width characters make a row that long, and shaping them all would stall the paint.
    static constexpr qsizetype kMaxShaped = 16384;
    // How far the search for a hard line's first strong character goes before taking left to right.
    static constexpr qsizetype kDirectionReach = 4096;
    // How many shaped pieces are kept for the caret, hit-testing, extents and the memo's painted
    // rows (a view of them fits).
    static constexpr qsizetype kKeptShapes = 64;

    virtual void fontChanged(const QFont &font) = 0;
    virtual void areaChanged() { }
    // `shownDirections`: the hard lines' directions as they were found before the edit.
    virtual void followEdit(const TextEdit &edit, const QHash<qsizetype, bool> &shownDirections) = 0;
    virtual void followReset() = 0;
    virtual bool followRestore(const std::shared_ptr<const void> &saved) = 0;
    // After followEdit: takes back what was shaped before the edit and still stands (rows the
    // edit left as they were); the rest is dropped.
    virtual void keepUnchanged(const TextEdit &, std::vector<std::pair<qsizetype, Shaped>> &&) { }

    [[nodiscard]] QString displayText(qsizetype from, qsizetype count) const;
    // The piece `id` as `shape` makes it, kept until the text, the view or the font changes:
    // the caret, the input method, the paint and a screen reader asking for extents one
    // character at a time all ask for the same few pieces again and again. A kept piece is the
    // very one `shape` would make now, so keeping changes no answer.
    template <typename Shape>
    Shaped kept(qsizetype id, Shape shape, bool always = false) const;
    void dropShapes() const;

    const FieldControl &m_control;
    QRect m_area;
    QFont m_font;
    bool m_keepShapes { true };
    mutable QHash<qsizetype, bool> m_lineDirection; // hard line -> right to left, until the next edit
    mutable std::vector<std::pair<qsizetype, Shaped>> m_kept;
};

template <typename Shape>
inline Shaped FieldLayout::kept(qsizetype id, Shape shape, bool always) const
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

} // namespace znk
