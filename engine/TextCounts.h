// The rules behind the counts beside the character count: which characters are white space and
// where the words are. Knows nothing of stores or widgets; the text store keeps these counts in
// its tree, summary by summary, and countText counts a string from scratch by the same rules.
//
// White space is Unicode's White_Space: tab, LF, VT, FF, CR, space, NEL, NBSP, the Ogham space
// mark, the spaces U+2000..U+200A, the line and paragraph separators, the narrow NBSP, the
// medium mathematical space and the ideographic space. CR and LF are white space, so a CR LF
// counts in neither the characters without spaces nor any word. Zero-width characters (ZWSP,
// ZWJ, BOM) are not white space.
//
// A word is a run of characters between white space that holds at least one letter or number
// (Unicode categories L and N). East Asian text is written without spaces, so each ideograph
// (a letter of the Han script), kana (a Hiragana or Katakana letter, or the length and voicing
// marks ー, ｰ, ﾞ, ﾟ) or Hangul syllable (U+AC00..U+D7A3) is a word of its own and ends the run
// before it: "日本語" is 3 words, "abc日本" is 3, "日本。" is 2. Punctuation, symbols, emoji and combining marks
// alone make no word ("--", "😀", a lone accent), but belong to the word they touch ("e-pošta",
// "a😀b" are one word each). A code point counts once: a surrogate pair is one character, a
// lone surrogate is a character of no word. (Where Ctrl+Left and Ctrl+Right stop is another
// question, answered by Unicode's word segmentation: WordMoves.h.)
#pragma once

#include <QStringView>
#include <array>
#include <cstdint>

namespace znk {

// The values are bits, so that a loop over many characters can add them up without branches.
enum class WordRole : std::uint8_t {
    Other = 0,     // punctuation, symbols, marks, controls: part of the run, not enough for a word
    Space = 1,     // white space: ends a word
    Letter = 2,    // a letter or number outside the ideographs: makes its run a word
    Ideograph = 4, // a word of its own that ends the run before it
};

[[nodiscard]] constexpr bool isWhiteSpace(char32_t c) noexcept
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0d);
    if (c < 0x85)
        return false;
    return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029
        || c == 0x202f || c == 0x205f || c == 0x3000;
}

// The role of one code point; a lone surrogate is Other.
[[nodiscard]] WordRole wordRole(char32_t c) noexcept;
// The roles of the code points below U+10000, looked up once: bmpWordRoles()[c] == wordRole(c).
// For loops over many characters, which would otherwise ask Qt's tables two questions each.
[[nodiscard]] const std::array<WordRole, 0x10000> &bmpWordRoles() noexcept;
// The same for plane `plane` (1 to 16): supplementaryWordRoles(c >> 16)[c & 0xffff] ==
// wordRole(c). A plane is looked up once, when a text first holds a character of it (emoji, the
// ideographs of the extensions): Qt's tables take about a millisecond for a plane.
[[nodiscard]] const std::array<WordRole, 0x10000> &supplementaryWordRoles(char32_t plane) noexcept;
// The first two planes in one table, for loops over text with emoji: firstTwoPlanesWordRoles()[c]
// == wordRole(c) below U+20000.
[[nodiscard]] const std::array<WordRole, 0x20000> &firstTwoPlanesWordRoles() noexcept;

struct TextCounts {
    qsizetype characters { 0 }; // code points, a CR LF 2
    qsizetype whiteSpace { 0 };
    qsizetype words { 0 };
    [[nodiscard]] qsizetype nonWhiteSpace() const noexcept { return characters - whiteSpace; }
    bool operator==(const TextCounts &) const = default;
};

// The counts of `text` from scratch, one code point after the other.
[[nodiscard]] TextCounts countText(QStringView text) noexcept;

} // namespace znk
