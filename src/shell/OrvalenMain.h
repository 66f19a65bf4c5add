#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The start routine and the running copy's side of the hand-over.
namespace OrvalenModule {

// Where the settings of an older installation are looked for (same value names).
inline const QString kLegacySettingsKey = QStringLiteral("Software\\Program Settings\\Orvalen\\Settings");

// The process entry after QApplication exists, with the arguments as the process got them
// (before Qt took its own options out): the exit code, or -1 to run the event loop.
int Main(const QList<QByteArray>& arguments);

// Takes the place of the running copy, first thing in main(): true when this process is it;
// false when another copy runs and this start only hands its command over, or when the place
// cannot be taken at all (Main says why). Only the running copy touches the data folder. From
// here on second starts are answered at once, whatever this start is busy with; their commands
// wait until the main form has loaded.
bool ClaimRunningCopy();
// Stops answering second starts; before the process ends (the answers use the application).
void StopServing();

// Reads the settings file on a thread of its own while the display connection is made, which
// leaves a core waiting: a large file then costs the start only what its reading takes beyond
// that. Called before the display connection; LoadBuiltInTables waits for it.
void ReadSettingsAhead();
// The legacy copy and the tables of the start routine (everything before the command line).
void LoadBuiltInTables();
void MigrateRegistrySettings();
void MigrateRegistrySetting(const QString& name);
void OnApplicationActivated();
// The data of a command request: this start's mark and the command line.
QByteArray CommandRequestData(const QByteArray& command);

// Makes this process the owner of the data folder, for the rest of its life (main() asks
// first of all, before anything reads the data file). False when another running copy owns
// it; true also when the folder cannot be locked at all (said on stderr), as nothing else
// could own it then either.
bool TakeDataFolder();
inline const QString kDataFolderInUseText
    = QStringLiteral("The Orvalen music library is in use by another running copy of Orvalen.");

// The arguments as one command line: a trailing "/" removed, an existing path made absolute.
QString NormaliseCommandLine(const QStringList& arguments);
// The same on the bytes the process got, as they are handed to the running copy: a file name
// that is no UTF-8 keeps every byte.
QByteArray NormaliseCommandLineBytes(const QList<QByteArray>& arguments);

// A song named on the command line starts opening on a thread of the media module (its library,
// GStreamer and the file's decoder chain), so that it is ready when the player asks for it.
// Called before the display connection, whose own loading it then overlaps.
void PrepareSongOfCommandLine(const QStringList& arguments);

// Requests the running copy answers on its single-instance socket.
inline constexpr char kActivateRequest[] = "activate"; // act on CommandLine1
// act on the command line sent with it, after the commands of starts made before its own: its
// data is the start's mark (SingleInstance::Starter), a line break, then the command line
inline constexpr char kCommandRequest[] = "command";
// a second start's first word, as soon as it knows it is one: a command of a later start waits
// for this start's own (its data is the start's mark)
inline constexpr char kStartingRequest[] = "starting";
inline constexpr char kInspectRequest[] = "inspect";
// for tests, answered only where the window report is on: the program's thread is held inside a
// library call for the seconds its data gives, as a call that does not come back would hold it
inline constexpr char kHoldRequest[] = "hold";

} // namespace OrvalenModule
