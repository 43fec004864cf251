/*
 * Breaks the store's text into display rows of a given width and finds the row of a position, the
 * x of a position on its row and the position nearest an x. An edit, a new width or a new font
 * just marks the rows stale; the next query about rows builds all of them again from the whole
 * text, so several edits in a row cost one build. LineMetrics answers the x questions for a text
 * shown as one row and keeps nothing between calls. Both hold a pointer to the store, which has to
 * outlive them.
 */
#include "RowIndex.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace znk {

namespace {

// Breaks one hard line (without its CR LF) into rows; appends where each row starts, relative
// to the line, the first being 0.
void wrapLine(QStringView line, double width, const TextMeasure &m, std::vector<qsizetype> &starts)
{
    // An empty line still gets this one row, so a built index has at least one row and
    // lineCountForCaption() can ask for the last.
    starts.push_back(0);
    if (line.isEmpty())
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line.data(), line.size());
    double x = 0;
    qsizetype rowStart = 0;
    qsizetype segStart = 0;
    auto newRow = [&](qsizetype at) {
        starts.push_back(at);
        rowStart = at;
        x = 0;
    };
    while (segStart < line.size()) {
        qsizetype segEnd = finder.toNextBoundary();
        if (segEnd < 0 || segEnd > line.size())
            segEnd = line.size();
        // Trailing spaces do not count when a segment is tested for fit; they may hang over the
        // edge. At width 50, a word of 48 followed by a space of 5 stays on its row, x becomes 53
        // and the next word starts a new row.
        qsizetype contentEnd = segEnd;
        while (contentEnd > segStart && TextMeasure::isSpace(line[contentEnd - 1].unicode()))
            --contentEnd;
        const QStringView content = line.sliced(segStart, contentEnd - segStart);
        double w = m.advance(content, x);
        // A segment that already starts its row is not moved, which would leave an empty row
        // behind. A moved one is measured again from 0, since the advance is asked for with the x
        // the piece starts at.
        if (segStart > rowStart && x + w > width) {
            newRow(segStart);
            w = m.advance(content, 0);
        }
        if (w > width && !content.isEmpty()) {
            // Too wide for a row of its own: break it between graphemes.
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, content.data(), content.size());
            qsizetype g = 0;
            while (g < content.size()) {
                qsizetype next = graphemes.toNextBoundary();
                if (next < 0 || next > content.size())
                    next = content.size();
                const QStringView piece = content.sliced(g, next - g);
                double gw = m.advance(piece, x);
                // At least one grapheme goes on each row, so a width smaller than a single
                // character still lets the loop move on.
                if (segStart + g > rowStart && x + gw > width) {
                    newRow(segStart + g);
                    gw = m.advance(piece, 0);
                }
                x += gw;
                g = next;
            }
        } else {
            x += w;
        }
        x += m.advance(line.sliced(contentEnd, segEnd - contentEnd), x);
        segStart = segEnd;
    }
}

// x of `upto` within a row's text, summed piece by piece as the rows were broken.
double xWithin(QStringView rowText, qsizetype upto, const TextMeasure &m)
{
    upto = std::clamp<qsizetype>(upto, 0, rowText.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rowText.data(), rowText.size());
    double x = 0;
    qsizetype g = 0;
    while (g < upto) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > upto)
            next = upto;
        x += m.advance(rowText.sliced(g, next - g), x);
        g = next;
    }
    return x;
}

// A grapheme's left half gives its start, its right half its end. With two graphemes 10 wide, x 4
// gives the start of the first, 5 to 14 the boundary between them and 15 the end of the text.
qsizetype nearestBoundary(QStringView rowText, double x, const TextMeasure &m)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, rowText.data(), rowText.size());
    double at = 0;
    qsizetype g = 0;
    while (g < rowText.size()) {
        qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > rowText.size())
            next = rowText.size();
        const double w = m.advance(rowText.sliced(g, next - g), at);
        if (x < at + w / 2)
            return g;
        at += w;
        g = next;
    }
    return rowText.size();
}

} // namespace

// The rows and the flag are mutable because the const queries build the rows on demand.
struct RowIndex::State {
    const TextStore *store;
    TextMeasure measure;
    qreal width;
    mutable std::vector<Row> rows;
    mutable bool dirty { true };

    void build() const
    {
        if (!dirty)
            return;
        rows.clear();
        const QString text = store->text();
        const QStringView all(text);
        std::vector<qsizetype> starts;
        qsizetype lineStart = 0;
        qsizetype line = 0;
        for (;;) {
            qsizetype lineEnd = text.indexOf(QLatin1String("\r\n"), lineStart);
            const bool last = lineEnd < 0;
            if (last)
                lineEnd = text.size();
            starts.clear();
            wrapLine(all.sliced(lineStart, lineEnd - lineStart), width, measure, starts);
            for (size_t i = 0; i < starts.size(); ++i) {
                // The rows of one hard line join without gaps, hanging spaces included; the CR LF
                // belongs to no row.
                const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : lineEnd - lineStart;
                rows.push_back(Row { lineStart + starts[i], end - starts[i], line, i + 1 == starts.size() });
            }
            if (last)
                break;
            lineStart = lineEnd + 2;
            ++line;
        }
        dirty = false;
    }
};

