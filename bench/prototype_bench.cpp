// The multi-line field's change handler as it stands against a trial handler that counts from
// MemoCountCache, on the real main window offscreen. First a run of mixed edits on a small text
// checks that the trial gives exactly the counts TMemo gives, after every edit; then keystrokes
// on big texts are timed with either handler.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench_prototype [--sizes 100k,1m,10m] [--shapes lines,single] [--runs 7]

#include "BenchSupport.h"
#include "prototype_memo_counts.h"

#include "Application.h"
#include "TextRules.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>

using namespace znk::bench;

namespace {

// Milliseconds spent inside the memo's change handler since timed() last set it to zero. Both
// handler wrappers add to it rather than overwrite it, so a step that fires OnChange several times
// reports the sum. The agreement run adds to it as well, which does no harm because timed() clears
// it before each step.
double g_handlerMs = 0;

// The trial handler: the same two captions, in the same order, from the cache.
TNotifyEvent trialHandler(TForm1 &form, MemoCountCache &cache)
{
    // The form and the cache are captured by reference, so both must outlive every call of the
    // returned handler.
    return [&form, &cache](TControl *) {
        const double start = nowMs();
        form.Label1->SetCaption(charactersCaption(cache.characters()));
        form.Label2->SetCaption(linesCaption(cache.lineCount()));
        g_handlerMs += nowMs() - start;
    };
}

TNotifyEvent timedHandler(TNotifyEvent original)
{
    // The original handler is held by value, so it stays callable after OnChange is given another
    // handler. The clock starts and stops as in trialHandler, which keeps the two handler columns
    // comparable.
    return [original](TControl *sender) {
        const double start = nowMs();
        original(sender);
        g_handlerMs += nowMs() - start;
    };
}

// Returns the time of the step alone. The handler's share is read before drain(), so it is a part
// of the returned total, while the work that drain() runs is reported apart as paint. A step of 5
// ms followed by a 3 ms drain gives 5 and paint 3, not 8.
double timed(const std::function<void()> &step, double &handler, double &paint)
{
    g_handlerMs = 0;
    const double start = nowMs();
    step();
    const double end = nowMs();
    handler = g_handlerMs;
    drain();
    paint = nowMs() - end;
    return end - start;
}

void sendText(QWidget *widget, const QString &text)
{
    // The text travels in the event itself, with no key code, so strings that no single key stands
    // for can be typed: an emoji, or one half of a surrogate pair.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &release);
}

// What TMemo itself says about its text, and what the cache says, must be the same.
struct Agreement {
    int checks { 0 };
    int mismatches { 0 };

    void check(TForm1 &form, MemoCountCache &cache, const char *after)
    {
        ++checks;
        const qsizetype characters = characterCount(form.Memo1->Text());
        const qsizetype lines = form.Memo1->LineCount();
        const qsizetype trialCharacters = cache.characters();
        const qsizetype trialLines = cache.lineCount();
        if (characters == trialCharacters && lines == trialLines)
            return;
        // Every mismatch is counted but only the first ten are printed. The caption failures in
        // checkAgreement() raise the same counter, so they use up this allowance too.
        if (++mismatches <= 10)
            std::printf("mismatch after %s (%s): characters %lld vs trial %lld, lines %lld vs trial %lld\n", after,
                        form.Memo1->PlainTextEdit()->isVisible() ? "shown" : "hidden", qlonglong(characters),
                        qlonglong(trialCharacters), qlonglong(lines), qlonglong(trialLines));
    }
};

// Mixed edits as a user and the program make them, each followed by a comparison.
bool checkAgreement()
{
    auto form = startForm();
    // The cache is attached while the memo is still without the test text, so it has to follow the
    // switch to multi-line as well as the later edits.
    MemoCountCache cache(form->Memo1->PlainTextEdit());
    // The form's own handler is replaced here, so the captions compared further down are those the
    // trial handler set.
    form->Memo1->OnChange = trialHandler(*form, cache);
    Agreement agreement;
    QPlainTextEdit *memo = form->Memo1->PlainTextEdit();
    // The fixed seed repeats the same draws in each run of a build, so a reported mismatch can be
    // reproduced.
    QRandomGenerator random(2024);

    // Short lines, wrapped long lines, an empty line, emoji; then the multi-line mode.
    QString text = makeText(6000, Shape::Lines).text;
    text.insert(1000, QStringLiteral("\r\n\r\n") + makeText(900, Shape::Single).text + QStringLiteral("\r\n"));
    form->Edit1->SetText(text);
    clickButton(*form->Button5);
    drain();
    agreement.check(*form, cache, "the switch to multi-line");

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/znk-bench-XXXXXX"));
    const QString dropPath = dir.filePath(QStringLiteral("a.txt"));
    {
        // The inner block closes the file before the first drop, so that all its bytes are written
        // when the form reads it.
        QFile file(dropPath);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(dropPath));
        file.write(toCp1250(makeText(3000, Shape::Lines, true).text) + "\r\n\r\n");
    }

