// The window as a whole: stay on top, the web page, exit, and the placement that happens once.

#include "FormTestSupport.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

using namespace znk::test;

namespace {

// Takes the browser's place: QDesktopServices calls the slot by its name "open" for each address
// of the registered scheme, so Q_OBJECT and the slots section are both needed. The addresses are
// kept in the order asked.
class UrlRecorder final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> asked;
public slots:
    void open(const QUrl &url) { asked << url; }
};

// A copy by value of what the user sees, so that a snapshot taken before a click can be held
// against one taken after it.
struct WindowState {
    QRect frame;
    int left, top, width, height;
    QString edit, memo, label1, label2, button5;
    std::uint8_t mode;
    bool memoShown;
};

// The values fill WindowState by position, so their order must follow the order of its fields. The
// mode is read from SingleLineMode, which is not reached through the form.
WindowState stateOf(const TForm1 &form)
{
    return { form.Window()->frameGeometry(), form.Left(), form.Top(), form.Width(), form.Height(),
             form.Edit1->Text(), form.Memo1->Text(), form.Label1->Caption(), form.Label2->Caption(),
             form.Button5->Caption(), SingleLineMode, form.Memo1->Widget()->isVisible() };
}

} // namespace

class TestWindowOptions final : public QObject {
    Q_OBJECT

private slots:
    void stayOnTopKeepsEverything_data();
    void stayOnTopKeepsEverything();
    void webPageInOneLineMode();
    void webPageInMultiLineMode();
    void webPageThatCannotOpenNamesTheAddress_data();
    void webPageThatCannotOpenNamesTheAddress();
    void exitClosesWindow();
    void placementHappensOnce();
};

void TestWindowOptions::stayOnTopKeepsEverything_data()
{
    // The column's name has to be the one QFETCH asks for in the test, and its type the same.
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one-line") << false;
    QTest::newRow("multi-line") << true;
}

void TestWindowOptions::stayOnTopKeepsEverything()
{
    QFETCH(bool, multiLine);
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("ostani"));
    if (multiLine) {
        click(*form->Button5);
        QTest::keyClick(form->Memo1->Widget(), Qt::Key_Return);
        typeText(form->Memo1->Widget(), QStringLiteral("na vrhu"));
    }
    // The window system may apply the new height a little later. Waiting until the real frame
    // agrees with the form's own Height keeps a size in transit out of the snapshot.
    QTRY_VERIFY(form->Window()->frameGeometry().height() == form->Height());
    const WindowState before = stateOf(*form);
    // Changing window flags through QWidget can create the native window anew. An equal handle
    // after each click shows that the window stayed the same one.
    const WId handle = form->Handle();
    // Two full rounds, on and off, each compared with the same first snapshot, so a small shift
    // that adds up from click to click would show as well.
    for (const bool ticked : { true, false, true, false }) {
        click(*form->CheckBox1);
        QCOMPARE(form->CheckBox1->Checked(), ticked);
        QCOMPARE(form->FormStyle(), ticked ? fsStayOnTop : fsNormal);
        // Asks the native window for its flag, since the form's FormStyle alone would not show
        // that the hint arrived there.
        QCOMPARE(bool(form->Window()->windowHandle()->flags() & Qt::WindowStaysOnTopHint), ticked);
        QVERIFY(form->Visible());
        QVERIFY(form->AcceptsFiles());
        QCOMPARE(form->Handle(), handle);
        const WindowState after = stateOf(*form);
        QCOMPARE(after.frame, before.frame);
        QCOMPARE(after.left, before.left);
        QCOMPARE(after.width, before.width);
        QCOMPARE(after.height, before.height);
        QCOMPARE(after.edit, before.edit);
        QCOMPARE(after.memo, before.memo);
        QCOMPARE(after.label1, before.label1);
        QCOMPARE(after.label2, before.label2);
        QCOMPARE(after.button5, before.button5);
        QCOMPARE(after.mode, before.mode);
        QCOMPARE(after.memoShown, before.memoShown);
    }
}

void TestWindowOptions::webPageInOneLineMode()
{
    auto form = startMainForm();
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    typeText(form->Edit1->Widget(), QStringLiteral("izbrano besedilo"));
    // Puts the caret at the start with nothing selected, so the whole text found selected at the
    // end must come from the click on the button.
    form->Edit1->SetSelStart(0);
    click(*form->Button3);
    // Unregistered before the checks: a failing QCOMPARE returns from the test at once, and the
    // handler would then still point to a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.asked.size(), 1);
    QCOMPARE(recorder.asked.first(), QUrl(WebPageUrl));
    QVERIFY(WebPageUrl.startsWith(QStringLiteral("https://")));
    QVERIFY(form->Edit1->Focused());
    QCOMPARE(form->Edit1->SelectedText(), QStringLiteral("izbrano besedilo"));
}

