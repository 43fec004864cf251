#include "FileText.h"

#include "TextEngineRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::array<char16_t, 128> kUpperHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

// All 256 bytes' characters, for the decoding loops.
constexpr std::array<char16_t, 256> kAll = [] {
    std::array<char16_t, 256> all {};
    for (int b = 0; b < 256; ++b)
        all[size_t(b)] = b < 0x80 ? char16_t(b) : kUpperHalf[size_t(b - 0x80)];
    return all;
}();

} // namespace

char16_t cp1250ToUnicode(unsigned char byte) noexcept
{
    return byte < 0x80 ? char16_t(byte) : kUpperHalf[byte - 0x80];
}

QString decodeCp1250(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(text.data());
    for (const char c : bytes)
        *o++ = kAll[static_cast<unsigned char>(c)];
    return text;
}

TDecodedText decodeFileText(QByteArrayView bytes, qsizetype capacity, const std::function<void(QStringView)> &handOn)
{
    const qsizetype n = bytes.size();
    TDecodedText d;
    // Normalising never shortens a text.
    if (n > capacity) {
        d.units = n;
        return d;
    }
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    // Decoded into a piece this long at a time, handed on when it is full.
    constexpr qsizetype kPiece = 2048;
    char16_t piece[kPiece + 1];
    qsizetype k = 0;
    qsizetype units = 0;
    // Hands the piece on once it is full; false when the text is known to be too long.
    const auto flush = [&] {
        if (k < kPiece)
            return true;
        units += k;
        if (units > capacity)
            return false;
        handOn(QStringView(piece, k));
        k = 0;
        return true;
    };
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = n; // the bytes to take the one-byte way
#if defined(__SSE2__)
        // Sixteen bytes at a time: with no CR or LF among them, or with CR LF pairs only, ASCII
        // is widened as it stands and the upper half goes through the table, without a branch a
        // byte (a pair's LF just past the sixteen is taken with them); sixteen with a CR or an LF
        // alone go the one-byte way that makes it CR LF.
        if (i + 16 <= n && k + 17 <= kPiece) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
            const unsigned crs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))));
            const unsigned lfs = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
            // An LF first among the sixteen follows no CR of theirs: the CR before it, if any,
            // took it along already.
            const unsigned lfAfter = i + 16 < n && b[i + 16] == '\n' ? 0x8000u : 0u;
            const bool pairsOnly = (crs & ~((lfs >> 1) | lfAfter)) == 0 && (lfs & ~(crs << 1)) == 0;
            if (pairsOnly) {
                d.tabs += std::popcount(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')))));
                d.lineBreaks += std::popcount(crs);
                if (_mm_movemask_epi8(v) == 0) {
                    const __m128i zero = _mm_setzero_si128();
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(piece + k), _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(piece + k + 8), _mm_unpackhi_epi8(v, zero));
                } else {
                    for (int j = 0; j < 16; ++j)
                        piece[k + j] = kAll[b[i + j]];
                }
                i += 16;
                k += 16;
                if (crs & 0x8000u) {
                    piece[k++] = u'\n';
                    ++i;
                }
                if (!flush()) {
                    d.units = units;
                    return d;
                }
                continue;
            }
            end = i + 16;
        }
#endif
        for (; i < end; ++i) {
            const unsigned char c = b[i];
            if (c == '\r' || c == '\n') {
                // A CR LF pair, a CR alone and an LF alone each become one CR LF.
                piece[k++] = u'\r';
                piece[k++] = u'\n';
                ++d.lineBreaks;
                if (c == '\r' && i + 1 < n && b[i + 1] == '\n')
                    ++i;
            } else {
                d.tabs += c == '\t';
                piece[k++] = kAll[c];
            }
            if (!flush()) {
                d.units = units;
                return d;
            }
        }
    }
    units += k;
    if (units > capacity) {
        d.units = units;
        return d;
    }
    if (k > 0)
        handOn(QStringView(piece, k));
    d.units = units;
    return d;
}

qsizetype fileTextUnits(QByteArrayView bytes) noexcept
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // A CR LF stays two units, a CR or an LF alone gains one: n + CRs + LFs - 2 pairs.
    qsizetype crs = 0;
    qsizetype lfs = 0;
    qsizetype pairs = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 17 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i + 1));
        const __m128i cr = _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'));
        const __m128i lf = _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'));
        if (_mm_movemask_epi8(_mm_or_si128(cr, lf)) == 0)
            continue;
        crs += std::popcount(unsigned(_mm_movemask_epi8(cr)));
        lfs += std::popcount(unsigned(_mm_movemask_epi8(lf)));
        pairs += std::popcount(unsigned(_mm_movemask_epi8(_mm_and_si128(cr, _mm_cmpeq_epi8(after, _mm_set1_epi8('\n'))))));
    }
#endif
    for (; i < n; ++i) {
        crs += b[i] == '\r';
        lfs += b[i] == '\n';
        pairs += b[i] == '\r' && i + 1 < n && b[i + 1] == '\n';
    }
    return n + crs + lfs - 2 * pairs;
}

qsizetype fileTextCut(QByteArrayView bytes, qsizetype position) noexcept
{
    position = std::clamp<qsizetype>(position, 0, bytes.size());
    if (position > 0 && position < bytes.size() && bytes[position - 1] == '\r' && bytes[position] == '\n')
        ++position;
    return position;
}

QString fileBytesToText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    (void)decodeFileText(bytes, std::numeric_limits<qsizetype>::max(), [&text](QStringView piece) { text.append(piece); });
    return text;
}
