// The entry fields old and new, side by side in one run: the plain Qt widgets the program once
// used (QLineEdit, QPlainTextEdit, here only, as the "old" side) and the program's own fields
// driven through the real main window (the "new" side). Each case runs in a child process of
// its own, the two sides of a case at the same time, so that a step that takes minutes can be
// cut at a time limit ("> N s") and every process's memory is its own.
//
//   build/bench/bench_fields                      every case, about ten minutes
//   build/bench/bench_fields --sizes 100k,1m --only keys --limit 3
//
// Options: --sizes 100k,1m,10m,32mi  --shapes lines,words,unique,unbroken,prose,...  --fields edit,memo
//          --only keys,switch,paste,drop,undo,memory,counts  --limit S (a step's time limit, 6 s)
//          --runs N (each switch, paste and drop case N times, in new processes: medians)

#include "BenchSupport.h"

#include "Application.h"
#include "FileText.h"
#include "FormLayout.h"
#include "ReferenceCounts.h"
#include "TextRules.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

using namespace znk::bench;

namespace {

enum class Field { Edit, Memo };

QString fieldName(Field field) { return field == Field::Edit ? QStringLiteral("edit") : QStringLiteral("memo"); }

// The child's report, one line each: "P name" a preparation begins, "B name" a measured step
// begins, "R name ms" one run of it ended, "S name median runs right" it ended, "I key value" a
// figure. The parent's watchdog restarts at every line.
void report(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// What either side offers a case: its two fields, their mode, and the program's commands.
class Side {
public:
    virtual ~Side() = default;
    // Shows `field` as the program's mode switch would (untimed preparation).
    virtual void useField(Field field) = 0;
    virtual void setText(Field field, const QString &text) = 0;
    // Puts the caret at `position` of the text as the program holds it (a CR LF two units).
    virtual void placeCaret(Field field, qsizetype position, const QString &mirror) = 0;
    [[nodiscard]] virtual QWidget *keyTarget(Field field) const = 0;
    // The mode button: the other field takes the text and is shown.
    virtual void switchMode() = 0;
    // Paste over in the visible field, with the clipboard already set.
    virtual void pasteOver(Field field) = 0;
    virtual void selectAll(Field field) = 0;
    virtual void drop(const QString &path) = 0;
    // Whether the captions are right for `characters` in `field` (the old side has no captions
    // of the program's to check and says yes).
    [[nodiscard]] virtual bool captionsRight(Field field, qsizetype characters) const = 0;
};

class NewSide final : public Side {
public:
    NewSide()
        : m_form(startForm())
    {
    }
    void useField(Field field) override
    {
        if ((field == Field::Memo) == (SingleLineMode == 1))
            clickButton(*m_form->Button5);
        drain();
    }
    void setText(Field field, const QString &text) override { this->field(field).SetText(text); }
    void placeCaret(Field field, qsizetype position, const QString &) override { this->field(field).SetSelStart(position); }
    QWidget *keyTarget(Field field) const override { return this->field(field).Widget(); }
    void switchMode() override { clickButton(*m_form->Button5); }
    void pasteOver(Field) override { clickButton(*m_form->Button2); }
    void selectAll(Field field) override { this->field(field).SelectAll(); }
    void drop(const QString &path) override { dropFile(*m_form, path); }
    [[nodiscard]] TForm1 &form() const { return *m_form; }
    bool captionsRight(Field field, qsizetype characters) const override
    {
        if (m_form->Label1->Caption() != charactersCaption(characters) || errorBoxes() > 0)
            return false;
        return field == Field::Edit || m_form->Label2->Caption() == linesCaption(m_form->Memo1->LineCount());
    }

private:
    TCustomEdit &field(Field field) const
    {
        if (field == Field::Edit)
            return *m_form->Edit1;
        return *m_form->Memo1;
    }
    std::unique_ptr<TForm1> m_form;
};

// The stock widgets in a window of the program's size, with a caption of the text's length that
// follows every change, as the program's handlers did.
class OldSide final : public Side {
public:
    OldSide()
    {
        m_window.resize(1024, 200);
        m_window.setFont(mainFormFont());
        m_edit = new QLineEdit(&m_window);
        m_edit->setGeometry(4, 4, 1016, 24);
        m_edit->setMaxLength(INT_MAX);
        m_memo = new QPlainTextEdit(&m_window);
        m_memo->setGeometry(4, 4, 1016, 145);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_memo->hide();
        m_caption = new QLabel(&m_window);
        m_caption->setGeometry(8, 160, 300, 17);
        QObject::connect(m_edit, &QLineEdit::textChanged, m_caption,
                         [this] { m_caption->setText(charactersCaption(m_edit->text().size())); });
        QObject::connect(m_memo, &QPlainTextEdit::textChanged, m_caption, [this] {
            const QTextDocument *document = m_memo->document();
            m_caption->setText(charactersCaption(document->characterCount() - 1 + document->blockCount() - 1));
        });
        m_window.show();
        m_window.activateWindow();
        if (!QTest::qWaitForWindowActive(&m_window))
            qWarning("the window did not become active");
        m_edit->setFocus();
        drain();
    }
    void useField(Field field) override
    {
        widget(field)->show();
        widget(other(field))->hide();
        widget(field)->setFocus();
        drain();
    }
    void setText(Field field, const QString &text) override
    {
        if (field == Field::Edit)
            m_edit->setText(text);
        else
            m_memo->setPlainText(text);
    }
    void placeCaret(Field field, qsizetype position, const QString &mirror) override
    {
        if (field == Field::Edit) {
            m_edit->setCursorPosition(int(position));
            return;
        }
        // The document holds each CR LF as one block separator.
        QTextCursor cursor = m_memo->textCursor();
        cursor.setPosition(int(position - QStringView(mirror).first(position).count(u"\r\n")));
        m_memo->setTextCursor(cursor);
    }
    QWidget *keyTarget(Field field) const override { return widget(field); }
    void switchMode() override
    {
        const Field from = m_memo->isVisible() ? Field::Memo : Field::Edit;
        if (from == Field::Edit) {
            m_memo->setPlainText(m_edit->text());
        } else {
            QString text = m_memo->document()->toRawText();
            m_edit->setText(text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n")));
        }
        widget(from)->hide();
        widget(other(from))->show();
        widget(other(from))->setFocus();
    }
    void pasteOver(Field field) override
    {
        if (field == Field::Edit) {
            m_edit->selectAll();
            m_edit->paste();
        } else {
            m_memo->selectAll();
            m_memo->paste();
        }
    }
    void selectAll(Field field) override
    {
        if (field == Field::Edit)
            m_edit->selectAll();
        else
            m_memo->selectAll();
    }
    void drop(const QString &path) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        const QString text = fileBytesToText(file.readAll());
        m_memo->setUpdatesEnabled(false);
        m_memo->setPlainText(text);
        m_memo->setUpdatesEnabled(true);
        QTextCursor cursor = m_memo->textCursor();
        cursor.setPosition(0);
        m_memo->setTextCursor(cursor);
        QString raw = m_memo->document()->toRawText();
        m_edit->setText(raw.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n")));
    }
    bool captionsRight(Field, qsizetype) const override { return true; }

private:
    static Field other(Field field) { return field == Field::Edit ? Field::Memo : Field::Edit; }
    QWidget *widget(Field field) const
    {
        if (field == Field::Edit)
            return m_edit;
        return m_memo;
    }
    QWidget m_window;
    QLineEdit *m_edit { nullptr };
    QPlainTextEdit *m_memo { nullptr };
    QLabel *m_caption { nullptr };
};

// One timed step: from the event until the event loop has nothing left (the caption is set
// inside the step, the layout and repaint follow it).
double timed(const std::function<void()> &step)
{
    const double start = nowMs();
    step();
    drain();
    return nowMs() - start;
}

void reportStep(const QString &name, const std::vector<double> &runs, bool right)
{
    report(QStringLiteral("S %1 %2 %3 %4").arg(name).arg(median(runs), 0, 'f', 4).arg(runs.size()).arg(right ? 1 : 0));
}

// A key at the end, in the middle and at the start of a big text, several runs each while they
// are cheap (15 keys at most). The text grows by one letter a run; `mirror` follows it to find
// the positions.
void keysCase(Side &side, Field field, Shape shape, qsizetype size)
{
    // At the capacity itself a key is refused: leave room for the keys the case types.
    BigText big = makeText(std::min(size, kDefaultFieldCapacity - 16), shape);
    QString mirror = big.text;
    qsizetype characters = big.characters;
    side.useField(field);
    side.setText(field, big.text);
    big = BigText();
    drain();
    const std::pair<const char *, int> positions[] = { { "key-end", 2 }, { "key-middle", 1 }, { "key-start", 0 } };
    for (const auto &[name, where] : positions) {
        const QString step = QString::fromLatin1(name);
        report(QStringLiteral("B ") + step);
        std::vector<double> runs;
        bool right = true;
        const double begin = nowMs();
        for (int run = 0; run < 5 && (run == 0 || nowMs() - begin < 1500); ++run) {
            qsizetype at = where == 2 ? mirror.size() : where == 1 ? mirror.size() / 2 : 0;
            if (at > 0 && at < mirror.size() && (mirror.at(at).isLowSurrogate() || (mirror.at(at - 1) == u'\r' && mirror.at(at) == u'\n')))
                ++at;
            side.placeCaret(field, at, mirror);
            drain();
            runs.push_back(timed([&] { QTest::keyClick(side.keyTarget(field), 'x'); }));
            mirror.insert(at, u'x');
            ++characters;
            right = right && side.captionsRight(field, characters);
            report(QStringLiteral("R %1 %2").arg(step).arg(runs.back(), 0, 'f', 4));
        }
        reportStep(step, runs, right);
    }
}

void switchCase(Side &side, Shape shape, qsizetype size)
{
    const BigText big = makeText(size, shape);
    side.useField(Field::Edit);
    side.setText(Field::Edit, big.text);
    drain();
    report(QStringLiteral("B switch-to-memo"));
    const double toMemo = timed([&] { side.switchMode(); });
    reportStep(QStringLiteral("switch-to-memo"), { toMemo }, side.captionsRight(Field::Memo, big.characters));
    // A change in the memo, so that the switch back has a new text to carry.
    report(QStringLiteral("P type-in-memo"));
    side.placeCaret(Field::Memo, 0, big.text);
    QTest::keyClick(side.keyTarget(Field::Memo), 'x');
    drain();
    report(QStringLiteral("B switch-to-edit"));
    const double toEdit = timed([&] { side.switchMode(); });
    reportStep(QStringLiteral("switch-to-edit"), { toEdit }, side.captionsRight(Field::Edit, big.characters + 1));
}

void pasteCase(Side &side, Field field, Shape shape, qsizetype size)
{
    const BigText big = makeText(size, shape);
    side.useField(field);
    side.setText(field, QStringLiteral("abc"));
    QGuiApplication::clipboard()->setText(big.text);
    drain();
    report(QStringLiteral("B paste-over"));
    const double t = timed([&] { side.pasteOver(field); });
    reportStep(QStringLiteral("paste-over"), { t }, side.captionsRight(field, big.characters));
}

// Select all, one key, then Ctrl+Z: the whole text comes back.
void undoCase(Side &side, Field field, Shape shape, qsizetype size)
{
    const BigText big = makeText(size, shape);
    side.useField(field);
    side.setText(field, big.text);
    drain();
    report(QStringLiteral("P replace-all"));
    side.selectAll(field);
    QTest::keyClick(side.keyTarget(field), 'x');
    drain();
    report(QStringLiteral("B undo"));
    const double t = timed([&] { QTest::keyClick(side.keyTarget(field), Qt::Key_Z, Qt::ControlModifier); });
    reportStep(QStringLiteral("undo"), { t }, side.captionsRight(field, big.characters));
}

void dropCase(Side &side, Field field, const QString &path, qsizetype characters)
{
    side.useField(field);
    drain();
    const double before = currentRssMb();
    resetPeakRss();
    report(QStringLiteral("B drop"));
    const double t = timed([&] { side.drop(path); });
    reportStep(QStringLiteral("drop"), { t }, side.captionsRight(field, characters));
    report(QStringLiteral("I drop-before %1").arg(before, 0, 'f', 1));
    report(QStringLiteral("I drop-rss %1").arg(currentRssMb(), 0, 'f', 1));
    report(QStringLiteral("I drop-peak %1").arg(peakRssMb(), 0, 'f', 1));
}

// The texts of the memory table: the benchmark's shapes, and two that cost the rows most, a
// hard line per CR LF with nothing on it ("empty-lines") and columns of short cells joined by
// tabs ("tabs").
QString memoryText(const QString &name, qsizetype size)
{
    Shape shape;
    if (shapeFromName(name, shape))
        return makeText(size, shape).text;
    if (name == u"empty-lines")
        return QStringLiteral("\r\n").repeated(size / 2);
    if (name == u"tabs") {
        const QString row = QStringLiteral("Kamnik\t1241\tLjubljana\t1000\tMaribor\t2000\tCelje\t3000\r\n");
        return row.repeated(size / row.size());
    }
    qFatal("unknown text %s", qPrintable(name));
}

// Resident memory with the text in both fields, the memo shown; then after both fields are set
// empty (their texts gone, undo steps and all), beside the window's before any text.
void memoryCase(Side &side, const QString &text, qsizetype size)
{
    resetPeakRss();
    const double before = currentRssMb();
    {
        const QString big = memoryText(text, size);
        side.useField(Field::Edit);
        side.setText(Field::Edit, big);
        side.setText(Field::Memo, big);
    }
    side.useField(Field::Memo);
    drain();
    report(QStringLiteral("I rss %1").arg(currentRssMb(), 0, 'f', 1));
    report(QStringLiteral("I peak %1").arg(peakRssMb(), 0, 'f', 1));
    report(QStringLiteral("I before %1").arg(before, 0, 'f', 1));
    side.setText(Field::Memo, QString());
    side.setText(Field::Edit, QString());
    drain();
    report(QStringLiteral("I emptied %1").arg(currentRssMb(), 0, 'f', 1));
}

// The counts beside the caption, with its hint up: a key at the end and a selection to the end
// (Shift+End in the one-line field, Ctrl+Shift+End in the memo, from the start). The new side is
// the program as it is; the old side is the same program, once with the hint closed ("plain"),
// once with it up and the counts taken from scratch after each step, as a hint that counted the
// whole text and the selection would take them. Either side checks the hint against a count from
// scratch after every step (untimed on the new side).
void countsCase(NewSide &side, bool fromScratch, Field field, Shape shape, qsizetype size)
{
    TForm1 &form = side.form();
    BigText big = makeText(std::min(size, kDefaultFieldCapacity - 64), shape);
    side.useField(field);
    side.setText(field, big.text);
    big = BigText();
    TCustomEdit &edit = field == Field::Edit ? static_cast<TCustomEdit &>(*form.Edit1) : *form.Memo1;
    QWidget *target = edit.Widget();
    QWidget *caption = form.Label1->Widget();
    const auto hover = [&] {
        const QPoint at = caption->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, caption->mapToGlobal(at));
        QCoreApplication::sendEvent(caption, &help);
        drain();
    };
    const auto hintShown = [&] {
        const auto *hint = caption->findChild<QLabel *>(QStringLiteral("HintWindow"));
        return hint && hint->isVisible() && hint->text() == form.Label1->Hint();
    };
    const auto countAfresh = [&] {
        const QString text = edit.Text();
        const znk::TextCounts counts = znk::countText(text);
        TextFigures figures { counts.characters, counts.nonWhiteSpace(), counts.words, std::nullopt };
        if (edit.HasSelection())
            figures.selected = znk::countText(QStringView(text).sliced(edit.SelStart(), edit.SelLength())).characters;
        return figuresHint(figures);
    };
    const auto measure = [&](const QString &step, bool tipUp, bool afresh, const std::function<void()> &place,
                             const std::function<void()> &act) {
        if (tipUp)
            hover();
        else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(caption, &leave);
        }
        report(QStringLiteral("B ") + step);
        std::vector<double> runs;
        bool right = true;
        const double begin = nowMs();
        for (int run = 0; run < 5 && (run == 0 || nowMs() - begin < 3000); ++run) {
            place();
            drain();
            QString counted;
            runs.push_back(timed([&] {
                act();
                if (afresh)
                    counted = countAfresh();
            }));
            if (!afresh)
                counted = countAfresh();
            right = right && counted == form.Label1->Hint() && (!tipUp || hintShown());
            report(QStringLiteral("R %1 %2").arg(step).arg(runs.back(), 0, 'f', 4));
        }
        reportStep(step, runs, right);
    };
    const auto atEnd = [&] { edit.SetSelStart(edit.Text().size()); };
    const auto atStart = [&] { edit.SetSelStart(0); };
    const auto key = [&] { QTest::keyClick(target, 'x'); };
    const auto selectToEnd = [&] {
        QTest::keyClick(target, Qt::Key_End, field == Field::Edit ? Qt::ShiftModifier : Qt::ShiftModifier | Qt::ControlModifier);
    };
    if (fromScratch) {
        measure(QStringLiteral("key-plain"), false, false, atEnd, key);
        measure(QStringLiteral("select-plain"), false, false, atStart, selectToEnd);
    }
    measure(QStringLiteral("key-hint"), true, fromScratch, atEnd, key);
    measure(QStringLiteral("select-hint"), true, fromScratch, atStart, selectToEnd);
}

int runChild(const QStringList &args)
{
    // args: --child old|new case ...
    if (args.value(3) == u"write-drop") {
        // The file of a drop case, to run its child alone (under a profiler):
        //   bench_fields --child new write-drop prose 10m /tmp/drop.txt   prints the characters
        //   bench_fields --child new drop memo /tmp/drop.txt <characters>
        Shape shape = Shape::Lines;
        if (!shapeFromName(args.value(4), shape))
            qFatal("unknown shape %s", qPrintable(args.value(4)));
        const BigText text = makeText(sizeFromName(args.value(5)), shape, true);
        QFile file(args.value(6));
        if (!file.open(QIODevice::WriteOnly) || file.write(toCp1250(text.text)) < 0)
            qFatal("cannot write %s", qPrintable(args.value(6)));
        std::printf("%lld\n", (long long)text.characters);
        return 0;
    }
    const bool old = args.value(2) == u"old";
    const QString what = args.value(3);
    std::unique_ptr<Side> side;
    if (what == u"counts" || !old)
        side = std::make_unique<NewSide>();
    else if (old)
        side = std::make_unique<OldSide>();
    else
        side = std::make_unique<NewSide>();
    Shape shape = Shape::Lines;
    const Field field = args.value(4) == u"memo" ? Field::Memo : Field::Edit;
    if (what == u"keys" && shapeFromName(args.value(5), shape))
        keysCase(*side, field, shape, sizeFromName(args.value(6)));
    else if (what == u"switch" && shapeFromName(args.value(5), shape))
        switchCase(*side, shape, sizeFromName(args.value(6)));
    else if (what == u"paste" && shapeFromName(args.value(5), shape))
        pasteCase(*side, field, shape, sizeFromName(args.value(6)));
    else if (what == u"undo" && shapeFromName(args.value(5), shape))
        undoCase(*side, field, shape, sizeFromName(args.value(6)));
    else if (what == u"drop")
        dropCase(*side, field, args.value(5), args.value(6).toLongLong());
    else if (what == u"counts" && shapeFromName(args.value(5), shape))
        countsCase(static_cast<NewSide &>(*side), old, field, shape, sizeFromName(args.value(6)));
    else if (what == u"memory")
        memoryCase(*side, args.value(5), sizeFromName(args.value(6)));
    else
        qFatal("unknown case: %s", qPrintable(args.join(u' ')));
    report(QStringLiteral("DONE"));
    return 0;
}

// ---- the parent: runs the children, keeps their figures, prints the tables ----

struct Outcome {
    double ms { -1 };
    int runs { 0 };
    bool right { true };
    bool cut { false };     // stopped at the time limit after `ms` milliseconds
    QString notRun;         // why it was not run
};

struct ChildResult {
    std::map<QString, Outcome> steps;
    std::map<QString, double> info;
    QString cutAt; // the step, or "setup", the child was stopped in
};

// A runtime folder of the run's own for the children, where the session has none.
QString runtimeDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/znk-bench-runtime-XXXXXX"));
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

class Child {
public:
    Child(const QString &side, const QStringList &args, double stepLimitMs)
        : m_stepLimitMs(stepLimitMs)
        , m_prepLimitMs(std::max(60'000.0, 10 * stepLimitMs))
    {
        m_process.setProgram(QCoreApplication::applicationFilePath());
        m_process.setArguments(QStringList { QStringLiteral("--child"), side } + args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains(QStringLiteral("XDG_RUNTIME_DIR")))
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        m_process.setProcessEnvironment(env);
        m_process.start();
        m_lastLine = nowMs();
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Reads what the child said; false once it is done (finished or cut).
    bool poll()
    {
        if (m_done)
            return false;
        while (m_process.canReadLine())
            take(QString::fromUtf8(m_process.readLine()).trimmed());
        if (m_process.state() == QProcess::NotRunning && !m_process.canReadLine()) {
            if (!m_finished && m_result.cutAt.isEmpty())
                m_result.cutAt = m_current.isEmpty() ? QStringLiteral("setup") : m_current; // it died
            m_done = true;
            return false;
        }
        const double limit = m_inStep ? m_stepLimitMs : m_prepLimitMs;
        if (nowMs() - m_lastLine > limit) {
            m_result.cutAt = m_current.isEmpty() ? QStringLiteral("setup") : m_current;
            if (m_inStep)
                m_result.steps[m_current] = Outcome { limit, 0, true, true, {} };
            m_process.kill();
            m_process.waitForFinished();
            m_done = true;
            return false;
        }
        return true;
    }
    void wait() { m_process.waitForReadyRead(50); }
    [[nodiscard]] const ChildResult &result() const { return m_result; }

private:
    void take(const QString &line)
    {
        m_lastLine = nowMs();
        const QStringList part = line.split(u' ');
        const QString kind = part.value(0);
        if (kind == u"B" || kind == u"P") {
            m_current = part.value(1);
            m_inStep = kind == u"B";
        } else if (kind == u"S") {
            m_result.steps[part.value(1)] = Outcome { part.value(2).toDouble(), part.value(3).toInt(), part.value(4) == u"1", false, {} };
            m_current = QStringLiteral("after ") + part.value(1);
            m_inStep = false;
        } else if (kind == u"I") {
            m_result.info[part.value(1)] = part.value(2).toDouble();
        } else if (kind == u"DONE") {
            m_finished = true;
        }
    }

    QProcess m_process;
    double m_stepLimitMs;
    double m_prepLimitMs;
    double m_lastLine { 0 };
    QString m_current;
    bool m_inStep { false };
    bool m_finished { false };
    bool m_done { false };
    ChildResult m_result;
};

// Runs the old and the new side of one case at the same time.
std::pair<ChildResult, ChildResult> runBoth(const QStringList &args, double stepLimitMs, bool runOld, bool runNew)
{
    std::optional<Child> old;
    std::optional<Child> now;
    if (runOld)
        old.emplace(QStringLiteral("old"), args, stepLimitMs);
    if (runNew)
        now.emplace(QStringLiteral("new"), args, stepLimitMs);
    std::fprintf(stderr, "  %s ...\n", qPrintable(args.join(u' ')));
    for (;;) {
        const bool a = old && old->poll();
        const bool b = now && now->poll();
        if (!a && !b)
            break;
        // Both are read as they go: a child that is not read looks silent, and is cut.
        if (a)
            old->wait();
        if (b)
            now->wait();
    }
    return { old ? old->result() : ChildResult {}, now ? now->result() : ChildResult {} };
}

// Runs a case `runs` times, each time in new processes, and keeps of each step the median of
// the runs that finished it (a step cut in any run stays cut); the other figures are the first
// run's. One run of a whole-text step on a shared machine can be off by half.
std::pair<ChildResult, ChildResult> runRepeated(int runs, const QStringList &args, double stepLimitMs, bool runOld, bool runNew)
{
    std::vector<std::pair<ChildResult, ChildResult>> all;
    for (int run = 0; run < std::max(1, runs); ++run) {
        all.push_back(runBoth(args, stepLimitMs, runOld, runNew));
        // Once a side was cut, its later runs would be cut as well.
        runOld = runOld && all.back().first.cutAt.isEmpty();
        runNew = runNew && all.back().second.cutAt.isEmpty();
        if (!runOld && !runNew)
            break;
    }
    const auto merge = [&all](bool first) {
        ChildResult result = first ? all.front().first : all.front().second;
        for (auto &[name, outcome] : result.steps) {
            std::vector<double> times;
            bool right = true;
            bool cut = false;
            for (const auto &pair : all) {
                const ChildResult &one = first ? pair.first : pair.second;
                const auto found = one.steps.find(name);
                if (found == one.steps.end())
                    continue;
                cut = cut || found->second.cut;
                right = right && found->second.right;
                if (!found->second.cut)
                    times.push_back(found->second.ms);
            }
            if (!cut && !times.empty()) {
                outcome.ms = median(times);
                outcome.runs = int(times.size());
            }
            outcome.right = right;
        }
        return result;
    };
    return { merge(true), merge(false) };
}

struct Options {
    std::vector<qsizetype> sizes { 100'000, 1'000'000, 10'000'000, qsizetype(32) << 20 };
    std::vector<Shape> shapes { std::begin(kAllShapes), std::end(kAllShapes) };
    // The shapes of the whole-text steps: lines, words and the texts users meet.
    std::vector<Shape> wholeShapes;
    bool shapesGiven { false };
    std::vector<Field> fields { Field::Edit, Field::Memo };
    QStringList only { QStringLiteral("keys"), QStringLiteral("switch"), QStringLiteral("paste"), QStringLiteral("drop"),
                       QStringLiteral("undo"), QStringLiteral("memory"), QStringLiteral("counts") };
    double limitMs { 6000 };
    int runs { 1 }; // of each whole-text step and drop, in new processes each
};

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const QStringList values = arguments[i + 1].toLower().split(u',', Qt::SkipEmptyParts);
        if (name == u"--sizes") {
            options.sizes.clear();
            for (const QString &v : values)
                if (const qsizetype size = sizeFromName(v))
                    options.sizes.push_back(size);
        } else if (name == u"--shapes") {
            options.shapesGiven = true;
            options.shapes.clear();
            for (const QString &v : values) {
                Shape shape;
                if (shapeFromName(v, shape))
                    options.shapes.push_back(shape);
            }
        } else if (name == u"--fields") {
            options.fields.clear();
            for (const QString &v : values)
                options.fields.push_back(v == u"memo" ? Field::Memo : Field::Edit);
        } else if (name == u"--only") {
            options.only = values;
        } else if (name == u"--runs") {
            options.runs = std::clamp(values.value(0).toInt(), 1, 15);
        } else if (name == u"--limit") {
            options.limitMs = std::max(0.5, values.value(0).toDouble()) * 1000;
        } else {
            qFatal("unknown option %s", qPrintable(name));
        }
    }
    if (options.shapesGiven) {
        options.wholeShapes = options.shapes;
        // Keys are typed into the benchmark's own four shapes unless others are named.
    } else {
        options.wholeShapes = { Shape::Lines, Shape::Words };
        options.wholeShapes.insert(options.wholeShapes.end(), std::begin(kUserShapes), std::end(kUserShapes));
    }
    return options;
}

QString ms(double value)
{
    if (value < 1)
        return QString::number(value, 'f', 3);
    if (value < 100)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'f', 0);
}

QString shown(const Outcome &o)
{
    if (o.notRun == u"setup")
        return QStringLiteral("setup cut");
    if (!o.notRun.isEmpty())
        return QStringLiteral("not run");
    if (o.ms < 0)
        return QStringLiteral("–");
    if (o.cut)
        return QStringLiteral("> %1 s").arg(o.ms / 1000, 0, 'f', 0);
    return ms(o.ms) + (o.right ? QString() : QStringLiteral(" WRONG"));
}

QString ratio(const Outcome &old, const Outcome &now)
{
    if (old.ms <= 0 || now.ms <= 0 || !old.notRun.isEmpty() || !now.notRun.isEmpty() || (old.cut && now.cut))
        return QStringLiteral("–");
    const double r = old.ms / now.ms;
    const QString figure = r >= 100 ? QString::number(r, 'f', 0) : QString::number(r, 'f', r >= 10 ? 1 : 2);
    return (old.cut ? QStringLiteral("> ") : now.cut ? QStringLiteral("< ") : QString()) + figure;
}

QString verdict(const Outcome &now, double goalMs)
{
    if (now.ms < 0 || !now.notRun.isEmpty())
        return QStringLiteral("–");
    if (!now.right)
        return QStringLiteral("wrong caption");
    return !now.cut && now.ms <= goalMs ? QStringLiteral("yes") : QStringLiteral("no");
}

struct Line {
    QString what;
    QString text;
    QString size;
    Outcome old;
    Outcome now;
    double goalMs { 0 };
    QString goal;
};

void printTable(const QString &title, const QString &firstColumn, const std::vector<Line> &lines)
{
    std::printf("\n### %s\n\n| %s | text | size | old (ms) | new (ms) | old / new | goal | met |\n|---|---|---|---:|---:|---:|---|---|\n",
                qPrintable(title), qPrintable(firstColumn));
    for (const Line &l : lines) {
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(l.what), qPrintable(l.text), qPrintable(l.size),
                    qPrintable(shown(l.old)), qPrintable(shown(l.now)), qPrintable(ratio(l.old, l.now)), qPrintable(l.goal),
                    qPrintable(verdict(l.now, l.goalMs)));
    }
    std::fflush(stdout);
}

// The sizes as the tables name them; the capacity less the few units kept free is "32 Mi".
QString tableSize(qsizetype size) { return size >= kDefaultFieldCapacity - 16 ? QStringLiteral("32 Mi") : sizeName(size); }

// Two sizes in a row of one step, old and new.
struct Growth {
    QString what;
    QString text;
    qsizetype smaller { 0 };
    qsizetype larger { 0 };
    Outcome oldSmall, oldLarge, newSmall, newLarge;
};

// How many times more 4x the text costs, from the times at two sizes: (t2 / t1) ^ (log 4 /
// log(s2 / s1)). Empty where either time is missing, cut, or the larger is under 10 ms.
QString per4x(const Outcome &small, const Outcome &large, qsizetype s1, qsizetype s2)
{
    if (small.ms <= 0 || large.ms < 10 || small.cut || large.cut || !small.notRun.isEmpty() || !large.notRun.isEmpty())
        return {};
    return QString::number(std::pow(large.ms / small.ms, std::log(4.0) / std::log(double(s2) / double(s1))), 'f', 2);
}

void printGrowth(const std::vector<Growth> &lines)
{
    std::printf("\n### Growth: how many times more a step costs for 4 × the text (from two sizes in a row where the larger takes 10 ms or more)\n\n"
                "| step | text | sizes | old | new | goal | met |\n|---|---|---|---:|---:|---|---|\n");
    for (const Growth &g : lines) {
        const QString old = per4x(g.oldSmall, g.oldLarge, g.smaller, g.larger);
        const QString now = per4x(g.newSmall, g.newLarge, g.smaller, g.larger);
        if (old.isEmpty() && now.isEmpty())
            continue;
        std::printf("| %s | %s | %s → %s | %s | %s | ≤ 4.5 | %s |\n", qPrintable(g.what), qPrintable(g.text), qPrintable(tableSize(g.smaller)),
                    qPrintable(tableSize(g.larger)), old.isEmpty() ? "–" : qPrintable(old), now.isEmpty() ? "–" : qPrintable(now),
                    now.isEmpty() ? "–" : now.toDouble() <= 4.5 ? "yes" : "no");
    }
    std::fflush(stdout);
}

// The step's outcome on one side, or why it has none.
Outcome outcomeOf(const ChildResult &result, const QString &step, const QString &skipped)
{
    if (!skipped.isEmpty())
        return Outcome { -1, 0, true, false, skipped };
    const auto found = result.steps.find(step);
    if (found != result.steps.end())
        return found->second;
    if (result.cutAt == u"setup")
        return Outcome { -1, 0, true, false, QStringLiteral("setup") };
    if (!result.cutAt.isEmpty())
        return Outcome { -1, 0, true, false, QStringLiteral("stopped in ") + result.cutAt };
    return {};
}

QString positionName(const QString &step) { return step.mid(4); } // "key-end" -> "end"

double keyGoal(Shape shape, qsizetype size) { return shape == Shape::Unbroken && size > 1'000'000 ? 100 : 16; }

int runParent(const QStringList &arguments)
{
    const Options options = parseOptions(arguments);
    std::printf("Machine: %s\n", qPrintable(machineLine()));
    std::printf("Each case in two child processes at once, old and new; a step is cut at %.0f s.\n"
                "Times: median ms from the event to the caption set and the layout and paint after it.\n",
                options.limitMs / 1000);
    std::fflush(stdout);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/znk-bench-XXXXXX"));
    bool allRight = true;
    auto note = [&allRight](const Outcome &o) { allRight = allRight && o.right; };

    const QStringList keySteps { QStringLiteral("key-end"), QStringLiteral("key-middle"), QStringLiteral("key-start") };
    // Keystrokes and their growth, per field and shape, size after size; once a side is cut at
    // one size, its larger sizes are not run (they cost more still).
    std::vector<Line> keyLines;
    std::vector<Growth> growthLines;
    if (options.only.contains(u"keys")) {
        for (const Field field : options.fields) {
            for (const Shape shape : options.shapes) {
                QString oldSkip;
                QString newSkip;
                std::map<QString, std::vector<std::pair<qsizetype, Outcome>>> newBySize;
                std::map<QString, std::vector<std::pair<qsizetype, Outcome>>> oldBySize;
                for (const qsizetype size : options.sizes) {
                    const QStringList args { QStringLiteral("keys"), fieldName(field), shapeName(shape), QString::number(size) };
                    const auto [old, now] = runBoth(args, options.limitMs, oldSkip.isEmpty(), newSkip.isEmpty());
                    for (const QString &step : keySteps) {
                        Line line { fieldName(field) + QStringLiteral(": key at ") + positionName(step), shapeName(shape), sizeName(size),
                                    outcomeOf(old, step, oldSkip), outcomeOf(now, step, newSkip), keyGoal(shape, size), {} };
                        line.goal = QStringLiteral("≤ %1 ms").arg(line.goalMs);
                        note(line.now);
                        newBySize[step].push_back({ size, line.now });
                        oldBySize[step].push_back({ size, line.old });
                        keyLines.push_back(line);
                    }
                    if (oldSkip.isEmpty() && !old.cutAt.isEmpty())
                        oldSkip = QStringLiteral("cut at ") + sizeName(size);
                    if (newSkip.isEmpty() && !now.cutAt.isEmpty())
                        newSkip = QStringLiteral("cut at ") + sizeName(size);
                }
                // Growth: how much more time 4x the text costs, from two sizes in a row.
                for (const QString &step : keySteps) {
                    const auto &n = newBySize[step];
                    const auto &o = oldBySize[step];
                    for (size_t i = 1; i < n.size(); ++i) {
                        growthLines.push_back({ fieldName(field) + QStringLiteral(": key at ") + positionName(step), shapeName(shape),
                                                n[i - 1].first, n[i].first, o[i - 1].second, o[i].second, n[i - 1].second, n[i].second });
                    }
                }
            }
        }
        printTable(QStringLiteral("Keystrokes"), QStringLiteral("step"), keyLines);
    }

    std::vector<Line> bigLines;
    std::vector<QString> dropMemory; // rows of the table of a drop's memory
    const qsizetype tenMb = 10'000'000;
    // The mode switch and paste over at 10 MB and at the capacity, 32 Mi (a few units less, so
    // that the switch back has room for the letter typed in the memo). A side cut at 10 MB is
    // not run at 32 Mi.
    const qsizetype fullSize = kDefaultFieldCapacity - 16;
    // 10 MB and 32 Mi, or those of them --sizes names.
    std::vector<qsizetype> wholeSizes;
    for (const qsizetype size : { tenMb, fullSize }) {
        const bool named = std::any_of(options.sizes.begin(), options.sizes.end(), [&](qsizetype s) {
            return s == size || (size == fullSize && s == qsizetype(32) << 20);
        });
        if (named)
            wholeSizes.push_back(size);
    }
    std::vector<Growth> wholeGrowth;
    auto wholeText = [&](const QString &what, const QString &fieldArg, const std::vector<std::pair<QString, QString>> &steps) {
        for (const Shape shape : options.wholeShapes) {
            QString oldSkip;
            std::map<QString, std::pair<Outcome, Outcome>> atTen; // old, new
            for (const qsizetype size : wholeSizes) {
                const auto [old, now] = runRepeated(options.runs, { what, fieldArg, shapeName(shape), QString::number(size) }, options.limitMs,
                                                oldSkip.isEmpty(), true);
                const double goal = size > tenMb ? 600 : 200;
                for (const auto &[step, name] : steps) {
                    Line line { name, shapeName(shape), tableSize(size), outcomeOf(old, step, oldSkip),
                                outcomeOf(now, step, {}), goal, QStringLiteral("≤ %1 ms").arg(goal) };
                    note(line.now);
                    bigLines.push_back(line);
                    if (size == tenMb)
                        atTen[step] = { line.old, line.now };
                    else
                        wholeGrowth.push_back({ name, shapeName(shape), tenMb, size, atTen[step].first, line.old, atTen[step].second, line.now });
                }
                if (oldSkip.isEmpty() && !old.cutAt.isEmpty())
                    oldSkip = QStringLiteral("cut at 10 MB");
            }
        }
    };
    if (options.only.contains(u"switch"))
        wholeText(QStringLiteral("switch"), QStringLiteral("edit"),
                  { { QStringLiteral("switch-to-memo"), QStringLiteral("switch to multi-line") },
                    { QStringLiteral("switch-to-edit"), QStringLiteral("switch to one-line") } });
    if (options.only.contains(u"paste")) {
        for (const Field field : { Field::Edit, Field::Memo })
            wholeText(QStringLiteral("paste"), fieldName(field), { { QStringLiteral("paste-over"), fieldName(field) + QStringLiteral(": paste over") } });
    }
    if (options.only.contains(u"drop")) {
        for (const qsizetype size : { tenMb, qsizetype(30'000'000) }) {
            for (const Shape shape : options.wholeShapes) {
                if (!hasCp1250(shape))
                    continue;
                const BigText text = makeText(size, shape, true);
                const QString path = dir.filePath(QStringLiteral("drop-%1-%2.txt").arg(shapeName(shape)).arg(size));
                QFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(toCp1250(text.text)) < 0)
                    qFatal("cannot write %s", qPrintable(path));
                file.close();
                // The same file through iconv and wc, as a shell user would count it.
                QProcess shell;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
                shell.setProcessEnvironment(env);
                const double start = nowMs();
                shell.start(QStringLiteral("sh"), { QStringLiteral("-c"), QStringLiteral("iconv -f CP1250 -t UTF-8 \"$0\" | wc -m"), path });
                shell.waitForFinished(-1);
                const double iconvMs = nowMs() - start;
                const qsizetype counted = QString::fromLatin1(shell.readAllStandardOutput()).trimmed().toLongLong();
                std::printf("\n`iconv -f CP1250 -t UTF-8 | wc -m` on the %s file of %s: %s ms, %lld characters (the caption must say %lld)\n",
                            qPrintable(sizeName(size)), qPrintable(shapeName(shape)), qPrintable(ms(iconvMs)), (long long)counted,
                            (long long)text.characters);
                for (const Field field : { Field::Edit, Field::Memo }) {
                    const auto [old, now] = runRepeated(options.runs, { QStringLiteral("drop"), fieldName(field), path, QString::number(text.characters) },
                                                    options.limitMs, true, true);
                    const bool oneLineBig = size > tenMb && field == Field::Edit;
                    const double goal = oneLineBig ? iconvMs : size > tenMb ? 600 : 200;
                    Line line { (field == Field::Edit ? QStringLiteral("one-line") : QStringLiteral("multi-line")) + QStringLiteral(": drop a file"),
                                shapeName(shape) + QStringLiteral(", CP1250"), sizeName(size), outcomeOf(old, QStringLiteral("drop"), {}),
                                outcomeOf(now, QStringLiteral("drop"), {}), goal,
                                oneLineBig ? QStringLiteral("≤ 1 × iconv (%1 ms)").arg(ms(iconvMs)) : QStringLiteral("≤ %1 ms").arg(goal) };
                    note(line.now);
                    bigLines.push_back(line);
                    const auto info = [](const ChildResult &r, const char *key) {
                        const auto found = r.info.find(QString::fromLatin1(key));
                        return found == r.info.end() ? -1.0 : found->second;
                    };
                    const double after = info(now, "drop-rss");
                    const double peak = info(now, "drop-peak");
                    if (after > 0 && peak > 0) {
                        dropMemory.push_back(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | ≤ 1.5 | %8 |")
                                                 .arg(line.what, line.text, sizeName(size), QString::number(info(now, "drop-before"), 'f', 0),
                                                      QString::number(after, 'f', 0), QString::number(peak, 'f', 0),
                                                      QString::number(peak / after, 'f', 2), peak <= 1.5 * after ? QStringLiteral("yes") : QStringLiteral("no")));
                    }
                }
            }
        }
    }
    if (!bigLines.empty())
        printTable(QStringLiteral("Mode switch, paste over and drops"), QStringLiteral("step"), bigLines);
    if (!dropMemory.empty()) {
        std::printf("\n### Memory of a drop (new side): resident before and after it, and the peak during it\n\n"
                    "| step | text | size | before (MB) | after (MB) | peak (MB) | peak / after | goal | met |\n"
                    "|---|---|---|---:|---:|---:|---:|---|---|\n");
        for (const QString &row : dropMemory)
            std::printf("%s\n", qPrintable(row));
        std::fflush(stdout);
    }

