// What the benchmarks share: big texts of two shapes, the real main window started offscreen,
// real key, click and drop events, a stopwatch, the process's peak memory, and a table of medians.
#pragma once

#include "Unit1.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace znk::bench {

// "lines": hard lines of about 60 characters, each ended by CR LF. "single": one hard line of words.
enum class Shape { Lines, Single };

struct BigText {
    QString text;
    // Counted as the text was built, word by word: what "Število znakov" must show for it.
    qsizetype characters { 0 };
};

// A text of about `length` UTF-16 units (never more), words with č, š, ž and, unless
// `forFile`, an emoji (a surrogate pair) now and then. With `forFile` every character has a
// Windows-1250 byte, so the text can be written as a file the program reads back unchanged.
[[nodiscard]] BigText makeText(qsizetype length, Shape shape, bool forFile = false);
// The bytes of a text made with `forFile`, in Windows-1250.
[[nodiscard]] QByteArray toCp1250(const QString &text);

[[nodiscard]] QString shapeName(Shape shape);
[[nodiscard]] QString sizeName(qsizetype length);

// Puts the offscreen platform with the tests' 1024x768 screen in place unless the caller chose
// a platform, and turns accessibility off, as the tests run.
void prepareEnvironment();

// The real main window, created as the application creates it, shown and active. Failures that
// would reach the error box are counted and printed instead of blocking on a modal box.
[[nodiscard]] std::unique_ptr<TForm1> startForm();
[[nodiscard]] int errorBoxes();

// Lets the event loop run what the last step posted (layout, repaint) until nothing is left.
void drain();

void typeKey(QWidget *widget, char key);
void backspace(QWidget *widget);
void clickButton(const TControl &button);
// Drags a file onto the window and drops it, through the window's own routing.
void dropFile(TForm &form, const QString &path);

[[nodiscard]] double nowMs();

// Peak resident memory since the last reset, from /proc/self/status (VmHWM).
void resetPeakRss();
[[nodiscard]] double peakRssMb();
[[nodiscard]] double currentRssMb();

// How many times a row is measured: at most `maxRuns`, and no new run once `budgetMs` is spent.
struct RunPlan {
    int maxRuns { 7 };
    double budgetMs { 4000 };
};

struct Row {
    QString text;
    QString shape;
    QString what;
    std::vector<double> total;   // ms, event sent to caption set
    std::vector<double> handler; // ms, the change handler's own share (empty: not measured)
    std::vector<double> paint;   // ms, the event loop's work after it (layout, repaint)
    double peakMb { 0 };
    bool captionsRight { true };
    QString note;
};

[[nodiscard]] double median(std::vector<double> values);

class Table {
public:
    explicit Table(QString title);
    void add(Row row);
    // Prints the table as Markdown on stdout, at once, so that a long run shows its progress.
    void printHeader() const;
    void printRow(const Row &row) const;
    [[nodiscard]] bool allCaptionsRight() const;

private:
    QString m_title;
    std::vector<Row> m_rows;
};

// Measures `once` by the plan. `once` returns the sample (ms) and fills the handler and paint
// shares through its arguments; `between` runs after each sample, untimed (to undo the change).
void measure(Row &row, const RunPlan &plan, const std::function<double(double &handler, double &paint)> &once,
             const std::function<void()> &between = {});

// Command line: --sizes 100k,1m,10m  --shapes lines,single  --runs N
struct Options {
    std::vector<qsizetype> sizes { 100'000, 1'000'000, 10'000'000 };
    std::vector<Shape> shapes { Shape::Lines, Shape::Single };
    int runs { 7 };
};
[[nodiscard]] Options parseOptions(const QStringList &arguments);

// The plan for one text: the 10 MB single line costs seconds per step inside the editor widget
// itself, so it is measured once.
[[nodiscard]] RunPlan planFor(qsizetype length, Shape shape, const Options &options);

[[nodiscard]] QString machineLine();

} // namespace znk::bench
