// The display platform chosen from the session's environment and command line, what is said
// of the session, and the choice taken back out of the environment once the application object
// has it.

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <utility>

#include "platform/session/DesktopSession.h"

namespace {

using platform::session::Facts;

// Sets environment variables for one case and puts back what was there.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const QList<std::pair<const char*, const char*>>& values)
    {
        for (const auto& [name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const Saved& s : m_saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

} // namespace

TEST(DesktopSession, X11IsChosenWhereADisplayIsNamedAndTheUsersChoiceIsKept)
{
    struct Case {
        const char* name;
        const char* qpaPlatform;
        const char* display;
        const char* waylandDisplay;
        const char* sessionType;
        QList<const char*> arguments;
        QByteArray expected;
    };
    const Case cases[] = {
        {"Wayland session with XWayland", nullptr, ":0", "wayland-0", "wayland", {}, "xcb;wayland"},
        {"Wayland session named only by its type", nullptr, ":1", nullptr, "wayland", {}, "xcb"},
        {"X11 session", nullptr, ":0", nullptr, "x11", {}, "xcb"},
        {"an empty QT_QPA_PLATFORM names nothing", "", ":0", "wayland-0", "wayland", {}, "xcb;wayland"},
        {"the user's Wayland is kept", "wayland", ":0", "wayland-0", "wayland", {}, ""},
        {"the user's offscreen is kept", "offscreen", ":0", nullptr, nullptr, {}, ""},
        {"the user's list is kept", "wayland;xcb", ":0", "wayland-0", "wayland", {}, ""},
        {"-platform on the command line", nullptr, ":0", "wayland-0", "wayland", {"-platform", "wayland"}, ""},
        {"--platform on the command line", nullptr, ":0", "wayland-0", "wayland", {"--platform", "wayland"}, ""},
        {"-platform without its name names nothing", nullptr, ":0", "wayland-0", "wayland", {"-platform"},
            "xcb;wayland"},
        {"an ordinary argument names nothing", nullptr, ":0", nullptr, nullptr, {"song.mp3"}, "xcb"},
        {"no X display: Wayland without XWayland", nullptr, nullptr, "wayland-0", "wayland", {}, ""},
        {"an empty DISPLAY is none", nullptr, "", "wayland-0", "wayland", {}, ""},
        {"no display at all", nullptr, nullptr, nullptr, nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnvironment env({{"QT_QPA_PLATFORM", c.qpaPlatform}, {"DISPLAY", c.display},
            {"WAYLAND_DISPLAY", c.waylandDisplay}, {"XDG_SESSION_TYPE", c.sessionType}});
        QList<const char*> argv {"orvalen"};
        argv += c.arguments;
        const Facts facts = platform::session::readFacts(int(argv.size()), argv.constData());
        EXPECT_EQ(platform::session::platformFor(facts), c.expected);
    }
}

TEST(DesktopSession, TheNoticeNamesXWaylandInAWaylandSessionAndWhatAWaylandClientCannotDo)
{
    struct Case {
        const char* name;
        bool waylandSession;
        const char* platformName;
        const char* expectedStart;
    };
    const Case cases[] = {
        {"X11 in a Wayland session", true, "xcb",
            "Orvalen: this is a Wayland session; Orvalen runs on X11 through XWayland"},
        {"X11 in an X11 session says nothing", false, "xcb", nullptr},
        {"a Wayland client", true, "wayland", "Orvalen: running as a Wayland client, where windows cannot place"},
        {"a Wayland client by the EGL plug-in", true, "wayland-egl", "Orvalen: running as a Wayland client"},
        {"offscreen says nothing", true, "offscreen", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Facts facts;
        facts.waylandSession = c.waylandSession;
        const QString notice = platform::session::noticeFor(facts, QLatin1String(c.platformName));
        if (c.expectedStart)
            EXPECT_TRUE(notice.startsWith(QLatin1String(c.expectedStart))) << notice.toStdString();
        else
            EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
    }
}

// The choice is for this program only: a program it starts later (a file manager, the volume
// control) makes its own, and a platform the user named stays in place.
TEST(DesktopSession, TheChoiceLeavesTheEnvironmentAsItWasOnceTheApplicationHasIt)
{
    {
        const ScopedEnvironment env({{"QT_QPA_PLATFORM", nullptr}, {"DISPLAY", ":5"}, {"WAYLAND_DISPLAY", "w-5"}});
        const char* argv[] = {"orvalen"};
        platform::session::choosePlatform(1, argv);
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));
        platform::session::platformChosen(false);
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    {
        const ScopedEnvironment env({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":5"}, {"WAYLAND_DISPLAY", "w-5"}});
        const char* argv[] = {"orvalen"};
        platform::session::choosePlatform(1, argv);
        platform::session::platformChosen(false);
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
    }
}
