// Files dropped on the main window: each is loaded into the memo and copied into the edit, in the
// drop's order; a file that cannot be read stops the drop with one message. Every drop here goes
// through the native window, so Qt routes it as it routes a drop from a file manager.

#include "DropSupport.h"
#include "FileImport.h"
#include "FileText.h"
#include "FormTestSupport.h"
#include "ReferenceCounts.h"
#include "TextEngineRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <condition_variable>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace znk::test;

namespace {

// Counts the change events of both fields, in the order they run, with the field's text then;
// the form's own handlers still run. The handlers are put back when the watch ends.
class ChangeWatch final {
public:
    explicit ChangeWatch(TForm1 &form)
        : m_form(form)
        , m_memoHandler(form.Memo1->OnChange)
        , m_editHandler(form.Edit1->OnChange)
    {
        form.Memo1->OnChange = [this](TControl *sender) {
            log << QStringLiteral("Memo1:") + m_form.Memo1->Text();
            memoDrawingSuspended = !m_form.Memo1->Widget()->updatesEnabled();
            m_memoHandler(sender);
        };
        form.Edit1->OnChange = [this](TControl *sender) {
            log << QStringLiteral("Edit1:") + m_form.Edit1->Text();
            m_editHandler(sender);
        };
    }
    ~ChangeWatch()
    {
        m_form.Memo1->OnChange = m_memoHandler;
        m_form.Edit1->OnChange = m_editHandler;
    }
    ChangeWatch(const ChangeWatch &) = delete;
    ChangeWatch &operator=(const ChangeWatch &) = delete;

    [[nodiscard]] qsizetype memo() const { return count(u"Memo1:"); }
    [[nodiscard]] qsizetype edit() const { return count(u"Edit1:"); }

    QStringList log;
    bool memoDrawingSuspended { false };

private:
    [[nodiscard]] qsizetype count(QStringView prefix) const
    {
        return std::count_if(log.begin(), log.end(), [&](const QString &s) { return s.startsWith(prefix); });
    }

    TForm1 &m_form;
    TNotifyEvent m_memoHandler;
    TNotifyEvent m_editHandler;
};

// Opens a FIFO for writing if a reader is still stuck on it after a time limit, so that a drop
// that blocks fails the test instead of hanging it.
class FifoRescue final {
public:
    explicit FifoRescue(const QString &path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(10), [this] { return m_finished; }))
                return;
            m_rescued = true;
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        })
    {
    }
    ~FifoRescue() { finish(); }
    FifoRescue(const FifoRescue &) = delete;
    FifoRescue &operator=(const FifoRescue &) = delete;

    // Stops the watch; true when the reader had to be released.
    bool finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_rescued;
    }

private:
    QByteArray m_path;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished { false };
    bool m_rescued { false };
    std::thread m_thread;
};

// Removes a tree however deep it is and whatever its names are, which QDir cannot.
void removeTree(int parent, const char *name)
{
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parent, name, 0);
        return;
    }
    DIR *dir = ::fdopendir(fd);
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removeTree(fd, entry->d_name);
    }
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

QString characters(int n) { return QStringLiteral("Število znakov: %1").arg(n); }
QString lines(int n) { return QStringLiteral("Število vrstic: %1").arg(n); }

void switchToMultiLine(TForm1 &form)
{
    click(*form.Button5);
    QCOMPARE(SingleLineMode, std::uint8_t(0));
    QVERIFY(form.Memo1->Widget()->isVisible());
}

} // namespace

class TestDropImport final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneFileInOneLineMode();
    void oneFileInMultiLineMode();
    void hiddenMemoIsRightWhenShown();
    void dropsOverAnyPartReachTheWindow_data();
    void dropsOverAnyPartReachTheWindow();
    void threeFilesLoadInTheirOrder();
    void failingItemStopsTheDrop();
    void dropPendingWhenWindowGoesIsReleased();
    void lineBreaksBecomeCrLf_data();
    void lineBreaksBecomeCrLf();
    void nulEndsTheTextAndAlwaysChanges();
    void emptyFile_data();
    void emptyFile();
    void sameFileTwiceChangesNothing();
    void fieldsKeepTheirOwnTextAfterADrop();
    void undoInTheShownFieldTakesBackADrop();
    void dropsOfEveryShapeCountAndUndo_data();
    void dropsOfEveryShapeCountAndUndo();
    void bytesAreCp1250Characters_data();
    void bytesAreCp1250Characters();
    void unreadableItems_data();
    void unreadableItems();
    void fileWithoutReadPermission();
    void capacity_data();
    void capacity();
    void hugeFileIsNotHeldWhole();
    void pathIsUsedWhole_data();
    void pathIsUsedWhole();
    void localhostAddressIsLocal();
    void textWithoutFilesIsRefused();
    void dropsStillArriveAfterStayOnTopToggled();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ExceptionBoxRecorder> m_boxes;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestDropImport::init()
{
    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/znk-drop-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_boxes = std::make_unique<ExceptionBoxRecorder>();
}

void TestDropImport::cleanup()
{
    m_boxes.reset();
    removeTree(AT_FDCWD, QFile::encodeName(m_dir->path()).constData());
    m_dir.reset();
}

