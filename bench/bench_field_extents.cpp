// What a screen reader's questions about where text stands cost in the entry fields of the real
// main window: character extents over a range one character at a time (as Qt's AT-SPI bridge
// answers a range's extents), hit-tests and caret rectangles. "old" shapes the row (or the
// one-line field's block of text off its painted window) afresh on each call, "new" reuses the
// pieces it shaped last; both run on the same field in the same run and must give the same answers.
// Then the extents of the whole text as one range: the bridge's way, every character's rectangle
// united (the shapes kept), against the fields' own answer from the rows; both must span the
// same rows.
//   build/bench/bench_field_extents [--chars N] [--size 100k] [--fields edit,memo] [--shapes words,lines]
// Exits with 1 when old and new disagree anywhere.

#include "BenchSupport.h"
#include "TextField.h"
#include "TextFieldAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

using namespace znk;
using namespace znk::bench;

namespace {

// The time of one run of `step` in milliseconds, and what it answered.
template <typename Answer>
double timed(const std::function<Answer()> &step, Answer &answer)
{
    QElapsedTimer timer;
    timer.start();
    answer = step();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Case {
    const char *name;
    // Asks the field its questions and returns every answer, in order.
    std::function<std::vector<QRect>(TextField &, int)> run;
};

std::vector<QRect> rangeExtents(TextField &field, int chars)
{
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&field)->textInterface();
    const int count = std::min(chars, text->characterCount());
    std::vector<QRect> answers;
    answers.reserve(count);
    for (int k = 0; k < count; ++k)
        answers.push_back(text->characterRect(k));
    return answers;
}

std::vector<QRect> hitTests(TextField &field, int chars)
{
    // A point every pixel across the text area, row by row, as many as the characters asked.
    const QRect area = field.textArea();
    std::vector<QRect> answers;
    answers.reserve(chars);
    for (int k = 0; k < chars; ++k) {
        const int x = area.left() + k % area.width();
        const int y = area.top() + (k / area.width() * 7) % std::max(1, area.height());
        answers.push_back(QRect(int(field.positionAt(QPointF(x, y))), 0, 1, 1));
    }
    return answers;
}

std::vector<QRect> caretRects(TextField &field, int chars)
{
    // The caret at each position of the text shown, over and over.
    const auto [first, last] = field.visibleRange();
    std::vector<QRect> answers;
    answers.reserve(chars);
    for (int k = 0; k < chars; ++k)
        answers.push_back(field.caretRect(first + k % std::max<qsizetype>(1, last - first)).toAlignedRect());
    return answers;
}

QString perCall(double ms, int calls) { return QString::number(ms * 1000 / std::max(1, calls), 'f', 2) + " µs"; }

} // namespace

int main(int argc, char **argv)
{
    prepareEnvironment();
    QApplication app(argc, argv);
    int chars = 100000;
    qsizetype size = 100 * 1024;
    QStringList fields { QStringLiteral("edit"), QStringLiteral("memo") };
    QList<Shape> shapes { Shape::Words, Shape::Lines };
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--chars")) {
            chars = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--size")) {
            size = sizeFromName(args[i + 1]);
        } else if (args[i] == QLatin1String("--fields")) {
            fields = args[i + 1].split(u',');
        } else if (args[i] == QLatin1String("--shapes")) {
            shapes.clear();
            for (const QString &name : args[i + 1].split(u',')) {
                Shape shape;
                if (shapeFromName(name, shape))
                    shapes.append(shape);
            }
        }
    }

    const Case cases[] = {
        { "range extents, a character at a time", rangeExtents },
        { "hit-tests across the text area", hitTests },
        { "caret rectangles in the shown text", caretRects },
    };
    std::printf("%s\n\n", qPrintable(machineLine()));
    std::printf("%d questions a case, texts of %s\n\n", chars, qPrintable(sizeName(size)));
    std::printf("| field | text | case | old, per call | new, per call | ratio | old, all | new, all |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    bool agree = true;
    const std::unique_ptr<TForm1> form = startForm();
    for (const bool multiLine : { false, true }) {
        if (!fields.contains(QLatin1String(multiLine ? "memo" : "edit")))
            continue;
        if (multiLine == (SingleLineMode == 1))
            clickButton(*form->Button5); // the mode button shows the other field
        TCustomEdit &control = multiLine ? static_cast<TCustomEdit &>(*form->Memo1) : *form->Edit1;
        auto *field = qobject_cast<TextField *>(control.Widget());
        if (!field) {
            std::fprintf(stderr, "the form's field is not a TextField\n");
            return 1;
        }
        for (const Shape shape : shapes) {
            control.SetText(makeText(size, shape).text);
            drain();
            for (const Case &c : cases) {
                std::vector<QRect> oldAnswers;
                std::vector<QRect> newAnswers;
                field->setShapeCacheEnabled(false);
                const double old = timed<std::vector<QRect>>([&] { return c.run(*field, chars); }, oldAnswers);
                field->setShapeCacheEnabled(true);
                const double now = timed<std::vector<QRect>>([&] { return c.run(*field, chars); }, newAnswers);
                if (oldAnswers != newAnswers) {
                    agree = false;
                    std::fprintf(stderr, "%s, %s: old and new answers differ\n", multiLine ? "memo" : "edit", c.name);
                }
                const int calls = int(newAnswers.size());
                std::printf("| %s | %s | %s | %s | %s | %.0f× | %.0f ms | %.1f ms |\n", multiLine ? "memo" : "edit",
                            qPrintable(shapeName(shape)), c.name, qPrintable(perCall(old, calls)),
                            qPrintable(perCall(now, calls)), old / std::max(now, 1e-6), old, now);
                std::fflush(stdout);
            }
        }
    }
    std::printf("\n| field | text | whole text's extents | every character | from the rows | ratio |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const bool multiLine : { false, true }) {
        if (!fields.contains(QLatin1String(multiLine ? "memo" : "edit")))
            continue;
        if (multiLine == (SingleLineMode == 1))
            clickButton(*form->Button5);
        TCustomEdit &control = multiLine ? static_cast<TCustomEdit &>(*form->Memo1) : *form->Edit1;
        auto *field = qobject_cast<TextField *>(control.Widget());
        auto *accessible = static_cast<TextFieldAccessible *>(QAccessible::queryAccessibleInterface(field));
        for (const Shape shape : shapes) {
            control.SetText(makeText(size, shape).text);
            drain();
            field->setShapeCacheEnabled(true);
            const int count = accessible->characterCount();
            QRect each;
            // As Qt's bridge asks: from the start to the end offset, both included.
            const double old = timed<QRect>([&] {
                QRect united = accessible->characterRect(0);
                for (int k = 1; k <= count; ++k)
                    united |= accessible->characterRect(k);
                return united;
            }, each);
            QRect rows;
            const double now = timed<QRect>([&] { return accessible->rangeExtents(0, count); }, rows);
            if (rows.top() != each.top() || rows.bottom() != each.bottom()) {
                agree = false;
                std::fprintf(stderr, "%s: the range's extents span other rows\n", multiLine ? "memo" : "edit");
            }
            std::printf("| %s | %s | %d characters | %.1f ms | %.3f ms | %.0f× |\n", multiLine ? "memo" : "edit",
                        qPrintable(shapeName(shape)), count, old, now, old / std::max(now, 1e-6));
            std::fflush(stdout);
        }
    }
    return agree ? 0 : 1;
}
