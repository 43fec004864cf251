// The application shell: the error box for failures in handlers, and how the real program ends.

#include "FormTestSupport.h"

#include "Exceptions.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <csignal>

using namespace znk::test;

class TestApplication final : public QObject {
    Q_OBJECT

private slots:
    void failureInHandlerIsShownAndProgramGoesOn();
    void silentFailureShowsNothing();
    void defaultBoxIsCaptionedAndDismissed();
    void failureInCreateIsShownAndCreationGoesOn();
    void programEndsWithCodeZero_data();
    void programEndsWithCodeZero();
};

void TestApplication::failureInHandlerIsShownAndProgramGoesOn()
{
    auto form = startMainForm();
    ExceptionBoxRecorder boxes;
    form->Button3->OnClick = [](TControl *) { throw EFOpenError(QStringLiteral("Cannot open file /tmp/x")); };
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

void TestApplication::defaultBoxIsCaptionedAndDismissed()
{
    auto form = startMainForm();
    QString title, text, button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        button = box->button(QMessageBox::Ok)->text();
        box->button(QMessageBox::Ok)->click();
    });
    closer.start();
    form->Button3->OnClick = [](TControl *) { throw EInvalidOperation(QStringLiteral("Text exceeds memo capacity")); };
    click(*form->Button3);
    closer.stop();
    QCOMPARE(title, QStringLiteral("Znakovnik"));
    QCOMPARE(text, QStringLiteral("Text exceeds memo capacity."));
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(button, QStringLiteral("V redu"));
    QVERIFY(form->Visible());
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

ZNK_TEST_MAIN(TestApplication)
#include "test_application.moc"