    // characterCount() includes the document's final paragraph separator, so the draw covers every
    // position up to and including the end: a text of 5 gives 6, hence 0 to 5. An empty document
    // gives 1 and the only draw is 0.
    auto randomPosition = [&] { return qsizetype(random.bounded(int(memo->document()->characterCount()))); };
    // The index is the case number in the switch below and the size bounds the draw, so a new case
    // needs its name at the same place.
    const char *names[] = { "a letter", "Return", "Backspace", "Delete", "an emoji", "half a pair, then the other half",
                            "typing over a selection", "Ctrl+V of lines", "paste over", "undo", "a new window width",
                            "a mode round trip", "a drop in one-line mode", "a drop in multi-line mode" };
    for (int step = 0; step < 600; ++step) {
        // Six draws in ten go to the plain keys, cases 0 to 5, and the rest to all fourteen. Each
        // plain key thus comes up in about 13% of the steps, some 77 of 600, and each other edit
        // in about 3%, some 17.
        const int kind = random.bounded(100) < 60 ? random.bounded(6) : random.bounded(int(std::size(names)));
        // Case 12 does not click back to multi-line itself, so the mode is put right here before
        // the next edit.
        if (SingleLineMode == 1) {
            clickButton(*form->Button5);
            drain();
        }
        form->Memo1->SetFocus();
        form->Memo1->SetSelStart(randomPosition());
        switch (kind) {
        case 0: typeKey(memo, 'q'); break;
        case 1: QTest::keyClick(memo, Qt::Key_Return); break;
        case 2: backspace(memo); break;
        case 3: QTest::keyClick(memo, Qt::Key_Delete); break;
        case 4: sendText(memo, QString::fromUtf16(u"😀")); break;
        case 5:
            // The two halves make one code point, U+1F600, but arrive as two edits. The text
            // between them is compared at once, since the check after the switch sees only the
            // joined pair.
            sendText(memo, QString(QChar(0xD83D)));
            agreement.check(*form, cache, "a lone high surrogate");
            sendText(memo, QString(QChar(0xDE00)));
            break;
        case 6: {
            QTextCursor cursor = memo->textCursor();
            // The second position may lie before the first, or on it; in the latter case nothing
            // is selected and the letter is simply inserted.
            cursor.setPosition(int(randomPosition()), QTextCursor::KeepAnchor);
            memo->setTextCursor(cursor);
            typeKey(memo, 'w');
            break;
        }
        case 7:
            // Mixes CRLF, a lone CR and lone LFs, two of them in a row, so that every kind of line
            // end goes through the paste.
            QGuiApplication::clipboard()->setText(QString::fromUtf16(u"ena\r\ndva 😀\rtri\n\nštiri"));
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            break;
        case 8:
            QGuiApplication::clipboard()->setText(
                makeText(random.bounded(50, 4000), random.bounded(2) ? Shape::Lines : Shape::Single).text);
            clickButton(*form->Button2);
            break;
        case 9: QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier); break;
        case 10: form->SetWidth(random.bounded(500, 1025)); break;
        case 11:
            clickButton(*form->Button5);
            form->Edit1->LineEdit()->end(false);
            typeKey(form->Edit1->LineEdit(), 'e');
            agreement.check(*form, cache, "the switch to one-line");
            clickButton(*form->Button5);
            break;
        case 12:
            clickButton(*form->Button5);
            // The same file is dropped each time, so the memo is first given another text;
            // otherwise a second drop could leave it as it was.
            form->Memo1->SetText(QStringLiteral("x"));
            dropFile(*form, dropPath);
            agreement.check(*form, cache, "a drop in one-line mode (memo hidden)");
            break;
        case 13:
            form->Memo1->SetText(QStringLiteral("x"));
            dropFile(*form, dropPath);
            break;
        }
        drain();
        agreement.check(*form, cache, names[kind]);
        // A new width re-wraps the rows without a change of the text, so the captions wait for the next one.
        if (kind != 10
            && (form->Label1->Caption() != charactersCaption(characterCount(form->Memo1->Text()))
                || form->Label2->Caption() != linesCaption(form->Memo1->LineCount()))) {
            // Stale captions fail the run as a mismatch does, though they are not counted among
            // the checks.
            ++agreement.mismatches;
            std::printf("captions behind the text after %s\n", names[kind]);
        }
    }
    std::printf("Agreement with TMemo: %d checks after mixed edits, %d mismatches (final text %lld characters, %lld lines).\n",
                agreement.checks, agreement.mismatches, qlonglong(characterCount(form->Memo1->Text())),
                qlonglong(form->Memo1->LineCount()));
    return agreement.mismatches == 0;
}