void TestDropImport::oneFileInOneLineMode()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("pozdrav.txt")), "Dober dan\n");
    const int released = TDropFiles::ReleasedCount();

    const DropOutcome outcome = dropAt(*form, pointOver(*form, *form->Edit1), { QUrl::fromLocalFile(file) });

    QVERIFY(outcome.enterAccepted);
    QVERIFY(outcome.moveAccepted);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.proposedAction, Qt::MoveAction); // the source asked for a move...
    QCOMPARE(outcome.dropAction, Qt::CopyAction);     // ...and the window took a copy
    QCOMPARE(form->Edit1->Text(), QStringLiteral("Dober dan\r\n"));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("Dober dan\r\n"));
    QCOMPARE(form->Label1->Caption(), characters(11));
    QVERIFY(form->Edit1->Widget()->isVisible());
    QVERIFY(!form->Memo1->Widget()->isVisible()); // the hidden memo stays hidden
    QVERIFY(form->Memo1->Widget()->updatesEnabled());
    QVERIFY(form->Edit1->Focused()); // no focus moves
    QCOMPARE(TDropFiles::ReleasedCount(), released + 1);
    QCOMPARE(TDropFiles::HeldCount(), 0);
    QVERIFY(m_boxes->shown().empty());
}

void TestDropImport::oneFileInMultiLineMode()
{
    auto form = startMainForm();
    switchToMultiLine(*form);
    QTest::keyClicks(form->Memo1->Widget(), QStringLiteral("staro"));
    QCOMPARE(form->Memo1->SelStart(), 5);
    const QString file = writeFile(path(QStringLiteral("vrstice.txt")), "prva vrstica\ndruga vrstica\n");
    ChangeWatch changes(*form);

    const DropOutcome outcome = dropAt(*form, pointOver(*form, *form->Memo1), { QUrl::fromLocalFile(file) });

    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);
    const QString expected = QStringLiteral("prva vrstica\r\ndruga vrstica\r\n");
    QCOMPARE(form->Memo1->Text(), expected);
    QCOMPARE(form->Edit1->Text(), expected);
    QCOMPARE(form->Memo1->SelStart(), 0);
    QVERIFY(!form->Memo1->HasSelection());
    QCOMPARE(form->Label1->Caption(), characters(29));
    QCOMPARE(form->Label2->Caption(), lines(2));
    QVERIFY(!form->Edit1->Widget()->isVisible());
    QVERIFY(form->Memo1->Focused());
    // Memo first, then the edit, whose text the character caption ends up counting.
    QCOMPARE(changes.log, QStringList({ QStringLiteral("Memo1:") + expected, QStringLiteral("Edit1:") + expected }));
    QVERIFY(changes.memoDrawingSuspended); // the text was replaced with drawing off...
    QVERIFY(form->Memo1->Widget()->updatesEnabled()); // ...and it is back on
}

// The fields take no drops themselves, not even of what file managers send (addresses and the
// same as text): the window takes every drop, wherever it lands.
namespace {

// What the memo shows after a drop: its caption, its scroll bar and what a screen reader reads.
struct MemoView {
    QString caption;
    int scrollMaximum { 0 };
    int scrollValue { 0 };
    QString description;
    bool operator==(const MemoView &) const = default;
};

MemoView memoView(const TForm1 &form)
{
    const auto *bar = form.Memo1->Widget()->findChild<QScrollBar *>(QStringLiteral("verticalScrollBar"));
    // The caption as painted, not through Caption(), which would work it out on the spot.
    return { static_cast<const QLabel *>(form.Label2->Widget())->text(), bar->maximum(), bar->value(),
             form.Memo1->Widget()->accessibleDescription() };
}

} // namespace

// A drop in one-line mode wraps the hidden memo's rows only once they are needed; the switch
// shows the same caption, scroll bar and description as a drop straight into the shown memo.
void TestDropImport::hiddenMemoIsRightWhenShown()
{
    QByteArray bytes;
    for (int line = 0; line < 60; ++line)
        bytes += QByteArray("beseda ").repeated(1 + line * 7) + '\n';
    const QString file = writeFile(path(QStringLiteral("dolgo.txt")), bytes);
    const QString other = writeFile(path(QStringLiteral("kratko.txt")), "ena\ndva\n");

    MemoView shownAtDrop;
    {
        auto form = startMainForm();
        switchToMultiLine(*form);
        QVERIFY(dropFiles(*form, { file }).dropAccepted);
        shownAtDrop = memoView(*form);
    }
    QVERIFY(shownAtDrop.scrollMaximum > 60); // the long lines wrap
    QVERIFY(shownAtDrop.description.contains(shownAtDrop.caption));

    auto form = startMainForm();
    QVERIFY(dropFiles(*form, { other }).dropAccepted);
    QCOMPARE(form->Label2->Caption(), lines(2)); // read while hidden: worked out then
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    QVERIFY(!form->Memo1->Widget()->isVisible());
    switchToMultiLine(*form);
    QCOMPARE(memoView(*form), shownAtDrop);
    QCOMPARE(form->Label2->Caption(), shownAtDrop.caption);

    // Back in one-line mode a drop of the short file, and the memo shown again.
    click(*form->Button5);
    QVERIFY(dropFiles(*form, { other }).dropAccepted);
    switchToMultiLine(*form);
    QCOMPARE(memoView(*form).caption, lines(2));
    QCOMPARE(memoView(*form).scrollMaximum, 0);
}

