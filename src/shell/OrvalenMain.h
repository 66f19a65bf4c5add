#pragma once

#include <QString>
#include <QStringList>

// The start routine and the running copy's side of the hand-over.
namespace OrvalenModule {

// Where the settings of an older installation are looked for (same value names).
inline const QString kLegacySettingsKey = QStringLiteral("Software\\Program Settings\\Orvalen\\Settings");

// The process entry after QApplication exists: returns the exit code.
int Main(const QStringList& arguments);

// The legacy copy and the tables of the start routine (everything before the command line).
void LoadBuiltInTables();
void MigrateRegistrySettings();
void MigrateRegistrySetting(const QString& name);
void OnApplicationActivated();

// Makes this process the owner of the data folder, for the rest of its life (main() asks
// first of all, before anything reads the data file). False when another running copy owns
// it; true also when the folder cannot be locked at all (said on stderr), as nothing else
// could own it then either.
bool TakeDataFolder();
inline const QString kDataFolderInUseText
    = QStringLiteral("The Orvalen music library is in use by another running copy of Orvalen.");

// The arguments as one command line: a trailing "/" removed, an existing path made absolute.
QString NormaliseCommandLine(const QStringList& arguments);

// A song named on the command line starts opening on a thread of the media module (its library,
// GStreamer and the file's decoder chain), so that it is ready when the player asks for it.
// Called before the display connection, whose own loading it then overlaps.
void PrepareSongOfCommandLine(const QStringList& arguments);

// Requests the running copy answers on its single-instance socket.
inline constexpr char kActivateRequest[] = "activate";
inline constexpr char kInspectRequest[] = "inspect";

} // namespace OrvalenModule
