// Reads one line of a text store in windows and finds its break opportunities and graphemes:
// shared by the memo's row index and the one-line field's x positions.
//
// Why one header of this length: its functions run once a unit in the inner loops of the row
// index and the line metrics and are inlined there; and its parts (the class table with Qt's pair
// and number rules, the fall-back to Qt's own answers per stretch, the grapheme scan) decide one
// thing together, a break or not, and are tested together against Qt (test_line_breaks).
#pragma once

#include "TextMeasure.h"
#include "TextStore.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace znk::detail {

// Break opportunities and graphemes depend on the units around them, so a line is read whole
// when it fits in a window, and a longer one in windows with this much context on both sides,
// a boundary trusted only away from an edge that is not the line's. (Qt's rules for numbers can
// look further back than that; in a line longer than a window such a break may differ.)
constexpr qsizetype Context = 32;
constexpr qsizetype WindowSize = 16384;
// A piece between two break opportunities that is longer than this starts a row of its own and
// breaks between graphemes without its whole width being measured.
constexpr qsizetype LongSegment = 4096;

inline bool isAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Latin letters: all of line-breaking class AL. (Digits are not: numbers have rules of their own.)
inline bool isLetter(char16_t c)
{
    return (char16_t(c | 0x20) >= u'a' && char16_t(c | 0x20) <= u'z') || (c >= 0xc0 && c <= 0x24f && c != 0xd7 && c != 0xf7);
}

// The first unit from u on (before end) that is not a Latin letter; eight at a time where the
// processor can.
inline const char16_t *latinLetterRunEnd(const char16_t *u, const char16_t *end)
{
#if defined(__SSE2__) || defined(_M_X64)
    const __m128i lower = _mm_set1_epi16(0x20);
    const __m128i a = _mm_set1_epi16(u'a');
    const __m128i az = _mm_set1_epi16(u'z' - u'a');
    const __m128i first = _mm_set1_epi16(0xc0);
    const __m128i span = _mm_set1_epi16(0x24f - 0xc0);
    const __m128i times = _mm_set1_epi16(0xd7);
    const __m128i divided = _mm_set1_epi16(0xf7);
    const __m128i zero = _mm_setzero_si128();
    for (; end - u >= 8; u += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(u));
        // (c | 0x20) - 'a' <= 25, or c - 0xc0 <= 0x18f but for × and ÷ (unsigned, by saturation)
        const __m128i ascii = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(_mm_or_si128(v, lower), a), az), zero);
        const __m128i latin = _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi16(v, times), _mm_cmpeq_epi16(v, divided)),
                                               _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, first), span), zero));
        const unsigned others = ~unsigned(_mm_movemask_epi8(_mm_or_si128(ascii, latin))) & 0xffffu;
        if (others != 0)
            return u + std::countr_zero(others) / 2;
    }
#endif
    while (u < end && isLetter(*u))
        ++u;
    return u;
}

// Characters among which breaks follow the plain rule nextBreak scans for.
inline bool isPlain(char16_t c)
{
    return isLetter(c) || c == u' ' || c == u',' || c == u'.' || c == u';' || c == u':' || c == u'!' || c == u'?'
        || c == u'\r' || c == u'\n';
}

// Punctuation and currency signs that join no grapheme, before or after them, except by what
// comes before (a mark or a joiner after them is theirs): dashes, quotes, ellipsis, primes ...
// (U+2010 to U+205E, but for the pictographs ‼ and ⁉ that follow a joiner), and U+20A0 to U+20C0.
inline bool isLoneGrapheme(char16_t c)
{
    return (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205e && c != 0x203c && c != 0x2049) || (c >= 0x20a0 && c <= 0x20c0);
}

// Pictographs outside the BMP that break as ideographs do among the characters above: a break
// before one whatever comes before it, and after one before a letter or another, but not before
// a space, , . ; : ! or ?. Asked of Qt's own line breaking once for each, and remembered by
// each thread that wraps.
inline bool breaksAsIdeograph(char32_t c)
{
    constexpr char32_t First = 0x1f300;
    constexpr char32_t Last = 0x1faff;
    if (c < First || c > Last)
        return false;
    static thread_local std::vector<signed char> known(Last - First + 1, -1);
    signed char &k = known[c - First];
    if (k < 0) {
        const QString self = QString::fromUcs4(&c, 1);
        auto breaksAt = [](const QString &text, qsizetype p) {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
            finder.setPosition(p);
            return finder.isAtBoundary();
        };
        bool fits = true;
        for (const QString &before : { QStringLiteral("a"), QStringLiteral(" "), QStringLiteral(","), QStringLiteral("!"), self })
            fits = fits && breaksAt(QStringLiteral("a") + before + self + QStringLiteral("a"), 1 + before.size());
        for (const QString &after : { QStringLiteral("a"), self })
            fits = fits && breaksAt(QStringLiteral("a") + self + after, 1 + self.size());
        for (const QString &after : { QStringLiteral(" "), QStringLiteral(","), QStringLiteral("!") })
            fits = fits && !breaksAt(QStringLiteral("a") + self + after + QStringLiteral("a"), 1 + self.size());
        k = fits ? 1 : 0;
    }
    return k == 1;
}