void TestDropImport::dropsOverAnyPartReachTheWindow_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("multiLine");
    QTest::addColumn<bool>("alsoText");
    QTest::newRow("Edit1, addresses") << QStringLiteral("Edit1") << false << false;
    QTest::newRow("Edit1, addresses and text") << QStringLiteral("Edit1") << false << true;
    QTest::newRow("Memo1, addresses") << QStringLiteral("Memo1") << true << false;
    QTest::newRow("Memo1, addresses and text") << QStringLiteral("Memo1") << true << true;
    QTest::newRow("Label1") << QStringLiteral("Label1") << false << true;
    QTest::newRow("Button2") << QStringLiteral("Button2") << false << true;
    QTest::newRow("CheckBox1") << QStringLiteral("CheckBox1") << true << true;
}

void TestDropImport::dropsOverAnyPartReachTheWindow()
{
    QFETCH(QString, control);
    QFETCH(bool, multiLine);
    QFETCH(bool, alsoText);
    auto form = startMainForm();
    if (multiLine)
        switchToMultiLine(*form);
    const QString file = writeFile(path(QStringLiteral("a b.txt")), "vsebina");
    const QUrl url = QUrl::fromLocalFile(file);
    const TControl *target = nullptr;
    for (const TControl *c : form->Controls())
        if (c->Name() == control)
            target = c;
    QVERIFY(target && target->Widget()->isVisible());

    const DropOutcome outcome = dropAt(*form, pointOver(*form, *target), { url },
                                       alsoText ? url.toString() + u'\n' : QString());

    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("vsebina"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("vsebina"));
    QCOMPARE(form->Label1->Caption(), characters(7));
}

void TestDropImport::threeFilesLoadInTheirOrder()
{
    auto form = startMainForm();
    const QString first = writeFile(path(QStringLiteral("1.txt")), "alfa");
    const QString second = writeFile(path(QStringLiteral("2.txt")), "alfa"); // same text again
    const QString third = writeFile(path(QStringLiteral("3.txt")), "gama\n");
    ChangeWatch changes(*form);

    QVERIFY(dropFiles(*form, { first, second, third }).dropAccepted);

    QCOMPARE(form->Memo1->Text(), QStringLiteral("gama\r\n"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("gama\r\n"));
    QCOMPARE(form->Label1->Caption(), characters(6));
    // Each file in turn, memo before edit; the second changed nothing and raised nothing.
    QCOMPARE(changes.log, QStringList({ QStringLiteral("Memo1:alfa"), QStringLiteral("Edit1:alfa"),
                                        QStringLiteral("Memo1:gama\r\n"), QStringLiteral("Edit1:gama\r\n") }));
    QVERIFY(m_boxes->shown().empty());
}

void TestDropImport::failingItemStopsTheDrop()
{
    auto form = startMainForm();
    const QString first = writeFile(path(QStringLiteral("prva.txt")), "prva");
    const QString folder = path(QStringLiteral("mapa"));
    QVERIFY(QDir().mkdir(folder));
    const QString third = writeFile(path(QStringLiteral("tretja.txt")), "tretja");
    const int released = TDropFiles::ReleasedCount();
    struct Box {
        QString caption;
        QString text;
        int heldDrops;
    };
    std::vector<Box> boxes;
    TApplication::SetExceptionBox([&](const QString &caption, const QString &text) {
        boxes.push_back({ caption, text, TDropFiles::HeldCount() });
    });
    ChangeWatch changes(*form);

    const DropOutcome outcome = dropFiles(*form, { first, folder, third });

    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);
    // The drop event returned, and with it the drop was finished towards the source, before
    // anything was read: the message box opens only after the drag is over.
    QCOMPARE(outcome.heldWhenDropReturned, 1);
    QCOMPARE(outcome.editTextWhenDropReturned, QString());
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(boxes[0].caption, QStringLiteral("Znakovnik"));
    QCOMPARE(boxes[0].text, QStringLiteral("Cannot open file ") + folder + u'.');
    QCOMPARE(boxes[0].heldDrops, 0); // released before the message was shown
    QCOMPARE(TDropFiles::ReleasedCount(), released + 1);
    QCOMPARE(TDropFiles::HeldCount(), 0);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("prva"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("prva"));
    QCOMPARE(form->Label1->Caption(), characters(4));
    QCOMPARE(changes.log, QStringList({ QStringLiteral("Memo1:prva"), QStringLiteral("Edit1:prva") }));

    // The window goes on taking drops.
    QVERIFY(dropFiles(*form, { third }).dropAccepted);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("tretja"));
    QCOMPARE(boxes.size(), std::size_t(1));
    QCOMPARE(TDropFiles::ReleasedCount(), released + 2);
}

// A drop whose handler has not run yet when the window goes: nothing is loaded, and the drop is
// still released, once.
void TestDropImport::dropPendingWhenWindowGoesIsReleased()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("pozno.txt")), "pozno");
    const int released = TDropFiles::ReleasedCount();
    bool handled = false;
    form->OnDropFiles = [&](TDropFiles &) { handled = true; };

    const DropOutcome outcome = sendDrop(*form, pointOver(*form, *form->Edit1), { QUrl::fromLocalFile(file) });
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(TDropFiles::HeldCount(), 1);
    form.reset();
    QCoreApplication::sendPostedEvents();

    QVERIFY(!handled);
    QCOMPARE(TDropFiles::HeldCount(), 0);
    QCOMPARE(TDropFiles::ReleasedCount(), released + 1);
    QVERIFY(m_boxes->shown().empty());
}

