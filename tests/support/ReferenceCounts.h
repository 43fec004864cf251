// Counts made from scratch, apart from the program's own counting, for tests to compare the
// captions and the fields' kept counts with. Slow on purpose: every call starts over.
#pragma once

#include <QFont>
#include <QString>

class TMemo;

namespace znk::test {

// Characters as the captions count them: code points by Qt's UCS-4 conversion (a surrogate pair
// 1, a lone surrogate 1), so a CR LF counts 2.
[[nodiscard]] qsizetype referenceCharacters(const QString &text);

// The display rows of `text`, whose hard lines end at CR LF, wrapped at `rowWidth` pixels in
// `font`: each hard line on its own, broken at Unicode line-break opportunities, a piece wider
// than a row between graphemes, spaces at a row's end hanging past it; every hard line at least
// one row. Widths are the fields' own (TextMeasure); the breaking is counted afresh here.
[[nodiscard]] qsizetype referenceRows(const QString &text, const QFont &font, qreal rowWidth);

// What the memo's line caption must say for its text as it is now: the rows of Text() at the
// memo's row width, less an empty last row (an empty text, or one that ends in a line break).
[[nodiscard]] qsizetype referenceLineCount(const TMemo &memo);

} // namespace znk::test
