// Znakovnik: counts the characters and lines of a text as it is typed, pasted or dropped.

#include "Application.h"
#include "Release.h"
#include "Unit1.h"
#include "WindowIcon.h"

#include <QByteArray>
#include <cstdlib>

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
    preferXWaylandInWaylandSessions();

    // The program reads no command line: only its name reaches the toolkit.
    int toolkitArgc = 1;
    char *toolkitArgv[] = { argc > 0 ? argv[0] : const_cast<char *>("znakovnik"), nullptr };

    int exitCode = 0;
    {
        TApplication application(toolkitArgc, toolkitArgv);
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
