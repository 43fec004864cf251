#include "Application.h"

#include "Exceptions.h"
#include "MessageRule.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <csignal>

#ifdef Q_OS_WIN
#include "ApplicationWin.h"
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

TApplication::TExceptionBox &exceptionBox()
{
    static TApplication::TExceptionBox box = TApplication::DefaultExceptionBox();
    return box;
}

#ifdef Q_OS_UNIX
int g_signalPipe[2] = { -1, -1 };
// Wakes the watchdog: the program must end even while its GUI thread is busy in one long call.
int g_watchdogPipe[2] = { -1, -1 };
// How long the run loop has to end the program after a termination signal.
constexpr int kWatchdogMs = 600;

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    [[maybe_unused]] const auto armed = ::write(g_watchdogPipe[1], &byte, 1);
}

// The program keeps nothing that ending it here could leave half written.
void watchdog()
{
    char byte = 0;
    while (::read(g_watchdogPipe[0], &byte, 1) != 1) {
        if (errno != EINTR)
            return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogMs)); // sleeps on through signals
    ::_exit(0);
}
#endif

} // namespace

TApplication *Application()
{
    return static_cast<TApplication *>(QCoreApplication::instance());
}

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
#ifdef Q_OS_WIN
    // The window's 17-pixel buttons leave the Windows styles too little height below the frame
    // for a 13-pixel face's descenders; Fusion, as on Linux, draws every caption whole.
    if (QStyle *style = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(style);
#endif
    m_title = applicationName();
}

TApplication::~TApplication()
{
    m_forms.clear();
}

void TApplication::SetTitle(const QString &title)
{
    m_title = title;
    setApplicationName(title);
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    TForm *created = form.get();
    m_forms.push_back(std::move(form));
    if (!m_mainForm)
        m_mainForm = created;
    if (created->OnCreate) {
        try {
            created->OnCreate(nullptr);
        } catch (...) {
            ShowFailure(std::current_exception());
        }
    }
}

int TApplication::Run()
{
    if (!m_mainForm)
        return 0;
    setQuitOnLastWindowClosed(true);
    m_mainForm->Show();
    return exec();
}

void TApplication::Terminate() { quit(); }

void TApplication::HandleTerminationSignals()
{
#ifdef Q_OS_UNIX
    if (m_signalNotifier)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    if (::pipe2(g_watchdogPipe, O_CLOEXEC) == 0) {
        ::fcntl(g_watchdogPipe[1], F_SETFL, O_NONBLOCK);
        std::thread(watchdog).detach();
    }
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        EndSession();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        ::sigaction(signal, &action, nullptr);
#elif defined(Q_OS_WIN)
    HandleWindowsTermination(*this);
#endif
}

void TApplication::EndSession()
{
    m_ending = true;
    // A box runs its own loop inside the handler that showed it, and the window it belongs to
    // must not go while that handler is still under way: end the boxes' loops first, so that
    // their handlers run to their ends as soon as control is back with them.
    for (QWidget *widget : topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
    // Then the same path as the close box, from the run loop: by then the handlers that showed
    // the boxes have returned, and so has any platform event they ran in (a drop in progress).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_mainForm && m_mainForm->Visible())
                m_mainForm->Close();
            Terminate();
        },
        Qt::QueuedConnection);
}

void TApplication::ShowFailure(std::exception_ptr failure) noexcept
{
    if (!failure || m_ending)
        return;
    try {
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const EAbort &) {
            return;
        } catch (const Exception &ours) {
            message = ours.Message();
        } catch (const std::bad_alloc &) {
            message = EOutOfMemory().Message();
        } catch (const std::exception &other) {
            message = QString::fromLocal8Bit(other.what());
        } catch (...) {
            message = QStringLiteral("Unknown failure");
        }
        exceptionBox()(m_title, exceptionDisplayText(message));
    } catch (...) {
        // Not even the box could be shown (no memory left for it): the failure stays unshown.
    }
}

void TApplication::SetExceptionBox(TExceptionBox box)
{
    exceptionBox() = box ? std::move(box) : DefaultExceptionBox();
}

TApplication::TExceptionBox TApplication::DefaultExceptionBox()
{
    return [](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("ExceptionBox"));
        box.setTextFormat(Qt::PlainText); // a message is text, never markup
        // Read left to right whatever a file's name holds, so that a name cannot move the words.
        box.setLayoutDirection(Qt::LeftToRight);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("V redu"));
        box.exec();
    };
}

// Handlers run through RunHandler, which shows their failures where the toolkit called them.
// What is caught here failed outside any handler, in the toolkit's own event handling or in a
// Qt call it makes there (a failed allocation, say); let out of the run loop it would end the
// program, so it is shown like a handler's failure and the loop goes on.
bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowFailure(std::current_exception());
    }
    return false;
}