// Qt's line breaking for the characters most texts are made of, in one pass: their break classes
// (letters, digits, spaces, the usual punctuation, quotes, dashes, brackets, Arabic letters,
// CJK ideographs and kana), Qt's rule for numbers, and the pair rules between the classes, the
// pairs' answers asked of Qt itself once (so that they are the running Qt's). Anything else is
// left to LineReader's other ways.
namespace fastbreaks {

enum Class : quint8 { Odd, AL, ALC, ALM, NU, SP, IS, EX, OP, CP, CL, QU, GL, BA, B2, HY, SY, IN, PR, PO, ID, NS, TB, HL, CM, ZWJ, GLX,
                      RI, EB, EM, Count };

// The class of a unit that is a character by itself (not a surrogate), Odd for the rest.
// AL: letters of a script of their own; ALC: symbols that break as letters do but belong to no
// script (they take the script of the text around them, as Thai's rules of its own may too);
// ALM: the same, but math symbols, which Qt's number rule takes as IS. HL: Hebrew letters, which
// break as letters do but keep a hyphen or a dash right after them (the scan leaves that to Qt).
// CM: combining marks, ZWNJ and variation selectors, which take the class of what they follow;
// ZWJ, which does the same and joins what follows it; GLX: the grapheme joiner and the marks
// that do not break as marks do but as a no-break space, yet join the grapheme before them.
// Outside the BMP (fastClassAt): RI, regional indicators, which pair up; EB, the pictographs a
// skin tone (EM) joins; ID for other pictographs.
struct ClassTable {
    quint8 cls[0x10000] {};
    ClassTable()
    {
        auto set = [this](char16_t from, char16_t to, Class k) {
            for (char32_t u = from; u <= to; ++u)
                cls[u] = k;
        };
        set(u'a', u'z', AL);
        set(u'A', u'Z', AL);
        set(0xc0, 0x24f, AL);
        cls[0xd7] = Odd; // × and ÷: ambiguous width, math
        cls[0xf7] = Odd;
        for (char16_t u : { u'#', u'&', u'*', u'@', u'^', u'_', u'`', char16_t(0xa9), char16_t(0xae), char16_t(0xb5),
                            char16_t(0xaa), char16_t(0xba), char16_t(0xa7) })
            cls[u] = ALC;
        for (char16_t u : { u'<', u'=', u'>', u'~', char16_t(0xac) })
            cls[u] = ALM;
        set(u'0', u'9', NU);
        cls[u' '] = SP;
        for (char16_t u : { u',', u'.', u':', u';' })
            cls[u] = IS;
        cls[u'!'] = EX;
        cls[u'?'] = EX;
        for (char16_t u : { u'(', u'[', u'{', char16_t(0xa1), char16_t(0xbf), char16_t(0x201a), char16_t(0x201e) })
            cls[u] = OP;
        cls[u')'] = CP;
        cls[u']'] = CP;
        for (char16_t u : { u'}', char16_t(0x3001), char16_t(0x3002), char16_t(0x300d), char16_t(0x300f) })
            cls[u] = CL;
        for (char16_t u : { u'"', u'\'', char16_t(0xab), char16_t(0xbb), char16_t(0x2018), char16_t(0x2019), char16_t(0x201b),
                            char16_t(0x201c), char16_t(0x201d), char16_t(0x201f), char16_t(0x2039), char16_t(0x203a) })
            cls[u] = QU;
        cls[0xa0] = GL;
        cls[0x2011] = GL;
        cls[0x202f] = GL;
        for (char16_t u : { u'|', char16_t(0x2010), char16_t(0x2012), char16_t(0x2013) })
            cls[u] = BA;
        cls[0x2014] = B2;
        cls[u'-'] = HY;
        cls[u'/'] = SY;
        set(0x2024, 0x2026, IN);
        for (char16_t u : { u'$', u'+', u'\\', char16_t(0xa3), char16_t(0xa5), char16_t(0xb1), char16_t(0x20ac) })
            cls[u] = PR;
        for (char16_t u : { u'%', char16_t(0xa2), char16_t(0xb0), char16_t(0x2030), char16_t(0x2032), char16_t(0x2033) })
            cls[u] = PO;
        set(0x621, 0x63a, AL); // Arabic letters
        set(0x641, 0x64a, AL);
        cls[0x60c] = IS; // Arabic comma
        set(0x5d0, 0x5ea, HL); // Hebrew letters
        set(0x3400, 0x4dbf, ID); // CJK ideographs
        set(0x4e00, 0x9fff, ID);
        set(0x3041, 0x3096, ID); // hiragana
        set(0x30a1, 0x30fa, ID); // katakana
        // small kana and the prolonged sound mark: Qt takes them as NS
        for (char16_t u : { 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308e, 0x3095, 0x3096,
                            0x30a1, 0x30a3, 0x30a5, 0x30a7, 0x30a9, 0x30c3, 0x30e3, 0x30e5, 0x30e7, 0x30ee, 0x30f5, 0x30f6,
                            0x30fc })
            cls[u] = NS;
        cls[u'\t'] = TB;
        // Combining marks, in the blocks of scripts whose marks break as marks do (Thai's and
        // its neighbours' are broken by rules of their own and stay out).
        auto marks = [this](char16_t from, char16_t to) {
            for (char32_t u = from; u <= to; ++u) {
                const QChar::Category c = QChar::category(u);
                if (c == QChar::Mark_NonSpacing || c == QChar::Mark_SpacingCombining || c == QChar::Mark_Enclosing)
                    cls[u] = CM;
            }
        };
        marks(0x300, 0x36f);
        cls[0x34f] = GLX;
        set(0x35c, 0x362, GLX);
        marks(0x483, 0x489); // Cyrillic
        marks(0x591, 0x5c7); // Hebrew points
        marks(0x610, 0x61a); // Arabic
        marks(0x64b, 0x65f);
        cls[0x670] = CM;
        marks(0x6d6, 0x6ed);
        marks(0x1ab0, 0x1aff);
        marks(0x1dc0, 0x1dff);
        marks(0x20d0, 0x20f0);
        marks(0xfe20, 0xfe2f);
        set(0xfe00, 0xfe0f, CM); // variation selectors
        cls[0x200c] = CM; // zero width non-joiner
        cls[0x200d] = ZWJ;
        // Devanagari and the Indic scripts after it: letters, digits, marks; the dandas break
        // after them.
        for (char32_t u = 0x900; u <= 0xdff; ++u) {
            switch (QChar::category(u)) {
            case QChar::Letter_Other: cls[u] = AL; break;
            case QChar::Number_DecimalDigit: cls[u] = NU; break;
            case QChar::Mark_NonSpacing: case QChar::Mark_SpacingCombining: case QChar::Mark_Enclosing: cls[u] = CM; break;
            default: break;
            }
        }
        cls[0x964] = BA;
        cls[0x965] = BA;
        cls[0xd4e] = Odd; // Malayalam's dot reph joins what follows it
    }
};
inline const ClassTable classTable;

inline Class classOf(char16_t c)
{
    return Class(classTable.cls[c]);
}

// After one of these the state of Qt's line breaking is the same whatever came before: a letter
// or an ideograph of a script of its own, which also ends a run of Thai.
inline bool resetsState(Class k) { return k == AL || k == ID || k == HL; }

// Qt's rule for numbers: a run like (PR|PO)? (OP|HY)? NU (NU|SY|IS)* (CL|CP)? (PR|PO)? has no
// breaks inside, worked out as it goes by a table of actions.
enum NumberClass : quint8 { XX, PRPO, OPHY, NUM, SYIS, CLCP };
enum NumberAction : quint8 { None, Start, Continue, Stop };
inline NumberClass numberClassOf(Class k)
{
    switch (k) {
    case PR: case PO: return PRPO;
    case OP: case HY: return OPHY;
    case NU: return NUM;
    case SY: case IS: case ALM: return SYIS;
    case CL: case CP: return CLCP;
    default: return XX;
    }
}
inline NumberAction numberAction(NumberClass last, NumberClass now)
{
    static constexpr NumberAction table[6][6] = {
        //  XX     PRPO      OPHY      NUM       SYIS      CLCP
        { None, Start, Start, Start, None, None }, // XX
        { None, Start, Continue, Continue, None, None }, // PRPO
        { None, Start, Start, Continue, None, None }, // OPHY
        { Stop, Stop, Stop, Continue, Continue, Continue }, // NUM
        { Stop, Stop, Stop, Continue, Continue, Continue }, // SYIS
        { Stop, Continue, Stop, Stop, Stop, Stop }, // CLCP
    };
    return table[last][now];
}

// A character of each class, to ask Qt how the class breaks.
inline const std::array<QString, Count> &samples()
{
    static const std::array<QString, Count> table = [] {
        std::array<QString, Count> t;
        const char32_t sample[Count] = { 0, U'a', U'@', U'=', U'1', U' ', U',', U'!', U'(', U')', U'}', U'"', 0xa0, 0x2013,
                                         0x2014, U'-', U'/', 0x2026, U'$', U'%', 0x4e00, 0x3041, U'\t', 0x5d0, 0x301, 0x200d,
                                         0x34f, 0x1f1f8, 0x1f44d, 0x1f3fb };
        for (int k = AL; k < Count; ++k)
            t[size_t(k)] = QString::fromUcs4(&sample[k], 1);
        return t;
    }();
    return table;
}

// A text that puts `c` in every company the one-pass scan can put it in: after and before a
// character of each class, directly and after a space, and inside numbers; each probe after a
// Latin letter. Two characters whose breaks in it are the same break alike wherever the scan
// meets them.
inline QString probeText(const QString &c)
{
    const QString a = QStringLiteral("a");
    const auto pair = [&a](const QString &first, const QString &second) {
        return a + first + second + QStringLiteral("a a") + first + u' ' + second + QStringLiteral(")$a");
    };
    QString text;
    for (int k = AL; k < Count; ++k) {
        if (k == SP)
            continue;
        const QString &x = samples()[size_t(k)];
        text += pair(x, c) + u' ' + pair(c, x) + u' ';
    }
    return text + QStringLiteral("a1") + c + QStringLiteral("1a a1") + c + QStringLiteral(")$a a$") + c
        + QStringLiteral("1a a(") + c + QStringLiteral("1)$a");
}

// Qt's line-break opportunities in `text`, one bit a character (none falls inside one): the
// same for two texts that differ in a character of one unit against one of two.
inline std::vector<bool> finderBreakBits(const QString &text)
{
    std::vector<bool> bits;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype q = 0; q <= text.size(); ++q) {
        if (q > 0 && q < text.size() && text[q].isLowSurrogate() && text[q - 1].isHighSurrogate())
            continue;
        finder.setPosition(q);
        bits.push_back(finder.isAtBoundary());
    }
    return bits;
}

