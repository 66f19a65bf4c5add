#pragma once

// The desktop session the program runs in, and the display platform it runs on there.
//
// The program is an X11 program: its windows place and stack themselves, turn see-through and
// grab keys through X11. A Wayland desktop lets no client do those, but runs XWayland beside
// it, which gives X11 programs all of them. Qt would run as a Wayland client in a Wayland
// session whenever its Wayland plug-in happens to be installed, so the platform is chosen here,
// before the application object is made: X11 wherever an X display is named and the user named
// no platform (QT_QPA_PLATFORM, or -platform on the command line), which the user keeps.

#include <QByteArray>
#include <QString>

namespace platform::session {

// What the environment and the command line tell of the session.
struct Facts {
    // The platform the user named: -platform on the command line, else QT_QPA_PLATFORM; empty
    // when none.
    QByteArray chosenPlatform;
    // DISPLAY is set: an X server (XWayland, in a Wayland session) is there to run on.
    bool xDisplay = false;
    // WAYLAND_DISPLAY is set: the Wayland compositor is there to fall back on.
    bool waylandDisplay = false;
    // A Wayland session: WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland".
    bool waylandSession = false;
};

Facts readFacts(int argc, const char* const* argv);

// The platform list to put into QT_QPA_PLATFORM for the application object; empty to leave the
// choice to the user's setting and Qt.
QByteArray platformFor(const Facts& facts);

// What the program says once on stderr about the session, running on `platformName`; empty
// when there is nothing to say.
QString noticeFor(const Facts& facts, const QString& platformName);

// Before the application object: puts the platform to run on into the environment.
void choosePlatform(int argc, const char* const* argv);
// After it: takes the choice back out of the environment (programs the program starts choose
// their own), and, when `report`, says once on stderr what the session gives.
void platformChosen(bool report);

// Whether the program runs in a Wayland session, through XWayland or as a Wayland client.
bool isWaylandSession();

// Right before the application object goes. As Qt's display platform is destroyed it releases
// the font configuration, and one never set up (no text was drawn in the run, as in a run spent
// in the tray) it first sets up in full, reading every font configuration file of the system
// only to release it: a tenth of a second or more at the end, for nothing. An empty
// configuration takes the current one's place; one in use is released here, as Qt would
// release it a moment later.
void releaseFontConfiguration();

} // namespace platform::session
