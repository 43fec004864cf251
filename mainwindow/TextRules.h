// Counts what an entry field shows in characters, and words the two status captions. Knows
// nothing of widgets; the memo counts its own display rows.
#pragma once

#include <QString>
#include <QStringView>

// Every code point counts 1 (a surrogate pair is one character, a lone surrogate too);
// a CR LF line break counts 2.
[[nodiscard]] qsizetype characterCount(QStringView text) noexcept;

[[nodiscard]] QString charactersCaption(qsizetype characters);
[[nodiscard]] QString linesCaption(qsizetype lines);
