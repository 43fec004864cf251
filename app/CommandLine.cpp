/*
 * Answers the information options before an application exists, names the platform when the
 * display cannot be reached, and refuses what Qt left on the command line. NoDisplayGuard puts
 * holdOrEnd in place as Qt's message handler; a handler is a plain function, so the two share
 * file-level variables and one guard may live at a time. It has to be made before the application,
 * and refuseLeftoverArguments called after it, once Qt has taken its own options out.
 */
#include "CommandLine.h"

#include "Release.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace znk {

namespace {

constexpr const char *kUsage = "Usage: znakovnik [-h | --help] [-v | --version] [Qt's options]\n";

constexpr const char *kHelp =
    "Counts the characters and lines of a text as you write it.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "Qt's standard options apply, for instance -platform NAME, -display DISPLAY,\n"
    "-style STYLE, -reverse. See znakovnik(1).\n";

bool isOneOf(const char *argument, const char *shortForm, const char *longForm)
{
    return std::strcmp(argument, shortForm) == 0 || std::strcmp(argument, longForm) == 0;
}

QtMessageHandler g_previousHandler = nullptr;
QByteArray g_platform; // the platform asked for on the command line or in QT_QPA_PLATFORM

// Owns copies, because the context Qt passes to a handler is valid only during that call; file,
// line and function are not kept.
struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};
QList<HeldMessage> g_held;

QByteArray noDisplayReason()
{
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray xServer = display.isEmpty() ? QByteArray("DISPLAY is not set")
                                                 : "cannot connect to the X server " + display;
    const QByteArray compositor = wayland.isEmpty() ? QByteArray("WAYLAND_DISPLAY is not set")
                                                    : "cannot connect to the Wayland compositor " + wayland;
    // Compared as whole strings: with no platform named and DISPLAY set to ":0" the reason is
    // "cannot connect to the X server :0", while "wayland;xcb" falls through to the last line.
    if (g_platform.isEmpty() || g_platform == "xcb")
        return xServer;
    if (g_platform == "wayland")
        return compositor;
    if (g_platform == "xcb;wayland")
        return xServer + ", and " + compositor;
    return "Qt's platform \"" + g_platform + "\" could not be started";
}

void holdOrEnd(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt ends the program here, and a platform that cannot start is its one fatal message
        // while the application is made: said in one line, and no core dump.
        std::fprintf(stderr, "znakovnik: no display: %s\n", noDisplayReason().constData());
        // _Exit runs no destructors or exit handlers and need not flush streams, so the line is
        // flushed first.
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held.append({ type, QByteArray(context.category ? context.category : ""), text });
}

} // namespace

std::optional<int> answerInformationOptions(int argc, char **argv)
{
    // The first match wins: "-style fusion -v -h" prints the version.
    for (int i = 1; i < argc; ++i) {
        if (isOneOf(argv[i], "-h", "--help")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (isOneOf(argv[i], "-v", "--version")) {
            std::fputs("znakovnik " ZNAKOVNIK_VERSION "\n", stdout);
            return 0;
        }
    }
    return std::nullopt;
}

std::optional<int> refuseLeftoverArguments(int argc, char **argv)
{
    if (argc <= 1)
        return std::nullopt;
    const char *first = argv[1];
    // A lone "-" and an empty string count as arguments, not options.
    if (first[0] == '-' && first[1] != '\0')
        std::fprintf(stderr, "znakovnik: unknown option '%s'\n", first);
    else
        std::fprintf(stderr, "znakovnik: unexpected argument '%s'\n", first);
    std::fputs(kUsage, stderr);
    return 2;
}

NoDisplayGuard::NoDisplayGuard(int argc, char **argv)
{
    g_platform = qgetenv("QT_QPA_PLATFORM");
    // The bound leaves out a -platform with no value after it; the last one given wins over
    // earlier ones and the environment.
    for (int i = 1; i + 1 < argc; ++i) {
        if (isOneOf(argv[i], "-platform", "--platform"))
            g_platform = argv[i + 1];
    }
    g_held.clear();
    g_previousHandler = qInstallMessageHandler(holdOrEnd);
}

NoDisplayGuard::~NoDisplayGuard()
{
    // Restored before the replay, otherwise holdOrEnd would take the messages in again.
    qInstallMessageHandler(g_previousHandler);
    const QList<HeldMessage> held = std::exchange(g_held, {});
    for (const HeldMessage &message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}

} // namespace znk
