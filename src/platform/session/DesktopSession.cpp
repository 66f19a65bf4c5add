#include "DesktopSession.h"

#include <QGuiApplication>

#include <cstdio>

namespace platform::session {

namespace {

constexpr char kPlatformVariable[] = "QT_QPA_PLATFORM";

// Set by choosePlatform, so that platformChosen takes out only what the program put in.
bool g_platformPut = false;
Facts g_facts;

bool waylandSessionNow()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
}

} // namespace

Facts readFacts(int argc, const char* const* argv)
{
    Facts facts;
    facts.chosenPlatform = qgetenv(kPlatformVariable);
    // Qt takes the command line's -platform (or --platform) over the environment.
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-platform" || argument == "--platform")
            facts.chosenPlatform = argv[i + 1];
    }
    facts.xDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    facts.waylandDisplay = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    facts.waylandSession = waylandSessionNow();
    return facts;
}

QByteArray platformFor(const Facts& facts)
{
    if (!facts.chosenPlatform.isEmpty() || !facts.xDisplay)
        return {};
    // An X display named but not answering (XWayland stopped, a stale DISPLAY) should not keep
    // the program from starting where the compositor itself answers: it then runs as a Wayland
    // client, with what that withholds said on stderr.
    return facts.waylandDisplay ? QByteArrayLiteral("xcb;wayland") : QByteArrayLiteral("xcb");
}

QString noticeFor(const Facts& facts, const QString& platformName)
{
    if (platformName == QLatin1String("xcb")) {
        if (!facts.waylandSession)
            return {};
        return QStringLiteral("orvalen: this is a Wayland session; Orvalen runs on X11 through XWayland");
    }
    if (platformName.startsWith(QLatin1String("wayland"))) {
        return QStringLiteral("orvalen: running as a Wayland client, where windows cannot place themselves, stay on "
                              "top or be see-through; Orvalen runs through XWayland, where they can, when DISPLAY "
                              "names a running X display and QT_QPA_PLATFORM is unset");
    }
    return {};
}

void choosePlatform(int argc, const char* const* argv)
{
    g_facts = readFacts(argc, argv);
    const QByteArray platform = platformFor(g_facts);
    if (platform.isEmpty())
        return;
    qputenv(kPlatformVariable, platform);
    g_platformPut = true;
}

void platformChosen(bool report)
{
    if (g_platformPut) {
        qunsetenv(kPlatformVariable);
        g_platformPut = false;
    }
    if (!report)
        return;
    const QString notice = noticeFor(g_facts, QGuiApplication::platformName());
    if (!notice.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(notice));
}

bool isWaylandSession()
{
    static const bool wayland = waylandSessionNow();
    return wayland;
}

} // namespace platform::session
