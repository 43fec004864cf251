// x positions along the memo's rows and back, for the tests that check where the row index
// places text: built on the index's public answers (a row's runs, as the painter places them,
// and its measure), so that the product's index keeps no code only tests use.
#pragma once

#include "LineBreaks.h"
#include "RowIndex.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace znk::test {

// x of a position within its row, from the row's runs as the painter places them: a tab's ends,
// and within a stretch between tabs its graphemes' share of the stretch's width.
inline double xOfPosition(const RowIndex &index, const TextStore &store, qsizetype position, Affinity affinity = Affinity::Downstream)
{
    double x = 0;
    for (const RowRun &run : index.runsOfRow(index.rowOfPosition(position, affinity))) {
        const qsizetype end = run.start + run.length;
        if (position >= end) {
            x = run.x + run.width;
            continue;
        }
        if (position <= run.start || run.tab)
            return run.x;
        detail::LineReader reader(store, run.start, end, 256);
        return detail::xInPiece(reader, index.measure(), run.start, end, run.x, run.width, position);
    }
    return x;
}

// The grapheme boundary in a row nearest to x, by the x that xOfPosition gives.
inline qsizetype positionAtX(const RowIndex &index, const TextStore &store, qsizetype rowNumber, double x)
{
    const Row row = index.row(rowNumber);
    qsizetype best = row.start;
    double distance = std::abs(x - xOfPosition(index, store, row.start));
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, store.mid(row.start, row.length));
    for (qsizetype g = graphemes.toNextBoundary(); g > 0; g = graphemes.toNextBoundary()) {
        const double d = std::abs(x - xOfPosition(index, store, row.start + g, Affinity::Upstream));
        if (d < distance) {
            distance = d;
            best = row.start + g;
        }
    }
    return best;
}

} // namespace znk::test
