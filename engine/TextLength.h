// The length of a text in characters, as the status captions count them: every code point 1,
// so a surrogate pair is one character and a lone surrogate too. Knows nothing of widgets.
#pragma once

#include <QStringView>

// How many high surrogates are directly followed by a low one.
[[nodiscard]] qsizetype surrogatePairCount(QStringView text) noexcept;

[[nodiscard]] inline qsizetype codePointCount(QStringView text) noexcept
{
    return text.size() - surrogatePairCount(text);
}
