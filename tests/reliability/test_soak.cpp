// A long random run of what a user does with the real window: typing, deleting, paste over, copy
// all, mode switches, drops of good and bad files, stay-on-top toggles and resizes, with the
// invariants checked after every step. It stops after ZNK_SOAK_OPS operations or ZNK_SOAK_SECONDS
// seconds, whichever comes first, and prints how many it did; ZNK_SEED repeats a run. At the end
// the texts are emptied and memory must be back near where it was after the warm-up (in a build
// with AddressSanitizer, which holds freed memory back, LeakSanitizer does that check instead).

#include "ReliabilitySupport.h"
#include "ReferenceCounts.h"

#include "Form.h"
#include "TextRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWindow>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace znk::test;
using namespace znk::reliability;

namespace {

int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// A file to drop and the text both fields must then hold, written out by hand.
struct GoodFile {
    QString path;
    QString text;
};

// The visible field's text, and where its selection or caret stands in that text.
struct FieldState {
    QString text;
    qsizetype selectionStart { 0 };
    qsizetype selectionEnd { 0 };
};

FieldState fieldState(const TForm1 &form)
{
    const TCustomEdit &field = activeField(form);
    return { field.Text(), field.SelStart(), field.SelStart() + field.SelLength() };
}

class Soak {
public:
    Soak(TForm1 &form, quint64 seed, const QString &dir)
        : m_form(form)
        , m_random(seed)
    {
        makeFiles(dir);
    }

    // One random operation and the checks after it; a non-empty result says what went wrong.
    QString step();
    // Empties both fields the way a user does: select all, delete, in each mode.
    void emptyTexts();
    [[nodiscard]] const QStringList &history() const { return m_history; }
    [[nodiscard]] int messages() const { return m_messages; }

private:
    void makeFiles(const QString &dir);
    QString checkInvariants();
    QString type();
    QString backspace();
    QString enter();
    QString pasteOver();
    QString copyAll();
    QString switchMode();
    QString toggleOnTop();
    QString resize();
    QString dropGood();
    QString dropBad();
    QString dropMixed();
    QString expectMessages(const QStringList &want);
    QWidget *field() const { return activeField(m_form).Widget(); }
    void note(const QString &what)
    {
        m_history << what;
        if (m_history.size() > 12)
            m_history.removeFirst();
    }