RowIndex::RowIndex(const TextStore &store, const QFont &font, qreal width)
    : m_state(std::make_unique<State>(State { &store, TextMeasure(font), width, {}, true }))
{
}

RowIndex::~RowIndex() = default;

void RowIndex::onEdit(const TextEdit &edit)
{
    if (!edit.changesNothing())
        m_state->dirty = true;
}

void RowIndex::reset() { m_state->dirty = true; }

void RowIndex::setWidth(qreal width)
{
    if (width == m_state->width)
        return;
    m_state->width = width;
    m_state->dirty = true;
}

void RowIndex::setFont(const QFont &font)
{
    if (font == m_state->measure.font())
        return;
    m_state->measure = TextMeasure(font);
    m_state->dirty = true;
}

qreal RowIndex::width() const noexcept { return m_state->width; }
const QFont &RowIndex::font() const noexcept { return m_state->measure.font(); }
const TextMeasure &RowIndex::measure() const noexcept { return m_state->measure; }

qsizetype RowIndex::rowCount() const
{
    m_state->build();
    return qsizetype(m_state->rows.size());
}

// An empty last row is not counted: an empty text gives 0, and one line ended by CR LF gives 1.
qsizetype RowIndex::lineCountForCaption() const
{
    m_state->build();
    const Row &last = m_state->rows.back();
    return last.length == 0 ? rowCount() - 1 : rowCount();
}

Row RowIndex::row(qsizetype index) const
{
    m_state->build();
    return m_state->rows[size_t(std::clamp<qsizetype>(index, 0, rowCount() - 1))];
}

// With rows of one line starting at 0 and 10, position 10 is on the second row, or with Upstream
// at the end of the first. The search stays inside the position's hard line, so Upstream never
// steps back over a CR LF.
qsizetype RowIndex::rowOfPosition(qsizetype position, Affinity affinity) const
{
    m_state->build();
    const std::vector<Row> &rows = m_state->rows;
    position = std::clamp<qsizetype>(position, 0, m_state->store->units());
    const qsizetype line = m_state->store->lineOf(position);
    // The first row starting after the position, less one, within the position's hard line.
    auto first = std::lower_bound(rows.begin(), rows.end(), line, [](const Row &r, qsizetype l) { return r.line < l; });
    auto end = std::upper_bound(first, rows.end(), line, [](qsizetype l, const Row &r) { return l < r.line; });
    auto after = std::upper_bound(first, end, position, [](qsizetype p, const Row &r) { return p < r.start; });
    auto found = after == first ? first : after - 1;
    if (affinity == Affinity::Upstream && found != first && found->start == position)
        --found;
    return qsizetype(found - rows.begin());
}

qsizetype RowIndex::firstRowOfLine(qsizetype line) const
{
    m_state->build();
    const std::vector<Row> &rows = m_state->rows;
    auto first = std::lower_bound(rows.begin(), rows.end(), line, [](const Row &r, qsizetype l) { return r.line < l; });
    return first == rows.end() ? rowCount() - 1 : qsizetype(first - rows.begin());
}

double RowIndex::xOfPosition(qsizetype position, Affinity affinity) const
{
    const Row r = row(rowOfPosition(position, affinity));
    const QString text = m_state->store->mid(r.start, r.length);
    return xWithin(text, position - r.start, m_state->measure);
}

// At a soft break the row's end is also the next row's start, so a caller that means this row has
// to remember that beside the position.
qsizetype RowIndex::positionAtX(qsizetype rowIndex, double x) const
{
    const Row r = row(rowIndex);
    const QString text = m_state->store->mid(r.start, r.length);
    return r.start + nearestBoundary(text, x, m_state->measure);
}

struct LineMetrics::State {
    const TextStore *store;
    TextMeasure measure;
};

LineMetrics::LineMetrics(const TextStore &store, const QFont &font)
    : m_state(std::make_unique<State>(State { &store, TextMeasure(font) }))
{
}

LineMetrics::~LineMetrics() = default;
void LineMetrics::onEdit(const TextEdit &) {}
void LineMetrics::reset() {}
void LineMetrics::setFont(const QFont &font) { m_state->measure = TextMeasure(font); }
const TextMeasure &LineMetrics::measure() const noexcept { return m_state->measure; }

double LineMetrics::width() const { return xOfPosition(m_state->store->units()); }

double LineMetrics::xOfPosition(qsizetype position) const
{
    return xWithin(m_state->store->text(), position, m_state->measure);
}

qsizetype LineMetrics::positionAtX(double x) const
{
    return nearestBoundary(m_state->store->text(), x, m_state->measure);
}

} // namespace znk
