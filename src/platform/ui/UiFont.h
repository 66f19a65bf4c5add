#pragma once

#include <QFont>

// The font every window is laid out for. The windows' sizes are in twips measured with the old
// 8.25 pt sans serif; Liberation Sans has that font's widths, so a text that fitted there fits
// here. DejaVu Sans is only the fallback for characters Liberation Sans lacks: it is some 12 %
// wider and would cut the labels.
namespace platform::ui {

inline constexpr char kUiFontFamily[] = "Liberation Sans";
inline constexpr char kUiFallbackFamily[] = "DejaVu Sans";
inline constexpr double kUiFontPoints = 8.0;

// Liberation Sans 8 pt with DejaVu Sans behind it.
QFont UiFont();

} // namespace platform::ui