    TForm1 &m_form;
    QRandomGenerator m_random;
    ExceptionBoxRecorder m_box;
    std::vector<GoodFile> m_good;
    QStringList m_bad;
    QStringList m_history;
    int m_memoWidthAtCount { -1 };
    QString m_memoTextAtCount;
    int m_messages { 0 };
};

void Soak::makeFiles(const QString &dir)
{
    const auto write = [&](const QString &name, const QByteArray &bytes, const QString &text) {
        const QString path = dir + u'/' + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        m_good.push_back({ path, text });
    };
    write(QStringLiteral("plain.txt"), "Dober dan\r\n", QStringLiteral("Dober dan\r\n"));
    write(QStringLiteral("lf only.txt"), "a\nb\n\nc", QStringLiteral("a\r\nb\r\n\r\nc"));
    write(QStringLiteral("lf cr.txt"), "x\n\ry", QStringLiteral("x\r\n\r\ny"));
    write(QStringLiteral("with nul.txt"), QByteArray("pred\0po\nx", 9), QStringLiteral("pred"));
    write(QStringLiteral("cp1250.txt"), "\xe8\x9a\x9e \x8a\x8e\xc8", QString::fromUtf8("čšž ŠŽČ"));
    write(QStringLiteral("bom.txt"), "\xef\xbb\xbfx", QString::fromUtf8("ď»żx"));
    write(QStringLiteral("empty.txt"), QByteArray(), QString());
    write(QStringLiteral("long.txt"), QByteArray("word ").repeated(400), QStringLiteral("word ").repeated(400));

    m_bad << dir + QStringLiteral("/missing.txt") << dir; // a folder
#ifdef Q_OS_WIN
    // A device name in any folder, and a pipe.
    m_bad << dir + QStringLiteral("/nul.txt") << QStringLiteral("//./pipe/znakovnik-soak");
#else
    const QByteArray fifo = QFile::encodeName(dir + QStringLiteral("/fifo"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    m_bad << QFile::decodeName(fifo);
    const QByteArray dangling = QFile::encodeName(dir + QStringLiteral("/dangling"));
    QCOMPARE(::symlink("nowhere.txt", dangling.constData()), 0);
    m_bad << QFile::decodeName(dangling);
    const QByteArray loopA = QFile::encodeName(dir + QStringLiteral("/loop-a"));
    const QByteArray loopB = QFile::encodeName(dir + QStringLiteral("/loop-b"));
    QCOMPARE(::symlink(loopB.constData(), loopA.constData()), 0);
    QCOMPARE(::symlink(loopA.constData(), loopB.constData()), 0);
    m_bad << QFile::decodeName(loopA);
#endif
}

QString Soak::checkInvariants()
{
    const QString want = QStringLiteral("Število znakov: ") + QString::number(referenceVisibleCount(m_form));
    if (m_form.Label1->Caption() != want)
        return QStringLiteral("Label1 reads \"%1\", the visible field holds \"%2\"").arg(m_form.Label1->Caption(), want);
    // The line count is taken when the memo's text changes; a later change of its width re-wraps
    // the rows without a recount, so it is compared only at the width it was taken at.
    const QString memoText = m_form.Memo1->Text();
    if (memoText != m_memoTextAtCount) {
        m_memoTextAtCount = memoText;
        m_memoWidthAtCount = m_form.Memo1->Width();
    }
    if (m_form.Memo1->Width() == m_memoWidthAtCount) {
        const QString lines = linesCaption(referenceLineCount(*m_form.Memo1));
        if (m_form.Label2->Caption() != lines)
            return QStringLiteral("Label2 reads \"%1\", the memo holds %2").arg(m_form.Label2->Caption(), lines);
    }
    if (m_form.Label2->Widget()->isVisible() != (SingleLineMode != 1))
        return QStringLiteral("Label2 is shown in the wrong mode");
    if (TDropFiles::HeldCount() != 0)
        return QStringLiteral("%1 drops are still held").arg(TDropFiles::HeldCount());
    return {};
}

QString Soak::expectMessages(const QStringList &want)
{
    const QStringList got = m_box.texts();
    m_box.clear();
    m_messages += int(got.size());
    if (got != want)
        return QStringLiteral("the error box showed [%1], expected [%2]").arg(got.join(u'|'), want.join(u'|'));
    return {};
}

QString Soak::type()
{
    const FieldState before = fieldState(m_form);
    const QString typed = randomTyping(m_random, 8);
    note(QStringLiteral("type \"%1\"").arg(typed));
    typeKeys(field(), typed);
    const QString want = typed.isEmpty() ? before.text
                                         : before.text.left(before.selectionStart) + typed + before.text.mid(before.selectionEnd);
    if (fieldState(m_form).text != want)
        return QStringLiteral("typing \"%1\" gave \"%2\", not \"%3\"").arg(typed, fieldState(m_form).text, want);
    return {};
}

QString Soak::backspace()
{
    const FieldState before = fieldState(m_form);
    note(QStringLiteral("backspace"));
    QTest::keyClick(field(), Qt::Key_Backspace);
    const QString after = fieldState(m_form).text;
    if (before.selectionStart != before.selectionEnd) {
        if (after != before.text.left(before.selectionStart) + before.text.mid(before.selectionEnd))
            return QStringLiteral("backspace did not delete just the selection");
        return {};
    }
    // One character before the caret goes: one unit, or two for a surrogate pair or a CR LF.
    const qsizetype removed = before.text.size() - after.size();
    const qsizetype caret = before.selectionStart;
    if (caret == 0 ? removed != 0 : (removed < 1 || removed > 2))
        return QStringLiteral("backspace removed %1 units at %2").arg(removed).arg(caret);
    if (after != before.text.left(caret - removed) + before.text.mid(caret))
        return QStringLiteral("backspace removed something other than the character before the caret");
    return {};
}

QString Soak::enter()
{
    const FieldState before = fieldState(m_form);
    note(QStringLiteral("return"));
    QTest::keyClick(field(), Qt::Key_Return);
    // The memo takes a line break; the one-line field takes none.
    const QString want = SingleLineMode == 1
        ? before.text
        : before.text.left(before.selectionStart) + QStringLiteral("\r\n") + before.text.mid(before.selectionEnd);
    if (fieldState(m_form).text != want)
        return QStringLiteral("Return changed the text wrongly");
    return {};
}

QString Soak::pasteOver()
{
    const QString before = visibleText(m_form);
    const QString text = m_random.bounded(10) == 0 ? QString() : randomText(m_random, 60);
    note(QStringLiteral("paste over %1 units").arg(text.size()));
    setClipboardText(text);
    click(*m_form.Button2);
    const QString pasted = pastedPart(text); // up to its first NUL
    const QString want = pasted.isEmpty() ? before : SingleLineMode == 1 ? pasted : memoFolded(pasted);
    if (visibleText(m_form) != want)
        return QStringLiteral("paste over lost the text");
    return {};
}

QString Soak::copyAll()
{
    const QString before = visibleText(m_form);
    note(QStringLiteral("copy all"));
    setClipboardText(QStringLiteral("something else"));
    click(*m_form.Button1);
    if (visibleText(m_form) != before)
        return QStringLiteral("copy all changed the text");
    // An empty field copies nothing and leaves the clipboard as it was.
    if (clipboardText() != (before.isEmpty() ? QStringLiteral("something else") : before))
        return QStringLiteral("the clipboard holds \"%1\", not the text").arg(clipboardText());
    return {};
}

QString Soak::switchMode()
{
    const QString before = visibleText(m_form);
    note(QStringLiteral("switch"));
    click(*m_form.Button5);
    const QString want = SingleLineMode == 1 ? before : memoFolded(before);
    if (visibleText(m_form) != want)
        return QStringLiteral("the switch lost the text");
    const QWidget *focus = m_form.Window()->focusWidget();
    if (focus != field())
        return QStringLiteral("the switch left the focus elsewhere");
    return {};
}

QString Soak::toggleOnTop()
{
    const QString before = visibleText(m_form);
    note(QStringLiteral("on top"));
    click(*m_form.CheckBox1);
    if (visibleText(m_form) != before)
        return QStringLiteral("the toggle changed the text");
    if ((m_form.FormStyle() == fsStayOnTop) != m_form.CheckBox1->Checked())
        return QStringLiteral("the window's style does not follow the box");
    if (!m_form.AcceptsFiles())
        return QStringLiteral("the window stopped taking drops");
    return {};
}

QString Soak::resize()
{
    const QString before = visibleText(m_form);
    // Now and then far too small, so that the memo's width goes past zero.
    const bool tiny = m_random.bounded(10) == 0;
    const int width = tiny ? 20 + int(m_random.bounded(80)) : 300 + int(m_random.bounded(725));
    const int height = tiny ? 40 + int(m_random.bounded(30)) : 70 + int(m_random.bounded(300));
    if (m_random.bounded(2) == 0) {
        note(QStringLiteral("bounds %1x%2").arg(width).arg(height));
        m_form.SetBounds(m_form.Left(), m_form.Top(), width, height);
    } else {
        note(QStringLiteral("window %1x%2").arg(width).arg(height));
        m_form.Window()->resize(width, height); // as the window manager resizes it
    }
    if (visibleText(m_form) != before)
        return QStringLiteral("the resize changed the text");
    return {};
}

QString Soak::dropGood()
{
    const GoodFile &file = m_good[m_random.bounded(int(m_good.size()))];
    note(QStringLiteral("drop %1").arg(QFileInfo(file.path).fileName()));
    if (!dropFiles(m_form, { file.path }))
        return QStringLiteral("the window refused a drop");
    if (m_form.Edit1->Text() != file.text || m_form.Memo1->Text() != file.text)
        return QStringLiteral("the fields hold \"%1\" and \"%2\", not the dropped file's \"%3\"")
            .arg(m_form.Edit1->Text(), m_form.Memo1->Text(), file.text);
    if (m_form.Memo1->SelStart() != 0)
        return QStringLiteral("the memo's caret is not before the first character");
    return expectMessages({});
}

QString Soak::dropBad()
{
    const QString path = m_bad[m_random.bounded(int(m_bad.size()))];
    note(QStringLiteral("drop bad %1").arg(QFileInfo(path).fileName()));
    const QString edit = m_form.Edit1->Text();
    const QString memo = m_form.Memo1->Text();
    const QString label1 = m_form.Label1->Caption();
    const QString label2 = m_form.Label2->Caption();
    dropFiles(m_form, { path });
    if (m_form.Edit1->Text() != edit || m_form.Memo1->Text() != memo || m_form.Label1->Caption() != label1
        || m_form.Label2->Caption() != label2)
        return QStringLiteral("a file that cannot be opened changed something");
    return expectMessages({ QStringLiteral("Cannot open file %1.").arg(QDir::toNativeSeparators(path)) });
}

QString Soak::dropMixed()
{
    const GoodFile &first = m_good[m_random.bounded(int(m_good.size()))];
    const QString bad = m_bad[m_random.bounded(int(m_bad.size()))];
    const GoodFile &third = m_good[m_random.bounded(int(m_good.size()))];
    note(QStringLiteral("drop good, bad, good"));
    dropFiles(m_form, { first.path, bad, third.path });
    // The first file stays; the third is never read.
    if (m_form.Edit1->Text() != first.text || m_form.Memo1->Text() != first.text)
        return QStringLiteral("after a failing file the first file's text is not kept");
    return expectMessages({ QStringLiteral("Cannot open file %1.").arg(QDir::toNativeSeparators(bad)) });
}

void Soak::emptyTexts()
{
    for (int pass = 0; pass < 2; ++pass) {
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field(), Qt::Key_Delete);
        click(*m_form.Button5);
    }
}

QString Soak::step()
{
    QString problem;
    // A text that has grown long is emptied, so that each step stays cheap.
    if (visibleText(m_form).size() > 3000) {
        note(QStringLiteral("empty"));
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field(), Qt::Key_Delete);
        if (!visibleText(m_form).isEmpty())
            problem = QStringLiteral("select all and delete left text behind");
    } else {
        const quint32 pick = m_random.bounded(100);
        problem = pick < 30 ? type()
            : pick < 42     ? backspace()
            : pick < 48     ? enter()
            : pick < 58     ? pasteOver()
            : pick < 63     ? copyAll()
            : pick < 73     ? switchMode()
            : pick < 77     ? toggleOnTop()
            : pick < 84     ? resize()
            : pick < 92     ? dropGood()
            : pick < 97     ? dropBad()
                            : dropMixed();
    }
    if (problem.isEmpty())
        problem = expectMessages({});
    if (problem.isEmpty())
        problem = checkInvariants();
    return problem;
}

} // namespace

