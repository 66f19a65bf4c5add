/*
 * Assembles the help window's texts from fixed English pieces. The welcome text runs through a
 * table of hotkey lines and the options text through a set of headed sections, each turned into
 * text by a small helper, while the playlist text is fetched from the playlist editor. The pieces
 * are joined by two shared separators, and the place where each separator is added decides the
 * spacing, so a piece that is moved or added has to keep to the same pattern. Nothing is stored
 * here: each call builds its text anew.
 */
#include "WelcomeTexts.h"

#include <QStringList>

#include "editor/PlayListEditor.h"

namespace WelcomeTexts {

namespace {

const QString kBreak = QStringLiteral("\r\n");
// Ends the current line and adds one empty line; after text that already ends in a break it would
// leave two empty lines.
const QString kParagraph = QStringLiteral("\r\n\r\n");

// The hotkey list: the default letters, fixed in the text whatever letters the user chose; the
// lines that go on under a description, with their indents.
struct HotkeyLine {
    // Widened as a Latin-1 character and also compared with 'I' to choose the gap, so it has to
    // stay a capital letter.
    char letter;
    const char* text;
    // Null when the description fits on one line. Otherwise it brings its own indent and inner
    // breaks, but no break at its end, since hotkeyLine adds that one.
    const char* continuation;
};

// clang-format off
constexpr HotkeyLine kHotkeyLines[] = {
    {'L', "Open/minimize audio playlist", nullptr},
    {'C', "Open/minimize CD player", nullptr},
    {'Y', "Play", nullptr},
    {'P', "Pause (and restart after pausing)", nullptr},
    {'S', "Stop", nullptr},
    {'N', "Skip to next song in playlist", nullptr},
    {'R', "Rewind to beginning of the current song",
        "                           or skip to previous song in playlist"},
    {'F', "Jump forward in the current song", nullptr},
    {'B', "Jump backward in the current song", nullptr},
    {'T', "Switch \"on top\" status of players", nullptr},
    {'H', "Search for songs in your playlist", nullptr},
    {'W', "Display song-information \"popup window\"", nullptr},
    {'M', "Mute/unmute speaker volume", nullptr},
    {'D', "Decrease speaker volume", nullptr},
    {'I', "Increase speaker volume",
        "        (When increasing or decreasing volume,\r\n"
        "          hold the keys down to continue adjusting.)"},
    {'A', "Start/stop alarm clock", nullptr},
    {'Z', "Start/stop sleep timer", nullptr},
    {'O', "Show Orvalen options", nullptr},
};
// clang-format on

// The letter I is narrow: its line gets three blanks before the arrow so that the arrows line up.
QString hotkeyLine(const HotkeyLine& line)
{
    const QString gap = line.letter == 'I' ? QStringLiteral("   ") : QStringLiteral(" ");
    // For the letter S this gives four blanks, then "Ctrl+Alt+S ---> Stop" and a line break.
    QString text = QStringLiteral("    Ctrl+Alt+") + QLatin1Char(line.letter) + gap + QStringLiteral("---> ")
        + QString::fromUtf8(line.text) + kBreak;
    if (line.continuation)
        text += QString::fromUtf8(line.continuation) + kBreak;
    return text;
}

// Both strings are read as UTF-8. The text carries no break at either end, because section() sets
// the spacing around it.
struct Section {
    const char* heading;
    const char* text;
};

// clang-format off
constexpr Section kGeneral = {"General",
    "Options and settings listed under the \"General\" tab are those which control the overall operation of the "
    "Orvalen program.  Examples are when and how the program loads, which features are available after it has "
    "started, and how the music players behave on the desktop."};
constexpr Section kHotkeys = {"Hotkeys",
    "Hotkeys allow control of music playback with simple keystrokes.  The letters and numbers predefined for each "
    "hotkey can be changed to ones more useful for you."};
constexpr Section kFileTypes = {"File Types",
    "All the music-file types supported by Orvalen (e.g., MP3s, WAVs, etc.) are listed on the first options tab.  "
    "Ticking a file type makes the desktop use Orvalen as the default player for that type, so that "
    "double-clicking such a file in the file manager opens it in Orvalen."};
// The single breaks inside this text start new lines without an empty one, which keeps the notes
// on patterns and on the sample display under the same heading.
constexpr Section kColors = {"Appearance (Colors)",
    "Music players (plus several other displays) within the Orvalen program, use colors and patterns which you can "
    "select to match your own personal moods and preferences.  Color themes set the colors of the displays: if you "
    "love blue, for example, try the \"Cool Breezes\" theme.  The \"Custom Colors\" theme lets you choose its three "
    "colors yourself with the arrow buttons; take care not to choose colors that hide the text.\r\n"
    "Color patterns shade the displays as gradients from light to dark; the default pattern runs from top to "
    "bottom.\r\n"
    "The sample display below the selections shows the colors and pattern chosen; click it to see a larger sample."};
// The levels 25 and 95 are plain words here, not taken from a constant, so a change of the
// permitted range has to be repeated in this text.
constexpr Section kTransparency = {"Appearance (Transparency)",
    "Transparency refers to the ability of a display to appear as partially transparent, thus revealing some of "
    "what's displayed underneath.  Three kinds of display can be made translucent: the popup windows, the music "
    "players, and the alarm clock and sleep timer.  Levels run from 25 to 95 percent, 25 being the most "
    "transparent.  Click the \"Test Level\" button to see the chosen level on a sample display."};
constexpr Section kCddb = {"CDDB",
    "Orvalen can automatically download information about music CDs, such as artist and song titles.  Tick the "
    "option \"Get music CD song titles from Internet?\" to use this feature; the server's address and port rarely "
    "need to be changed.  If your connection to the Internet goes through a proxy server, tick \"Use proxy "
    "server?\" and enter its address, port, user name and password."};
// clang-format on

QString section(const Section& s)
{
    // The empty line goes before the heading and nothing follows the text. Sections can therefore
    // be chained or left out without doubled gaps, and whatever comes after the last one must
    // bring its own separator.
    return kParagraph + QString::fromUtf8(s.heading) + kBreak + QString::fromUtf8(s.text);
}

} // namespace

// The order is greeting, introduction, hotkey list, note on changing the letters, and the hint for
// first-time users.
QString Welcome()
{
    QString text = QStringLiteral("Welcome to the Orvalen program.") + kParagraph;
    text += QStringLiteral(
                "Orvalen is an easy-to-use program for playing your favorite music CDs and audio files (MP3s, WAVs, "
                "and other popular formats).  It lets you build flexible playlists of your music and play them in "
                "whatever order you like.  While your music plays, Orvalen waits quietly in the task tray, so the "
                "Orvalen icon at the lower right of your screen is normally the only part of the program you will "
                "see.  Right-click the tray icon to reach every function of the program.")
        + kParagraph;
    text += QStringLiteral(
                "Hotkeys let you control the playback of your music with keystrokes, whatever else you are doing "
                "on your computer.  Press the following key combinations to perform these functions quickly and "
                "easily:")
        + kBreak;
    // Each entry ends in its own break, so the list needs no separator between entries and the
    // note after it begins directly on the next line.
    for (const HotkeyLine& line : kHotkeyLines)
        text += hotkeyLine(line);
    text += QStringLiteral(
                "(Note:  To improve the usefulness of hotkeys, you can change the program's predefined letters, "
                "through option entry, to ones more useful for you.)")
        + kParagraph;
    text += QStringLiteral(
        "If this is your first time using Orvalen, after clicking on the close button, the program will guide you "
        "step-by-step through what you need to do to start playing music.");
    return text;
}

// The caller decides whether translucent windows are possible; this function only includes or
// omits the matching section.
QString Options(bool layeredWindowsSupported)
{
    QString text = QStringLiteral(
        "Determining Orvalen options and settings is an important first step to control how the program works for "
        "you.  This setup is divided into four parts:");
    // The order in this list is the order in the text. The list holds addresses of constants that
    // live as long as the program, so no section is copied.
    for (const Section* s : {&kGeneral, &kHotkeys, &kFileTypes, &kColors}) {
        text += section(*s);
    }
    // Added outside the loop because it depends on the flag and has to stand between the colors
    // and the CDDB section; without it CDDB follows the colors with the usual single empty line.
    if (layeredWindowsSupported)
        text += section(kTransparency);
    text += section(kCddb);
    // The separator comes first here, as the last section leaves its line open.
    text += kParagraph
        + QStringLiteral(
            "After your options have been saved, you can return to them at any time by right-clicking the tray "
            "icon and choosing an entry of the \"Orvalen Options\" sub-menu.  Many of the General options can "
            "also be changed directly from that menu.");
    return text;
}

// The wording belongs to the playlist editor, so a change to it is made there. The call goes
// through the class and needs no editor window to be open.
QString Playlist()
{
    return PlayListEditor::PlaylistHelpText();
}

} // namespace WelcomeTexts
