#include "TextMeasure.h"

#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <limits>

namespace znk {

namespace {
// Longer pieces are rare (a row of a few hundred pixels holds few characters) and measured each time.
constexpr qsizetype CachedLength = 64;
constexpr qsizetype CacheEntries = 1 << 16;
} // namespace

TextMeasure::TextMeasure(const QFont &font) : m_font(font), m_metrics(font) {}

// Qt gives U+FFFC (an object's place) a width of -1: nothing here is narrower than nothing.
qreal TextMeasure::shaped(const QString &text) const { return std::max<qreal>(0, m_metrics.horizontalAdvance(text)); }

qreal TextMeasure::lineHeight() const { return m_metrics.lineSpacing(); }

QChar TextMeasure::markGlyph(char16_t c) noexcept
{
    if (c < 0x20)
        return QChar(char16_t(0x2400 + c));
    if (c == 0x7f)
        return QChar(char16_t(0x2421));
    if (c == 0x85 || c == 0x2028 || c == 0x2029)
        return QChar(char16_t(0x2424));
    return QChar(char16_t(0x2426));
}

qreal TextMeasure::markWidth(char16_t c) const
{
    const char16_t glyph = markGlyph(c).unicode();
    auto found = m_marks.constFind(glyph);
    if (found != m_marks.constEnd())
        return *found;
    const qreal w = shaped(QString(QChar(glyph)));
    m_marks.insert(glyph, w);
    return w;
}

// Measured as Qt draws it: a layout whose text ends in a soft hyphen shows a hyphen there.
qreal TextMeasure::softHyphenWidth() const
{
    if (m_softHyphen < 0) {
        QTextLayout layout(QString(QChar(SoftHyphen)), m_font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1 << 24);
        layout.endLayout();
        m_softHyphen = std::max<qreal>(0, line.naturalTextWidth());
    }
    return m_softHyphen;
}

// A default QTextOption reads -1 here, which Qt's layout takes as 80 pixels: say 80 outright, so
// that the rows counted and the rows painted place tabs alike.
qreal TextMeasure::tabStopDistance() noexcept { return 80; }

double TextMeasure::tabAdvance(double x) noexcept
{
    const double stop = tabStopDistance();
    return (std::floor(x / stop) + 1) * stop - x;
}

// Below U+0250 (Latin) a piece's shaped width is its characters' advances and the kerning of
// each neighbouring pair, so those are measured once each and added up: a text of words that
// are all different costs no shaping at all. Other scripts join and reorder, and are shaped whole.
constexpr char16_t PairLimit = 0x250;

qreal TextMeasure::segmentWidth(QStringView text) const
{
    if (text.isEmpty())
        return 0;
    const char16_t *units = reinterpret_cast<const char16_t *>(text.data());
    const qsizetype n = text.size();
    if (std::all_of(units, units + n, [](char16_t c) { return c < PairLimit; })) {
        qreal w = unitWidth(units[0]);
        for (qsizetype i = 1; i < n; ++i)
            w += unitWidth(units[i]) + kerning(units[i - 1], units[i]);
        return w;
    }
    if (n == 1)
        return unitWidth(units[0]);
    if (n > CachedLength)
        return shaped(text.toString());
    const std::u16string_view key(units, size_t(n));
    auto found = m_cache.find(key);
    if (found != m_cache.end())
        return found->second;
    if (m_cache.size() >= CacheEntries)
        m_cache.clear();
    const qreal w = shaped(text.toString());
    m_cache.emplace(std::u16string(key), w);
    return w;
}

qreal TextMeasure::kerning(char16_t a, char16_t b) const
{
    if (m_pairs.empty())
        m_pairs.assign(size_t(PairLimit) * PairLimit, std::numeric_limits<float>::quiet_NaN());
    float &k = m_pairs[size_t(a) * PairLimit + b];
    if (std::isnan(k)) {
        const QChar pair[] = { QChar(a), QChar(b) };
        k = float(m_metrics.horizontalAdvance(QString(pair, 2)) - unitWidth(a) - unitWidth(b));
    }
    return k;
}

qreal TextMeasure::measureUnit(char16_t c) const
{
    if (m_units.empty())
        m_units.assign(0x10000, std::numeric_limits<qreal>::quiet_NaN());
    qreal &w = m_units[c];
    if (c == u'\t')
        w = 0;
    else if (isMark(c))
        w = markWidth(c);
    else
        w = shaped(QString(QChar(c)));
    return w;
}

double TextMeasure::advance(QStringView text, double x) const
{
    double w = 0;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\t' && !isMark(c))
            continue;
        w += segmentWidth(text.sliced(run, i - run));
        w += c == u'\t' ? tabAdvance(x + w) : markWidth(c);
        run = i + 1;
    }
    return w + segmentWidth(text.sliced(run));
}

} // namespace znk
