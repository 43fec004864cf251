// What the benchmarks share: the big texts they type into, the offscreen screen the tests use,
// the real main window started as the program starts it, real events, clocks and the process's
// memory.
#pragma once

#include "Unit1.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace znk::bench {

// "lines": hard lines of at most 60 characters, each ended by CR LF. "words": one hard line of
// words that repeat, as real texts do. "unique": one hard line of words that are all different.
// "unbroken": one word of letters with no break opportunity anywhere.
// Texts as users meet them: "prose", Slovenian prose in short paragraphs (digits, „…“ quotes,
// dashes, brackets, URLs, e-mail addresses); "paragraph", the same prose in one hard line; "cjk",
// Chinese and Japanese with no spaces; "rtl", Arabic and Hebrew; "emoji", ZWJ sequences, flags
// and skin tones among words; "marks", letters with one to three combining marks, words all
// different; "devanagari"; "columns", tab-separated columns; "empty", only empty lines; "aaa",
// one letter repeated with no break.
enum class Shape { Lines, Words, Unique, Unbroken, Prose, Paragraph, Cjk, Rtl, Emoji, Marks, Devanagari, Columns, Empty, Repeated };
inline constexpr Shape kAllShapes[] = { Shape::Lines, Shape::Words, Shape::Unique, Shape::Unbroken };
inline constexpr Shape kUserShapes[] = { Shape::Prose, Shape::Paragraph, Shape::Cjk, Shape::Rtl, Shape::Emoji,
                                         Shape::Marks, Shape::Devanagari, Shape::Columns, Shape::Empty, Shape::Repeated };
// Whether a shape's text can be written in Windows-1250 (for the drops).
[[nodiscard]] bool hasCp1250(Shape shape);

struct BigText {
    QString text;
    // Counted as the text was built, piece by piece: what "Število znakov" must show for it.
    qsizetype characters { 0 };
};

// A text of `length` UTF-16 units at most (a few less where a word would not fit), with č, š,
// ž and, unless `forFile` or in the unbroken word, an emoji (a surrogate pair) now and then.
// With `forFile` every character has a Windows-1250 byte, so the text can be written as a file
// that the program reads back unchanged.
[[nodiscard]] BigText makeText(qsizetype length, Shape shape, bool forFile = false);
// The bytes of a text made with `forFile`, in Windows-1250.
[[nodiscard]] QByteArray toCp1250(const QString &text);

[[nodiscard]] QString shapeName(Shape shape);
[[nodiscard]] bool shapeFromName(const QString &name, Shape &shape);
// "100 KB", "1 MB", "32 Mi": the sizes as the tables name them.
[[nodiscard]] QString sizeName(qsizetype length);
// Reads "100k", "1m", "32mi" (and plain numbers); 0 when it is none of them.
[[nodiscard]] qsizetype sizeFromName(const QString &name);

// Puts the offscreen platform with the tests' 1024x768 screen in place unless the caller chose
// a platform, and turns accessibility off, as the tests run.
void prepareEnvironment();

// The real main window, created as the application creates it, shown, active and placed.
// Failures that would reach the error box are counted and printed instead of blocking on a box.
[[nodiscard]] std::unique_ptr<TForm1> startForm();
[[nodiscard]] int errorBoxes();

// Lets the event loop run what the last step posted (layout, repaint) until nothing is left.
void drain();

void clickButton(const TControl &button);
// Drags a file onto the window and drops it, through the window's own routing.
void dropFile(TForm &form, const QString &path);

[[nodiscard]] double nowMs();

// Peak resident memory since the last reset, from /proc/self/status (VmHWM), and the present one.
void resetPeakRss();
[[nodiscard]] double peakRssMb();
[[nodiscard]] double currentRssMb();

[[nodiscard]] double median(std::vector<double> values);
[[nodiscard]] QString machineLine();

} // namespace znk::bench
