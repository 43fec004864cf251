// Input that must be refused with a clear message while nothing changes, beyond the ordinary bad
// files of a drop: a file gone before the drop arrives, a file that delivers fewer bytes than it
// promised, symbolic links that lead nowhere, unusual bytes in a path, a thousand files in one
// drop, and a clipboard far beyond what a field holds.

#include "ReliabilitySupport.h"

#include "Form.h"
#include "TextRules.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace znk::test;
using namespace znk::reliability;

namespace {

// What a user sees of the window: both texts and the captions.
struct Seen {
    QString edit;
    QString memo;
    QString label1;
    QString label2;
    bool operator==(const Seen &) const = default;
};

Seen seen(const TForm1 &form)
{
    return { form.Edit1->Text(), form.Memo1->Text(), form.Label1->Caption(), form.Label2->Caption() };
}

char *toString(const Seen &s)
{
    return qstrdup(qPrintable(QStringLiteral("edit \"%1\", memo \"%2\", \"%3\", \"%4\"")
                                  .arg(s.edit, s.memo, s.label1, s.label2)));
}

// A window whose fields hold texts of their own: the memo a dropped file, the edit typed text.
std::unique_ptr<TForm1> formWithTexts(const QString &dir)
{
    auto form = startMainForm();
    const QString path = dir + QStringLiteral("/earlier.txt");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("earlier\nfile");
    file.close();
    dropFiles(*form, { path });
    typeText(form->Edit1->Widget(), QStringLiteral(" and typed"));
    return form;
}

// A file of `size` bytes of words, a line break after every twentieth word or so.
bool writeWords(const QString &path, qsizetype size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(7);
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size) {
        text += "beseda" + QByteArray::number(random.bounded(1000));
        text += random.bounded(20) == 0 ? '\n' : ' ';
    }
    return file.write(text) == text.size();
}

bool writeFile(const QByteArray &nativePath, const QByteArray &bytes)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

// Drops `paths` and checks that the window refuses them, naming `refused`, with both fields and
// the captions as they were.
void expectRefused(TForm1 &form, const QStringList &paths, const QString &refused)
{
    ExceptionBoxRecorder box;
    const Seen before = seen(form);
    QVERIFY(dropFiles(form, paths));
    QCOMPARE(box.texts(), QStringList { QStringLiteral("Cannot open file %1.").arg(refused) });
    QCOMPARE(seen(form), before);
}

} // namespace

class TestReliabilityBadInput final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void fileGoneBeforeTheDropArrives();
    void fileDeliversFewerBytesThanItsSize();
    void symbolicLinksThatLeadNowhere_data();
    void symbolicLinksThatLeadNowhere();
    void pathWithBytesThatAreNotUtf8();
    void fileDeliversMoreBytesThanItsSize();
    void pathWithANewline();
    void thousandFilesInOneDrop();
    void clipboardOfHundredMegabytes_data();
    void clipboardOfHundredMegabytes();
    void outOfMemory_data();
    void outOfMemory();
    void memoryAThirtyMegabyteTextNeeds_data();
    void memoryAThirtyMegabyteTextNeeds();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestReliabilityBadInput::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestReliabilityBadInput::fileGoneBeforeTheDropArrives()
{
    auto form = formWithTexts(m_dir->path());
    ExceptionBoxRecorder box;
    const QString path = m_dir->filePath(QStringLiteral("soon gone.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("was here");
    file.close();
    const QList<QUrl> urls { QUrl::fromLocalFile(path) };
    // The file manager put it in the drag; it is deleted before the drop reaches the window.
    QVERIFY(QFile::remove(path));
    const Seen before = seen(*form);
    QVERIFY(dropUrls(*form, urls));
    QCOMPARE(box.texts(), QStringList { QStringLiteral("Cannot open file %1.").arg(path) });
    QCOMPARE(seen(*form), before);
    QCOMPARE(TDropFiles::HeldCount(), 0);
}

void TestReliabilityBadInput::fileDeliversFewerBytesThanItsSize()
{
    // Attributes in /sys report a size of a whole page and deliver a few bytes: a file that was
    // cut short between the moment its size was taken and the read.
    QString path;
    for (const char *candidate : { "/sys/kernel/cpu_byteorder", "/sys/kernel/profiling", "/sys/kernel/fscaps",
                                   "/sys/kernel/uevent_seqnum", "/sys/kernel/oops_count" }) {
        struct stat info = {};
        QFile file(QString::fromLatin1(candidate));
        if (::stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 4096
            && file.open(QIODevice::ReadOnly) && file.readAll().size() < 4096) {
            path = QString::fromLatin1(candidate);
            break;
        }
    }
    if (path.isEmpty())
        QSKIP("no /sys attribute that promises more bytes than it delivers");
    auto form = formWithTexts(m_dir->path());
    expectRefused(*form, { path }, path);
}

void TestReliabilityBadInput::symbolicLinksThatLeadNowhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");
    QTest::newRow("dangling") << QStringLiteral("dangling.txt") << QStringLiteral("no such file.txt");
    QTest::newRow("loop") << QStringLiteral("loop-a.txt") << QStringLiteral("loop-b.txt");
    QTest::newRow("to itself") << QStringLiteral("self.txt") << QStringLiteral("self.txt");
}

void TestReliabilityBadInput::symbolicLinksThatLeadNowhere()
{
    QFETCH(QString, name);
    QFETCH(QString, target);
    const QString path = m_dir->filePath(name);
    QVERIFY(QFile::link(target, path));
    if (name == u"loop-a.txt")
        QVERIFY(QFile::link(name, m_dir->filePath(target)));
    auto form = formWithTexts(m_dir->path());
    expectRefused(*form, { path, m_dir->filePath(QStringLiteral("earlier.txt")) }, path);
    if (QTest::currentTestFailed())
        return;
    // The window goes on taking drops.
    QVERIFY(dropFiles(*form, { m_dir->filePath(QStringLiteral("earlier.txt")) }));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("earlier\r\nfile"));
}