// Whether Qt breaks before a character of class `after` that follows one of class `before`
// directly (bit 0) or after spaces (bit 1). Asked of Qt once, in one text: each pair after a
// letter, followed by what keeps the number rule from taking the answer back. (CM and ZWJ take
// no part: the scan never looks them up.)
inline const std::array<std::array<quint8, Count>, Count> &pairBreaks()
{
    static const auto table = [] {
        std::array<std::array<quint8, Count>, Count> t {};
        QString text;
        std::vector<std::tuple<int, int, int, qsizetype>> probes; // before, after, spaced, position
        const auto inTable = [](int k) { return k != SP && k != CM && k != ZWJ; };
        for (int a = AL; a < Count; ++a) {
            for (int b = AL; b < Count; ++b) {
                if (!inTable(a) || !inTable(b))
                    continue;
                for (int spaced = 0; spaced < 2; ++spaced) {
                    text += u'a';
                    text += samples()[size_t(a)];
                    if (spaced)
                        text += u' ';
                    probes.emplace_back(a, b, spaced, text.size());
                    text += samples()[size_t(b)];
                    const NumberClass n = numberClassOf(Class(b));
                    text += n == NUM || n == SYIS ? QStringLiteral(")$a") : n == CLCP ? QStringLiteral("$a") : QStringLiteral("a");
                }
            }
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        for (const auto &[a, b, spaced, at] : probes) {
            finder.setPosition(at);
            if (finder.isAtBoundary())
                t[size_t(a)][size_t(b)] |= quint8(1 << spaced);
        }
        return t;
    }();
    return table;
}

// The classes that start no number and have no rule of their own: between them only the pairs
// decide.
inline const std::array<bool, Count> &quickClasses()
{
    static const std::array<bool, Count> table = [] {
        std::array<bool, Count> t {};
        for (int k = AL; k < Count; ++k) {
            const NumberClass n = numberClassOf(Class(k));
            t[size_t(k)] = (n == XX || n == SYIS || n == CLCP) && k != SP && k != CM && k != ZWJ && k != GLX && k != RI
                && k != EB && k != EM;
        }
        return t;
    }();
    return table;
}

// Whether, as the word scan takes it, Qt breaks nowhere inside a word of letters nor before a
// , . ; : ! or ? after it, and after one space before a letter after either.
inline bool wordsBreakPlainly()
{
    static const bool plainly = [] {
        const auto &pairs = pairBreaks();
        return pairs[AL][AL] == 2 && (pairs[AL][IS] & 1) == 0 && (pairs[AL][EX] & 1) == 0 && (pairs[IS][AL] & 2) != 0
            && (pairs[EX][AL] & 2) != 0;
    }();
    return plainly;
}

// The class of a pictograph the table does not hold (U+2600 to U+27BF, U+1F000 to U+1FAFF but
// for regional indicators and skin tones): ID or EB if it breaks in Qt exactly as that class's
// sample does in every company, else Odd. Asked once for each, and remembered by each thread.
inline Class pictographClass(char32_t c)
{
    const bool bmp = c >= 0x2600 && c <= 0x27bf;
    if (!bmp && (c < 0x1f000 || c > 0x1faff))
        return Odd;
    static thread_local std::vector<signed char> known(0x27bf - 0x2600 + 1 + 0x1faff - 0x1f000 + 1, -1);
    signed char &k = known[bmp ? c - 0x2600 : c - 0x1f000 + 0x27bf - 0x2600 + 1];
    if (k < 0) {
        static const std::vector<bool> asId = finderBreakBits(probeText(samples()[ID]));
        static const std::vector<bool> asEb = finderBreakBits(probeText(samples()[EB]));
        const std::vector<bool> bits = finderBreakBits(probeText(QString::fromUcs4(&c, 1)));
        k = bits == asId ? ID : bits == asEb ? EB : Odd;
    }
    return Class(k);
}

} // namespace fastbreaks