void TestWindowOptions::webPageInMultiLineMode()
{
    auto form = startMainForm();
    click(*form->Button5);
    typeText(form->Memo1->Widget(), QStringLiteral("ena dve tri"));
    // Characters 4 to 6 of "ena dve tri" are "dve". The memo must give back just this selection
    // after the click, where the one-line field ends with its whole text selected.
    form->Memo1->SetSelStart(4);
    form->Memo1->SetSelLength(3);
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    click(*form->Button3);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.asked, QList<QUrl> { QUrl(WebPageUrl) });
    QVERIFY(form->Memo1->Focused());
    QCOMPARE(form->Memo1->SelectedText(), QStringLiteral("dve"));
    QCOMPARE(form->Memo1->Text(), QStringLiteral("ena dve tri"));
}

void TestWindowOptions::webPageThatCannotOpenNamesTheAddress_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one-line") << false;
    QTest::newRow("multi-line") << true;
}

void TestWindowOptions::webPageThatCannotOpenNamesTheAddress()
{
    // No handler and no desktop opener on the path: no browser can be started, and the box
    // names the address so the user can open it by hand; the focus goes back all the same.
    QFETCH(bool, multiLine);
    // Kept to be put back right after the click, ahead of the first check, because a check that
    // fails leaves the test and the later tests of this process would run with the empty path.
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", empty.path().toLocal8Bit());
    auto form = startMainForm();
    ExceptionBoxRecorder boxes;
    if (multiLine)
        click(*form->Button5);
    typeText(activeField(*form).Widget(), QStringLiteral("abc"));
    click(*form->Button3);
    qputenv("PATH", path);
    QCOMPARE(boxes.shown().size(), std::size_t(1));
    QCOMPARE(boxes.shown().front().caption, QStringLiteral("Znakovnik"));
    QCOMPARE(boxes.shown().front().text,
             QStringLiteral("Spletnega brskalnika ni bilo mogoče zagnati: stran %1 odprite sami.").arg(WebPageUrl));
    // The field differs with the mode: the one-line field also has its text selected on return,
    // while for the memo only the unchanged text is checked.
    QVERIFY(activeField(*form).Focused());
    if (multiLine)
        QCOMPARE(form->Memo1->Text(), QStringLiteral("abc"));
    else
        QCOMPARE(form->Edit1->SelectedText(), QStringLiteral("abc"));

    // A desktop that takes the address shows no box.
    boxes.clear();
    // The same form and the same button again, now with a handler. The recorded boxes were cleared
    // just before, so one found now would belong to this click.
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    click(*form->Button3);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(recorder.asked.size(), 1);
    QVERIFY(boxes.shown().empty());
}

void TestWindowOptions::exitClosesWindow()
{
    auto form = startMainForm();
    typeText(form->Edit1->Widget(), QStringLiteral("ne shrani"));
    // Read before the click, as a window that had never been shown would pass the check for a
    // hidden one too.
    bool wasShown = form->Visible();
    click(*form->Button4);
    QVERIFY(wasShown);
    QVERIFY(!form->Visible()); // closed as by its close box; the running program ends with it
}

void TestWindowOptions::placementHappensOnce()
{
    auto form = startMainForm();
    QTRY_COMPARE(form->Window()->frameGeometry().topLeft(), QPoint(0, 0));
    // The user moves and narrows the window; nothing puts it back afterwards.
    form->SetBounds(100, 50, 600, 82);
    QTRY_COMPARE(form->Window()->frameGeometry(), QRect(100, 50, 600, 82));
    // A second window takes the activation away, so that the form is activated anew. Together with
    // the minimizing and restoring below, this repeats the events at which a placement could
    // wrongly run again.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    form->Window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form->Window()));
    form->Window()->showMinimized();
    form->Window()->showNormal();
    form->Window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form->Window()));
    // Two clicks turn stay on top on and off again, so the bounds are checked after both changes
    // of style.
    click(*form->CheckBox1);
    click(*form->CheckBox1);
    QCOMPARE(form->Left(), 100);
    QCOMPARE(form->Top(), 50);
    QCOMPARE(form->Width(), 600);
    QCOMPARE(form->Window()->frameGeometry(), QRect(100, 50, 600, 82));
}

ZNK_TEST_MAIN(TestWindowOptions)
#include "test_window_options.moc"