void TestReliabilityBadInput::pathWithBytesThatAreNotUtf8()
{
    // A name written by a program that used Latin-1: "café.txt" with é as the single byte 0xE9.
    // A file manager puts it into the drag percent-encoded, byte for byte.
    const QByteArray dir = QFile::encodeName(m_dir->path());
    const QByteArray native = dir + "/caf\xe9.txt";
    QVERIFY(writeFile(native, "latin one\n"));
    const QUrl url = QUrl::fromEncoded("file://" + dir.toPercentEncoding("/") + "/caf%E9.txt");
    QVERIFY(url.isValid());
    auto form = formWithTexts(m_dir->path());
    ExceptionBoxRecorder box;
    const Seen before = seen(*form);
    QVERIFY(dropUrls(*form, { url }));
    if (box.texts().isEmpty()) {
        QCOMPARE(form->Edit1->Text(), QStringLiteral("latin one\r\n"));
    } else {
        // When such a name cannot be reached, the message says so and nothing changes.
        QCOMPARE(box.texts().size(), 1);
        QVERIFY2(box.texts().first().startsWith(QStringLiteral("Cannot open file ")), qPrintable(box.texts().first()));
        QCOMPARE(seen(*form), before);
    }
    std::printf("a path with the byte 0xE9: %s\n", qPrintable(box.texts().isEmpty() ? QStringLiteral("loaded") : box.texts().first()));
    QCOMPARE(::unlink(native.constData()), 0); // a name Qt's own clean-up cannot spell
}

void TestReliabilityBadInput::fileDeliversMoreBytesThanItsSize()
{
    // Files in /proc report a size of 0 and deliver their text when read.
    const QString path = QStringLiteral("/proc/self/status");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), 0);
    QVERIFY(!file.readAll().isEmpty());
    auto form = formWithTexts(m_dir->path());
    // Taking the promised 0 bytes as the file's text would empty both fields without a word.
    expectRefused(*form, { path }, path);
}

