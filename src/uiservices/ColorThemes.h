#pragma once

#include <QColor>
#include <QStringList>

#include <array>
#include <optional>

#include "platform/ui/Units.h"

class QWidget;

// Colour themes and background patterns. Every coloured window shows a background painted in
// the current theme colour with one of fifteen patterns (bands, circles or a diamond fading
// from the theme colour towards black) and recolours its buttons, lists and text boxes from the
// same theme.
namespace OrvalenModule {

// Themes 0..5 are built in, 6 holds the user's custom colours, 7 is never filled.
inline constexpr int kThemeCount = 8;
using ThemeTable = std::array<platform::ui::OleColor, kThemeCount>;

// The background, caption-bar and button colour of each theme; start-up fills them (the built-in
// values stand here until it does, and entry 6 from the custom-colour settings).
inline ThemeTable ThemeBaseColors
    = {platform::ui::Rgb(230, 230, 230), platform::ui::Rgb(252, 255, 8), platform::ui::Rgb(183, 251, 255),
        platform::ui::Rgb(184, 158, 112), platform::ui::Rgb(158, 255, 158), platform::ui::Rgb(255, 190, 255), 0, 0};
inline ThemeTable ThemeGradientColors
    = {platform::ui::Rgb(220, 220, 220), platform::ui::Rgb(251, 186, 1), platform::ui::Rgb(39, 105, 254),
        platform::ui::Rgb(222, 206, 190), platform::ui::Rgb(0, 180, 0), platform::ui::Rgb(172, 0, 172), 0, 0};
inline ThemeTable ThemeButtonColors
    = {platform::ui::Rgb(180, 180, 180), platform::ui::Rgb(255, 0, 0), platform::ui::Rgb(183, 197, 255),
        platform::ui::Rgb(168, 104, 20), platform::ui::Rgb(0, 210, 0), platform::ui::Rgb(225, 0, 225), 0, 0};

// The entry of a theme table, or nothing for an index outside 0..7.
std::optional<platform::ui::OleColor> ThemeEntry(const ThemeTable& table, int theme);

// Caption colour of a button with the given face colour: black (0) from 10,000,000 up, taken
// as a signed number, else white. System colours count as negative and give white.
platform::ui::OleColor ButtonCaptionColor(platform::ui::OleColor face);

// The names of the patterns 1..15, in the order the options window lists them.
QStringList PatternNames();

// The colour that means "no colour at all": the painters draw nothing.
inline constexpr platform::ui::OleColor kNoColor = 0xFFFFFFFFu;

// Recolours a player or timer window: the background pattern in the theme's base colour, the
// program's frame, every control by its kind; then clears the window's ColorsChanged.
void ApplyFormColors(QWidget* form);
// Recolours a dialog or tool window: the background pattern and its controls, no frame.
void ApplyDialogColors(QWidget* form);

// After a window's pattern is painted: a caption standing on it whose colour does not read there
// (light on the light end of a fade, dark on the dark end) is drawn in black or white instead,
// whichever reads better on the part of the pattern behind its text. Captions that read keep
// the colour their window gave them. The recolouring routines call it; a sample of a theme
// painted on its own calls it after PaintGradient.
void KeepCaptionsReadable(QWidget* form);

// The colour to draw `text` in on a fill of `background`: `text` itself where it reads there,
// else black or white, whichever reads better.
QColor ReadableTextColour(const QColor& text, const QColor& background);

// Paints `surface` (a window, or a picture box inside one) with `color` in pattern `pattern`:
// 1..4 bands, 15 and 16 the diamond, every other number the circles.
void PaintGradient(QWidget* surface, platform::ui::OleColor color, int pattern);
// The three painters behind PaintGradient.
void PaintGradientVertical(QWidget* surface, platform::ui::OleColor color, int pattern);
void PaintGradientPattern3(QWidget* surface, platform::ui::OleColor color, int pattern);
void PaintGradientPattern2(QWidget* surface, platform::ui::OleColor color, int pattern);

} // namespace OrvalenModule
