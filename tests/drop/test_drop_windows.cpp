// Files dropped on the main window on Windows: opened read-only through the wide calls, shared
// with readers only, at any length and with any name; devices, pipes and files that another
// program is writing are refused at once with "Cannot open file ...".

#include "DropSupport.h"
#include "Exceptions.h"
#include "Files.h"
#include "FormTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

using namespace znk::test;

namespace {

// A handle another program would hold on the file: `access` with `share`.
class HeldOpen final {
public:
    // Opens a file that must already exist. If the open fails, the handle is INVALID_HANDLE_VALUE,
    // so callers check held() before relying on the lock. The lock lasts until the end of the
    // object's scope.
    HeldOpen(const QString &path, DWORD access, DWORD share)
        : m_handle(::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), access,
                                 share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    [[nodiscard]] bool held() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// Has no closing full stop: this is the text of EFOpenError itself, while the message box adds a
// full stop, so the box checks append one. Slashes become backslashes, so "//./pipe/x" is expected
// as "\\.\pipe\x".
QString cannotOpen(const QString &path) { return QStringLiteral("Cannot open file ") + QDir::toNativeSeparators(path); }

} // namespace

// Qt Test runs init() and cleanup() around each test function and, where there is a _data
// function, around each of its rows, so every row gets a fresh folder and recorder.
class TestDropWindows final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void droppedFileIsLoaded();
    void namesBeyondTheAnsiCodePage();
    void pathLongerThanMaxPath();
    void sharedWithReadersOnly();
    void devicesAndPipesAreRefusedAtOnce_data();
    void devicesAndPipesAreRefusedAtOnce();
    void droppedPipeIsRefused();
    void otherUnreadablePaths_data();
    void otherUnreadablePaths();

private:
    // Needs m_dir, so it can be called from init() onwards but not from a _data function, which
    // runs before init().
    QString path(const QString &name) const { return QDir(m_dir->path()).filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ExceptionBoxRecorder> m_boxes;
};

void TestDropWindows::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes = std::make_unique<ExceptionBoxRecorder>();
}

void TestDropWindows::cleanup()
{
    m_boxes.reset();
    m_dir.reset();
}

void TestDropWindows::droppedFileIsLoaded()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("pozdrav.txt")), "Dober dan\n");
    const DropOutcome outcome = dropAt(*form, pointOver(*form, *form->Edit1), { QUrl::fromLocalFile(file) });
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);
    // The LF is stored as CR LF: nine characters of text plus two for the break give the 11 in the
    // caption, though the file holds ten bytes.
    QCOMPARE(form->Edit1->Text(), QStringLiteral("Dober dan\r\n"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 11"));
    QVERIFY(m_boxes->shown().empty());
}

// Names no ANSI code page holds in full (Greek, Chinese, an emoji) reach the file they name.
void TestDropWindows::namesBeyondTheAnsiCodePage()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("čšž αβγ 文字 \U0001F4C4.txt")), "besedilo");
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("besedilo"));
    QVERIFY(m_boxes->shown().empty());
}

void TestDropWindows::pathLongerThanMaxPath()
{
    QString folder = m_dir->path();
    // Folders are made one level at a time because CreateDirectoryW creates just the last part of
    // a path. Each pass adds 22 characters and the digits of the current length, so 50 grows to
    // 74, and the loop ends at 300 or more.
    while (folder.size() < 300) {
        folder += QStringLiteral("/mapa-z-dolgim-imenom-") + QString::number(folder.size());
        const std::wstring native = (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(folder)).toStdWString();
        QVERIFY(::CreateDirectoryW(native.c_str(), nullptr));
    }
    // Kept without the prefix: the drop is given the plain long path, and the prefixed copy serves
    // the setup alone.
    const QString file = folder + QStringLiteral("/dolgo.txt");
    const std::wstring native = (QStringLiteral("\\\\?\\") + QDir::toNativeSeparators(file)).toStdWString();
    // Share mode 0 locks everyone else out, so this handle has to be closed before the drop can
    // read the file.
    HANDLE handle = ::CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(handle != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    QVERIFY(::WriteFile(handle, "dalec", 5, &written, nullptr) && written == 5);
    ::CloseHandle(handle);
    QVERIFY(file.size() > MAX_PATH);

    auto form = startMainForm();
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("dalec"));
    QVERIFY(m_boxes->shown().empty());
}

