#include "ShapedRow.h"

#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace znk {

namespace {

// Stretches are laid out at this width: they never wrap, and stay far below Qt's fixed-point limit.
constexpr qreal kUnboundedWidth = qreal(1 << 24);
// Zero-width and invisible: what a soft hyphen at a stretch's end is drawn as where no row ends,
// since Qt draws a hyphen for one that ends a layout's text.
constexpr char16_t kWordJoiner = 0x2060;

// The caret position nearest to x in a stretch's layout. Qt's own answer is right between
// graphemes shaped one glyph each, but a point over a cluster of several glyphs (an emoji sequence
// joined by ZWJ, a skin tone, a flag, each drawn as separate boxes by a font without them) left
// of right to left text gets the position after the cluster's last glyph, or the layout's end.
// Over a grapheme whose ends are its own caret stops, the nearer end is taken instead.
qsizetype positionInRun(const QTextLayout &layout, double x)
{
    const QTextLine line = layout.lineAt(0);
    const qsizetype answer = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
    const QString &text = layout.text();
    struct Stop {
        qsizetype position;
        double x;
    };
    std::vector<Stop> stops;
    bool clusters = false;
    for (qsizetype p = 0; p <= text.size(); ++p) {
        if (p == 0 || p == text.size() || layout.isValidCursorPosition(int(p))) {
            clusters = clusters || (!stops.empty() && p - stops.back().position > 2);
            stops.push_back({ p, line.cursorToX(int(p)) });
        }
    }
    if (!clusters)
        return answer;
    std::vector<double> sorted(stops.size());
    std::transform(stops.begin(), stops.end(), sorted.begin(), [](const Stop &stop) { return stop.x; });
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 1; i < stops.size(); ++i) {
        const Stop &a = stops[i - 1];
        const Stop &b = stops[i];
        const double lo = std::min(a.x, b.x);
        const double hi = std::max(a.x, b.x);
        if (!(x > lo && x < hi))
            continue;
        // Where another stop stands inside, the ends are not the grapheme's own box (its caret
        // stops sit apart where the direction turns): Qt's answer stands.
        const auto inside = std::upper_bound(sorted.begin(), sorted.end(), lo);
        if (inside != sorted.end() && *inside < hi)
            continue;
        return std::abs(x - a.x) <= std::abs(x - b.x) ? a.position : b.position;
    }
    return answer;
}

} // namespace

double Shaped::xOf(qsizetype position) const
{
    position = std::clamp<qsizetype>(position, start, start + length);
    for (const ShapedRun &run : runs) {
        if (run.layout && position >= run.start && position <= run.end())
            return run.left + run.scale * run.layout->lineAt(0).cursorToX(int(position - run.start));
    }
    for (const ShapedRun &run : runs) {
        if (position >= run.start && position <= run.end()) {
            const bool atStart = position == run.start;
            return rtl ? (atStart ? run.right : run.left) : (atStart ? run.left : run.right);
        }
    }
    return runs.empty() ? rowRect.left() : (rtl ? runs.front().right : runs.front().left);
}

qsizetype Shaped::positionAt(double x) const
{
    if (runs.empty())
        return start;
    const ShapedRun *best = &runs.front();
    double bestDistance = INFINITY;
    for (const ShapedRun &run : runs) {
        const double distance = x < run.left ? run.left - x : x > run.right ? x - run.right : 0;
        if (distance < bestDistance) {
            best = &run;
            bestDistance = distance;
        }
    }
    if (best->layout)
        return best->start + positionInRun(*best->layout, (x - best->left) / best->scale);
    const bool nearLeft = x < (best->left + best->right) / 2;
    return best->start + (nearLeft == rtl ? 1 : 0);
}

bool Shaped::covers(double x) const
{
    return std::any_of(runs.begin(), runs.end(), [x](const ShapedRun &run) { return x >= run.left && x <= run.right; });
}

void Shaped::draw(QPainter &painter, qsizetype from, qsizetype to, const QTextLayout::FormatRange &selection,
                  const QBrush &selectionBrush) const
{
    for (const ShapedRun &run : runs) {
        const qsizetype a = std::max(from, run.start);
        const qsizetype b = std::min(to, run.end());
        if (!run.layout) {
            if (b > a)
                painter.fillRect(QRectF(run.left, rowRect.top(), run.right - run.left, rowRect.height()), selectionBrush);
            continue;
        }
        QList<QTextLayout::FormatRange> ranges;
        if (b > a) {
            QTextLayout::FormatRange range = selection;
            range.start = int(a - run.start);
            range.length = int(b - a);
            ranges.append(range);
        }
        if (run.scale == 1) {
            run.layout->draw(&painter, QPointF(run.left, rowRect.top()), ranges);
            continue;
        }
        painter.save();
        painter.translate(run.left, rowRect.top());
        painter.scale(run.scale, 1);
        run.layout->draw(&painter, QPointF(0, 0), ranges);
        painter.restore();
    }
}

Shaped shapeRuns(const QString &text, qsizetype start, const std::vector<RowRun> &runs, const ShapeSetup &setup,
                 const QRectF &rowRect)
{
    Shaped shaped;
    shaped.start = start;
    shaped.length = text.size();
    shaped.rowRect = rowRect;
    shaped.rtl = setup.rtl;
    const qsizetype end = start + text.size();

    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(setup.rtl ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    // A stretch's trailing spaces are shaped with it, so a caret can stand after them.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTabStopDistance(TextMeasure::tabStopDistance());
    // Every row is the font's line height, its baseline where the font puts it, whatever taller
    // fallback font a character brings.
    const QFontMetricsF metrics(setup.font);
    const qreal baseline = (setup.rowHeight - metrics.height()) / 2 + metrics.ascent();

    auto place = [&](ShapedRun &run, double x, double width) {
        run.left = setup.rtl ? setup.base - x - width : setup.base + x;
        run.right = run.left + width;
    };
    for (const RowRun &r : runs) {
        const qsizetype from = std::max(start, r.start);
        const qsizetype to = std::min(end, r.start + r.length);
        if (to < from || (to == from && !(r.length == 0 && shaped.runs.empty())))
            continue;
        ShapedRun run;
        run.start = from;
        run.length = to - from;
        if (r.tab) {
            place(run, r.x, r.width);
            shaped.runs.push_back(std::move(run));
            continue;
        }
        QString piece = text.sliced(from - start, to - from);
        if (piece.endsWith(QChar(TextMeasure::SoftHyphen)) && !(setup.hyphenAtEnd && to == end))
            piece.back() = QChar(kWordJoiner);
        run.layout = std::make_shared<QTextLayout>(piece, setup.font);
        run.layout->setTextOption(option);
        // Without its glyphs kept, a layout shapes its whole text again for every x asked of it.
        run.layout->setCacheEnabled(true);
        run.layout->beginLayout();
        QTextLine line = run.layout->createLine();
        line.setLineWidth(kUnboundedWidth);
        line.setPosition(QPointF(0, baseline - line.ascent()));
        run.layout->endLayout();
        const double natural = line.naturalTextWidth();
        if (r.width > 0 && natural > r.width)
            run.scale = r.width / natural;
        place(run, r.x, natural * run.scale);
        shaped.runs.push_back(std::move(run));
    }
    return shaped;
}

} // namespace znk