void TestDropImport::lineBreaksBecomeCrLf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lineCount");
    QTest::newRow("LF only") << QByteArray("ena\ndva\ntri") << QStringLiteral("ena\r\ndva\r\ntri") << 3;
    QTest::newRow("LF CR is two breaks") << QByteArray("x\n\ry") << QStringLiteral("x\r\n\r\ny") << 3;
    QTest::newRow("CR only, one at the end") << QByteArray("a\rb\r") << QStringLiteral("a\r\nb\r\n") << 2;
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb") << QStringLiteral("a\r\nb") << 2;
}

void TestDropImport::lineBreaksBecomeCrLf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(int, lineCount);
    auto form = startMainForm();
    switchToMultiLine(*form);
    const QString file = writeFile(path(QStringLiteral("breaks.txt")), bytes);

    QVERIFY(dropFiles(*form, { file }).dropAccepted);

    QCOMPARE(form->Memo1->Text(), text);
    QCOMPARE(form->Edit1->Text(), text);
    QCOMPARE(form->Label1->Caption(), characters(int(text.size()))); // two for each break
    QCOMPARE(form->Label2->Caption(), lines(lineCount));
}

void TestDropImport::nulEndsTheTextAndAlwaysChanges()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("nul.bin")), QByteArray("ab\0cd\n", 6));
    ChangeWatch changes(*form);

    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("ab"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("ab"));
    QCOMPARE(form->Label1->Caption(), characters(2));
    QCOMPARE(changes.memo(), 1);
    QCOMPARE(changes.edit(), 1);

    // The file's text never equals what the memo kept of it: the memo's event runs again.
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    QCOMPARE(form->Memo1->Text(), QStringLiteral("ab"));
    QCOMPARE(changes.memo(), 2);
    QCOMPARE(changes.edit(), 1);
}

void TestDropImport::emptyFile_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("events");
    QTest::newRow("fields empty already") << QString() << 0;
    QTest::newRow("fields holding text") << QStringLiteral("prej") << 1;
}

void TestDropImport::emptyFile()
{
    QFETCH(QString, before);
    QFETCH(int, events);
    auto form = startMainForm();
    form->Memo1->SetText(before);
    form->Edit1->SetText(before);
    const QString file = writeFile(path(QStringLiteral("prazna.txt")), QByteArray());
    ChangeWatch changes(*form);

    QVERIFY(dropFiles(*form, { file }).dropAccepted);

    QCOMPARE(form->Memo1->Text(), QString());
    QCOMPARE(form->Edit1->Text(), QString());
    QCOMPARE(form->Label1->Caption(), characters(0));
    QCOMPARE(changes.memo(), events);
    QCOMPARE(changes.edit(), events);
    QVERIFY(m_boxes->shown().empty());
}

void TestDropImport::sameFileTwiceChangesNothing()
{
    auto form = startMainForm();
    switchToMultiLine(*form);
    const QString file = writeFile(path(QStringLiteral("isto.txt")), "enako besedilo\n");
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    form->Memo1->SetSelStart(6);
    QCOMPARE(form->Memo1->SelStart(), 6);
    ChangeWatch changes(*form);

    QVERIFY(dropFiles(*form, { file }).dropAccepted);

    QVERIFY(changes.log.isEmpty());
    QCOMPARE(form->Memo1->SelStart(), 0); // only the caret went back
    QCOMPARE(form->Memo1->Text(), QStringLiteral("enako besedilo\r\n"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("enako besedilo\r\n"));
}

// Both fields hold the dropped text; an edit in one leaves the other as the file had it.
void TestDropImport::fieldsKeepTheirOwnTextAfterADrop()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("skupno.txt")), "prva\ndruga");
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    const QString loaded = QStringLiteral("prva\r\ndruga");
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_End);
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_X);
    QCOMPARE(form->Edit1->Text(), loaded + u'x');
    QCOMPARE(form->Label1->Caption(), characters(12));
    QCOMPARE(form->Memo1->Text(), loaded);
    QCOMPARE(form->Memo1->TextLength(), 11);

    // The memo holds the file's text still, so a second drop changes only the edit back.
    ChangeWatch changes(*form);
    QVERIFY(dropFiles(*form, { file }).dropAccepted);
    QCOMPARE(changes.log, QStringList { QStringLiteral("Edit1:") + loaded });
    QCOMPARE(form->Label1->Caption(), characters(11));
}

