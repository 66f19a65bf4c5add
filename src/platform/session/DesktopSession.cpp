#include "DesktopSession.h"

#include <QGuiApplication>

#include <cstdio>
#include <dlfcn.h>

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

void releaseFontConfiguration()
{
    // Looked up in the library Qt loaded, if it did: nothing is loaded for this, and a platform
    // without it has nothing to release.
    void* const library = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    using Create = void* (*)();
    using SetCurrent = int (*)(void*);
    using Destroy = void (*)(void*);
    const auto create = reinterpret_cast<Create>(::dlsym(library, "FcConfigCreate"));
    const auto setCurrent = reinterpret_cast<SetCurrent>(::dlsym(library, "FcConfigSetCurrent"));
    const auto destroy = reinterpret_cast<Destroy>(::dlsym(library, "FcConfigDestroy"));
    if (create && setCurrent && destroy) {
        // The current configuration holds its own reference to the empty one; ours goes.
        if (void* const empty = create()) {
            setCurrent(empty);
            destroy(empty);
        }
    }
    ::dlclose(library);
}

} // namespace platform::session
