#include "TextCounts.h"

#include <QChar>

namespace znk {

namespace {

WordRole roleOf(char32_t c) noexcept
{
    if (isWhiteSpace(c))
        return WordRole::Space;
    // Hangul syllables, and the kana length and voicing marks, which are letters of no script.
    if ((c >= 0xac00 && c <= 0xd7a3) || c == 0x30fc || c == 0xff70 || c == 0xff9e || c == 0xff9f)
        return WordRole::Ideograph;
    if (!QChar::isLetterOrNumber(c))
        return WordRole::Other;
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

WordRole wordRole(char32_t c) noexcept { return c < 0x10000 ? bmpWordRoles()[c] : roleOf(c); }

TextCounts countText(QStringView text) noexcept
{
    TextCounts counts;
    const auto &roles = bmpWordRoles();
    bool runHasLetter = false;
    const auto endRun = [&] {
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
    endRun();
    return counts;
}

} // namespace znk
