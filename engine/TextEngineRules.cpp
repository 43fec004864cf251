/*
 * Cuts texts at a NUL, counts their units and turns lone line breaks into CR LF, for UTF-16 text
 * and for single bytes. normalizeMemoLineBreaks sizes its result from countUnits, and
 * normalizeLineBreaks from normalizedLength; each then fills an uninitialized buffer in a second
 * pass. Both passes must agree on what a lone break is, or the fill would run past the buffer or
 * leave part of it unset. The functions keep no state between calls.
 */
#include "TextEngineRules.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace znk {

QStringView textBeforeNul(QStringView text) noexcept
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.first(nul);
}

QByteArrayView textBeforeNul(QByteArrayView bytes) noexcept
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.first(nul);
}

bool cutAtNul(QString &text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul < 0)
        return false;
    text.truncate(nul);
    return true;
}

namespace {

// The counts of u[from, to), one unit at a time; a pair needs u[i + 1] < u + n.
void countUnitsOneByOne(const char16_t *u, qsizetype from, qsizetype to, qsizetype n, UnitCounts &counts) noexcept
{
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = u[i];
        // Zero stands in after the last unit: it is neither LF nor a low surrogate, so a final CR
        // or high surrogate makes no pair.
        const char16_t after = i + 1 < n ? u[i + 1] : char16_t(0);
        counts.tabs += c == u'\t';
        counts.breakUnits += isMemoLineBreak(c);
        counts.lineBreaks += c == u'\r' && after == u'\n';
        counts.surrogatePairs += isSurrogatePair(c, after);
        counts.surrogates = counts.surrogates || (c & 0xf800) == 0xd800;
    }
}

} // namespace

UnitCounts countUnits(QStringView text) noexcept
{
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    UnitCounts counts;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Eight units a step, each compared with the unit after it for the pairs; the lanes count
    // in 16 bits and are added up before they could overflow.
    const __m128i tab = _mm_set1_epi16(0x09);
    const __m128i lf = _mm_set1_epi16(0x0a);
    const __m128i cr = _mm_set1_epi16(0x0d);
    const __m128i separator = _mm_set1_epi16(0x2029); // U+2028 with its low bit set
    const __m128i one = _mm_set1_epi16(1);
    const __m128i surrogateMask = _mm_set1_epi16(short(0xf800));
    const __m128i surrogate = _mm_set1_epi16(short(0xd800));
    const __m128i halfMask = _mm_set1_epi16(short(0xfc00));
    const __m128i low = _mm_set1_epi16(short(0xdc00));
    const auto total = [&one](__m128i lanes) {
        // Multiplying by one adds neighbouring 16-bit lanes into four 32-bit sums; the lanes are
        // read as signed, so they must stay below 32768.
        const __m128i sums = _mm_madd_epi16(lanes, one);
        alignas(16) qint32 four[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(four), sums);
        return qsizetype(four[0]) + four[1] + four[2] + four[3];
    };
    __m128i anySurrogate = _mm_setzero_si128();
    // A step reads nine units: eight at i and one more for the shifted load at i + 1.
    while (i + 9 <= n) {
        __m128i tabs = _mm_setzero_si128();
        __m128i breaks = _mm_setzero_si128();
        __m128i crlf = _mm_setzero_si128();
        __m128i pairs = _mm_setzero_si128();
        // At most 4096 steps run before the lanes are emptied, each adding at most 1 to a lane,
        // well within 32767.
        const qsizetype last = std::min(n - 9, i + 8 * 4095); // where this block's last step starts
        for (; i <= last; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u + i + 1));
            const __m128i isCr = _mm_cmpeq_epi16(v, cr);
            const __m128i isBreak = _mm_or_si128(_mm_or_si128(isCr, _mm_cmpeq_epi16(v, lf)),
                                                 _mm_cmpeq_epi16(_mm_or_si128(v, one), separator));
            const __m128i isHigh = _mm_cmpeq_epi16(_mm_and_si128(v, halfMask), surrogate);
            const __m128i nextLow = _mm_cmpeq_epi16(_mm_and_si128(w, halfMask), low);
            // A matching lane compares to all ones, which is -1, so subtracting it adds 1.
            tabs = _mm_sub_epi16(tabs, _mm_cmpeq_epi16(v, tab));
            breaks = _mm_sub_epi16(breaks, isBreak);
            crlf = _mm_sub_epi16(crlf, _mm_and_si128(isCr, _mm_cmpeq_epi16(w, lf)));
            pairs = _mm_sub_epi16(pairs, _mm_and_si128(isHigh, nextLow));
            anySurrogate = _mm_or_si128(anySurrogate, _mm_cmpeq_epi16(_mm_and_si128(v, surrogateMask), surrogate));
        }
        counts.tabs += total(tabs);
        counts.breakUnits += total(breaks);
        counts.lineBreaks += total(crlf);
        counts.surrogatePairs += total(pairs);
    }
    counts.surrogates = _mm_movemask_epi8(anySurrogate) != 0;
