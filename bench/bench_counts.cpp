// How long the live counts take on big texts, driven through the real main window offscreen:
// a keystroke in either mode, the mode switch, paste over and a file drop, with the peak memory
// of each step and, for the multi-line field, where its change handler spends its time.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_counts [--sizes 100k,1m,10m] [--shapes lines,single] [--runs 7]

#include "BenchSupport.h"

#include "Application.h"
#include "TextRules.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

using namespace znk::bench;

namespace {

// Adds up over all change events of one step, in either field; timed sets it back to 0 before each
// step.
double g_handlerMs = 0;

// Wraps a change handler so that each measured step knows how much of it was the handler's.
void timeHandler(TNotifyEvent &event)
{
    // The copy is captured by value: a reference to `event` would make the new handler call
    // itself.
    TNotifyEvent original = event;
    event = [original](TControl *sender) {
        const double start = nowMs();
        original(sender);
        g_handlerMs += nowMs() - start;
    };
}

// Runs one step: the time until it returns (the captions are set synchronously inside it), the
// handlers' share of that, and the event loop's work that follows before the user sees it.
double timed(const std::function<void()> &step, double &handler, double &paint)
{
    g_handlerMs = 0;
    const double start = nowMs();
    step();
    const double end = nowMs();
    // Taken before drain, so a change event that fires only in the event loop is not counted as
    // part of the step.
    handler = g_handlerMs;
    drain();
    paint = nowMs() - end;
    return end - start;
}

// Measures one size and shape on a form of its own. The steps of run depend on their order,
// because each takes over the mode, the texts and the clipboard that the one before it left: the
// form is in one-line mode up to pasteInOneLineMode, multiLineKeys switches it to multi-line, and
// dropInOneLineMode switches it back.
class CountsBench {
public:
    CountsBench(Table &table, qsizetype length, Shape shape, const Options &options)
        : m_table(table)
        , m_plan(planFor(length, shape, options))
        , m_size(sizeName(length))
        , m_shape(shape)
        , m_big(makeText(length, shape))
        , m_fileText(makeText(length, shape, true))
    {
    }

    void run()
    {
        m_form = startForm();
        // Wrapped once, before the first step, so every later step reports its handler time in the
        // same way.
        timeHandler(m_form->Edit1->OnChange);
        timeHandler(m_form->Memo1->OnChange);
        writeDropFile();
        oneLineKeys();
        modeRoundTrips();
        pasteInOneLineMode();
        multiLineKeys();
        pasteInMultiLineMode();
        dropInMultiLineMode();
        dropInOneLineMode();
        // The form goes before the events are drained, so that nothing left over from it runs
        // during the next size or shape.
        m_form.reset();
        drain();
    }

private:
    // captionsRight starts as true and each round joins its check with &&, so one wrong caption
    // marks the row for good.
    Row newRow(const QString &what) const { return Row { m_size, shapeName(m_shape), what, {}, {}, {}, 0, true, {} }; }

    // The expected number comes from how the text was built, not from the program's own counting,
    // so a miscount shows up as a wrong caption.
    bool label1Shows(qsizetype characters) const
    {
        return m_form->Label1->Caption() == charactersCaption(characters);
    }
    // The line caption must describe the memo's text as it is now.
    bool label2Current() const { return m_form->Label2->Caption() == linesCaption(m_form->Memo1->LineCount()); }

    QWidget *edit() const { return m_form->Edit1->Widget(); }
    QWidget *memo() const { return m_form->Memo1->Widget(); }

    void writeDropFile()
    {
        m_dropPath = m_dir.filePath(QStringLiteral("besedilo.txt"));
        // The file is closed when this function returns, which puts all the bytes in place before
        // the first drop reads them.
        QFile file(m_dropPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(toCp1250(m_fileText.text)) < 0)
            qFatal("cannot write %s", qPrintable(m_dropPath));
    }