// Whether a unit is a grapheme by itself as far as the units around it go, given that neither is
// a CR: below U+0300 (but a C0 control's neighbour is no mark either), the punctuation that joins
// nothing, and every character the line-break table knows but marks and joiners (letters,
// ideographs, kana: none of them extends, prepends or joins).
inline bool joinsNothing(char16_t c)
{
    using namespace fastbreaks;
    const Class k = classOf(c);
    return c < 0x300 || isLoneGrapheme(c) || (k != Odd && k != CM && k != ZWJ && k != GLX);
}

// One hard line of the store, read in windows, with its break opportunities and graphemes.
class LineReader {
public:
    // `window`: how much to read at a time; small for a look at a few positions.
    LineReader(const TextStore &store, qsizetype lineStart, qsizetype lineEnd, qsizetype window = WindowSize)
        : m_store(store), m_lineStart(lineStart), m_lineEnd(lineEnd), m_window(window)
    {
    }
    // Reads its windows from `source` (the store's units from `sourceStart`, which must outlive
    // the reader) where it holds them, instead of copying them from the store.
    LineReader(const TextStore &store, qsizetype lineStart, qsizetype lineEnd, QStringView source, qsizetype sourceStart)
        : m_store(store), m_lineStart(lineStart), m_lineEnd(lineEnd), m_window(WindowSize), m_source(source),
          m_sourceStart(sourceStart)
    {
    }

    [[nodiscard]] qsizetype lineEnd() const { return m_lineEnd; }

    // The next break opportunity after p if one comes within `limit` units, else -1. The line's
    // end counts as one.
    qsizetype nextBreak(qsizetype p, qsizetype limit)
    {
        const qsizetype to = std::min(m_lineEnd, p + limit);
        cover(p, to);
        const qsizetype q = scanBreak(p, to);
        if (q != Unknown) {
            m_scan.returned = q;
            return q;
        }
        m_scan.valid = false;
        return slowBreak(p, to);
    }

private:
    // The same from Qt's answers where the one-pass scan does not know the characters.
    qsizetype slowBreak(qsizetype p, qsizetype to)
    {
        qsizetype j = p + 1;
        bool plain = plainBefore(p);
        for (;;) {
            if (plain) {
                const Scan s = scanPlain(j, to);
                if (!s.odd)
                    return s.at;
                j = s.at;
            }
            // The pair before j is not among the plain ones: Qt's breaks around it, asked for
            // the stretch from the last Latin letter before it to the first after it.
            const Stretch st = oddStretch(j);
            if (!st.found)
                return finderBreak(j, to);
            for (qsizetype q = j; q <= st.last; ++q) {
                if (q > to)
                    return -1;
                if (q == m_lineEnd)
                    return q;
                if (((st.breaks >> (q - st.first)) & 1) && !splitsPair(q) && isGraphemeBoundary(q))
                    return q;
            }
            // A Latin letter ends the stretch: the plain scan goes on after it.
            j = st.last + 1;
            plain = true;
        }
    }

public:
    // p must be in the window, away from its edges.
    bool isGraphemeBoundary(qsizetype p)
    {
        const char16_t c = unit(p);
        if (c < 0x300 && !(c == u'\n' && unit(p - 1) == u'\r'))
            return true;
        if (isLoneGrapheme(c) && p > m_bufStart && (unit(p - 1) < 0x300 || isLoneGrapheme(unit(p - 1))))
            return true;
        if (splitsPair(p))
            return false;
        QTextBoundaryFinder &finder = graphemes();
        finder.setPosition(p - m_bufStart);
        return finder.isAtBoundary();
    }

    qsizetype nextGrapheme(qsizetype p)
    {
        if (p + 1 >= m_lineEnd)
            return m_lineEnd;
        cover(p, std::min(m_lineEnd, p + 2));
        const char16_t c = unit(p);
        const char16_t n = unit(p + 1);
        // Below U+0300 nothing joins a grapheme except CR LF, nor does the punctuation that
        // joins nothing, and a pictograph joins nothing before it but a skin tone.
        if (c == u'\r')
            return n == u'\n' ? p + 2 : p + 1;
        if (joinsNothing(c) && joinsNothing(n))
            return p + 1;
        if (c < 0x300 && c != u'\r' && QChar::isHighSurrogate(n) && p + 2 < m_lineEnd) {
            cover(p, p + 3);
            const char16_t low = unit(p + 2);
            if (QChar::isLowSurrogate(low)) {
                const char32_t next = QChar::surrogateToUcs4(n, low);
                if (breaksAsIdeograph(next) && (next < 0x1f3fb || next > 0x1f3ff))
                    return p + 1;
            }
        }
        cover(p, std::min(m_lineEnd, p + 256));
        QTextBoundaryFinder &finder = graphemes();
        finder.setPosition(p - m_bufStart);
        qsizetype q = finder.toNextBoundary();
        q = std::min(m_lineEnd, q < 0 ? m_bufEnd : q + m_bufStart);
        return q < m_lineEnd && splitsPair(q) ? q + 1 : q;
    }

    // Whether p stands between the halves of a surrogate pair. Qt's finders can say there is a
    // boundary there (Thai before a pictograph), which no row or grapheme may ever start at.
    [[nodiscard]] bool splitsPair(qsizetype p) const
    {
        return p > m_bufStart && p < m_bufEnd && QChar::isLowSurrogate(unit(p)) && QChar::isHighSurrogate(unit(p - 1));
    }

    // Whether a row may start at p without breaking a piece.
    bool isBreak(qsizetype p)
    {
        if (p <= m_lineStart || p >= m_lineEnd)
            return true;
        cover(p, p + 1);
        if ((isAsciiAlnum(unit(p - 1)) && isAsciiAlnum(unit(p))) || splitsPair(p))
            return false;
        QTextBoundaryFinder &finder = lines();
        finder.setPosition(p - m_bufStart);
        return finder.isAtBoundary();
    }

    // The end of the run from p (before `to`) of units that are graphemes by themselves and
    // are neither tabs nor marks; covers it.
    qsizetype plainRun(qsizetype p, qsizetype to)
    {
        to = std::min(to, p + std::max<qsizetype>(m_window / 2, 64));
        cover(p, std::min(m_lineEnd, to + 1));
        const char16_t *u = pointer(p);
        const char16_t *end = u + (to - p);
        // The unit after the run's last one must be known: it could join it.
        const bool lastKnown = to < m_lineEnd;
        for (; u < end; ++u) {
            const char16_t c = *u;
            if (c >= 0x300 || c == u'\r' || c == u'\t' || TextMeasure::isMark(c))
                break;
            if ((u + 1 < end || lastKnown) && !joinsNothing(u[1]))
                break;
        }
        return p + (u - pointer(p));
    }

