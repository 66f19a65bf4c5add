#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

#include "library/DbAccess.h"

// The program's data file and its one connection, open for the whole run.
namespace DatabaseOperations {

inline const QString kDbName = QStringLiteral("Haldenvault.HVD");
inline const QString kTempName = QStringLiteral("MediaTemp.HVD");
// A damaged file is kept under this suffix before it is repaired.
inline const QString kBadSuffix = QStringLiteral(".bad");
inline const QString kOpenFailedText = QStringLiteral("The Orvalen data file is missing or corrupted!");
inline constexpr int kOpenFailedStyle = 16;
inline const QString kOpeningStatus = QStringLiteral("PLEASE WAIT... Opening data file");

// The tables every data file holds.
inline const QStringList kTables = {QStringLiteral("PlaylistHeader"), QStringLiteral("PlaylistFiles"),
    QStringLiteral("ControlRecord"), QStringLiteral("CD_Titles"), QStringLiteral("CD_Songs")};

inline QString DbFileName;
inline QString TempFileName;
// Made once and never destroyed: a static object would be destroyed at exit after Qt SQL's own
// globals (when Qt ends the process with exit(), for one) and crash there. The closing steps
// close the data file.
inline DbAccess::Connection& DbConnection = *new DbAccess::Connection(QStringLiteral("orvalen"));

// Shows a status text on the splash window; installed by the shell at start-up.
inline std::function<void(const QString&)> ShowSplashStatus;

// The folder of the data file (platform::files::dataFolder()); made when missing.
QString DataFolder();

// Checks the data file on a thread of its own while the start-up goes on, and then reads the
// list of audio playlists there too. OpenDatabase takes that check in place of its own when
// the file is still exactly as it was checked (same place, size, time, header, no journal);
// otherwise it checks the file itself. AudioPlaylistsByName takes the list in the same way.
// Optional.
void CheckDataFileAhead();
// Ends that check's thread, stopping a check still under way: the program's end calls it before
// its static objects go, which the thread may still use. Nothing happens when there is none.
void EndDataFileCheck();

// The audio playlists, identifier and name, in the order of their names. The first call after
// CheckDataFileAhead takes the list read on that thread when the file is still exactly as it
// was read; otherwise, and at every later call, the open file is read. A read that fails gives
// the entries read until then.
QList<QPair<qint64, QString>> AudioPlaylistsByName();

// Opens the data file (on the very first run, makes it from the schema when there is none).
// False, after telling the user, when the file is missing or cannot be used; the caller ends
// the program.
bool OpenDatabase();

// Closes the connection and compacts the file through a checked copy that replaces it in one
// step. Errors leave the data file as it was; nothing is reported to the user.
void CloseDatabase();
// Closes the connection and leaves the file as it is: for an end that cannot wait for the
// compaction (the display gone). The next normal end compacts it.
void CloseDatabaseWithoutCompacting();

// The statements of the schema, in order (the program's resources hold it).
QStringList SchemaStatements();

} // namespace DatabaseOperations
