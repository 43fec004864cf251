#include "ApplicationWin.h"

#include "Application.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QSessionManager>
#include <atomic>
#include <cstdio>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

std::atomic<TApplication *> g_application { nullptr };

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    TApplication *application = g_application.load();
    if (!application)
        return FALSE;
    QMetaObject::invokeMethod(application, [application] { application->EndSession(); }, Qt::QueuedConnection);
    // For a closed console, a logoff or a shutdown the system ends the process as soon as this
    // returns: wait here while the program closes, which ends this thread with the process.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        ::Sleep(10000);
    return TRUE;
}

// The system may end the process any time after WM_ENDSESSION returns: the close that the
// session's end asked for (queued when WM_QUERYENDSESSION came) is carried out before that.
class TEndSessionFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        TApplication *application = g_application.load();
        if (msg->message == WM_ENDSESSION && msg->wParam && application) {
            application->EndSession();
            QCoreApplication::sendPostedEvents(application, QEvent::MetaCall);
            // Closed as the close box closes it; end here, with exit code 0, before the system
            // ends the process with a code of its own.
            std::fflush(nullptr);
            ::ExitProcess(0);
        }
        return false;
    }
};

} // namespace

void HandleWindowsTermination(TApplication &application)
{
    if (g_application.exchange(&application))
        return;
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application,
                     [&application](QSessionManager &) { application.EndSession(); });
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { g_application.store(nullptr); });
    application.installNativeEventFilter(new TEndSessionFilter);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