    // `at` is a position in UTF-16 units, `base` the character count before the key. The backspace
    // takes the letter out again after each run, so every run starts from the same text and
    // expects base + 1.
    void editKey(Row &row, qsizetype at, qsizetype base)
    {
        measure(
            row, m_plan,
            [&](double &handler, double &paint) {
                // Set in each round, and outside timed, so moving the caret is not part of the
                // figure.
                m_form->Edit1->SetSelStart(at);
                const double t = timed([&] { typeKey(edit(), 'x'); }, handler, paint);
                row.captionsRight = row.captionsRight && label1Shows(base + 1);
                return t;
            },
            [&] { backspace(edit()); });
    }

    void oneLineKeys()
    {
        m_form->Edit1->SetText(m_big.text);
        m_form->Edit1->SetFocus();
        drain();
        Row end = newRow(QStringLiteral("one-line: key at end"));
        editKey(end, m_big.text.size(), m_big.characters);
        m_table.add(end);
        Row middle = newRow(QStringLiteral("one-line: key in middle"));
        editKey(middle, m_big.text.size() / 2, m_big.characters);
        m_table.add(middle);
    }

    // Each round: a change in the one-line field, the switch to multi-line mode, the first key
    // there (the memo's rows are counted at its shown width for the first time), and the switch
    // back, which copies the changed text into the one-line field.
    void modeRoundTrips()
    {
        Row toMulti = newRow(QStringLiteral("switch to multi-line (Button5)"));
        Row firstKey = newRow(QStringLiteral("multi-line: first key after the switch"));
        Row toOne = newRow(QStringLiteral("switch to one-line (Button5)"));
        qsizetype characters = m_big.characters;
        resetPeakRss();
        const double start = nowMs();
        for (int run = 0; run < m_plan.maxRuns; ++run) {
            // The first round runs whatever it costs. The budget is three times the plan's because
            // each round feeds three rows.
            if (run > 0 && nowMs() - start > 3 * m_plan.budgetMs)
                break;
            double handler = 0;
            double paint = 0;
            // These keys are not undone: with a base of 1000 characters the first round expects
            // 1001 after the switch and 1002 after the key in the memo, and the second round goes
            // on from 1002.
            m_form->Edit1->SetSelStart(m_form->Edit1->Text().size());
            typeKey(edit(), 'x');
            ++characters;
            drain();

            toMulti.total.push_back(timed([&] { clickButton(*m_form->Button5); }, handler, paint));
            toMulti.handler.push_back(handler);
            toMulti.paint.push_back(paint);
            // SingleLineMode is checked as well, as a click that did not switch the mode could
            // leave the captions right.
            toMulti.captionsRight = toMulti.captionsRight && SingleLineMode == 0 && label1Shows(characters) && label2Current();

            firstKey.total.push_back(timed([&] { typeKey(memo(), 'x'); }, handler, paint));
            firstKey.handler.push_back(handler);
            firstKey.paint.push_back(paint);
            ++characters;
            firstKey.captionsRight = firstKey.captionsRight && label1Shows(characters) && label2Current();

            toOne.total.push_back(timed([&] { clickButton(*m_form->Button5); }, handler, paint));
            toOne.handler.push_back(handler);
            toOne.paint.push_back(paint);
            toOne.captionsRight = toOne.captionsRight && SingleLineMode == 1 && label1Shows(characters);
        }
        const double peak = peakRssMb();
        // The three steps alternate within a round, so they share one peak, taken since the reset
        // before the first round.
        toMulti.peakMb = firstKey.peakMb = toOne.peakMb = peak;
        toMulti.note = m_form->Label2->Caption();
        m_table.add(toMulti);
        m_table.add(firstKey);
        m_table.add(toOne);
    }

