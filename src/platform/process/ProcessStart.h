#pragma once

#include <QString>
#include <QStringList>

class QProcess;

// Programs the program starts (the volume control, the update's installer, the desktop's opener
// of an address) are the user's: the end signals, Ctrl+C and a closed terminal end them as they
// end any program. The program itself blocks the end signals in every thread but the one that
// receives them, and may ignore others (a broken pipe); a started program would inherit both,
// and Qt keeps them in what it starts. Every start goes through here instead.
namespace platform::process {

// Sets every signal's disposition back to the default and empties the signal mask. Only calls
// that are safe between fork and exec.
void restoreDefaultSignals() noexcept;

// From here on every child made by fork() in this process, by the program or by a library
// (Qt's start of a detached program, GLib's spawn), begins with the default signals. Idempotent;
// called before any thread exists, so no fork of a library's thread comes before it.
void resetSignalsInForkedChildren();

// Prepares `process` for start(): its child gets the default signals before its program runs.
void prepare(QProcess& process);

// Starts `program` on its own (not ended with this one), as QProcess::startDetached does, with
// the default signals. False when it could not be started.
bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory = {});

} // namespace platform::process