// Measures one size and shape on a form of its own, first with the form's handler and then with
// the trial. Both halves go through the switch, the first key and the repeated keys in the same
// order. m_characters carries the expected length from step to step, so any edit that is not taken
// back must be added to it.
class KeyBench {
public:
    KeyBench(Table &table, qsizetype length, Shape shape, const Options &options)
        : m_table(table)
        , m_plan(planFor(length, shape, options))
        , m_size(sizeName(length))
        , m_shape(shape)
        , m_big(makeText(length, shape))
    {
    }

    void run()
    {
        m_form = startForm();
        m_cache = std::make_unique<MemoCountCache>(memo());
        // Wrapped before OnChange is assigned below, so that this is the handler startForm() left
        // there and not the trial.
        m_current = timedHandler(m_form->Memo1->OnChange);
        m_trial = trialHandler(*m_form, *m_cache);

        m_form->Edit1->SetText(m_big.text);
        m_form->Memo1->OnChange = m_current;
        switchToMultiLine(QStringLiteral("current: switch to multi-line"));
        firstKey(QStringLiteral("current: first key after the switch"), false);
        keys(QStringLiteral("current"));

        m_form->Memo1->OnChange = m_trial;
        clickButton(*m_form->Button5); // back to one-line: the one-line field takes the memo's text
        drain();
        m_form->Edit1->LineEdit()->end(false);
        typeKey(m_form->Edit1->LineEdit(), 'e'); // so that the memo's text changes on the switch
        drain();
        // Counts the 'e'. A text of 100 characters stands at 101 after the first half's first key,
        // at 102 here and at 103 after the trial's first key; the keys() runs take back what they
        // type.
        ++m_characters;
        switchToMultiLine(QStringLiteral("trial: switch to multi-line"));
        firstKey(QStringLiteral("trial: first key after the switch"), true);
        keys(QStringLiteral("trial"));

        m_cache.reset();
        m_form.reset();
        drain();
    }

private:
    // The values follow the order of Row's fields. The captions start as right because the
    // repeated measurements only ever and their result onto that flag.
    Row newRow(const QString &what) const { return Row { m_size, shapeName(m_shape), what, {}, {}, {}, 0, true, {} }; }

    QPlainTextEdit *memo() const { return m_form->Memo1->PlainTextEdit(); }

    // Both the captions and the cache must describe the memo's text as TMemo counts it.
    bool right(qsizetype characters) const
    {
        // The expected characters come from counting the keys sent, so a lost key shows up here.
        // Lines have no such independent figure and are held against TMemo's own count.
        const qsizetype lines = m_form->Memo1->LineCount();
        return m_form->Label1->Caption() == charactersCaption(characters)
            && characterCount(m_form->Memo1->Text()) == characters && m_form->Label2->Caption() == linesCaption(lines)
            && m_cache->characters() == characters && m_cache->lineCount() == lines;
    }

    void switchToMultiLine(const QString &what)
    {
        Row row = newRow(what);
        resetPeakRss();
        double handler = 0;
        double paint = 0;
        row.total.push_back(timed([&] { clickButton(*m_form->Button5); }, handler, paint));
        row.handler.push_back(handler);
        row.paint.push_back(paint);
        // Read before right(), whose counts over the whole text would otherwise fall into the
        // measured peak.
        row.peakMb = peakRssMb();
        row.captionsRight = SingleLineMode == 0 && right(m_characters);
        m_table.add(row);
    }