void TestReliabilityBadInput::pathWithANewline()
{
    const QString path = m_dir->filePath(QStringLiteral("two\nlines.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("newline in the name");
    file.close();
    auto form = formWithTexts(m_dir->path());
    ExceptionBoxRecorder box;
    // The name is the file's: it loads like any other.
    QVERIFY(dropFiles(*form, { path }));
    QCOMPARE(box.texts(), QStringList());
    QCOMPARE(form->Edit1->Text(), QStringLiteral("newline in the name"));
    // Gone, it is named whole in the message, the newline shown as its picture "␊".
    QVERIFY(QFile::remove(path));
    QVERIFY(dropFiles(*form, { m_dir->filePath(QStringLiteral("earlier.txt")) }));
    const Seen before = seen(*form);
    QVERIFY(dropFiles(*form, { path }));
    QCOMPARE(box.texts(), QStringList { QStringLiteral("Cannot open file %1.").arg(m_dir->filePath(QStringLiteral("two\u240Alines.txt"))) });
    QCOMPARE(seen(*form), before);
}

void TestReliabilityBadInput::thousandFilesInOneDrop()
{
    QStringList paths;
    for (int i = 0; i < 1000; ++i) {
        const QString path = m_dir->filePath(QStringLiteral("part %1.txt").arg(i, 4, 10, QChar(u'0')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("part ") + QByteArray::number(i) + "\n" + QByteArray(i % 50, 'x'));
        paths << path;
    }
    auto form = startMainForm();
    click(*form->Button5); // the memo shown, so that every file is counted in rows as well
    ExceptionBoxRecorder box;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(dropFiles(*form, paths));
    const qint64 took = clock.elapsed();
    std::printf("a drop of 1000 files took %lld ms\n", static_cast<long long>(took));
    QVERIFY2(took < 120000, "a drop of a thousand files held the window up for minutes");
    QCOMPARE(box.texts(), QStringList());
    const QString last = QStringLiteral("part 999\r\n") + QString(999 % 50, u'x');
    QCOMPARE(form->Memo1->Text(), last);
    QCOMPARE(form->Edit1->Text(), last);
    QCOMPARE(form->Label1->Caption(), charactersCaption(last.size()));
    QCOMPARE(form->Label2->Caption(), linesCaption(2));
    QCOMPARE(TDropFiles::HeldCount(), 0);
    // The window answers at once afterwards.
    QTest::keyClick(form->Memo1->Widget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(form->Memo1->Widget(), 'y');
    QCOMPARE(form->Label1->Caption(), charactersCaption(last.size() + 1));
}

void TestReliabilityBadInput::clipboardOfHundredMegabytes_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<QString>("message");
    QTest::newRow("one line") << false << QStringLiteral("Text exceeds edit capacity.");
    QTest::newRow("several lines") << true << QStringLiteral("Text exceeds memo capacity.");
}

void TestReliabilityBadInput::clipboardOfHundredMegabytes()
{
    QFETCH(bool, multiLine);
    QFETCH(QString, message);
    auto form = formWithTexts(m_dir->path());
    if (multiLine)
        click(*form->Button5);
    ExceptionBoxRecorder box;
    const Seen before = seen(*form);
    {
        // 100 MB of text from another program: three times what a field holds.
        QString huge(100 * 1000 * 1000, u'w');
        for (qsizetype i = 79; i < huge.size(); i += 80)
            huge[i] = u'\n';
        setClipboardText(huge);
    }
    QCOMPARE(form->Edit1->Capacity(), 32 * 1024 * 1024);
    click(*form->Button2);
    setClipboardText(QString());
    QCOMPARE(box.texts(), QStringList { message });
    QCOMPARE(seen(*form), before);
    // The field still takes a paste it can hold.
    setClipboardText(QStringLiteral("small"));
    click(*form->Button2);
    QCOMPARE(form->Label1->Caption(), charactersCaption(5));
}

void TestReliabilityBadInput::outOfMemory_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("tries");
    for (const char *operation : { "drop", "paste", "ctrl-v", "switch" }) {
        for (const char *mode : { "one-line", "multi-line" }) {
            // The switch to the one-line field needs only the x positions of the text it shares,
            // 1.5 bytes a character, which the memory the process already has mostly holds: only
            // the try with no room at all fails there (memoryAThirtyMegabyteTextNeeds finds more).
            const bool small = QByteArrayView(operation) == "switch" && QByteArrayView(mode) == "multi-line";
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1StringView(operation), QLatin1StringView(mode))))
                << QString::fromLatin1(operation) << QString::fromLatin1(mode) << (small ? 1 : 5);
        }
    }
}

// A child process (oom_probe) limits its own address space to what it uses, plus a margin that
// grows a quarter each try, and tries the operation on a text of a million characters at each:
// every try that fails shows "Out of memory." alone and leaves both fields and the captions as
// they were; once there is room the operation is done whole; afterwards the window goes on.
void TestReliabilityBadInput::outOfMemory()
{
    if (kAddressSanitizer)
        QSKIP("AddressSanitizer maps terabytes of shadow memory: an address-space limit cannot be tried");
    QFETCH(QString, operation);
    QFETCH(QString, mode);
    QFETCH(int, tries);
    const QString path = m_dir->filePath(QStringLiteral("milijon.txt"));
    QVERIFY(writeWords(path, 1000 * 1000));

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(ZNK_OOM_PROBE), { operation, mode, path });
    QVERIFY(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QStringList failures;
    QString done;
    QString afterwards;
    for (const QString &line : output.split(u'\n')) {
        if (line.contains(QStringLiteral(" at +")) && !line.startsWith(QStringLiteral("done")))
            failures << line;
        else if (line.startsWith(QStringLiteral("done at ")))
            done = line;
        else if (line.startsWith(QStringLiteral("afterwards: ")))
            afterwards = line;
    }
    QVERIFY2(failures.size() >= tries, qPrintable(output)); // from no room at all up to nearly enough
    for (const QString &failure : failures)
        QVERIFY2(failure.startsWith(QStringLiteral("unchanged at +")) && failure.endsWith(QStringLiteral(" MB: Out of memory.")),
                 qPrintable(failure));
    QVERIFY2(done.endsWith(QStringLiteral(": complete")), qPrintable(output));
    QVERIFY2(afterwards.startsWith(QStringLiteral("afterwards: loads, boxes 0")), qPrintable(output));
    std::printf("%s, %s: %s; %s\n", qPrintable(operation), qPrintable(mode), qPrintable(failures.last()), qPrintable(done));
}

