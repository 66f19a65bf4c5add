#pragma once

#include <functional>

class QWidget;

// The notification pop-ups beside the tray (the current-song and volume notices) must not take
// the focus when clicked, and must close as soon as another window becomes active.
namespace MenuModule {

// Makes `popup` show and take clicks without being activated, and calls `deactivate` (the
// pop-up's Form_Deactivate, which hides and unloads it) when another window of the program
// becomes active or the program loses activation. Subclassing a pop-up again replaces the
// earlier hook.
void SubclassPopupForm(QWidget* popup, std::function<void()> deactivate);

// Undoes SubclassPopupForm; a window that was never subclassed is left unchanged.
void UnsubclassPopupForm(QWidget* popup);

// Whether the pop-up is subclassed now.
bool IsPopupSubclassed(const QWidget* popup);

} // namespace MenuModule
