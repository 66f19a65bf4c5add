/*
 * Fills the global tables of hotkey letters, play-order names and theme colours from constants.
 * Each routine replaces what it fills, so a repeated call adds no duplicates.
 */
#include "StartupTables.h"

#include "ColorThemes.h"

#include "platform/ui/Units.h"

using platform::ui::Rgb;

namespace OrvalenModule {

namespace {

// Hotkey number n has its letter at index n - 1, so hotkey 6 is N. The count of 18 set in
// FillHotkeyLetters must match this string's length.
constexpr char kHotkeyLetters[] = "LCYPSNRFBTHWMDIZAO";

struct Theme {
    quint32 base, gradient, button;
};

constexpr Theme kThemes[] = {
    {Rgb(230, 230, 230), Rgb(220, 220, 220), Rgb(180, 180, 180)}, // Shadow Scape
    {Rgb(252, 255, 8), Rgb(251, 186, 1), Rgb(255, 0, 0)}, // Spicey Hot
    {Rgb(183, 251, 255), Rgb(39, 105, 254), Rgb(183, 197, 255)}, // Cool Breezes
    {Rgb(184, 158, 112), Rgb(222, 206, 190), Rgb(168, 104, 20)}, // Chocolate Bliss
    {Rgb(158, 255, 158), Rgb(0, 180, 0), Rgb(0, 210, 0)}, // Lime Twist
    {Rgb(255, 190, 255), Rgb(172, 0, 172), Rgb(225, 0, 225)}, // Touch of the Grape
};

} // namespace

void FillHotkeyLetters()
{
    HotkeyCount = 18;
    HotkeyLetters.clear();
    for (int i = 0; i < HotkeyCount; ++i)
        HotkeyLetters << QString(QLatin1Char(kHotkeyLetters[i]));
    HotkeyLetters << QString(); // slot 18 stays empty
}

void FillPlayOrderNames()
{
    PlayOrderNames = {
        QStringLiteral("Sequential order, single play"),
        QStringLiteral("Sequential order, continuous play"),
        QStringLiteral("Random order, continuous play"),
        QStringLiteral("Selected songs, continuous play"),
    };
}

void FillThemeTables(quint32 custom1, quint32 custom2, quint32 custom3)
{
    // The six rows fill slots 0 to 5, just below kCustomTheme. A seventh row would land in slot 6
    // and be overwritten by the custom colours, so that constant has to move along with the table.
    for (int i = 0; i < int(std::size(kThemes)); ++i) {
        ThemeBaseColors[i] = kThemes[i].base;
        ThemeGradientColors[i] = kThemes[i].gradient;
        ThemeButtonColors[i] = kThemes[i].button;
    }
    ThemeBaseColors[kCustomTheme] = custom1;
    ThemeGradientColors[kCustomTheme] = custom2;
    ThemeButtonColors[kCustomTheme] = custom3;
}

} // namespace OrvalenModule
