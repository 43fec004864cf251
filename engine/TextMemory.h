// What a text costs an entry field in memory: its store, the memo's rows and the one-line
// field's x positions, from the features of the text that drive each (its length, line breaks
// and tabs). An operation asks for this much before it changes anything (Memory.h), so the
// figures must not fall short. They are the peaks measured while each part is built, over texts
// of words, of line breaks alone, of one long line, of tabs, CJK, combining marks and emoji,
// rounded up (bytes):
//   store   2.06 a UTF-16 unit, whatever the text                      asked: 2.1 a unit
//   rows    0.06 to 1.6 a unit, the most for a line of tabs (they make   asked: 1.0 a unit, 16 a
//           the most rows), and 8.3 a hard line (an entry of 8 bytes     hard line, 0.7 a tab
//           and its share of a leaf)
//   x       0.5 to 1.43 a unit, and 34 a tab (a piece of its own)       asked: 1.5 a unit, 35 a tab
// Knows nothing of widgets.
#pragma once

#include <QStringView>

namespace znk {

class TextStore;

// The features of a text that its memory depends on, and its length in characters: counted
// once for a change, then handed to the memory check, the capacity check and the memo's
// decision whether the text's line breaks need making CR LF.
struct TextShape {
    qsizetype units { 0 };
    qsizetype lineBreaks { 0 }; // CR LF pairs
    qsizetype tabs { 0 };
    qsizetype loneBreaks { 0 }; // CR, LF, U+2028 and U+2029 outside a CR LF pair
    qsizetype surrogatePairs { 0 }; // high surrogates directly followed by a low one
    // Code points, a CR LF 2, as the character count has them.
    [[nodiscard]] qsizetype codePoints() const noexcept { return units - surrogatePairs; }
};

// A long text is counted in ranges on the helper threads (Workers.h): call it on the GUI thread.
[[nodiscard]] TextShape shapeOf(QStringView text) noexcept;
[[nodiscard]] TextShape shapeOf(const TextStore &store);
// The shape of the text with its lone line breaks made CR LF, as the memo holds it.
[[nodiscard]] TextShape memoShapeOf(const TextShape &shape) noexcept;

[[nodiscard]] qsizetype storeMemory(qsizetype units) noexcept;
[[nodiscard]] qsizetype rowsMemory(const TextShape &shape) noexcept;
[[nodiscard]] qsizetype lineMemory(const TextShape &shape) noexcept;

} // namespace znk