    // The end of the run of units equal to the one at p (p in the window), read from the store
    // without copies past the window: a run can be the whole of a line of megabytes.
    qsizetype sameUnitsEnd(qsizetype p)
    {
        const char16_t c = unit(p);
        qsizetype at = p;
        while (at < m_bufEnd && unit(at) == c)
            ++at;
        if (at < m_bufEnd || at >= m_lineEnd)
            return at;
        m_store.forEachChunk(at, m_lineEnd - at, [&](QStringView chunk) {
            const char16_t *u = reinterpret_cast<const char16_t *>(chunk.data());
            const char16_t *const stop = u + chunk.size();
            const char16_t *i = u;
            while (i < stop && *i == c)
                ++i;
            at += i - u;
            return i == stop;
        });
        return at;
    }

    // The window's units from p on; p must lie in what the last call covered.
    [[nodiscard]] const char16_t *pointer(qsizetype p) const
    {
        return reinterpret_cast<const char16_t *>(m_text.data()) + (p - m_bufStart);
    }

    // [from, to) must lie in what the last call covered.
    [[nodiscard]] QStringView view(qsizetype from, qsizetype to) const
    {
        return m_text.sliced(from - m_bufStart, to - from);
    }
    [[nodiscard]] char16_t unit(qsizetype p) const { return m_text[p - m_bufStart].unicode(); }

    // Makes sure [from, to) and the context around it are in the window.
    void cover(qsizetype from, qsizetype to)
    {
        const bool startOk = from - Context >= m_bufStart || m_bufStart == m_lineStart;
        const bool endOk = to + Context <= m_bufEnd || m_bufEnd == m_lineEnd;
        if (startOk && endOk && m_bufEnd > m_bufStart)
            return;
        // A line that fits in one window is read whole, so that its breaks see all of it.
        const bool whole = m_lineEnd - m_lineStart <= std::max(m_window, WindowSize);
        m_bufStart = whole ? m_lineStart : std::max(m_lineStart, from - Context);
        m_bufEnd = whole ? m_lineEnd : std::min(m_lineEnd, std::max(to, from + m_window) + Context);
        if (m_bufStart >= m_sourceStart && m_bufEnd <= m_sourceStart + m_source.size()) {
            m_text = m_source.sliced(m_bufStart - m_sourceStart, m_bufEnd - m_bufStart);
        } else {
            m_buf = m_store.mid(m_bufStart, m_bufEnd - m_bufStart);
            m_text = m_buf;
        }
        m_lines.reset();
        m_graphemes.reset();
        m_stretch.found = false;
    }

private:
    static constexpr qsizetype Unknown = -2;

    // The one-pass scan: Qt's line breaking state after the units before `head`, kept between
    // calls that go on from the break the last one gave. Breaks found ahead of the caller wait
    // in `ready`; those that a number going on could still take back wait in `pending`.
    struct ScanState {
        bool valid { false };
        qsizetype returned { -1 };
        qsizetype head { 0 };
        fastbreaks::Class cls { fastbreaks::AL }; // the last class that is not a space
        fastbreaks::Class lcls { fastbreaks::AL }; // the class of the unit before head
        fastbreaks::NumberClass ns { fastbreaks::XX };
        qsizetype nestart { 0 };
        std::vector<qsizetype> ready;
        size_t readyAt { 0 };
        std::vector<qsizetype> pending;
    };
    ScanState m_scan;

