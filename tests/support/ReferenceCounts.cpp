#include "ReferenceCounts.h"

#include "Controls.h"
#include "TextMeasure.h"

#include <QStringList>
#include <QTextBoundaryFinder>
#include <QWidget>
#include <algorithm>

namespace znk::test {

namespace {

// Spaces and tabs hang past a row's end and never start a row.
bool hangs(QChar c) { return c == u' ' || c == QChar(0x3000) || c == u'\t'; }

// Boundaries of one kind in `line`, each after the piece it ends.
QList<qsizetype> boundaries(QTextBoundaryFinder::BoundaryType type, const QString &line)
{
    QList<qsizetype> out;
    QTextBoundaryFinder finder(type, line);
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary())
        out.append(b);
    return out;
}

// The rows of one hard line, by the rules written out plainly: pieces run from one break
// opportunity to the next; a piece stays on the row when its content (without its trailing
// spaces and tabs, which hang past the row's end; with a hyphen's room when it ends in a soft
// hyphen) fits, or else starts a row; spaces after a script other than Latin are as wide as they
// are shaped after it; a piece too wide for a row of its own, or longer than 4096 units, is placed
// grapheme by grapheme, and a space or tab never starts a row.
qsizetype rowsOfLine(const QString &line, const znk::TextMeasure &m, double width)
{
    if (line.isEmpty())
        return 1;
    const QList<qsizetype> graphemes = boundaries(QTextBoundaryFinder::Grapheme, line);
    qsizetype rows = 1;
    qsizetype rowStart = 0;
    double x = 0;
    auto newRow = [&](qsizetype at) {
        ++rows;
        rowStart = at;
        x = 0;
    };
    auto place = [&](qsizetype from, qsizetype to) {
        for (qsizetype g = from; g < to;) {
            const qsizetype next = *std::upper_bound(graphemes.begin(), graphemes.end(), g);
            const QStringView piece = QStringView(line).sliced(g, next - g);
            const double room = piece == QStringView(u"\u00ad") ? m.softHyphenWidth() : m.advance(piece, x);
            if (g > rowStart && !hangs(line[g]) && x + room > width)
                newRow(g);
            x += m.advance(piece, x);
            g = next;
        }
    };
    qsizetype p = 0;
    for (const qsizetype q : boundaries(QTextBoundaryFinder::Line, line)) {
        // A row never starts inside a grapheme, though Qt's line breaking offers a break after a
        // prepended mark such as U+0601.
        if (!std::binary_search(graphemes.begin(), graphemes.end(), q))
            continue;
        qsizetype contentEnd = q;
        while (contentEnd > p && hangs(line[contentEnd - 1]))
            --contentEnd;
        const QStringView content = QStringView(line).sliced(p, contentEnd - p);
        const double hyphen = contentEnd == q && content.endsWith(QChar(0xad)) ? m.softHyphenWidth() : 0;
        if (q - p > 4096) {
            if (p > rowStart)
                newRow(p);
            place(p, q);
        } else {
            if (p > rowStart && x + m.advance(content, x) + hyphen > width)
                newRow(p);
            if (m.advance(content, x) + hyphen > width) {
                place(p, contentEnd);
            } else {
                x += m.advance(content, x);
                const QStringView hanging = QStringView(line).sliced(contentEnd, q - contentEnd);
                if (!content.isEmpty() && content.back().unicode() >= 0x250 && !hanging.isEmpty()
                    && std::all_of(hanging.begin(), hanging.end(), [](QChar c) { return c == u' '; })) {
                    x += std::max(0.0, m.advance(QStringView(line).sliced(p, q - p), 0) - m.advance(content, 0));
                    contentEnd = q;
                }
            }
            place(contentEnd, q);
        }
        p = q;
    }
    return rows;
}

} // namespace

qsizetype referenceCharacters(const QString &text) { return text.toUcs4().size(); }

qsizetype referenceRows(const QString &text, const QFont &font, qreal rowWidth)
{
    const znk::TextMeasure measure(font);
    qsizetype rows = 0;
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        rows += rowsOfLine(line, measure, rowWidth);
    return rows;
}

qsizetype referenceLineCount(const TMemo &memo)
{
    const QString text = memo.Text();
    const qsizetype rows = referenceRows(text, memo.Widget()->font(), memo.RowWidth());
    const bool lastRowEmpty = text.isEmpty() || text.endsWith(QStringLiteral("\r\n"));
    return lastRowEmpty ? rows - 1 : rows;
}

} // namespace znk::test