// Ctrl+Z in the field shown brings back its text from before the drop, and the captions follow;
// Ctrl+Shift+Z the dropped text again. The other field keeps the dropped text.
void TestDropImport::undoInTheShownFieldTakesBackADrop()
{
    for (const bool multiLine : { false, true }) {
        auto form = startMainForm();
        if (multiLine)
            switchToMultiLine(*form);
        TCustomEdit &shown = activeField(*form);
        TCustomEdit &hidden = multiLine ? static_cast<TCustomEdit &>(*form->Edit1) : *form->Memo1;
        typeText(shown.Widget(), QStringLiteral("moje"));
        if (multiLine) {
            QTest::keyClick(shown.Widget(), Qt::Key_Return);
            typeText(shown.Widget(), QStringLiteral("besedilo"));
        }
        const QString mine = shown.Text();
        const QString dropped = QStringLiteral("prva\r\ndruga\r\ntretja");
        QVERIFY(dropFiles(*form, { writeFile(path(QStringLiteral("tri.txt")), "prva\ndruga\ntretja") }).dropAccepted);
        QCOMPARE(shown.Text(), dropped);
        QCOMPARE(form->Label1->Caption(), characters(19));

        QTest::keyClick(shown.Widget(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.Text(), mine);
        QCOMPARE(form->Label1->Caption(), characters(int(mine.size())));
        if (multiLine)
            QCOMPARE(form->Label2->Caption(), lines(2));
        QCOMPARE(hidden.Text(), dropped);

        QTest::keyClick(shown.Widget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(shown.Text(), dropped);
        QCOMPARE(form->Label1->Caption(), characters(19));
        if (multiLine)
            QCOMPARE(form->Label2->Caption(), lines(3));
    }
}

void TestDropImport::dropsOfEveryShapeCountAndUndo_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("inRanges");
    QByteArray prose;
    for (int i = 0; i < 120; ++i)
        prose += i % 9 == 8 ? QByteArray("\r\n") : QByteArray("Dober dan, \x84\xE8lovek\x93 \x96 \x9Aola in \x9E" "aba (www.zgled.si). ");
    const std::pair<const char *, QByteArray> shapes[] = {
        { "prose that wraps", prose },
        { "empty lines", QByteArray("\r\n").repeated(700) },
        { "tab columns, LF breaks", QByteArray("Kamnik\t1241\tLjubljana\t1000\t\x8A" "e\x9A" "tanj\n").repeated(150) },
        { "one letter repeated", QByteArray(9000, 'a') },
        { "lone CRs and LFs among long runs", (QByteArray(37, 'x') + "\r" + QByteArray(21, char(0xE8)) + "\n\n\r").repeated(90) },
    };
    // Each as one pass decodes it, and in ranges decoded on several threads, as a large file is.
    for (const auto &[name, bytes] : shapes) {
        QTest::newRow(name) << bytes << false;
        QTest::newRow(qPrintable(QStringLiteral("%1, in ranges").arg(QLatin1String(name)))) << bytes << true;
    }
}

// A file of any shape, dropped on the shown memo: the text both fields get is the file's bytes
// normalised and then decoded, the captions are counted afresh, and Ctrl+Z and Ctrl+Shift+Z go
// between the memo's text before the drop and the file's.
void TestDropImport::dropsOfEveryShapeCountAndUndo()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, inRanges);
    const TDecodeTuning tuning = FileDecodeTuning();
    const znk::TextStore::BuildTuning building = znk::TextStore::buildTuning();
    const auto restore = qScopeGuard([&] {
        SetFileDecodeTuning(tuning);
        znk::TextStore::setBuildTuning(building);
    });
    if (inRanges) {
        SetFileDecodeTuning({ 4, 333 });
        znk::TextStore::setBuildTuning({ 1, 4 });
    }
    auto form = startMainForm();
    switchToMultiLine(*form);
    QWidget *memo = form->Memo1->Widget();
    typeText(memo, QStringLiteral("prej"));
    const QString before = form->Memo1->Text();
    const QString text = decodeCp1250(znk::normalizeLineBreaks(bytes));

    QVERIFY(dropFiles(*form, { writeFile(path(QStringLiteral("oblika.txt")), bytes) }).dropAccepted);
    QCOMPARE(form->Memo1->Text(), text);
    QCOMPARE(form->Edit1->Text(), text);
    const QString characterCaption = characters(int(referenceCharacters(text)));
    const QString lineCaption = lines(int(referenceLineCount(*form->Memo1)));
    QCOMPARE(form->Label1->Caption(), characterCaption);
    QCOMPARE(form->Label2->Caption(), lineCaption);

    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(form->Memo1->Text(), before);
    QCOMPARE(form->Label1->Caption(), characters(int(before.size())));
    QCOMPARE(form->Label2->Caption(), lines(1));
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form->Memo1->Text(), text);
    QCOMPARE(form->Label1->Caption(), characterCaption);
    QCOMPARE(form->Label2->Caption(), lineCaption);

    // The same file dropped on the one-line field shown: its text and count, and undo and redo
    // there.
    auto oneLine = startMainForm();
    QWidget *edit = oneLine->Edit1->Widget();
    typeText(edit, QStringLiteral("prej"));
    QVERIFY(dropFiles(*oneLine, { writeFile(path(QStringLiteral("oblika.txt")), bytes) }).dropAccepted);
    QCOMPARE(oneLine->Edit1->Text(), text);
    QCOMPARE(oneLine->Memo1->Text(), text);
    QCOMPARE(oneLine->Label1->Caption(), characterCaption);
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(oneLine->Edit1->Text(), QStringLiteral("prej"));
    QCOMPARE(oneLine->Label1->Caption(), characters(4));
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(oneLine->Edit1->Text(), text);
    QCOMPARE(oneLine->Label1->Caption(), characterCaption);
}