void TestReliabilityBadInput::memoryAThirtyMegabyteTextNeeds_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("mode");
    QTest::newRow("drop, one-line") << QStringLiteral("drop") << QStringLiteral("one-line");
    QTest::newRow("drop, multi-line") << QStringLiteral("drop") << QStringLiteral("multi-line");
    QTest::newRow("switch to one line") << QStringLiteral("switch") << QStringLiteral("multi-line");
}

// The least room beyond what the window uses in which an operation on a text of 30 million
// characters goes through, found by halving, each try in a fresh child process (oom_probe) whose
// address space is limited to what it uses plus that room: "Out of memory." comes only when the
// memory the operation takes is not there. Every try with less room shows the message and leaves
// both fields and the captions as they were; the least room is no more than 1.5 times the
// resident memory of the window once the text is in, shown (before, a drop asked for 32 bytes a
// character, a gigabyte for these 30 MB).
void TestReliabilityBadInput::memoryAThirtyMegabyteTextNeeds()
{
    if (kAddressSanitizer)
        QSKIP("AddressSanitizer maps terabytes of shadow memory: an address-space limit cannot be tried");
    QFETCH(QString, operation);
    QFETCH(QString, mode);
    const QString path = m_dir->filePath(QStringLiteral("trideset.txt"));
    QVERIFY(writeWords(path, 30 * 1000 * 1000));
    QStringList tries;
    const auto attempt = [&](qint64 margin) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(ZNK_OOM_PROBE), { operation, mode, path, QString::number(margin) });
        if (!child.waitForFinished(120000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            return QStringLiteral("the probe failed at +%1 MB: %2").arg(margin).arg(QString::fromUtf8(child.readAllStandardError()));
        const QString line = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        tries << line;
        return line;
    };
    const auto went = [](const QString &line) { return line.startsWith(QStringLiteral("done at +")); };
    qint64 enough = 16;
    qint64 tooLittle = 0;
    QString last = attempt(enough);
    while (!went(last) && enough < 4096) {
        QVERIFY2(last.startsWith(QStringLiteral("unchanged at +")), qPrintable(last));
        tooLittle = enough;
        enough *= 2;
        last = attempt(enough);
    }
    QVERIFY2(went(last), qPrintable(tries.join(u'\n')));
    QString done = last;
    while (enough - tooLittle > 2) {
        const qint64 middle = (tooLittle + enough) / 2;
        const QString line = attempt(middle);
        if (went(line)) {
            enough = middle;
            done = line;
        } else {
            tooLittle = middle;
        }
    }
    for (const QString &line : std::as_const(tries)) {
        QVERIFY2(line.contains(QStringLiteral(": complete;")) || (line.startsWith(QStringLiteral("unchanged at +"))
                                                                 && line.endsWith(QStringLiteral(" MB: Out of memory."))),
                 qPrintable(line));
    }
    // done at +N MB: complete; resident R MB, B MB before
    const qint64 resident = done.section(QStringLiteral("resident "), 1).section(u' ', 0, 0).toLongLong();
    std::printf("%s, %s: needs %lld MB beyond what the window uses (fails at +%lld MB, %lld tries); %s\n",
                qPrintable(operation), qPrintable(mode), static_cast<long long>(enough),
                static_cast<long long>(tooLittle), static_cast<long long>(tries.size()), qPrintable(done));
    QVERIFY2(resident > 0, qPrintable(done));
    QVERIFY2(enough * 2 <= resident * 3, qPrintable(done));
}

ZNK_TEST_MAIN(TestReliabilityBadInput)
#include "test_bad_input.moc"
