#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "services/CommonRoutines.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace librarytest {

struct Message {
    QString prompt;
    int flags = 0;
    QString title;
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Writes a playlist the way the editor saves one: all of its rows deleted and written again,
// numbered from 1, in one transaction. Row i names "<label>/<i>.mp3".
inline bool savePlaylist(DbAccess::Connection& db, qint64 playlistId, const QString& label, int rows)
{
    DbAccess::Transaction transaction(db);
    if (!transaction.active()
        || !db.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistID = ?"), {playlistId}))
        return false;
    DbAccess::Statement insert = db.prepare(QStringLiteral(
        "INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)"));
    for (int row = 1; row <= rows; ++row) {
        if (!insert.execute({playlistId, row, row % 2 == 0, QStringLiteral("%1/%2.mp3").arg(label).arg(row)}))
            return false;
    }
    return transaction.commit();
}

inline qint64 addPlaylist(const QString& name, const QString& type = QStringLiteral("A"))
{
    auto& db = DatabaseOperations::DbConnection;
    if (!db.execute(
            QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType) VALUES (?, ?)"), {name, type}))
        return -1;
    return db.lastInsertId();
}

// A private data folder, an empty settings store and a message box that records what it is
// asked and gives `answer`. The connection is closed and the shared state reset afterwards.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages.push_back({prompt, flags, title});
            return answer;
        });
        CommonRoutines::ShowSplash = false;
    }

    void TearDown() override
    {
        DatabaseOperations::DbConnection.close();
        DatabaseOperations::ShowSplashStatus = nullptr;
        MsgDefs::SetTestResponder(nullptr);
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        OrvalenModule::CurrentPlaylistID = 0;
        OrvalenModule::AudioPlayerActive = false;
        OrvalenModule::PlaylistDeleting = false;
        OrvalenModule::LoadPlaylistsHook = nullptr;
        OrvalenModule::AudioPlayerPlaylistHook = nullptr;
        OrvalenModule::UnloadAudioPlayerHook = nullptr;
    }

    QString dataPath(const QString& name) const { return m_data.path() + QLatin1Char('/') + name; }
    QString dbPath() const { return dataPath(DatabaseOperations::kDbName); }

    // A new data file with every table, made as on the very first run, and left closed.
    void makeDataFile()
    {
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
        DatabaseOperations::DbConnection.close();
    }

    testsupport::ScopedConfigDir m_config;
    QTemporaryDir m_data;
    QByteArray m_previousDataDir;
    std::vector<Message> messages;
    int answer = 1;
};

} // namespace librarytest