void TestDropImport::bytesAreCp1250Characters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("c s z with carons") << QByteArray("\xE8\x9A\x9E") << QString::fromUtf16(u"čšž");
    QTest::newRow("capitals and euro") << QByteArray("\xC8\x8A\x8E \x80") << QString::fromUtf16(u"ČŠŽ €");
    QTest::newRow("UTF-8 byte-order mark stays") << QByteArray("\xEF\xBB\xBFok") << QString::fromUtf16(u"ď»żok");
    QTest::newRow("UTF-8 letters are two each") << QByteArray("\xC4\x8D") << QString::fromUtf16(u"ÄŤ");
    QTest::newRow("UTF-16 stops at its first zero byte") << QByteArray("\xFF\xFEz\0a\0", 6)
                                                         << QString::fromUtf16(u"\u02D9\u0163z");
    // Every byte but NUL and the line breaks, through both fields unchanged.
    QByteArray all;
    QString allText;
    for (int b = 1; b < 256; ++b) {
        if (b == '\r' || b == '\n')
            continue;
        all.append(char(b));
        allText.append(QChar(cp1250ToUnicode(static_cast<unsigned char>(b))));
    }
    QTest::newRow("every byte") << all << allText;
}

void TestDropImport::bytesAreCp1250Characters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("cp1250.txt")), bytes);

    QVERIFY(dropFiles(*form, { file }).dropAccepted);

    QCOMPARE(form->Memo1->Text(), text);
    QCOMPARE(form->Edit1->Text(), text);
    QCOMPARE(form->Label1->Caption(), characters(int(text.size())));
}

// Whatever cannot be read as a regular local file gives one message naming it, at once, and
// changes nothing.
void TestDropImport::unreadableItems_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("shown");
    auto local = [](const char *kind) {
        QTest::newRow(kind) << QString::fromLatin1(kind) << QUrl() << QString();
    };
    local("missing");
    local("folder");
    local("fifo");
    local("socket");
    local("symlink loop");
    local("dangling symlink");
    local("symlink to fifo");
    QTest::newRow("/dev/null") << QString() << QUrl::fromLocalFile(QStringLiteral("/dev/null"))
                               << QStringLiteral("/dev/null");
    QTest::newRow("/dev/zero") << QString() << QUrl::fromLocalFile(QStringLiteral("/dev/zero"))
                               << QStringLiteral("/dev/zero");
    QTest::newRow("web address") << QString() << QUrl(QStringLiteral("https://example.com/besedilo.txt"))
                                 << QStringLiteral("https://example.com/besedilo.txt");
    // sysfs gives its files a size of a page and delivers a few bytes.
    QTest::newRow("shorter than its size") << QStringLiteral("short") << QUrl::fromLocalFile(QStringLiteral("/sys/devices/system/cpu/online"))
                                           << QStringLiteral("/sys/devices/system/cpu/online");
    QTest::newRow("file on another host") << QString() << QUrl(QStringLiteral("file://drugje/etc/hostname"))
                                          << QStringLiteral("//drugje/etc/hostname");
}

void TestDropImport::unreadableItems()
{
    QFETCH(QString, kind);
    QFETCH(QUrl, url);
    QFETCH(QString, shown);
    std::unique_ptr<FifoRescue> rescue;
    int socketFd = -1;
    if (kind == u"short") {
        const QFileInfo info(shown);
        QVERIFY2(info.isFile() && info.size() == 4096, "sysfs is not mounted");
        QFile file(shown);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().size() < 4096);
    } else if (!kind.isEmpty()) {
        shown = path(QStringLiteral("item"));
        const QByteArray native = QFile::encodeName(shown);
        if (kind == u"folder") {
            QVERIFY(QDir().mkdir(shown));
        } else if (kind == u"fifo" || kind == u"symlink to fifo") {
            const QString fifo = path(QStringLiteral("fifo"));
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
            if (kind == u"fifo")
                shown = fifo;
            else
                QVERIFY(QFile::link(fifo, shown));
            rescue = std::make_unique<FifoRescue>(fifo);
        } else if (kind == u"socket") {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(native.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
            QCOMPARE(::listen(socketFd, 1), 0);
        } else if (kind == u"symlink loop") {
            QVERIFY(QFile::link(path(QStringLiteral("other")), shown));
            QVERIFY(QFile::link(shown, path(QStringLiteral("other"))));
        } else if (kind == u"dangling symlink") {
            QVERIFY(QFile::link(path(QStringLiteral("gone")), shown));
        }
        url = QUrl::fromLocalFile(shown);
    }
    auto form = startMainForm();
    form->Edit1->SetText(QStringLiteral("prej"));
    form->Memo1->SetText(QStringLiteral("prej v memu"));
    const int released = TDropFiles::ReleasedCount();
    ChangeWatch changes(*form);

    const DropOutcome outcome = dropAt(*form, pointOver(*form, *form->Edit1), { url });

    if (rescue)
        QVERIFY2(!rescue->finish(), "the drop blocked on the FIFO");
    if (socketFd >= 0)
        ::close(socketFd);
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);
    QCOMPARE(m_boxes->texts(), QStringList(QStringLiteral("Cannot open file ") + shown + u'.'));
    QCOMPARE(m_boxes->shown().front().caption, QStringLiteral("Znakovnik"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("prej"));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("prej v memu"));
    QVERIFY(changes.log.isEmpty());
    QCOMPARE(TDropFiles::ReleasedCount(), released + 1);
    QCOMPARE(TDropFiles::HeldCount(), 0);
}