    void firstKey(const QString &what, bool trial)
    {
        // This key is measured once and left in the text, apart from the repeated ones, so that
        // work done only on the first edit after a switch does not vanish in their median.
        Row row = newRow(what);
        resetPeakRss();
        double handler = 0;
        double paint = 0;
        row.total.push_back(timed([&] { typeKey(memo(), 'x'); }, handler, paint));
        row.handler.push_back(handler);
        row.paint.push_back(paint);
        row.peakMb = peakRssMb();
        ++m_characters;
        row.captionsRight = right(m_characters);
        // The flag only decides on the note; which handler runs depends on what run() put in
        // OnChange.
        if (trial)
            row.note = QStringLiteral("%1 blocks laid out").arg(m_cache->lastRecounted());
        m_table.add(row);
    }

    // A key that is undone after it is measured, at `where` (0 start, 1 end, 0.5 middle).
    void key(const QString &what, double where, const std::function<void()> &press, const std::function<void()> &undo,
             qsizetype change)
    {
        Row row = newRow(what);
        measure(
            row, m_plan,
            [&](double &handler, double &paint) {
                const qsizetype length = memo()->document()->characterCount() - 1;
                // The caret is placed again before every run and outside the timed step. With a
                // length of 11, 0.5 gives position 5, the fraction being cut off.
                m_form->Memo1->SetSelStart(qsizetype(double(length) * where));
                const double t = timed(press, handler, paint);
                // One wrong run marks the whole row. The change is added only for the comparison,
                // as the undo step restores the text.
                row.captionsRight = row.captionsRight && right(m_characters + change);
                return t;
            },
            [&] {
                undo();
                // Drained here so that the undo's pending work does not fall into the next run's
                // time.
                drain();
            });
        m_table.add(row);
    }

    void keys(const QString &who)
    {
        QPlainTextEdit *m = memo();
        const auto letter = [m] { typeKey(m, 'x'); };
        const auto erase = [m] { backspace(m); };
        const auto enter = [m] { QTest::keyClick(m, Qt::Key_Return); };
        key(who + QStringLiteral(": key at end"), 1, letter, erase, 1);
        key(who + QStringLiteral(": key in middle"), 0.5, letter, erase, 1);
        // A line break is one position in the document but two characters in the count, hence a
        // change of 2 here and of -2 when two lines are joined.
        key(who + QStringLiteral(": Return in middle"), 0.5, enter, erase, 2);
        // Backspace at the start of a line joins two blocks; typing Return again splits them.
        if (m_shape == Shape::Lines) {
            Row row = newRow(who + QStringLiteral(": Backspace joining two lines"));
            measure(
                row, m_plan,
                [&](double &handler, double &paint) {
                    // Blocks are numbered from 0, so 10 blocks give number 5, the sixth line. Any
                    // text of two or more blocks gives at least 1, so there is a line before it to
                    // join.
                    const QTextBlock block = m->document()->findBlockByNumber(m->document()->blockCount() / 2);
                    m_form->Memo1->SetSelStart(block.position());
                    const double t = timed(erase, handler, paint);
                    row.captionsRight = row.captionsRight && right(m_characters - 2);
                    return t;
                },
                [&] {
                    enter();
                    drain();
                });
            m_table.add(row);
        }
    }

    Table &m_table;
    RunPlan m_plan;
    QString m_size;
    Shape m_shape;
    BigText m_big;
    qsizetype m_characters { m_big.characters };
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<MemoCountCache> m_cache;
    TNotifyEvent m_current;
    TNotifyEvent m_trial;
};

} // namespace

int main(int argc, char *argv[])
{
    // Comes before the application object, because Qt reads its platform settings from the
    // environment when that is constructed.
    prepareEnvironment();
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Znakovnik"));
    const Options options = parseOptions(application.arguments());

    std::printf("Machine: %s\n", qPrintable(machineLine()));
    // A disagreement does not stop the timings; it is kept for the exit code.
    const bool agree = checkAgreement();

    std::printf("Medians in ms (min–max in brackets); \"current\" is Memo1Change as the main window has it, "
                "\"trial\" counts from MemoCountCache.\n");
    Table table(QStringLiteral("Multi-line keystrokes: the current handler against the trial"));
    table.printHeader();
    for (const qsizetype size : options.sizes) {
        for (const Shape shape : options.shapes) {
            KeyBench bench(table, size, shape, options);
            bench.run();
        }
    }
    if (errorBoxes() > 0)
        std::printf("\n%d error boxes were raised during the run.\n", errorBoxes());
    // Error boxes are only reported above; the exit code depends on the counts and the captions
    // alone.
    return agree && table.allCaptionsRight() ? 0 : 1;
}