    // Ctrl+Z after a key over the whole text, at 10 MB and at the capacity. A side cut at 10 MB
    // is not run at 32 Mi.
    if (options.only.contains(u"undo")) {
        std::vector<Line> undoLines;
        for (const Field field : { Field::Edit, Field::Memo }) {
            for (const Shape shape : { Shape::Lines, Shape::Words }) {
                QString oldSkip;
                for (const qsizetype size : { tenMb, fullSize }) {
                    const auto [old, now] = runBoth({ QStringLiteral("undo"), fieldName(field), shapeName(shape), QString::number(size) },
                                                    options.limitMs, oldSkip.isEmpty(), true);
                    Line line { fieldName(field) + QStringLiteral(": undo of a replace-all"), shapeName(shape), tableSize(size),
                                outcomeOf(old, QStringLiteral("undo"), oldSkip), outcomeOf(now, QStringLiteral("undo"), {}), 100,
                                QStringLiteral("≤ 100 ms") };
                    note(line.now);
                    undoLines.push_back(line);
                    if (oldSkip.isEmpty() && !old.cutAt.isEmpty())
                        oldSkip = QStringLiteral("cut at 10 MB");
                }
            }
        }
        printTable(QStringLiteral("Undo"), QStringLiteral("step"), undoLines);
    }