// Root reads any file, so the drop is made by a copy of a small program run as "nobody"; it
// drops a readable file, then one it may not read, and prints what the window showed.
void TestDropImport::fileWithoutReadPermission()
{
    if (::geteuid() != 0) {
        // An ordinary user is refused the file directly.
        const QString secret = writeFile(path(QStringLiteral("zaprta.txt")), "zaprta");
        QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0), 0);
        auto form = startMainForm();
        QVERIFY(dropFiles(*form, { secret }).dropAccepted);
        QCOMPARE(m_boxes->texts(), QStringList(QStringLiteral("Cannot open file ") + secret + u'.'));
        QCOMPARE(form->Edit1->Text(), QString());
        return;
    }
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                     | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                     | QFile::ExeOther));
    const QString probe = path(QStringLiteral("drop_probe"));
    QVERIFY(QFile::copy(QStringLiteral(ZNK_DROP_PROBE), probe));
    QVERIFY(QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    const QString readable = writeFile(path(QStringLiteral("odprta.txt")), "odprta");
    QVERIFY(QFile::setPermissions(readable, QFile::ReadOwner | QFile::ReadOther));
    const QString secret = writeFile(path(QStringLiteral("zaprta.txt")), "zaprta");
    QCOMPARE(::chmod(QFile::encodeName(secret).constData(), 0), 0);
    const QString home = path(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QCOMPARE(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);

    QProcess child;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    // In a sanitizer build the leak check would trace the child, which "nobody" may not do.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("setpriv"), { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                             QStringLiteral("--clear-groups"), probe, readable, secret });
    QVERIFY2(child.waitForFinished(30000), "the drop as another user did not end");
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(out + QString::fromUtf8(child.readAllStandardError())));
    QCOMPARE(out.split(u'\n', Qt::SkipEmptyParts),
             QStringList({ QStringLiteral("uid 65534"),
                           QStringLiteral("drop ") + readable, QStringLiteral("edit odprta"),
                           QStringLiteral("drop ") + secret,
                           QStringLiteral("box Znakovnik: Cannot open file ") + secret + u'.',
                           QStringLiteral("edit odprta") }));
}

void TestDropImport::capacity_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("loaded"); // empty: refused
    QTest::newRow("exactly the capacity") << QByteArray("0123456789") << QStringLiteral("0123456789");
    QTest::newRow("twice the capacity") << QByteArray("0123456789abcdefghij") << QString();
    QTest::newRow("one over") << QByteArray("0123456789a") << QString();
    QTest::newRow("a CR LF pushes it over") << QByteArray("012345678\n") << QString();
    QTest::newRow("a NUL keeps it under") << QByteArray("0123456789\0more than ten", 24) << QStringLiteral("0123456789");
    QTest::newRow("a NUL after the capacity") << QByteArray("0123456789a\0", 12) << QString();
}

void TestDropImport::capacity()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, loaded);
    auto form = startMainForm();
    QCOMPARE(form->Memo1->Capacity(), qsizetype(32 * 1024 * 1024));
    form->Memo1->SetCapacity(10);
    form->Memo1->SetText(QStringLiteral("prej"));
    form->Edit1->SetText(QStringLiteral("prej"));
    const QString file = writeFile(path(QStringLiteral("dolga.txt")), bytes);
    ChangeWatch changes(*form);

    QVERIFY(dropFiles(*form, { file }).dropAccepted);

    if (loaded.isEmpty()) {
        QCOMPARE(m_boxes->texts(), QStringList(QStringLiteral("Text exceeds memo capacity.")));
        QCOMPARE(form->Memo1->Text(), QStringLiteral("prej"));
        QCOMPARE(form->Edit1->Text(), QStringLiteral("prej"));
        QVERIFY(changes.log.isEmpty());
    } else {
        QVERIFY(m_boxes->shown().empty());
        QCOMPARE(form->Memo1->Text(), loaded);
        QCOMPARE(form->Edit1->Text(), loaded);
    }
    QVERIFY(form->Memo1->Widget()->updatesEnabled());
    QCOMPARE(TDropFiles::HeldCount(), 0);
}

// A file far larger than memory, whose text ends at a NUL soon after its start, loads what comes
// before the NUL: nothing beyond the capacity is read or held.
void TestDropImport::hugeFileIsNotHeldWhole()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("velika.bin")), "abc");
    QVERIFY(QFile::resize(file, qint64(64) << 30)); // 64 GiB, sparse: zeros after "abc"

    QVERIFY(dropFiles(*form, { file }).dropAccepted);

    QVERIFY(m_boxes->shown().empty());
    QCOMPARE(form->Memo1->Text(), QStringLiteral("abc"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("abc"));
}

void TestDropImport::pathIsUsedWhole_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("longer than 253 characters") << QByteArray(); // built in the test
    QTest::newRow("longer than the system takes at once") << QByteArray("deep");
    QTest::newRow("newline in the name") << QByteArray("dve\nvrstici.txt");
    QTest::newRow("percent, hash, question mark") << QByteArray("100% #1 ali?.txt");
    QTest::newRow("Slovenian letters") << QByteArray("\xC4\x8Dr\xC4\x8Dka \xC5\xBE.txt");
    QTest::newRow("not UTF-8") << QByteArray("\xE8rka.txt"); // CP1250 "črka", as an old archive names it
}

