// The text engine's parts on their own, beside what the fields did before them: the text in a
// QString counted whole and each touched hard line laid out by a QTextLayout, against the text
// store, the row index and the one-line field's x positions. One run, one table, as ratios.
// A second table: the undo of a replace-all (select all, one key) kept as a copy of the units it
// removed, as the history once kept every step, beside the text before it kept whole (shared).
// A third (--only breaks): the break opportunities of the texts users meet, Qt's boundary finder
// over each hard line beside the line reader the row index asks, and the whole text's rows.
//   build/bench/bench_text_engine [--sizes 100k,1m,10m,32mi] [--limit S] [--only engine|undo|breaks]
//                             [--shapes prose,paragraph,...] [--runs N] (for breaks: the fastest of N runs of
//                             the finder and the reader; the rows once)

#include "FieldFont.h"
#include "LineBreaks.h"
#include "BenchSupport.h"
#include "LineMetrics.h"
#include "RowIndex.h"
#include "TextLength.h"
#include "UndoHistory.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cstdio>
#include <functional>

using namespace znk;
using znk::test::fieldFont;
using namespace znk::bench;

namespace {

constexpr qreal RowWidth = 992;

// The rows of one hard line as QPlainTextEdit's layout makes them.
qsizetype qtRows(QStringView line, const QFont &font)
{
    QTextLayout layout(line.toString(), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype rows = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(RowWidth);
        ++rows;
    }
    layout.endLayout();
    return rows;
}

qsizetype qtAllRows(const QString &text, const QFont &font)
{
    qsizetype rows = 0;
    for (QStringView line : QStringView(text).split(QStringLiteral("\r\n")))
        rows += qtRows(line, font);
    return rows;
}

double millis(const std::function<void()> &step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

QString cell(double ms) { return ms < 0 ? QStringLiteral("not run") : QString::number(ms, 'f', ms < 10 ? 3 : 1) + " ms"; }

QString ratio(double old, double now)
{
    return old < 0 || now <= 0 ? QStringLiteral("–") : QString::number(old / now, 'f', 0) + "×";
}

// The text in a store with its rows (the memo) and its x positions (the one-line field), laid
// out as a shown field lays them out, and a history of the field's kind.
struct UndoBench {
    TextStore store;
    RowIndex rows;
    LineMetrics line;
    UndoHistory history;

    UndoBench(const QString &text, const QFont &font)
        : store(text), rows(store, font, RowWidth), line(store, font)
    {
        askAsShown();
    }
    void askAsShown()
    {
        (void)store.characters();
        (void)rows.lineCountForCaption();
        (void)line.xOfPosition(store.units()); // the caret after undo: the end of the selection
    }
    void follow(const TextEdit &edit)
    {
        rows.onEdit(edit);
        line.onEdit(edit);
    }
    [[nodiscard]] UndoHistory::Version version() const
    {
        UndoHistory::Version v { store, nullptr, 0 };
        v.layout = std::make_shared<const std::pair<std::shared_ptr<const void>, std::shared_ptr<const void>>>(
            rows.saveLayout(), line.saveLayout());
        return v;
    }
};

// Select all, one key, undo: old, the removed units copied into the step and put back through
// the store and the layouts; new, the text before kept whole and put back with its layouts.
void undoTable(const QList<qsizetype> &sizes, double limit, const QFont &font)
{
    std::printf("\n| text | size | replace-all kept: old (copy) | new (whole) | undo: old | new | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Shape shape : kAllShapes) {
        bool oldGoes = true;
        for (const qsizetype size : sizes) {
            const QString text = makeText(size, shape).text;
            double oldKeep = -1;
            double oldUndo = -1;
            if (oldGoes) {
                UndoBench bench(text, font);
                oldKeep = millis([&] {
                    const QString removed = bench.store.mid(0, bench.store.units());
                    const TextEdit edit = bench.store.replace(0, bench.store.units(), QStringLiteral("x"));
                    bench.follow(edit);
                    bench.history.record({ 0, removed, QStringLiteral("x"), { 0, edit.removed }, { 1, 1 } });
                });
                bench.askAsShown();
                oldUndo = millis([&] {
                    const std::optional<UndoHistory::Edit> back = bench.history.undo();
                    bench.follow(bench.store.replace(back->position, back->removed.size(), back->inserted));
                    bench.askAsShown();
                });
                if (!bench.store.equals(text))
                    qFatal("the old undo did not bring the text back");
                oldGoes = oldKeep + oldUndo < limit;
            }
            UndoBench bench(text, font);
            const double newKeep = millis([&] {
                UndoHistory::Version before = bench.version();
                const TextEdit edit = bench.store.replace(0, bench.store.units(), QStringLiteral("x"));
                bench.follow(edit);
                bench.history.recordWhole(std::move(before), edit, QStringLiteral("x"), { 0, edit.removed }, { 1, 1 });
            });
            bench.askAsShown();
            const double newUndo = millis([&] {
                const std::optional<UndoHistory::Edit> back = bench.history.undo([&] { return bench.version(); });
                const TextEdit edit { back->position, back->removedUnits, back->insertedUnits };
                bench.store = back->whole->text;
                const auto *layouts = static_cast<const std::pair<std::shared_ptr<const void>, std::shared_ptr<const void>> *>(
                    back->whole->layout.get());
                if (!bench.rows.restoreLayout(layouts->first))
                    bench.rows.onEdit(edit);
                if (!bench.line.restoreLayout(layouts->second))
                    bench.line.onEdit(edit);
                bench.askAsShown();
            });
            if (!bench.store.equals(text))
                qFatal("the new undo did not bring the text back");
            std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(shapeName(shape)), qPrintable(sizeName(size)),
                        qPrintable(cell(oldKeep)), qPrintable(cell(newKeep)), qPrintable(cell(oldUndo)),
                        qPrintable(cell(newUndo)), qPrintable(ratio(oldUndo, newUndo)));
            std::fflush(stdout);
        }
    }
}

// Qt's line breaks over each hard line, and the line reader's, counted so that neither is skipped;
// then the rows of the whole text.
void breaksTable(const QList<qsizetype> &sizes, const QFont &font, const QString &shapes, int runs)
{
    std::printf("| text | size | breaks: Qt's finder | line reader | ratio | rows of the whole text |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // The fastest of `runs` runs of a step.
    const auto fastest = [runs](const std::function<void()> &step) {
        double best = millis(step);
        for (int run = 1; run < runs; ++run)
            best = std::min(best, millis(step));
        return best;
    };
    std::vector<Shape> all(std::begin(kUserShapes), std::end(kUserShapes));
    all.insert(all.end(), std::begin(kAllShapes), std::end(kAllShapes));
    for (const Shape shape : all) {
        if (!shapes.isEmpty() && !shapes.split(u',').contains(shapeName(shape)))
            continue;
        for (const qsizetype size : sizes) {
            const QString text = makeText(size, shape).text;
            const TextStore store(text);
            qsizetype qtCount = 0;
            const double qt = fastest([&] {
                qtCount = 0;
                for (QStringView line : QStringView(text).split(QStringLiteral("\r\n"))) {
                    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, line.data(), line.size());
                    while (finder.toNextBoundary() > 0)
                        ++qtCount;
                }
            });
            qsizetype ours = 0;
            const double reader = fastest([&] {
                ours = 0;
                for (qsizetype start = 0;;) {
                    qsizetype end = text.indexOf(QStringLiteral("\r\n"), start);
                    end = end < 0 ? text.size() : end;
                    detail::LineReader r(store, start, end);
                    for (qsizetype p = start; p < end;) {
                        const qsizetype q = r.nextBreak(p, detail::LongSegment);
                        p = q < 0 ? p + detail::LongSegment : q;
                        ++ours;
                    }
                    if (end >= text.size())
                        break;
                    start = end + 2;
                }
            });
            qsizetype rowCount = 0;
            // Once: a second run would find the widths measured.
            const double rows = millis([&] {
                RowIndex index(store, font, RowWidth);
                rowCount = index.rowCount();
            });
            std::printf("| %s | %s | %s | %s | %s | %s (%lld rows; %lld / %lld breaks) |\n", qPrintable(shapeName(shape)),
                        qPrintable(sizeName(size)), qPrintable(cell(qt)), qPrintable(cell(reader)), qPrintable(ratio(qt, reader)),
                        qPrintable(cell(rows)), qlonglong(rowCount), qlonglong(qtCount), qlonglong(ours));
            std::fflush(stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QList<qsizetype> sizes { 100 * 1024, 1024 * 1024, 10 * 1024 * 1024, 32 * 1024 * 1024 };
    double limit = 6000;
    QString only;
    QString shapes;
    int runs = 1;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString &s : args[i + 1].split(u','))
                sizes.append(sizeFromName(s));
        } else if (args[i] == QLatin1String("--limit")) {
            limit = args[i + 1].toDouble() * 1000;
        } else if (args[i] == QLatin1String("--only")) {
            only = args[i + 1];
        } else if (args[i] == QLatin1String("--shapes")) {
            shapes = args[i + 1];
        } else if (args[i] == QLatin1String("--runs")) {
            runs = std::max(1, args[i + 1].toInt());
        }
    }
    const QFont font = fieldFont();
    if (only == QLatin1String("breaks")) {
        breaksTable(sizes, font, shapes, runs);
        return 0;
    }
    if (only == QLatin1String("undo")) {
        undoTable(sizes, limit, font);
        return 0;
    }
    std::printf("| text | size | load: old | new | ratio | key, middle: old | new | ratio | new width, re-wrap | one-line x |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Shape shape : kAllShapes) {
        bool oldGoes = true;
        for (const qsizetype size : sizes) {
            const QString text = makeText(size, shape).text;
            // Old: the whole text's length, and every hard line laid out by Qt.
            double oldLoad = -1;
            double oldKey = -1;
            if (oldGoes) {
                QString held;
                qsizetype rows = 0;
                oldLoad = millis([&] {
                    held = text;
                    (void)codePointCount(held);
                    rows = qtAllRows(held, font);
                });
                // A key: the text changed, its length counted again, its hard line laid out again.
                const qsizetype at = held.size() / 2;
                oldKey = millis([&] {
                    held.insert(at, QLatin1Char('x'));
                    (void)codePointCount(held);
                    const qsizetype start = held.lastIndexOf(QStringLiteral("\r\n"), at) + 1;
                    qsizetype end = held.indexOf(QStringLiteral("\r\n"), at);
                    end = end < 0 ? held.size() : end;
                    rows += qtRows(QStringView(held).sliced(start, end - start), font);
                });
                oldGoes = oldLoad < limit && oldKey < limit;
            }
            TextStore store;
            std::unique_ptr<RowIndex> index;
            std::unique_ptr<LineMetrics> line;
            const double newLoad = millis([&] {
                store.assign(text);
                index = std::make_unique<RowIndex>(store, font, RowWidth);
                line = std::make_unique<LineMetrics>(store, font);
                (void)store.characters();
                (void)index->lineCountForCaption();
                // Both are built when first asked, so ask as a shown field does.
                (void)line->width();
            });
            const qsizetype at = store.units() / 2;
            const double newKey = millis([&] {
                const TextEdit edit = store.insert(at, QStringLiteral("x"));
                index->onEdit(edit);
                line->onEdit(edit);
                (void)store.characters();
                (void)index->lineCountForCaption();
            });
            const double rewrap = millis([&] {
                index->setWidth(RowWidth - 40);
                (void)index->lineCountForCaption();
            });
            const double x = millis([&] {
                for (int i = 0; i < 100; ++i)
                    (void)line->positionAtX(line->xOfPosition(store.units() / 100 * i));
            }) / 100;
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(shapeName(shape)),
                        qPrintable(sizeName(size)), qPrintable(cell(oldLoad)), qPrintable(cell(newLoad)),
                        qPrintable(ratio(oldLoad, newLoad)), qPrintable(cell(oldKey)), qPrintable(cell(newKey)),
                        qPrintable(ratio(oldKey, newKey)), qPrintable(cell(rewrap)), qPrintable(cell(x)));
            std::fflush(stdout);
        }
    }
    if (only.isEmpty())
        undoTable(sizes, limit, font);
    return 0;
}
