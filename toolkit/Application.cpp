#include "Application.h"

#include "Exceptions.h"
#include "MessageRule.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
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

extern "C" void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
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
        } catch (const std::exception &failure) {
            ShowException(failure);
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
    m_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_signalNotifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        // The session is ending: the same path as the close box.
        if (m_mainForm && m_mainForm->Visible())
            m_mainForm->Close();
        else
            Terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGHUP, SIGINT })
        ::sigaction(signal, &action, nullptr);
#endif
}

void TApplication::ShowException(const std::exception &failure)
{
    if (dynamic_cast<const EAbort *>(&failure))
        return;
    const auto *ours = dynamic_cast<const Exception *>(&failure);
    const QString message = ours ? ours->Message() : QString::fromLocal8Bit(failure.what());
    exceptionBox()(m_title, exceptionDisplayText(message));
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
        box.button(QMessageBox::Ok)->setText(QStringLiteral("V redu"));
        box.exec();
    };
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        ShowException(failure);
    } catch (...) {
        ShowException(Exception(QStringLiteral("Unknown failure")));
    }
    return false;
}