    // The class of the character at i and its length in units; pictographs that break as
    // ideographs do are taken as ideographs.
    fastbreaks::Class fastClassAt(qsizetype i, int &units) const
    {
        const char16_t c = unit(i);
        units = 1;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= m_bufEnd || !QChar::isLowSurrogate(unit(i + 1)))
                return fastbreaks::Odd;
            const char32_t cp = QChar::surrogateToUcs4(c, unit(i + 1));
            units = 2;
            if (cp >= 0x1f1e6 && cp <= 0x1f1ff)
                return fastbreaks::RI;
            if (cp >= 0x1f3fb && cp <= 0x1f3ff)
                return fastbreaks::EM;
            return fastbreaks::pictographClass(cp);
        }
        const fastbreaks::Class k = fastbreaks::classOf(c);
        return k == fastbreaks::Odd && c >= 0x2600 && c <= 0x27bf ? fastbreaks::pictographClass(c) : k;
    }

    // Whether the character before i may be an extended pictograph (i after the window's start).
    [[nodiscard]] bool followsPictograph(qsizetype i) const
    {
        const char16_t c = unit(i - 1);
        if (c == 0xa9 || c == 0xae || (c >= 0x2000 && c <= 0x2bff) || (c >= 0x3000 && c <= 0x3300))
            return true;
        if (!QChar::isLowSurrogate(c) || i - 2 < m_bufStart || !QChar::isHighSurrogate(unit(i - 2)))
            return false;
        const char32_t cp = QChar::surrogateToUcs4(unit(i - 2), c);
        return cp >= 0x1f000 && !(cp >= 0x1f1e6 && cp <= 0x1f1ff) && !(cp >= 0x1f3fb && cp <= 0x1f3ff);
    }

    // Starts the scan at the line's start, in the state Qt's line breaking starts a text in,
    // when the characters before the line's first letter are known ones and that letter's
    // script is not broken by rules of its own (they take its script, and Thai's breaks come
    // from a dictionary): a letter the table knows, or no other character with a script comes.
    bool startAtLineStart(qsizetype p)
    {
        using namespace fastbreaks;
        const qsizetype until = std::min(m_bufEnd, m_lineStart + 64);
        for (qsizetype q = m_lineStart;;) {
            if (q >= m_lineEnd)
                break;
            if (q >= until)
                return false;
            if (resetsState(classOf(unit(q))))
                break;
            int units = 1;
            if (fastClassAt(q, units) == Odd)
                return false;
            q += units;
        }
        int units = 1;
        const Class first = fastClassAt(m_lineStart, units);
        m_scan.valid = true;
        // The first character follows no class: a mark or a joiner is taken as a letter, a
        // space leaves the state of a letter and a space.
        m_scan.cls = first == CM || first == ZWJ || first == SP ? AL : first;
        m_scan.lcls = first;
        m_scan.ns = XX;
        m_scan.nestart = m_lineStart;
        m_scan.head = m_lineStart + units;
        m_scan.ready.clear();
        m_scan.readyAt = 0;
        m_scan.pending.clear();
        m_scan.returned = p;
        return true;
    }

    // Starts the scan at p: back from it over known characters to one after which Qt's state
    // is known (a letter or an ideograph after a unit that joins nothing to it). False if there
    // is none near.
    bool startScan(qsizetype p)
    {
        using namespace fastbreaks;
        const qsizetype from = std::max(m_bufStart, p - 64);
        qsizetype r = -1;
        for (qsizetype k = p; k >= from; --k) {
            int units = 0;
            const Class c = QChar::isLowSurrogate(unit(k)) ? Odd : classOf(unit(k));
            if (resetsState(c)) {
                if (k == m_lineStart) {
                    r = k;
                    break;
                }
                // Qt's rule for numbers reaches across a letter after a joiner, and only there.
                if (k > m_bufStart && unit(k - 1) != 0x200d) {
                    r = k;
                    break;
                }
                return false;
            }
            if (k == m_lineStart)
                return startAtLineStart(p);
            if (c == Odd) {
                // a pictograph, flag or skin tone whose class is known is no stop (nor a start:
                // it takes the script of the text around it)
                if (!QChar::isLowSurrogate(unit(k))) {
                    if (fastClassAt(k, units) == Odd)
                        return false;
                    continue;
                }
                if (!(k - 1 >= m_bufStart && QChar::isHighSurrogate(unit(k - 1))))
                    return false;
                if (fastClassAt(k - 1, units) == Odd)
                    return false;
                --k;
            }
        }
        if (r < 0)
            return false;
        m_scan.valid = true;
        m_scan.cls = m_scan.lcls = classOf(unit(r));
        m_scan.ns = XX;
        m_scan.nestart = r;
        m_scan.head = r + 1;
        m_scan.ready.clear();
        m_scan.readyAt = 0;
        m_scan.pending.clear();
        m_scan.returned = p;
        return true;
    }

    // The next break after p up to `to` from the one-pass scan, -1 for none, Unknown where the
    // scan meets a character it does not know (or would have to read past the window).
    qsizetype scanBreak(qsizetype p, qsizetype to)
    {
        using namespace fastbreaks;
        if (!(m_scan.valid && m_scan.returned == p && m_scan.head <= m_bufEnd) && !startScan(p))
            return Unknown;
        ScanState &s = m_scan;
        const auto &pairs = pairBreaks();
        if (s.cls == AL && s.lcls != SP && s.lcls != ZWJ && s.ns == XX && s.readyAt >= s.ready.size() && s.pending.empty()
            && wordsBreakPlainly()) {
            // Inside a word of Latin letters, where most breaks of most texts are: no break up to
            // the word's end, nor before a , . ; : ! or ? after it, and a break after the one
            // space that follows if a letter comes.
            const char16_t *const base = pointer(0);
            const char16_t *const end = base + std::min({ m_bufEnd, m_lineEnd, to + 1 });
            const char16_t *const from = base + s.head;
            const char16_t *u = latinLetterRunEnd(from, end);
            if (u > from) {
                s.head = u - base;
                s.lcls = AL;
            }
            if (end - u >= 3 && (*u == u',' || *u == u'.' || *u == u';' || *u == u':' || *u == u'!' || *u == u'?'))
                ++u;
            if (end - u >= 2 && u[0] == u' ' && isLetter(u[1]) && u + 1 - base > p) {
                s.head = u + 2 - base;
                s.cls = AL;
                s.lcls = AL;
                return u + 1 - base;
            }
        }
        // The state in locals while the scan runs, written back when it stops.
        qsizetype head = s.head;
        Class cls = s.cls;
        Class lcls = s.lcls;
        NumberClass ns = s.ns;
        const qsizetype lineEnd = m_lineEnd;
        const qsizetype bufEnd = std::min(m_bufEnd, lineEnd);
        const char16_t *const base = pointer(0);
        auto stop = [&](qsizetype result) {
            s.head = head;
            s.cls = cls;
            s.lcls = lcls;
            s.ns = ns;
            return result;
        };
        for (;;) {
            while (s.readyAt < s.ready.size() && s.ready[s.readyAt] <= p)
                ++s.readyAt;
            if (s.readyAt < s.ready.size()) {
                const qsizetype q = s.ready[s.readyAt];
                if (q > to)
                    return stop(-1);
                ++s.readyAt;
                return stop(q);
            }
            s.ready.clear();
            s.readyAt = 0;
            if (head > to && s.pending.empty())
                return stop(-1);
            if (head >= lineEnd) {
                // Qt's end of text: a number that ends there takes its breaks back.
                if (ns == XX || numberAction(ns, XX) != Stop)
                    s.ready = s.pending;
                s.pending.clear();
                if (s.ready.empty() || s.ready.back() != lineEnd)
                    s.ready.push_back(lineEnd);
                continue;
            }
            if (head >= bufEnd)
                return stop(Unknown);
            if (cls == AL && (lcls == AL || lcls == CM) && ns == XX && (pairs[AL][AL] & 1) == 0) {
                // A letter or a mark after a letter changes nothing and never breaks: most of a text.
                const char16_t *u = base + head;
                const char16_t *const end = base + std::min(bufEnd, to + 1);
                while (u < end && (classOf(*u) == AL || classOf(*u) == CM))
                    ++u;
                if (u > base + head)
                    lcls = classOf(u[-1]);
                head = u - base;
                if (head >= bufEnd || head > to)
                    continue;
            } else if (lcls == HL && ns == XX && (pairs[HL][HL] & 1) == 0) {
                const char16_t *u = base + head;
                const char16_t *const end = base + std::min(bufEnd, to + 1);
                while (u < end && classOf(*u) == HL)
                    ++u;
                head = u - base;
                if (head >= bufEnd || head > to)
                    continue;
            }
            if (ns == XX && s.pending.empty()) {
                // No number under way and nothing waiting: the characters that only the pairs
                // decide (no number starts at them, no rule of their own) pass here, with one
                // look-up in the table each.
                const char16_t *u = base + head;
                const char16_t *const end = base + std::min(bufEnd, to + 1);
                const auto &quick = quickClasses();
                while (u < end) {
                    const Class k = classOf(*u);
                    if (k == SP) {
                        lcls = SP;
                    } else if (k == CM && lcls != SP) {
                        lcls = CM;
                    } else if (!quick[k] || lcls == ZWJ || (cls == HL && lcls != SP && (k == BA || k == TB))) {
                        break;
                    } else {
                        const bool breaks = (pairs[cls][k] >> (lcls == SP ? 1 : 0)) & 1;
                        cls = k;
                        lcls = k;
                        const qsizetype at = u - base;
                        if (breaks && at > p) {
                            head = at + 1;
                            return stop(at);
                        }
                    }
                    ++u;
                }
                head = u - base;
                if (head >= bufEnd || head > to)
                    continue;
            }
            const qsizetype i = head;
            int units = 1;
            const Class k = fastClassAt(i, units);
            // After a Hebrew letter Qt takes a hyphen or a dash as a mark of the letter's.
            if (k == Odd || (cls == HL && lcls != SP && (k == HY || k == BA || k == TB)))
                return stop(Unknown);
            head += units;
            if (k == SP) {
                lcls = SP;
                continue;
            }
            if (k == CM || k == ZWJ) {
                // A mark or a joiner after a space starts a grapheme of its own in some scripts
                // and not in others: Qt's finders answer around it.
                if (lcls == SP)
                    return stop(Unknown);
                lcls = k; // it takes the class of what it follows, and no number sees it
                continue;
            }
            if (lcls == ZWJ) {
                // Nothing breaks after a joiner, and no number sees what follows it.
                cls = k;
                lcls = k;
                continue;
            }
            const NumberClass n = numberClassOf(k);
            bool held = false;
            if (ns != XX || n != XX) {
                switch (numberAction(ns, n)) {
                case Stop: // the number ends here: no breaks inside it
                    s.pending.clear();
                    ns = XX;
                    break;
                case None:
                    s.ready.insert(s.ready.end(), s.pending.begin(), s.pending.end());
                    s.pending.clear();
                    ns = XX;
                    break;
                case Start:
                    s.ready.insert(s.ready.end(), s.pending.begin(), s.pending.end());
                    s.pending.clear();
                    s.nestart = i;
                    ns = n;
                    break;
                case Continue:
                    ns = n;
                    held = true;
                    break;
                }
            }
            if (k == RI && lcls != RI && i > m_bufStart && followsPictograph(i)) {
                // Qt's graphemes pair regional indicators that follow a pictograph otherwise
                // than its line breaking does: its finders answer there.
                return stop(Unknown);
            }
            if (k == RI && lcls == RI) {
                // The second of a pair of regional indicators (a flag): no break before it, and
                // after it breaks go as after a letter and a space.
                cls = AL;
                lcls = SP;
                continue;
            }
            const bool breaks = ((pairs[cls][k] >> (lcls == SP ? 1 : 0)) & 1) && i > p;
            // A skin tone or a grapheme joiner joins the grapheme before it: where the pair
            // would break before it, Qt's finders answer.
            if (breaks && (k == EM || k == GLX))
                return stop(Unknown);
            cls = k;
            lcls = k;
            if (!breaks)
                continue;
            if (held)
                s.pending.push_back(i);
            else if (s.ready.empty())
                return i > to ? stop(-1) : stop(i); // the common case: nothing waits before it
            else
                s.ready.push_back(i);
        }
    }

    // Whether the plain scan may start at p: back from p over plain characters and pictographs
    // comes a Latin letter that starts a stretch (Thai, and what follows it up to another
    // script, is broken by rules of its own; the characters before a line's first letter take
    // its script).
    bool plainBefore(qsizetype p) const
    {
        const qsizetype from = std::max(m_bufStart, p - 32);
        for (qsizetype k = p; k >= from; --k) {
            if (k == m_lineStart)
                return k == p && isLetter(unit(k));
            if (k == m_bufStart)
                return false; // the window holds nothing before: Qt's answers decide
            const char16_t c = unit(k - 1);
            if (isLetter(c))
                return k - 1 == m_lineStart || (k - 2 >= m_bufStart && unit(k - 2) < 0x300);
            if (QChar::isLowSurrogate(c) && k - 2 >= m_bufStart && QChar::isHighSurrogate(unit(k - 2))
                && breaksAsIdeograph(QChar::surrogateToUcs4(unit(k - 2), c))) {
                --k;
                continue;
            }
            if (!isPlain(c))
                return false;
        }
        return false;
    }

    struct Scan {
        qsizetype at; // a break, -1 for none up to `to`, or where a pair not plain ends
        bool odd;
    };
    // From the pair that ends at j on, with only plain characters before it (back to the spaces
    // before p): among Latin letters, spaces, , . ; : ! ?, CR, LF and pictographs the only break
    // opportunities are before a letter after a space, ! or ?, after line breaks and around
    // pictographs; found by a scan, without working out the breaks of a whole window.
    Scan scanPlain(qsizetype j, qsizetype to)
    {
        // Letters follow letters most of the time: those pass with one test each.
        const char16_t *u = pointer(j);
        const qsizetype last = std::min(to, m_lineEnd - 1);
        for (; j <= last; ++j, ++u) {
            const char16_t before = u[-1];
            const char16_t after = *u;
            if (isLetter(after) && isLetter(before))
                continue;
            if (QChar::isHighSurrogate(before) && QChar::isLowSurrogate(after)) {
                if (!breaksAsIdeograph(QChar::surrogateToUcs4(before, after)))
                    return { j, true };
                continue; // inside a pictograph
            }
            const bool afterIdeograph = QChar::isHighSurrogate(after) && j + 1 < m_bufEnd && QChar::isLowSurrogate(u[1])
                && breaksAsIdeograph(QChar::surrogateToUcs4(after, u[1]));
            const bool beforeIdeograph = QChar::isLowSurrogate(before) && j - 2 >= m_bufStart && QChar::isHighSurrogate(u[-2])
                && breaksAsIdeograph(QChar::surrogateToUcs4(u[-2], before));
            if (!(beforeIdeograph || isPlain(before)) || !(afterIdeograph || isPlain(after)))
                return { j, true };
            // Always a break after LF, and after a CR but in CR LF; otherwise never before them.
            if (before == u'\n' || (before == u'\r' && after != u'\n'))
                return { j, false };
            if (after == u'\r' || after == u'\n')
                continue;
            // A skin tone after a pictograph joins it: no break inside a grapheme.
            if (afterIdeograph) {
                const char32_t c = QChar::surrogateToUcs4(after, u[1]);
                if (c < 0x1f3fb || c > 0x1f3ff)
                    return { j, false };
                continue;
            }
            if (beforeIdeograph && isLetter(after))
                return { j, false };
            if ((before == u' ' || before == u'!' || before == u'?') && isLetter(after))
                return { j, false };
        }
        return { j == m_lineEnd && j <= to ? j : -1, false };
    }

    // The stretch [first, last] around the pair that ends at j, from the last Latin letter
    // before j (or the line's start) to the first at or after it (or the line's end, then
    // last is the line's end), with Qt's break opportunities inside it: bit k of `breaks` for
    // first + k. Qt's line breaking carries nothing across a Latin letter (its class is the
    // state after it, and no number goes on through it), so the breaks between two such
    // letters depend on that stretch alone and are asked of Qt once for each such text.
    struct Stretch {
        bool found { false };
        qsizetype first { 0 };
        qsizetype last { 0 };
        quint64 breaks { 0 };
    };
    Stretch oddStretch(qsizetype j)
    {
        // Asked again from a break inside the stretch last found.
        if (m_stretch.found && j > m_stretch.first && j <= m_stretch.last && m_stretch.first >= m_bufStart
            && std::min(m_stretch.last + 1, m_lineEnd) <= m_bufEnd)
            return m_stretch;
        constexpr qsizetype Back = 30;
        constexpr qsizetype Ahead = 32;
        Stretch st;
        // A letter after a joiner or a mark is not one: Qt's numbers can reach across it.
        auto resets = [this](qsizetype k) { return isLetter(unit(k)) && k > m_bufStart && unit(k - 1) < 0x300; };
        qsizetype first = j - 1;
        while (first > m_bufStart && first > j - 1 - Back && !resets(first))
            --first;
        if (!resets(first) && first != m_lineStart)
            return st;
        qsizetype last = j;
        const qsizetype until = std::min(m_bufEnd, j + Ahead);
        while (last < until && !resets(last))
            ++last;
        if (last == until && last != m_lineEnd)
            return st;
        const qsizetype length = std::min(last + 1, m_lineEnd) - first;
        // Every Latin letter breaks as 'a' does and every digit as '0': the stretch is asked
        // with those in its place, so that the same punctuation among other words is one text.
        char16_t key[64];
        const char16_t *u = pointer(first);
        for (qsizetype k = 0; k < length; ++k) {
            const char16_t c = u[k];
            key[k] = isLetter(c) ? u'a' : (c >= u'0' && c <= u'9') ? u'0' : c;
        }
        st.found = true;
        st.first = first;
        st.last = last;
        st.breaks = stretchBreaks(std::u16string_view(key, size_t(length)));
        m_stretch = st;
        return st;
    }

    // Qt's line-break opportunities inside a text of fewer than 64 units, as bits, remembered
    // for each text asked, by each thread that wraps (forgotten all at once past 16,384 of them,
    // a few megabytes at most).
    static quint64 stretchBreaks(std::u16string_view text)
    {
        struct Hash {
            using is_transparent = void;
            size_t operator()(std::u16string_view s) const noexcept { return std::hash<std::u16string_view>()(s); }
        };
        static thread_local std::unordered_map<std::u16string, quint64, Hash, std::equal_to<>> known;
        if (const auto it = known.find(text); it != known.end())
            return it->second;
        if (known.size() >= 1 << 14)
            known.clear();
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
        quint64 bits = 0;
        for (qsizetype q = finder.toNextBoundary(); q > 0 && q < qsizetype(text.size()); q = finder.toNextBoundary())
            bits |= quint64(1) << q;
        known.emplace(std::u16string(text), bits);
        return bits;
    }

    // The next break after j - 1 from Qt's finder over the whole window.
    qsizetype finderBreak(qsizetype j, qsizetype to)
    {
        QTextBoundaryFinder &finder = lines();
        finder.setPosition(j - 1 - m_bufStart);
        for (;;) {
            qsizetype q = finder.toNextBoundary();
            q = q < 0 ? m_bufEnd : q + m_bufStart;
            q = std::min(q, m_lineEnd);
            if (q > to)
                return -1;
            // A break before a combining mark that follows a space would split a grapheme.
            if (q == m_lineEnd || (!splitsPair(q) && isGraphemeBoundary(q)))
                return q;
        }
    }

    QTextBoundaryFinder &lines()
    {
        if (!m_lines)
            m_lines.emplace(QTextBoundaryFinder::Line, m_text.data(), m_text.size());
        return *m_lines;
    }
    QTextBoundaryFinder &graphemes()
    {
        if (!m_graphemes)
            m_graphemes.emplace(QTextBoundaryFinder::Grapheme, m_text.data(), m_text.size());
        return *m_graphemes;
    }

    const TextStore &m_store;
    qsizetype m_lineStart;
    qsizetype m_lineEnd;
    qsizetype m_window;
    QString m_buf; // the window's units when they are read from the store
    QStringView m_text; // the window's units
    QStringView m_source; // units the caller has read already, from m_sourceStart
    qsizetype m_sourceStart { 0 };
    qsizetype m_bufStart { 0 };
    qsizetype m_bufEnd { 0 };
    std::optional<QTextBoundaryFinder> m_lines;
    std::optional<QTextBoundaryFinder> m_graphemes;
    Stretch m_stretch; // the last one found, while the window holds it
};

