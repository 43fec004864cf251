// The application shell: the error box for failures in handlers, and how the real program ends.

#include "FormTestSupport.h"

#include "Exceptions.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>

using namespace znk::test;

namespace {

// Clicks the control and, once the error box its handler shows is open, reads it and presses OK.
void clickAndReadBox(const TControl &control, const std::function<void(QMessageBox *)> &read)
{
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        read(box);
        box->button(QMessageBox::Ok)->click();
    });
    closer.start();
    click(control);
}

} // namespace

class TestApplication final : public QObject {
    Q_OBJECT

private slots:
    void failureInHandlerIsShownAndProgramGoesOn();
    void silentFailureShowsNothing();
    void failureIsWordedByItsKind_data();
    void failureIsWordedByItsKind();
    void defaultBoxIsCaptionedAndDismissed();
    void boxShowsTheMessageAsText_data();
    void boxShowsTheMessageAsText();
    void failureInCreateIsShownAndCreationGoesOn();
#ifdef Q_OS_UNIX // on Windows the session's end is tested under Wine (tests/wine)
    void programEndsWithCodeZero_data();
    void programEndsWithCodeZero();
#endif
};

void TestApplication::failureInHandlerIsShownAndProgramGoesOn()
{
    auto form = startMainForm();
    ExceptionBoxRecorder boxes;
    form->Button3->OnClick = [](TControl *) { throw EFOpenError(QStringLiteral("/tmp/x")); };
    click(*form->Button3);
    QCOMPARE(boxes.shown().size(), std::size_t(1));
    QCOMPARE(boxes.shown().front().caption, QStringLiteral("Znakovnik"));
    QCOMPARE(boxes.shown().front().text, QStringLiteral("Cannot open file /tmp/x."));
    form->Button3->OnClick = [](TControl *) { throw Exception(QStringLiteral("Že s piko.")); };
    click(*form->Button3);
    QCOMPARE(boxes.texts().last(), QStringLiteral("Že s piko."));
    // the window takes input again
    form->Edit1->SetFocus();
    typeText(form->Edit1->Widget(), QStringLiteral("še dela"));
    QCOMPARE(form->Label1->Caption(), QStringLiteral("Število znakov: 7"));
}

void TestApplication::silentFailureShowsNothing()
{
    auto form = startMainForm();
    ExceptionBoxRecorder boxes;
    bool ran = false;
    form->Button3->OnClick = [&ran](TControl *) {
        ran = true;
        throw EAbort();
    };
    click(*form->Button3);
    QVERIFY(ran);
    QVERIFY(boxes.shown().empty());
}

void TestApplication::failureIsWordedByItsKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("failed allocation") << 0 << QStringLiteral("Out of memory.");
    QTest::newRow("the toolkit's out of memory") << 1 << QStringLiteral("Out of memory.");
    QTest::newRow("a standard exception") << 2 << QStringLiteral("vector::_M_range_check.");
    QTest::newRow("not an exception at all") << 3 << QStringLiteral("Unknown failure.");
}

void TestApplication::failureIsWordedByItsKind()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    auto form = startMainForm();
    ExceptionBoxRecorder boxes;
    form->Button3->OnClick = [kind](TControl *) {
        switch (kind) {
        case 0:
            throw std::bad_alloc();
        case 1:
            throw EOutOfMemory();
        case 2:
            throw std::out_of_range("vector::_M_range_check");
        default:
            throw 42;
        }
    };
    click(*form->Button3);
    QCOMPARE(boxes.texts(), QStringList { shown });
    QVERIFY(form->Visible());
}