void TestDropImport::pathIsUsedWhole()
{
    QFETCH(QByteArray, name);
    QByteArray native = QFile::encodeName(m_dir->path()) + '/';
    if (name.isEmpty()) {
        // Folders so deep that the file's name begins before the 253rd character and ends after
        // it; a file named as the cut path would be stands there too, to be passed over.
        const QByteArray folder(100, 'd');
        while (native.size() < 240)
            native += folder.left(std::min<qsizetype>(100, 240 - native.size())) + '/';
        QVERIFY(QDir().mkpath(QFile::decodeName(native)));
        name = QByteArray(40, 'f') + ".txt";
        QVERIFY(native.size() + name.size() > 253);
        const QByteArray cut = (native + name).left(253);
        QVERIFY(cut.size() > native.size());
        const int decoy = ::open(cut.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(decoy >= 0);
        QCOMPARE(::write(decoy, "cut", 3), ssize_t(3));
        ::close(decoy);
    }
    int folder = AT_FDCWD;
    if (name == "deep") {
        // 25 folders of 200 characters: 5000 and more, beyond PATH_MAX, made one at a time.
        folder = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const QByteArray part(200, 'g');
        for (int i = 0; i < 25; ++i) {
            QCOMPARE(::mkdirat(folder, part.constData(), 0755), 0);
            const int next = ::openat(folder, part.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(next >= 0);
            ::close(folder);
            folder = next;
            native += part + '/';
        }
        QVERIFY(native.size() > PATH_MAX);
        name = "globoko.txt";
    }
    const int fd = ::openat(folder, folder == AT_FDCWD ? (native + name).constData() : name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (folder != AT_FDCWD)
        ::close(folder);
    native += name;
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "whole", 5), ssize_t(5));
    ::close(fd);
    // The address a file manager sends: every byte of the path, percent-encoded where needed.
    const QUrl url = QUrl::fromEncoded("file://" + native.toPercentEncoding("/"));
    QVERIFY(url.isValid());
    auto form = startMainForm();

    QVERIFY(dropAt(*form, pointOver(*form, *form->Edit1), { url }).dropAccepted);

    QCOMPARE(form->Edit1->Text(), QStringLiteral("whole"));
    QCOMPARE(m_boxes->texts(), QStringList());
}

// The address some file managers send names the host; "localhost" is this machine.
void TestDropImport::localhostAddressIsLocal()
{
    auto form = startMainForm();
    const QString file = writeFile(path(QStringLiteral("tu.txt")), "tukaj");
    QUrl url = QUrl::fromLocalFile(file);
    url.setHost(QStringLiteral("localhost"));

    QVERIFY(dropAt(*form, pointOver(*form, *form->Edit1), { url }).dropAccepted);

    QCOMPARE(m_boxes->texts(), QStringList());
    QCOMPARE(form->Edit1->Text(), QStringLiteral("tukaj"));
}

void TestDropImport::textWithoutFilesIsRefused()
{
    auto form = startMainForm();
    switchToMultiLine(*form);
    // A file drop first: Qt remembers the last window that took a drop, across windows, and
    // would otherwise send the drag's leave to the window of an earlier test, gone by now.
    QVERIFY(dropFiles(*form, { writeFile(path(QStringLiteral("prej.txt")), "prej") }).dropAccepted);
    ChangeWatch changes(*form);
    const int released = TDropFiles::ReleasedCount();

    for (const TControl *over : { static_cast<const TControl *>(form->Memo1.get()),
                                  static_cast<const TControl *>(form->Label1.get()) }) {
        const DropOutcome left = dropAt(*form, pointOver(*form, *over), {}, QStringLiteral("besedilo"), false);
        QVERIFY(!left.enterAccepted);
        QVERIFY(!left.moveAccepted);
        const DropOutcome dropped = dropAt(*form, pointOver(*form, *over), {}, QStringLiteral("besedilo"));
        QVERIFY(!dropped.enterAccepted);
        QVERIFY(!dropped.dropAccepted);
    }

    QCOMPARE(form->Memo1->Text(), QStringLiteral("prej"));
    QCOMPARE(form->Edit1->Text(), QStringLiteral("prej"));
    QVERIFY(changes.log.isEmpty());
    QVERIFY(m_boxes->shown().empty());
    QCOMPARE(TDropFiles::ReleasedCount(), released); // no drop of files was made
}

void TestDropImport::dropsStillArriveAfterStayOnTopToggled()
{
    auto form = startMainForm();
    const QString first = writeFile(path(QStringLiteral("prva.txt")), "na vrhu");
    const QString second = writeFile(path(QStringLiteral("druga.txt")), "spet navadno");

    click(*form->CheckBox1);
    QVERIFY(form->CheckBox1->Checked());
    QVERIFY(dropFiles(*form, { first }).dropAccepted);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("na vrhu"));

    click(*form->CheckBox1);
    QVERIFY(!form->CheckBox1->Checked());
    QVERIFY(form->AcceptsFiles());
    const DropOutcome outcome = dropFiles(*form, { second });
    QVERIFY(outcome.dropAccepted);
    QCOMPARE(outcome.dropAction, Qt::CopyAction);
    QCOMPARE(form->Edit1->Text(), QStringLiteral("spet navadno"));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("spet navadno"));
    QCOMPARE(form->Label1->Caption(), characters(12));
}

ZNK_TEST_MAIN(TestDropImport)
#include "test_drop_import.moc"
