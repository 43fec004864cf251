// Turns a dropped file's bytes into the text the entry fields receive: line breaks made CR LF,
// each byte one character of the Windows-1250 code page. No byte-order mark or other encoding is
// recognised. Knows nothing of files or widgets; the loader reads the bytes. The line-break rule
// itself (znk::normalizeLineBreaks) is TextEngineRules.h's.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

// The character that Windows-1250 gives a byte; the five bytes it leaves undefined
// (0x81 0x83 0x88 0x90 0x98) stand for the control characters of the same value.
[[nodiscard]] char16_t cp1250ToUnicode(unsigned char byte) noexcept;

// Each byte as its Windows-1250 character, NUL bytes included.
[[nodiscard]] QString decodeCp1250(QByteArrayView bytes);

// A file's text, its line breaks made CR LF and its bytes decoded in one pass, with its CR LF
// pairs and tabs counted on the way. The text is handed to `piece` in consecutive pieces of a
// few thousand units as it is decoded (the loader puts them straight into a text store), so that
// it is never held whole in a string beside the file's bytes. When it would be longer than
// `capacity` characters, the decoding stops as soon as that is known and hands on no more:
// `units` is then more than `capacity`, and what was handed on is to be let go.
struct TDecodedText {
    qsizetype units { 0 };
    qsizetype lineBreaks { 0 }; // CR LF pairs; no CR or LF stands alone any more
    qsizetype tabs { 0 };
};
[[nodiscard]] TDecodedText decodeFileText(QByteArrayView bytes, qsizetype capacity,
                                          const std::function<void(QStringView)> &piece);

// The units decodeFileText makes of `bytes` (a lone CR or LF becomes two), counted without
// decoding: a capacity check before anything is built, sixteen bytes at a time.
[[nodiscard]] qsizetype fileTextUnits(QByteArrayView bytes) noexcept;
// The first place at or after `position` where the bytes may be cut into two runs decoded apart
// (the two texts joined are the whole's): anywhere but between the CR and the LF of a pair.
[[nodiscard]] qsizetype fileTextCut(QByteArrayView bytes, qsizetype position) noexcept;

// The text of a file's bytes: normalised, then decoded. A NUL byte stays in it; the field
// that takes the text keeps only what comes before the first NUL.
[[nodiscard]] QString fileBytesToText(QByteArrayView bytes);
