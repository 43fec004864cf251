/*
 * Sorts code points into word roles and counts characters, white space and words by them. roleOf
 * decides a role from Qt's Unicode data; the tables keep its answers in function statics, built
 * when first asked for. wordRole picks the table for a code point, and countText walks a string
 * with the BMP table at hand, turning to wordRole above U+FFFF. Threads may share the tables: a
 * caller that comes during a build waits for it.
 */
#include "TextCounts.h"

#include <QChar>
#include <algorithm>
#include <memory>
#include <mutex>

namespace znk {

namespace {

WordRole roleOf(char32_t c) noexcept
{
    // White space comes first: a space is no letter or number and would otherwise leave below as
    // Other, joining the words around it.
    if (isWhiteSpace(c))
        return WordRole::Space;
    // Hangul syllables, and the kana length and voicing marks, which are letters of no script.
    if ((c >= 0xac00 && c <= 0xd7a3) || c == 0x30fc || c == 0xff70 || c == 0xff9e || c == 0xff9f)
        return WordRole::Ideograph;
    if (!QChar::isLetterOrNumber(c))
        return WordRole::Other;
    // No Han, Hiragana or Katakana character lies below U+2E80, so Latin and the like skip the
    // script lookup.
    if (c >= 0x2e80) {
        const QChar::Script script = QChar::script(c);
        if (script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana)
            return WordRole::Ideograph;
    }
    return WordRole::Letter;
}

} // namespace

const std::array<WordRole, 0x10000> &bmpWordRoles() noexcept
{
    static const std::array<WordRole, 0x10000> roles = [] {
        std::array<WordRole, 0x10000> all {};
        for (char32_t c = 0; c < 0x10000; ++c)
            all[c] = roleOf(c);
        return all;
    }();
    return roles;
}

const std::array<WordRole, 0x10000> &supplementaryWordRoles(char32_t plane) noexcept
{
    using PlaneRoles = std::array<WordRole, 0x10000>;
    static std::once_flag made[16];
    static std::unique_ptr<PlaneRoles> planes[16];
    Q_ASSERT(plane >= 1 && plane <= 16);
    const size_t index = size_t(plane - 1);
    std::call_once(made[index], [plane, index] {
        auto roles = std::make_unique<PlaneRoles>();
        for (char32_t low = 0; low < 0x10000; ++low)
            (*roles)[low] = roleOf((plane << 16) | low);
        planes[index] = std::move(roles);
    });
    return *planes[index];
}

const std::array<WordRole, 0x20000> &firstTwoPlanesWordRoles() noexcept
{
    static const std::array<WordRole, 0x20000> roles = [] {
        std::array<WordRole, 0x20000> both {};
        std::copy(bmpWordRoles().begin(), bmpWordRoles().end(), both.begin());
        std::copy(supplementaryWordRoles(1).begin(), supplementaryWordRoles(1).end(), both.begin() + 0x10000);
        return both;
    }();
    return roles;
}

WordRole wordRole(char32_t c) noexcept
{
    if (c < 0x10000)
        return bmpWordRoles()[c];
    if (c <= 0x10ffff)
        return supplementaryWordRoles(c >> 16)[c & 0xffff];
    // Values past U+10FFFF belong to no plane and would index beyond the sixteen slots.
    return roleOf(c);
}

TextCounts countText(QStringView text) noexcept
{
    TextCounts counts;
    const auto &roles = bmpWordRoles();
    bool runHasLetter = false;
    const auto endRun = [&] {
        // The bool adds 0 or 1, so a run of bare punctuation, or a second space in a row, adds
        // nothing.
        counts.words += runHasLetter;
        runHasLetter = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        ++counts.characters;
        switch (c < 0x10000 ? roles[c] : wordRole(c)) {
        case WordRole::Space:
            ++counts.whiteSpace;
            endRun();
            break;
        case WordRole::Ideograph:
            endRun();
            ++counts.words;
            break;
        case WordRole::Letter:
            runHasLetter = true;
            break;
        case WordRole::Other:
            break;
        }
    }
    // Text that ends without white space still has an open run: "ab cd" counts ab at the space and
    // cd here.
    endRun();
    return counts;
}

} // namespace znk