    void pasteInOneLineMode()
    {
        // pasteInMultiLineMode pastes this text again without setting it, so no step in between
        // may change the clipboard.
        QGuiApplication::clipboard()->setText(m_big.text);
        Row row = newRow(QStringLiteral("one-line: paste over (Button2)"));
        // Each paste replaces the same three letters, so the cost of removing the old text stays
        // small and equal in every run.
        m_form->Edit1->SetText(QStringLiteral("abc"));
        measure(
            row, m_plan,
            [&](double &handler, double &paint) {
                const double t = timed([&] { clickButton(*m_form->Button2); }, handler, paint);
                row.captionsRight = row.captionsRight && label1Shows(m_big.characters);
                return t;
            },
            [&] { m_form->Edit1->SetText(QStringLiteral("abc")); });
        m_table.add(row);
        // The next step needs it: the Button5 click in multiLineKeys carries the one-line field's
        // text into the memo.
        m_form->Edit1->SetText(m_big.text);
    }

    void memoKey(Row &row, bool atEnd, qsizetype base)
    {
        measure(
            row, m_plan,
            [&](double &handler, double &paint) {
                // Text() is read before the timing starts, as fetching a big text takes time of
                // its own.
                const qsizetype length = m_form->Memo1->Text().size();
                m_form->Memo1->SetSelStart(atEnd ? length : length / 2);
                const double t = timed([&] { typeKey(memo(), 'x'); }, handler, paint);
                row.captionsRight = row.captionsRight && label1Shows(base + 1) && label2Current();
                return t;
            },
            [&] { backspace(memo()); });
    }

    // The multi-line field's change handler, step by step as it stands in the main window.
    void splitMemoHandler()
    {
        std::vector<double> text, count, lines, captions;
        // This is the timing wrapper installed by run, not the form's bare handler. The
        // replacement below refers to local vectors, so the wrapper has to be back in place before
        // this function returns.
        const TNotifyEvent original = m_form->Memo1->OnChange;
        // Repeats the work of the form's handler with clock readings between the parts, so a
        // change to that handler has to be made here too, or the parts no longer add up to it.
        m_form->Memo1->OnChange = [&](TControl *) {
            const double t0 = nowMs();
            const QString whole = m_form->Memo1->Text();
            const double t1 = nowMs();
            const qsizetype n = characterCount(whole);
            const double t2 = nowMs();
            m_form->Label1->SetCaption(charactersCaption(n));
            const double t3 = nowMs();
            const qsizetype m = m_form->Memo1->LineCount();
            const double t4 = nowMs();
            m_form->Label2->SetCaption(linesCaption(m));
            const double t5 = nowMs();
            text.push_back(t1 - t0);
            count.push_back(t2 - t1);
            lines.push_back(t4 - t3);
            // The two captions are set at separate moments; their intervals are added into one
            // figure so that the counting between them stays out.
            captions.push_back((t3 - t2) + (t5 - t4));
        };
        // Never added to the table itself: it only drives the keys and lends its peak and caption
        // check to the four rows of parts.
        Row probe = newRow(QStringLiteral("probe"));
        memoKey(probe, true, m_big.characters);
        m_form->Memo1->OnChange = original;
        const std::pair<const char *, std::vector<double> *> parts[] = {
            { "Memo1Change part: Text()", &text },
            { "Memo1Change part: characterCount", &count },
            { "Memo1Change part: LineCount()", &lines },
            { "Memo1Change part: two captions", &captions },
        };
        for (const auto &[name, values] : parts) {
            Row row = newRow(QString::fromUtf8(name));
            row.total = *values;
            row.peakMb = probe.peakMb;
            row.captionsRight = probe.captionsRight;
            row.note = QStringLiteral("each key and its undo");
            m_table.add(row);
        }
    }

    void multiLineKeys()
    {
        clickButton(*m_form->Button5); // the memo takes the big text
        drain();
        typeKey(memo(), 'x'); // the first key after the switch counts every row once
        backspace(memo());
        drain();
        Row end = newRow(QStringLiteral("multi-line: key at end"));
        memoKey(end, true, m_big.characters);
        m_table.add(end);
        Row middle = newRow(QStringLiteral("multi-line: key in middle"));
        memoKey(middle, false, m_big.characters);
        m_table.add(middle);
        splitMemoHandler();
    }

