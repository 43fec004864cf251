// Words the two status captions and the counts their tooltip lists. Knows nothing of widgets;
// the fields count their own characters, white space and words, and the memo its display rows.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>

[[nodiscard]] QString charactersCaption(qsizetype characters);
[[nodiscard]] QString linesCaption(qsizetype lines);

// Characters a standard page ("normirana stran") and an author's sheet ("avtorska pola") hold,
// spaces included.
inline constexpr qsizetype kCharactersPerPage = 1500;
inline constexpr qsizetype kCharactersPerSheet = 30000;

// What the captions' tooltip tells about a field's text.
struct TextFigures {
    qsizetype characters { 0 };     // as the character caption counts them, a CR LF 2
    qsizetype nonWhiteSpace { 0 };  // neither white space nor a line break
    qsizetype words { 0 };
    std::optional<qsizetype> selected; // the selection's characters, when there is one
};

// A count in Slovenian: thousands parted by a dot (1.234.567).
[[nodiscard]] QString slovenianNumber(qsizetype n);
// numerator / denominator to two decimals, rounded half up, with a decimal comma (1.234,57).
[[nodiscard]] QString slovenianHundredths(qsizetype numerator, qsizetype denominator);
// The tooltip: one count a line, the characters with spaces first.
[[nodiscard]] QString figuresHint(const TextFigures &figures);
// The same counts after the first, for a screen reader after the captions: joined by ", ".
[[nodiscard]] QString figuresDescription(const TextFigures &figures);