#endif
    // Up to eight units remain, or the whole text without SSE2: 20 units take steps at 0 and 8 and
    // leave 16 to 19. Pairs count where their first unit stands, so one across the border counts
    // once.
    countUnitsOneByOne(u, i, n, n, counts);
    return counts;
}

bool needsMemoLineBreaks(QStringView text) noexcept
{
    // One pass that stops at the first break to change, rather than two counts compared.
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (!isMemoLineBreak(c))
            continue;
        if (c == u'\r' && i + 1 < n && u[i + 1] == u'\n') {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

QString normalizeMemoLineBreaks(QStringView text)
{
    // Sized once from the counts (each lone break gains a unit), then filled run by run.
    const UnitCounts counts = countUnits(text);
    // Each CR LF put two units into breakUnits; what is left stands alone. For "a\r\nb\n" that is
    // 3 - 2 * 1 = 1, so 5 units become 6.
    const qsizetype lone = counts.breakUnits - 2 * counts.lineBreaks;
    if (lone == 0)
        return text.toString();
    QString out(text.size() + lone, Qt::Uninitialized);
    const char16_t *in = text.utf16();
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = in[i];
        if (!isMemoLineBreak(c))
            continue;
        // Copies the units since the last break, before CR LF is written in place of this one; run
        // marks the first unit not yet copied.
        o = std::copy(in + run, in + i, o);
        *o++ = u'\r';
        *o++ = u'\n';
        if (c == u'\r' && i + 1 < n && in[i + 1] == u'\n')
            ++i;
        run = i + 1;
    }
    std::copy(in + run, in + n, o);
    return out;
}

qsizetype memoCharacterCount(QStringView text) noexcept
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (isMemoLineBreak(c)) {
            count += 2;
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            ++count;
            // A pair is one character, so its low half is skipped: a letter, an LF and a pair give
            // 1 + 2 + 1 = 4.
            if (i + 1 < text.size() && isSurrogatePair(c, text[i + 1].unicode()))
                ++i;
        }
    }
    return count;
}

qsizetype normalizedLength(QByteArrayView bytes) noexcept
{
    const qsizetype n = bytes.size();
    // Starts from the length as it is and adds one for each lone break: CR LF LF is 3 bytes and
    // gives 4.
    qsizetype length = n;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            if (i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            else
                ++length;
        } else if (c == '\n') {
            ++length;
        }
    }
    return length;
}

QByteArray normalizeLineBreaks(QByteArrayView bytes)
{
    const qsizetype n = bytes.size();
    const qsizetype length = normalizedLength(bytes);
    // Normalizing never shortens, so an equal length means there is no lone break to change.
    if (length == n)
        return bytes.toByteArray();
    QByteArray out(length, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            *o++ = '\r';
            *o++ = '\n';
            // The LF of a CR LF is already written, so it is stepped over; LF CR is two lone
            // breaks and becomes four bytes.
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
        } else {
            *o++ = c;
        }
    }
    return out;
}

} // namespace znk
