// The rules every text of the program follows wherever it comes from (a dropped file, the
// clipboard, a key, the accessibility bus): where it ends, how its lines break, how much a field
// holds, how UTF-16 surrogates pair. QtCore only, so the text engine, the toolkit and the main
// window all take them from here and no copy of a rule drifts from another.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace znk {

// How many characters an entry field holds unless told otherwise.
inline constexpr qsizetype kDefaultFieldCapacity = 32 * 1024 * 1024;

[[nodiscard]] constexpr bool isHighSurrogate(char16_t c) noexcept { return (c & 0xfc00) == 0xd800; }
[[nodiscard]] constexpr bool isLowSurrogate(char16_t c) noexcept { return (c & 0xfc00) == 0xdc00; }
[[nodiscard]] constexpr bool isSurrogatePair(char16_t high, char16_t low) noexcept
{
    return isHighSurrogate(high) && isLowSurrogate(low);
}

// A text ends at its first NUL, as a C string does: what comes after never reaches a field.
[[nodiscard]] QStringView textBeforeNul(QStringView text) noexcept;
[[nodiscard]] QByteArrayView textBeforeNul(QByteArrayView bytes) noexcept;
// Cuts `text` at its first NUL; true when it had one.
bool cutAtNul(QString &text);

// The memo's line breaks: every lone CR, lone LF, U+2028 and U+2029 becomes CR LF; CR LF pairs
// stay as they are. No other character breaks a line for this rule.
[[nodiscard]] constexpr bool isMemoLineBreak(char16_t c) noexcept
{
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}
// Whether normalizeMemoLineBreaks would change `text`.
[[nodiscard]] bool needsMemoLineBreaks(QStringView text) noexcept;
[[nodiscard]] QString normalizeMemoLineBreaks(QStringView text);
// The characters `text` would have after normalizeMemoLineBreaks, without building it.
[[nodiscard]] qsizetype memoCharacterCount(QStringView text) noexcept;

// The units of a text that its counts and its memory depend on, counted in one pass that looks
// at several units at a time: tabs; units that break a line alone (CR, LF, U+2028, U+2029, so a
// CR LF is two); CR LF pairs; surrogate pairs (a high surrogate directly followed by a low one);
// and whether any surrogate, paired or lone, is there at all. Pairs are counted within `text`.
struct UnitCounts {
    qsizetype tabs { 0 };
    qsizetype breakUnits { 0 };
    qsizetype lineBreaks { 0 };
    qsizetype surrogatePairs { 0 };
    bool surrogates { false };
    bool operator==(const UnitCounts &) const = default;
};
[[nodiscard]] UnitCounts countUnits(QStringView text) noexcept;

// The same rule on single-byte text (a file's bytes, before decoding): CR LF stays, a lone CR
// or a lone LF becomes CR LF, every other byte is copied.
[[nodiscard]] QByteArray normalizeLineBreaks(QByteArrayView bytes);
// How long normalizeLineBreaks(bytes) would be, without building it.
[[nodiscard]] qsizetype normalizedLength(QByteArrayView bytes) noexcept;

} // namespace znk
