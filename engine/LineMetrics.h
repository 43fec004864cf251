// The x positions along the one-line field's single row: one row, no wrapping, measured with the
// memo's rules (RowIndex.h) by the same widths. Knows nothing of widgets.
//
//   LineMetrics line(store, font)       the store must outlive the metrics
//   line.onEdit(edit) xOfPosition(pos) positionAtX(x) width()
//                                       (a new text or font is measured when first asked)
#pragma once

#include "TextMeasure.h"
#include "TextStore.h"

#include <QFont>
#include <memory>

namespace znk {

class LineMetrics final {
public:
    LineMetrics(const TextStore &store, const QFont &font);
    ~LineMetrics();
    LineMetrics(const LineMetrics &) = delete;
    LineMetrics &operator=(const LineMetrics &) = delete;

    void onEdit(const TextEdit &edit);
    void reset();
    void setFont(const QFont &font);
    [[nodiscard]] const TextMeasure &measure() const noexcept;

    // As RowIndex's: the measured pieces of the store's present text, and putting them back.
    [[nodiscard]] std::shared_ptr<const void> saveLayout(qsizetype *bytes = nullptr) const;
    bool restoreLayout(const std::shared_ptr<const void> &saved);

    // The whole line's width, every character (line breaks included) a glyph or a mark.
    [[nodiscard]] double width() const;
    [[nodiscard]] double xOfPosition(qsizetype position) const;
    // The grapheme boundary nearest to x.
    [[nodiscard]] qsizetype positionAtX(double x) const;

    // Whether a run of the line starts before `c` whatever came before `previous` (`next` is the
    // unit after `c`, for a surrogate pair): after a tab or a line break, between two ideographs,
    // after a space before a letter, a digit, the usual punctuation or a pictograph. Every walk
    // over the line cuts its runs there, so the runs after such a point and their widths are the
    // same wherever the walk began: a long line's end can be measured from the last such point
    // before what is shown, without measuring the line from its start.
    [[nodiscard]] static bool isRunStart(char16_t previous, char16_t c, char16_t next);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace znk