    if (options.only.contains(u"counts")) {
        // At the largest size asked for (32 Mi unless --sizes says otherwise), in words.
        const qsizetype size = *std::max_element(options.sizes.begin(), options.sizes.end());
        std::vector<Line> countLines;
        for (const Field field : options.fields) {
            const auto [old, now] = runBoth({ QStringLiteral("counts"), fieldName(field), shapeName(Shape::Words), QString::number(size) },
                                            options.limitMs, true, true);
            const QString selection = field == Field::Edit ? QStringLiteral("Shift+End from the start") : QStringLiteral("Ctrl+Shift+End from the start");
            const std::pair<QString, QString> steps[] = { { QStringLiteral("key"), QStringLiteral("key at the end") },
                                                          { QStringLiteral("select"), selection } };
            for (const auto &[step, name] : steps) {
                const Outcome hinted = outcomeOf(now, step + QStringLiteral("-hint"), {});
                Line afresh { fieldName(field) + QStringLiteral(": ") + name + QStringLiteral(", hint up; old: counted from scratch"),
                              shapeName(Shape::Words), tableSize(size), outcomeOf(old, step + QStringLiteral("-hint"), {}), hinted, 16,
                              QStringLiteral("≤ 16 ms") };
                Line plain { fieldName(field) + QStringLiteral(": ") + name + QStringLiteral(", hint up; old: hint closed"),
                             shapeName(Shape::Words), tableSize(size), outcomeOf(old, step + QStringLiteral("-plain"), {}), hinted, 16,
                             QStringLiteral("≤ 16 ms") };
                note(afresh.now);
                note(afresh.old);
                note(plain.old);
                countLines.push_back(afresh);
                countLines.push_back(plain);
            }
        }
        printTable(QStringLiteral("The counts beside the caption, its hint up"), QStringLiteral("step"), countLines);
    }