// The width of one grapheme at x.
inline double graphemeWidth(LineReader &reader, qsizetype from, qsizetype to, double x, const TextMeasure &m)
{
    if (to == from + 1) {
        const char16_t c = reader.unit(from);
        return c == u'\t' ? TextMeasure::tabAdvance(x) : m.unitWidth(c);
    }
    return m.advance(reader.view(from, to), x);
}

// x of `position` within a piece [from, to) that starts at x0 and is `width` wide. A tab takes x
// to the next stop from where it stands; the stretches between tabs are as wide as they were
// measured, shared out among their graphemes in proportion to the graphemes' own widths, so
// that x grows with the position and meets the piece's ends exactly (a prefix shaped alone need
// not be narrower).
inline double xInPiece(LineReader &reader, const TextMeasure &m, qsizetype from, qsizetype to, double x0, double width,
                       qsizetype position)
{
    if (position <= from)
        return x0;
    if (position >= to)
        return x0 + width;
    double x = x0;
    for (qsizetype s = from; s < to;) {
        reader.cover(s, to);
        qsizetype t = s;
        while (t < to && reader.unit(t) != u'\t')
            ++t;
        if (t > s) {
            const double stretch = m.advance(reader.view(s, t), 0);
            if (position < t) {
                double before = 0;
                double total = 0;
                for (qsizetype g = s; g < t;) {
                    const qsizetype next = std::min(t, reader.nextGrapheme(g));
                    reader.cover(g, next);
                    const double w = m.advance(reader.view(g, next), 0);
                    if (next <= position)
                        before += w;
                    total += w;
                    g = next;
                }
                return x + (total > 0 ? stretch * before / total : stretch * double(position - s) / double(t - s));
            }
            x += stretch;
            s = t;
            if (position == s)
                return x;
        }
        if (s < to) { // a tab
            x += TextMeasure::tabAdvance(x);
            ++s;
            if (position <= s)
                return x;
        }
    }
    return x0 + width;
}

} // namespace znk::detail
