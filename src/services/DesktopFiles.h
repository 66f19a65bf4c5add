#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers for the desktop entries and lists the program writes into the user's desktop
// folders (launchers, the autostart entry, its own entry and the default handlers).
namespace DesktopFiles {

// One argument of an Exec line, quoted and escaped as desktop entries require: quoted when it
// holds a reserved character, "%" doubled, and the string escapes of the value applied.
QString ExecArgument(const QString& argument);

// The Exec value for a program and its arguments (each already an Exec argument or a field
// code such as "%f", which is passed through as it is).
QString ExecLine(const QString& program, const QStringList& argumentsOrCodes = {});

// Writes `contents` whole to a temporary file in the target's folder and renames it over the
// target, so a failure leaves any earlier file intact. The folder must exist. `executable`
// makes the file executable by its owner. On failure `error` gets a one-line reason.
bool ReplaceFile(const QString& path, const QByteArray& contents, bool executable, QString* error);

// One line on stderr, prefixed with the program's name.
void Report(const QString& line);

} // namespace DesktopFiles