    if (options.only.contains(u"memory")) {
        std::printf("\n### Resident memory with the text in both fields (the memo shown), and after both are set empty\n\n"
                    "| text | size | old: resident (MB) | old: peak | new: resident (MB) | new: peak | old / new | goal | met "
                    "| new: emptied | empty window | goal | met |\n"
                    "|---|---|---:|---:|---:|---:|---:|---|---|---:|---:|---|---|\n");
        // Every shape of the benchmark, and the two that cost the rows most.
        QStringList texts;
        for (const Shape shape : kAllShapes)
            texts << shapeName(shape);
        for (const Shape shape : kUserShapes)
            texts << shapeName(shape);
        texts << QStringLiteral("empty-lines") << QStringLiteral("tabs");
        for (const QString &text : std::as_const(texts)) {
            bool oldCut = false;
            for (const qsizetype size : wholeSizes) {
                const auto [old, now] = runBoth({ QStringLiteral("memory"), QStringLiteral("memo"), text, QString::number(size) },
                                                options.limitMs, !oldCut, true);
                auto value = [](const ChildResult &r, const char *key) {
                    const auto found = r.info.find(QString::fromLatin1(key));
                    return found == r.info.end() ? -1.0 : found->second;
                };
                auto figure = [&](const ChildResult &r, const char *key) {
                    const double v = value(r, key);
                    return v < 0 ? QStringLiteral("–") : QString::number(v, 'f', 0);
                };
                const double oldRss = value(old, "rss");
                const double newRss = value(now, "rss");
                const double emptied = value(now, "emptied");
                const double empty = value(now, "before");
                const double goal = size > tenMb ? 300 : 120;
                oldCut = oldCut || oldRss < 0; // a side cut at 10 MB is not run at 32 Mi
                std::printf("| %s | %s | %s | %s | %s | %s | %s | ≤ %.0f MB | %s | %s | %s | ≤ empty + 40 MB | %s |\n", qPrintable(text),
                            qPrintable(tableSize(size)), qPrintable(figure(old, "rss")), qPrintable(figure(old, "peak")),
                            qPrintable(figure(now, "rss")), qPrintable(figure(now, "peak")),
                            oldRss > 0 && newRss > 0 ? qPrintable(QString::number(oldRss / newRss, 'f', 1)) : "–", goal,
                            newRss < 0 ? "–" : newRss <= goal ? "yes" : "no", qPrintable(figure(now, "emptied")),
                            qPrintable(figure(now, "before")), emptied < 0 || empty < 0 ? "–" : emptied <= empty + 40 ? "yes" : "no");
                std::fflush(stdout);
            }
        }
    }

    growthLines.insert(growthLines.end(), wholeGrowth.begin(), wholeGrowth.end());
    if (!growthLines.empty())
        printGrowth(growthLines);

    if (!allRight) {
        std::printf("\nSome captions were wrong after a step of the new side: its figures do not measure the program's work.\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && qstrcmp(argv[1], "--child") == 0) {
        prepareEnvironment();
        if (qstrcmp(argv[2], "old") == 0) {
            QApplication application(argc, argv);
            return runChild(application.arguments());
        }
        TApplication application(argc, argv);
        application.SetTitle(QStringLiteral("Znakovnik"));
        return runChild(QCoreApplication::arguments());
    }
    prepareEnvironment(); // the children inherit it
    QCoreApplication application(argc, argv);
    return runParent(application.arguments());
}
