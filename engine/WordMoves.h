// Where Ctrl+Left and Ctrl+Right stop, and so how far Ctrl+Backspace and Ctrl+Delete reach: at
// the boundaries of Unicode's word segmentation (UAX #29), read from a text store. Knows nothing
// of widgets or of the caret; the field snaps what it gets to its own grapheme rules.
//
// The text falls into segments of four kinds: words (a segment holding a letter or a digit, so
// "don't" and "3.14" are one word each), runs of punctuation and symbols, blanks, and line breaks
// (a CR LF is one). Forward, a move passes the word or the run of punctuation it stands in, then
// the blanks after it; from blanks it passes the blanks. Backward is the mirror: the blanks
// before the position, then the word or the run of punctuation before them. A line break is a
// stop of its own, so no move crosses more than one, and a move over blanks stops at the line's
// start or end. On `foo bar, baz-qux` forward stops are 4, 7, 9, 12, 13 and 16.
//
// A move looks at most WordReach units away; a word longer than that stops there.
#pragma once

#include <QtGlobal>

namespace znk {

class TextStore;

inline constexpr qsizetype WordReach = 4096;

// The stop after `position` (the text's end at most); `position` itself at the end.
[[nodiscard]] qsizetype nextWordStop(const TextStore &text, qsizetype position);
// The stop before `position` (0 at least); 0 at the start.
[[nodiscard]] qsizetype previousWordStop(const TextStore &text, qsizetype position);

} // namespace znk
