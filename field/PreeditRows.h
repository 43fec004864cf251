// The memo's rows while an input method composes: the caret's hard line with the pre-edit put in
// at the caret, wrapped and shaped for display only. The text, the row index, the counts and the
// undo history never see the pre-edit; only the painter does.
#pragma once

#include "RowIndex.h"
#include "ShapedRow.h"
#include "TextStore.h"

#include <QString>
#include <vector>

namespace znk {

struct PreeditRows {
    std::vector<Shaped> rows;     // from the caret's row down, in shown positions
    qsizetype rowsReplaced { 0 }; // the index's rows they stand in for
    bool reachesLineEnd { false }; // whether they run to the end of the hard line
    qsizetype caret { 0 };        // the pre-edit stands at [caret, caret + length) when shown
    qsizetype length { 0 };

    // A position of the text as it is shown with the pre-edit in it.
    [[nodiscard]] qsizetype shown(qsizetype position) const { return position < caret ? position : position + length; }
};

// The rows from `caretRow` on, at most `rowsWanted` of the index's rows of the caret's hard line,
// with `preedit` at `caret`. `setup` and `firstRowRect` are those of the caret's row; `display`
// turns a stretch of the shown text into what is painted (marks replaced by their glyphs).
template <typename Display>
PreeditRows composePreeditRows(const TextStore &store, const RowIndex &index, qsizetype caretRow, qsizetype caret,
                               const QString &preedit, qsizetype rowsWanted, const ShapeSetup &setup,
                               const QRectF &firstRowRect, Display display)
{
    PreeditRows composed;
    composed.caret = caret;
    composed.length = preedit.size();
    const Row first = index.row(caretRow);
    qsizetype last = caretRow;
    while (!index.row(last).lastOfLine && last - caretRow + 1 < rowsWanted)
        ++last;
    const Row lastRow = index.row(last);
    composed.rowsReplaced = last - caretRow + 1;
    composed.reachesLineEnd = lastRow.lastOfLine;
    const qsizetype base = first.start;
    const qsizetype end = lastRow.start + lastRow.length;
    const TextStore shown(QString(store.mid(base, caret - base) + preedit + store.mid(caret, end - caret)));
    const RowIndex wrapped(shown, setup.font, index.width());
    for (qsizetype i = 0; i < wrapped.rowCount(); ++i) {
        const Row row = wrapped.row(i);
        if (row.line > 0)
            break; // a text ending where a row ends has an empty row after it only at a line break
        std::vector<RowRun> runs = wrapped.runsOfRow(i);
        for (RowRun &run : runs)
            run.start += base;
        const QRectF rect = firstRowRect.translated(0, qreal(i) * firstRowRect.height());
        Shaped shaped = shapeRuns(display(shown.mid(row.start, row.length)), row.start + base, runs, setup, rect);
        shaped.keepsCaretInRow = true;
        composed.rows.push_back(std::move(shaped));
    }
    return composed;
}

} // namespace znk
