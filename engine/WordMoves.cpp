#include "WordMoves.h"

#include "TextStore.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace znk {
namespace {

// What the segmentation reads before or after the position for the context of its rules
// ("a.b" is one word only when the letter before the full stop is seen).
constexpr qsizetype kContext = 64;

enum class Kind { Word, Punctuation, Blank, Break };

struct Segment {
    qsizetype start { 0 };
    qsizetype end { 0 };
    Kind kind { Kind::Word };
};

bool isBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\r' || u == u'\n' || u == 0x0b || u == 0x0c || u == 0x85 || u == 0x2028 || u == 0x2029;
}

Kind kindOf(QStringView segment)
{
    if (std::all_of(segment.begin(), segment.end(), isBreak))
        return Kind::Break;
    if (std::all_of(segment.begin(), segment.end(), [](QChar c) { return c.isSpace(); }))
        return Kind::Blank;
    // A letter or a digit makes a word; a surrogate pair's letter is read as one code point.
    for (qsizetype i = 0; i < segment.size(); ++i) {
        char32_t c = segment[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < segment.size() && segment[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(segment[i], segment[i + 1]);
            ++i;
        }
        if (QChar::isLetterOrNumber(c))
            return Kind::Word;
    }
    return Kind::Punctuation;
}

// The segments of [from, to), in text positions.
std::vector<Segment> segmentsOf(const TextStore &text, qsizetype from, qsizetype to)
{
    const QString piece = text.mid(from, to - from);
    std::vector<Segment> segments;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, piece);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        segments.push_back({ from + start, from + end, kindOf(QStringView(piece).sliced(start, end - start)) });
        start = end;
    }
    return segments;
}

} // namespace

qsizetype nextWordStop(const TextStore &text, qsizetype position)
{
    const qsizetype units = text.units();
    position = std::clamp<qsizetype>(position, 0, units);
    if (position >= units)
        return units;
    const qsizetype from = std::max<qsizetype>(0, position - kContext);
    const std::vector<Segment> segments = segmentsOf(text, from, std::min(units, position + WordReach));
    auto at = std::find_if(segments.begin(), segments.end(), [position](const Segment &s) { return s.end > position; });
    if (at == segments.end())
        return units;
    const Kind kind = at->kind;
    qsizetype stop = at->end;
    ++at;
    if (kind == Kind::Break)
        return stop;
    if (kind == Kind::Punctuation) {
        for (; at != segments.end() && at->kind == Kind::Punctuation; ++at)
            stop = at->end;
    }
    // After a word or punctuation, and from blanks: over the blanks.
    for (; at != segments.end() && at->kind == Kind::Blank; ++at)
        stop = at->end;
    return stop;
}

qsizetype previousWordStop(const TextStore &text, qsizetype position)
{
    const qsizetype units = text.units();
    position = std::clamp<qsizetype>(position, 0, units);
    if (position <= 0)
        return 0;
    const qsizetype from = std::max<qsizetype>(0, position - WordReach);
    const std::vector<Segment> segments = segmentsOf(text, from, std::min(units, position + kContext));
    // The segment holding the character before the position, and those before it, nearest first.
    auto at = std::find_if(segments.rbegin(), segments.rend(), [position](const Segment &s) { return s.start < position; });
    qsizetype stop = position;
    bool blanks = false;
    for (; at != segments.rend() && at->kind == Kind::Blank; ++at) {
        stop = at->start;
        blanks = true;
    }
    if (at == segments.rend())
        return blanks ? stop : from;
    switch (at->kind) {
    case Kind::Break:
        return blanks ? stop : at->start; // blanks at a line's start stop there
    case Kind::Word:
        return at->start;
    case Kind::Punctuation:
        for (; at != segments.rend() && at->kind == Kind::Punctuation; ++at)
            stop = at->start;
        return stop;
    case Kind::Blank:
        break;
    }
    return stop;
}

} // namespace znk