void TestDropWindows::sharedWithReadersOnly()
{
    const QString file = writeFile(path(QStringLiteral("deljeno.txt")), "abc");
    {
        // Another reader that lets others read: the drop reads the file too.
        HeldOpen reader(file, GENERIC_READ, FILE_SHARE_READ);
        QVERIFY(reader.held());
        QCOMPARE(ReadFileStart(file, 100).bytes, QByteArray("abc"));
    }
    {
        // A writer, even one that lets everyone read and write: the drop does not read along.
        HeldOpen writer(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        // This writer shares everything, so a refusal can come only from the share mode the drop
        // itself asks for. Without this check, a failed open would leave nothing to refuse.
        QVERIFY(writer.held());
        auto form = startMainForm();
        QVERIFY(dropFiles(*form, { file }).dropAccepted);
        QCOMPARE(m_boxes->texts(), QStringList { cannotOpen(file) + u'.' });
        QCOMPARE(form->Edit1->Text(), QString());
    }
    // While the drop reads, nobody may open the file for writing; afterwards anybody may.
    HeldOpen writer(file, GENERIC_WRITE, FILE_SHARE_READ);
    // Also shows that the earlier reads closed their handles: one left open without write sharing
    // would make this open fail.
    QVERIFY(writer.held());
}

void TestDropWindows::devicesAndPipesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : { "\\\\.\\pipe\\znakovnik-test", "\\\\.\\C:", "\\\\.\\PhysicalDrive0", "\\\\?\\GLOBALROOT\\Device\\Null",
                              "\\\\.\\CON", "C:\\CON", "C:\\Windows\\nul.txt", "C:\\temp\\com1", "C:\\aux .txt", "C:\\LPT9.log",
                              "C:\\conin$", "C:\\CONOUT$" })
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestDropWindows::devicesAndPipesAreRefusedAtOnce()
{
    QFETCH(QString, name);
    // A pipe with a server that never answers: opening its client end would wait for it.
    HANDLE pipe = ::CreateNamedPipeW(L"\\\\.\\pipe\\znakovnik-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                     0, 0, nullptr);
    QVERIFY(pipe != INVALID_HANDLE_VALUE);
    QElapsedTimer timer;
    timer.start();
    // Both paths close the pipe before the macro that may return from the function. The pipe
    // allows one instance, so a handle left open would make the next row's CreateNamedPipeW fail.
    try {
        (void)ReadFileStart(name, 100);
        ::CloseHandle(pipe);
        QFAIL("read");
    } catch (const EFOpenError &error) {
        ::CloseHandle(pipe);
        QCOMPARE(error.Message(), cannotOpen(name));
    }
    // A refusal that came after a long wait would still carry the right message, so the time is
    // checked separately.
    QVERIFY(timer.elapsed() < 5000);
}

// Through the window: a dropped pipe name gives the one message and leaves the field alone.
void TestDropWindows::droppedPipeIsRefused()
{
    HANDLE pipe = ::CreateNamedPipeW(L"\\\\.\\pipe\\znakovnik-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                     0, 0, nullptr);
    QVERIFY(pipe != INVALID_HANDLE_VALUE);
    auto form = startMainForm();
    // Written with forward slashes, unlike the rows above, so the refusal must also recognise this
    // spelling of a pipe name.
    const QString name = QStringLiteral("//./pipe/znakovnik-test");
    QVERIFY(dropFiles(*form, { name }).dropAccepted);
    ::CloseHandle(pipe);
    // Comparing the whole list also fails on a second box. The drop itself is accepted; the
    // failure shows up here.
    QCOMPARE(m_boxes->texts(), QStringList { cannotOpen(name) + u'.' });
    QCOMPARE(form->Edit1->Text(), QString());
}

void TestDropWindows::otherUnreadablePaths_data()
{
    // Rows carry a kind, not a path, because the temporary folder does not exist yet when the rows
    // are built.
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
    QTest::newRow("drive root") << QStringLiteral("root");
    QTest::newRow("relative") << QStringLiteral("relative");
    QTest::newRow("drive-relative") << QStringLiteral("drive-relative");
}

void TestDropWindows::otherUnreadablePaths()
{
    QFETCH(QString, kind);
    QString target;
    if (kind == u"missing") {
        target = path(QStringLiteral("ni.txt"));
    } else if (kind == u"folder") {
        target = path(QStringLiteral("mapa"));
        QVERIFY(QDir().mkdir(target));
    } else if (kind == u"root") {
        target = QStringLiteral("C:\\");
    } else if (kind == u"relative") {
        // The file exists in what becomes the current folder, so a plain open would find it; the
        // refusal is for the relative path, not for a missing file.
        writeFile(path(QStringLiteral("tu.txt")), "x");
        QVERIFY(QDir::setCurrent(m_dir->path()));
        target = QStringLiteral("tu.txt");
    } else {
        writeFile(path(QStringLiteral("tu.txt")), "x");
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // Keeps just the drive, so "C:/Temp/x" gives "C:tu.txt". With no slash after the colon,
        // Windows resolves it against that drive's current folder, where the file does exist.
        target = m_dir->path().left(2) + QStringLiteral("tu.txt");
    }
    try {
        (void)ReadFileStart(target, 100);
        QFAIL("read");
    } catch (const EFOpenError &error) {
        // The message must show the path as it was passed in, not resolved to a full one.
        QCOMPARE(error.Message(), cannotOpen(target));
    }
}

ZNK_TEST_MAIN(TestDropWindows)
#include "test_drop_windows.moc"