    void pasteInMultiLineMode()
    {
        Row row = newRow(QStringLiteral("multi-line: paste over (Button2)"));
        // The big text is left behind here; from now on the memo starts each paste with three
        // letters.
        m_form->Memo1->SetText(QStringLiteral("abc"));
        measure(
            row, m_plan,
            [&](double &handler, double &paint) {
                const double t = timed([&] { clickButton(*m_form->Button2); }, handler, paint);
                row.captionsRight = row.captionsRight && label1Shows(m_big.characters) && label2Current();
                return t;
            },
            [&] { m_form->Memo1->SetText(QStringLiteral("abc")); });
        m_table.add(row);
    }

    // Empties both fields, so that the checks after a drop cannot be met by text from the round
    // before.
    void clearBoth()
    {
        m_form->Memo1->SetText(QString());
        m_form->Edit1->SetText(QString());
        drain();
    }

    void drop(Row &row)
    {
        const qsizetype characters = m_fileText.characters;
        clearBoth();
        measure(
            row, m_plan,
            [&](double &handler, double &paint) {
                const double t = timed([&] { dropFile(*m_form, m_dropPath); }, handler, paint);
                // Comparing the field's length in UTF-16 units with a character count works
                // because the file's text has no surrogate pairs; toCp1250 would have ended the
                // run at one.
                row.captionsRight = row.captionsRight && label1Shows(characters)
                    && m_form->Edit1->Text().size() == characters && label2Current();
                return t;
            },
            [&] { clearBoth(); });
        // Sizes that are not round read, for instance, "999998 bytes file", while "1 MB" has no
        // blank right before its B and stays as it is.
        row.note = sizeName(QFileInfo(m_dropPath).size()).replace(QStringLiteral(" B"), QStringLiteral(" bytes")) + QStringLiteral(" file");
        m_table.add(row);
    }

    void dropInMultiLineMode()
    {
        Row row = newRow(QStringLiteral("multi-line: drop a file"));
        drop(row);
    }

    void dropInOneLineMode()
    {
        m_form->Memo1->SetText(m_fileText.text);
        // Button5 toggles, and the steps before this one leave multi-line mode on, so this click
        // leads back to the one-line field.
        clickButton(*m_form->Button5);
        drain();
        Row row = newRow(QStringLiteral("one-line: drop a file"));
        drop(row);
    }

    Table &m_table;
    RunPlan m_plan;
    QString m_size;
    Shape m_shape;
    BigText m_big;
    BigText m_fileText;
    // A name of its own: other runs on this machine clear away the program's usual temporary folders.
    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/znk-bench-XXXXXX") };
    QString m_dropPath;
    std::unique_ptr<TForm1> m_form;
};

} // namespace

int main(int argc, char *argv[])
{
    // Has to come before the application object, which fixes the platform for the whole run.
    prepareEnvironment();
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Znakovnik"));
    const Options options = parseOptions(application.arguments());

    std::printf("Machine: %s\n", qPrintable(machineLine()));
    std::printf("Medians in ms (min–max in brackets); peak RSS of the process during the step.\n");
    Table table(QStringLiteral("Live counts through the main window"));
    table.printHeader();
    for (const qsizetype size : options.sizes) {
        for (const Shape shape : options.shapes) {
            // Made anew for each pair, so its texts, form and temporary folder are gone before the
            // next pair is measured.
            CountsBench bench(table, size, shape, options);
            bench.run();
        }
    }
    // Error boxes are only reported, whereas a wrong caption also makes the exit code 1.
    if (errorBoxes() > 0)
        std::printf("\n%d error boxes were raised during the run.\n", errorBoxes());
    if (!table.allCaptionsRight()) {
        std::printf("\nSome captions were wrong after a step: the figures above do not measure the program's work.\n");
        return 1;
    }
    return 0;
}