class TestReliabilitySoak final : public QObject {
    Q_OBJECT

private slots:
    void randomUserActions();
};

void TestReliabilitySoak::randomUserActions()
{
    const int maxOps = envInt("ZNK_SOAK_OPS", 20000);
    const int maxSeconds = envInt("ZNK_SOAK_SECONDS", 40);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto form = startMainForm();
    Soak soak(*form, seed("soak"), dir.path());
    if (QTest::currentTestFailed())
        return;

    QElapsedTimer clock;
    clock.start();
    const int warmUp = std::min(500, maxOps / 4);
    qint64 baseline = -1;
    int done = 0;
    while (done < maxOps && clock.elapsed() < qint64(maxSeconds) * 1000) {
        const QString problem = soak.step();
        ++done;
        QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("after operation %1 (%2): %3")
                                                   .arg(done).arg(soak.history().join(QStringLiteral(", ")), problem)));
        if (done == warmUp) {
            soak.emptyTexts();
            QCoreApplication::processEvents();
            baseline = residentBytes();
        }
        if (done % 64 == 0)
            QCoreApplication::processEvents(); // the run loop's own work: repaints, deferred deletes
    }
    std::printf("soak: %d operations in %.1f s, %d error messages checked\n", done, clock.elapsed() / 1000.0,
                soak.messages());
    QVERIFY2(done >= warmUp, "too few operations to judge");

    soak.emptyTexts();
    QCoreApplication::processEvents();
    QVERIFY(form->Edit1->Text().isEmpty());
    QVERIFY(form->Memo1->Text().isEmpty());
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 0"));
    const qint64 end = residentBytes();
    std::printf("soak: resident memory %.1f MB after the warm-up, %.1f MB at the end\n", baseline / 1048576.0,
                end / 1048576.0);
    if (kAddressSanitizer) {
        std::printf("soak: AddressSanitizer holds freed memory back; LeakSanitizer checks for leaks at exit\n");
        return;
    }
    QVERIFY(baseline > 0 && end > 0);
    // Generous: the allocator keeps some of what it was given, and the fields keep undo steps.
    QVERIFY2(end - baseline < 48 * 1048576, qPrintable(QStringLiteral("memory grew by %1 MB").arg((end - baseline) / 1048576.0)));
}

ZNK_TEST_MAIN(TestReliabilitySoak)
#include "test_soak.moc"
