#pragma once

#include <QString>

// Where the program keeps its files. Asked here and nowhere else, so the settings, the data
// file and the start-up's working folder always agree.
namespace platform::files {

// The settings files' folder: ORVALEN_CONFIG_DIR when set, else $XDG_CONFIG_HOME/orvalen, with
// ~/.config standing in for a variable that is unset or not an absolute path.
QString settingsFolder();

// The data file's folder: ORVALEN_DATA_DIR when set, else $XDG_DATA_HOME/orvalen, with
// ~/.local/share standing in for a variable that is unset or not an absolute path.
QString dataFolder();

} // namespace platform::files
