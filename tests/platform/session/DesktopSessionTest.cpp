// The display platform chosen from the session's environment and command line, what is said
// of the session, and the choice taken back out of the environment once the application object
// has it.

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <utility>

#include "ScopedEnvironment.h"
#include "platform/session/DesktopSession.h"

namespace {

using platform::session::Facts;

// The session's variables for one case: each set to its value, or cleared for none.
struct SessionVariables {
    // A null pointer means the variable is unset, while "" means it is set but empty. The cases
    // need both: an empty QT_QPA_PLATFORM and an empty DISPLAY have rows of their own.
    const char* qpaPlatform;
    const char* display;
    const char* waylandDisplay;
    const char* sessionType;
};

void put(testsupport::ScopedEnvironment& env, const SessionVariables& v)
{
    // Each of the four variables is either set or unset, so nothing of the desktop the tests
    // happen to run in reaches a case. A variable added to SessionVariables has to be added here
    // as well.
    const std::pair<const char*, const char*> values[] = {{"QT_QPA_PLATFORM", v.qpaPlatform}, {"DISPLAY", v.display},
        {"WAYLAND_DISPLAY", v.waylandDisplay}, {"XDG_SESSION_TYPE", v.sessionType}};
    for (const auto& [name, value] : values) {
        if (value)
            env.set(name, QString::fromUtf8(value));
        else
            env.unset(name);
    }
}

} // namespace

TEST(DesktopSession, X11IsChosenWhereADisplayIsNamedAndTheUsersChoiceIsKept)
{
    struct Case {
        const char* name;
        const char* qpaPlatform;
        const char* display;
        const char* waylandDisplay;
        const char* sessionType;
        // What follows the program's name; the loop below puts that name in front.
        QList<const char*> arguments;
        // Platform names in the order Qt is to try them, separated by semicolons. An empty value
        // means that no choice is made and Qt is left to what it finds.
        QByteArray expected;
    };
    // The first two rows show that the fallback follows WAYLAND_DISPLAY and not the session type:
    // DISPLAY=:0 with wayland-0 gives "xcb;wayland", while DISPLAY=:1 with only the type "wayland"
    // gives plain "xcb".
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
        testsupport::ScopedEnvironment env;
        put(env, {c.qpaPlatform, c.display, c.waylandDisplay, c.sessionType});
        QList<const char*> argv {"orvalen"};
        argv += c.arguments;
        // The list has no null pointer after its last entry, as main's argv would have, so the
        // count is the only bound. In the row with a lone "-platform" the count is 2 and the
        // option is the last entry, with no name behind it to read.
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
        // Only the start of the notice is compared, so its later wording may change freely. Null
        // means that the notice has to be empty.
        const char* expectedStart;
    };
    const Case cases[] = {
        {"X11 in a Wayland session", true, "xcb",
            "orvalen: this is a Wayland session; Orvalen runs on X11 through XWayland"},
        {"X11 in an X11 session says nothing", false, "xcb", nullptr},
        {"a Wayland client", true, "wayland", "orvalen: running as a Wayland client, where windows cannot place"},
        {"a Wayland client by the EGL plug-in", true, "wayland-egl", "orvalen: running as a Wayland client"},
        {"offscreen says nothing", true, "offscreen", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Facts facts;
        // The facts are filled in by hand, so this test depends on neither the environment nor a
        // command line; the fields not set here keep their defaults.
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
        testsupport::ScopedEnvironment env;
        // No session type is given: the two display variables alone are enough for "xcb;wayland".
        put(env, {nullptr, ":5", "w-5", nullptr});
        const char* argv[] = {"orvalen"};
        // The choice travels through QT_QPA_PLATFORM, which Qt reads while the application object
        // is being built. That is why choosePlatform comes before that point and platformChosen
        // after it; no application object is made here, so the two calls simply follow each other.
        platform::session::choosePlatform(1, argv);
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb;wayland"));
        platform::session::platformChosen(false);
        // The variable has to be gone, not just empty: qEnvironmentVariableIsSet is also true for
        // an empty one.
        EXPECT_FALSE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"));
    }
    {
        testsupport::ScopedEnvironment env;
        put(env, {"wayland", ":5", "w-5", "wayland"});
        const char* argv[] = {"orvalen"};
        platform::session::choosePlatform(1, argv);
        platform::session::platformChosen(false);
        // Only a value that choosePlatform put there itself may be removed. As this block runs
        // after the first in the same process, it also shows that the earlier choice is not taken
        // for this one.
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArray("wayland"));
    }
}
