// Counts what an entry field shows: characters, and the lines of a wrapped text, and words the
// two status captions. Knows nothing of widgets; the memo hands in its display rows.
#pragma once

#include <QString>
#include <QStringView>

// Every code point counts 1 (a surrogate pair is one character, a lone surrogate too);
// a CR LF line break counts 2.
[[nodiscard]] qsizetype characterCount(QStringView text) noexcept;

// The line count of a wrapped text: its display rows, less the last row when that row is empty
// (an empty text, or one that ends with a line break). `rows` is at least 1 for any text.
[[nodiscard]] qsizetype lineCountFromRows(qsizetype rows, bool lastRowEmpty) noexcept;

// True when the text's last display row holds nothing: the text is empty or ends in a line break.
[[nodiscard]] bool endsWithEmptyRow(QStringView text) noexcept;

[[nodiscard]] QString charactersCaption(qsizetype characters);
[[nodiscard]] QString linesCaption(qsizetype lines);
