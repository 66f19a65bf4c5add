#pragma once

#include <QString>

#include <functional>

// What the settings entries of the tray menu reach in windows that may be built later. Each
// entry does the least its caller needs until the real routine is installed at start-up.
struct ToggleServices {
    // The options window: whether it is open, the enabled state of its Apply button (its record
    // of unsaved changes), one of its check boxes set by name and number (the General tab's
    // "GenSelection" boxes 1..9; 0 for a single control such as "AutoStart") and a control
    // enabled or disabled.
    std::function<bool()> optionsOpen = [] { return false; };
    std::function<bool()> optionsSaveEnabled = [] { return false; };
    std::function<void(bool enabled)> setOptionsSaveEnabled = [](bool) {};
    std::function<void(const QString& control, int box, bool checked)> setOptionsCheck
        = [](const QString&, int, bool) {};
    std::function<void(const QString& control, bool enabled)> setOptionsEnabled = [](const QString&, bool) {};
    // Loads the options window, keeps it open on Apply, shows it (not modal), gives the message
    // loop one turn and selects the tab.
    std::function<void(int tab)> openOptions = [](int) {};
    // Runs the activation of the window that registers help balloons now, when there is one.
    std::function<void()> refreshHelpWindow = [] {};
    // Puts the active, not minimised players on top or takes them off; their own on-top
    // records stay.
    std::function<void(bool onTop)> playersOnTop = [](bool) {};
};
