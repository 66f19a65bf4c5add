#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"
#include "platform/mci/Mci.h"
#include "players/audio/PlayAudio.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"

namespace audiotest {

struct Message {
    QString prompt;
    int flags = 0;
    QString title;
};

// One stored playlist row: a path (null: a NULL column) and a tick (null: NULL).
struct StoredRow {
    QVariant path;
    QVariant ticked = 0;
};

// The PlaylistSelected column of each stored row of a playlist, by PlaylistRow.
inline std::map<qint64, int> storedTicks(qint64 playlist)
{
    std::map<qint64, int> ticks;
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
        QStringLiteral("SELECT PlaylistRow, PlaylistSelected FROM PlaylistFiles WHERE PlaylistID = ?"), {playlist});
    while (rows.next())
        ticks[rows.int64(0).value_or(-1)] = int(rows.int64(1).value_or(-1));
    return ticks;
}

// The data file's change counter (bytes 24-27 of its header, big-endian): one more for every
// transaction that wrote to the file.
inline quint32 dataFileWrites()
{
    QFile file(DatabaseOperations::DbConnection.path());
    const QByteArray header = file.open(QIODevice::ReadOnly) ? file.read(28) : QByteArray();
    return header.size() == 28 ? qFromBigEndian<quint32>(header.constData() + 24) : 0;
}

inline bool waitFor(const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs * testsupport::waitStretch()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return done();
}

// A private data file and settings store, a message box that records what it is asked, frame
// metrics as a desktop gives them, and a real-time fake sound output. The window is unloaded and
// the shared state put back afterwards.
class AudioPlayerTest : public ::testing::Test {
protected:
    static constexpr int kCaption = 345;
    static constexpr int kBorder = 120;

    void SetUp() override
    {
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages.push_back({prompt, flags, title});
            return answer;
        });
        CommonRoutines::ShowSplash = false;
        CommonRoutines::TranslucentPlayers = false;
        CommonRoutines::SizeForm1CaptionHeight = kCaption;
        CommonRoutines::SizeForm1BorderWidth = kBorder;
        CommonRoutines::SizeForm2CaptionHeight = kCaption;
        CommonRoutines::SizeForm2BorderWidth = kBorder;
        OrvalenModule::FillPlayOrderNames();
        platform::mci::setAudioSink(QStringLiteral("fakesink sync=true"));
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
    }

    void TearDown() override
    {
        if (PlayAudio* player = PlayAudio::existing())
            player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlayAudio::services() = PlayAudioServices();
        DatabaseOperations::DbConnection.close();
        MsgDefs::SetTestResponder(nullptr);
        platform::mci::setAudioSink(QString());
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        OrvalenModule::CurrentPlaylistID = 0;
        OrvalenModule::LoadedPlaylistID = 0;
        OrvalenModule::AudioPlayerActive = false;
        CommonRoutines::CommandLine.clear();
        CommonRoutines::ExitInProgress = false;
        CommonRoutines::TranslucentPlayers = true;
    }

    // A playlist with the given identifier, name and order.
    qint64 addPlaylist(qint64 id, const QString& name, int sequence, const std::vector<StoredRow>& rows)
    {
        auto& db = DatabaseOperations::DbConnection;
        EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistID, PlaylistName, PlaylistType, "
                                              "PlaylistSequence) VALUES (?, ?, 'A', ?)"),
            {id, name, sequence}));
        int row = 0;
        for (const StoredRow& r : rows) {
            EXPECT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, "
                                                  "PlaylistSelected, PlaylistFile) VALUES (?, ?, ?, ?)"),
                {id, ++row, r.ticked, r.path}));
        }
        return id;
    }

    static bool mediaPresent() { return testsupport::MediaFixtures::toolsPresent(); }

    // Waits until no load of the window is under way: its open runs on a thread of its own and
    // the load goes on from the event loop. False when one still is after the bound.
    static bool waitForLoad(PlayAudio* player)
    {
        const QPointer<PlayAudio> window(player);
        return waitFor([&window] { return !window || !window->LoadPending(); }, testsupport::wallBound(10000));
    }

    // Loads the pending command line as the program does and waits for the load's end: whether
    // the song plays.
    static bool loadAndWait(PlayAudio* player)
    {
        std::optional<bool> loaded;
        if (!player->LoadAudio([&loaded](bool plays) { loaded = plays; }))
            return false;
        waitForLoad(player);
        return loaded.value_or(false);
    }

    // A WAV tone of `seconds` under its own name, so that rows can be told apart.
    QString song(const QString& name, int seconds)
    {
        QString path = m_data.filePath(name + QStringLiteral(".wav"));
        if (!QFile::exists(path))
            QFile::copy(testsupport::MediaFixtures::instance().wav(seconds), path);
        return path;
    }

    // The window, loaded on playlist `id` and switched to the large layout without starting.
    PlayAudio* openLarge(qint64 id)
    {
        OrvalenModule::CurrentPlaylistID = id;
        PlayAudio* player = PlayAudio::instance();
        player->CurrentPlaylist = id;
        player->SetLarge(false);
        return player;
    }

    QTemporaryDir m_data;
    QByteArray m_previousDataDir;
    testsupport::ScopedConfigDir m_config;
    std::vector<Message> messages;
    int answer = 1;
};

} // namespace audiotest
