#include "TextMeasure.h"

#include <QTextOption>
#include <cmath>

namespace znk {

namespace {
// Longer pieces are rare (a row of a few hundred pixels holds few characters) and measured each time.
constexpr qsizetype CachedLength = 64;
constexpr qsizetype CacheEntries = 1 << 16;
} // namespace

TextMeasure::TextMeasure(const QFont &font) : m_font(font), m_metrics(font) {}

qreal TextMeasure::lineHeight() const { return m_metrics.lineSpacing(); }

bool TextMeasure::isMark(char16_t c) noexcept
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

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
    const qreal w = m_metrics.horizontalAdvance(QString(QChar(glyph)));
    m_marks.insert(glyph, w);
    return w;
}

// A default QTextOption reads -1 here, which Qt's layout takes as 80 pixels: say 80 outright, so
// that the rows counted and the rows painted place tabs alike.
qreal TextMeasure::tabStopDistance() noexcept { return 80; }

double TextMeasure::tabAdvance(double x) noexcept
{
    const double stop = tabStopDistance();
    return (std::floor(x / stop) + 1) * stop - x;
}

qreal TextMeasure::segmentWidth(QStringView text) const
{
    if (text.isEmpty())
        return 0;
    if (text.size() > CachedLength)
        return m_metrics.horizontalAdvance(text.toString());
    const QString key = text.toString();
    auto found = m_cache.constFind(key);
    if (found != m_cache.constEnd())
        return *found;
    if (m_cache.size() >= CacheEntries)
        m_cache.clear();
    const qreal w = m_metrics.horizontalAdvance(key);
    m_cache.insert(key, w);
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