void TestApplication::defaultBoxIsCaptionedAndDismissed()
{
    auto form = startMainForm();
    QString title, text, button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    form->Button3->OnClick = [](TControl *) { throw EInvalidOperation::TextExceedsCapacity(u"memo"); };
    clickAndReadBox(*form->Button3, [&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        button = box->button(QMessageBox::Ok)->text();
    });
    QCOMPARE(title, QStringLiteral("Znakovnik"));
    QCOMPARE(text, QStringLiteral("Text exceeds memo capacity."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(button, QStringLiteral("V redu"));
    QVERIFY(form->Visible());
}

void TestApplication::boxShowsTheMessageAsText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::newRow("markup") << QStringLiteral("/tmp/<b>x</b>&amp;.txt")
                            << QStringLiteral("Cannot open file /tmp/<b>x</b>&amp;.txt.");
    QTest::newRow("rich text guessed from a tag") << QStringLiteral("/tmp/<i>a</i><br>b")
                                                  << QStringLiteral("Cannot open file /tmp/<i>a</i><br>b.");
    QTest::newRow("NUL hides the rest of a name") << QStringLiteral("/tmp/small.txt") + QChar(u'\0') + QStringLiteral(".evil")
                                                  << QStringLiteral("Cannot open file /tmp/small.txt\u2400.evil.");
    QTest::newRow("line breaks fake a second line") << QStringLiteral("/tmp/a.txt\r\n/etc/passwd")
                                                    << QStringLiteral("Cannot open file /tmp/a.txt\u240D\u240A/etc/passwd.");
    QTest::newRow("tab, escape, DEL") << QStringLiteral("/tmp/\t\x1b[2J\x7f")
                                      << QStringLiteral("Cannot open file /tmp/\u2409\u241B[2J\u2421.");
    QTest::newRow("a separator and an override fake a second message")
        << QStringLiteral("/tmp/zz\u2028Cannot open file \u202Etxt.exe")
        << QStringLiteral("Cannot open file /tmp/zz\u27E8U+2028\u27E9Cannot open file \u27E8U+202E\u27E9txt.exe.");
    QTest::newRow("C1 controls and zero-width characters vanish")
        << QStringLiteral("/tmp/a\u0085\u009B\u200B\u2060\uFEFFb")
        << QStringLiteral("Cannot open file /tmp/a\u27E8U+0085\u27E9\u27E8U+009B\u27E9\u27E8U+200B\u27E9\u27E8U+2060\u27E9\u27E8U+FEFF\u27E9b.");
    QTest::newRow("a right-to-left name keeps its letters")
        << QStringLiteral("/tmp/\u05E9\u05DC\u05D5\u05DD.txt")
        << QStringLiteral("Cannot open file /tmp/\u05E9\u05DC\u05D5\u05DD.txt.");
}

void TestApplication::boxShowsTheMessageAsText()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    auto form = startMainForm();
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    form->Button3->OnClick = [path](TControl *) { throw EFOpenError(path); };
    // Even in a program laid out right to left, the box reads its message left to right.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    clickAndReadBox(*form->Button3, [&](QMessageBox *box) {
        // What the box's text label holds and how it reads it.
        if (const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            text = label->text();
            format = label->textFormat();
            direction = label->layoutDirection();
        }
    });
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(text, shown);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(direction, Qt::LeftToRight);
}

namespace {

class FailingForm final : public TForm {
public:
    FailingForm()
        : TForm(QStringLiteral("FailingForm"))
    {
        OnCreate = [this](TControl *) {
            created = true;
            throw Exception(QStringLiteral("ne gre"));
        };
    }
    bool created { false };
};

} // namespace

void TestApplication::failureInCreateIsShownAndCreationGoesOn()
{
    ExceptionBoxRecorder boxes;
    FailingForm *form = nullptr;
    Application()->CreateForm(form);
    QVERIFY(form);
    QVERIFY(form->created);
    QCOMPARE(boxes.texts(), QStringList { QStringLiteral("ne gre.") });
}

#ifdef Q_OS_UNIX
void TestApplication::programEndsWithCodeZero_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestApplication::programEndsWithCodeZero()
{
    QFETCH(int, signal);
    QProcess program;
    program.setProgram(QStringLiteral(ZNK_PROGRAM));
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    QVERIFY(program.waitForStarted(5000));
    // Running means still running a moment later; then the session asks it to end.
    QVERIFY(!program.waitForFinished(700));
    ::kill(pid_t(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}
#endif

ZNK_TEST_MAIN(TestApplication)
#include "test_application.moc"
