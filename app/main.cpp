// Znakovnik: counts the characters and lines of a text as it is typed, pasted or dropped.

#include "Application.h"
#include "CommandLine.h"
#include "Release.h"
#include "Translation.h"
#include "Unit1.h"
#include "WindowIcon.h"

#include <QByteArray>
#include <cstdlib>
#include <optional>

namespace {

// Placing the window at the screen's corner and keeping it on top are refused to Wayland
// clients by most compositors; in a Wayland session that also offers X (XWayland) the program
// runs as an X client, unless the user has chosen a platform himself.
void preferXWaylandInWaylandSessions()
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland"
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    if (wayland && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

} // namespace

int main(int argc, char *argv[])
{
    if (const auto answered = znk::answerInformationOptions(argc, argv))
        return *answered;
    preferXWaylandInWaylandSessions();

    int exitCode = 0;
    {
        std::optional<znk::NoDisplayGuard> noDisplay(std::in_place, argc, argv);
        TApplication application(argc, argv); // takes Qt's own options out of argv
        noDisplay.reset();
        if (const auto refused = znk::refuseLeftoverArguments(argc, argv))
            return *refused;
        znk::installQtTranslation(application); // Qt's own texts, as the scroll bar's menu
        application.SetTitle(QStringLiteral("Znakovnik"));
        application.setApplicationVersion(QStringLiteral(ZNAKOVNIK_VERSION));
        // the desktop entry's name; on Wayland also the window's application id
        application.setDesktopFileName(QStringLiteral(ZNAKOVNIK_APP_ID));
        application.setWindowIcon(znk::windowIcon());
        application.HandleTerminationSignals();
        application.CreateForm(Form1);
        exitCode = application.Run();
    } // the application's clean-up destroys the window and its controls
    FinalizeUnit1();
    return exitCode;
}
