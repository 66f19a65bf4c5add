/*
 * Gives the sleep window tests a closed environment: a clock that moves only when a test moves it,
 * temporary settings and data, and recorders behind the service hooks. SetUp saves the real hooks
 * and installs lambdas that read and write the fixture's members, so a test steers the windows by
 * assigning members and reads the results from the lists. TearDown unloads the windows while those
 * hooks are still in place, and only then puts the real ones back and resets the shared flags.
 */
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "platform/shutdown/SystemShutdown.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "timers/sleep/SleepCountdown.h"
#include "timers/sleep/SleepExecute.h"
#include "timers/sleep/SleepServices.h"
#include "timers/sleep/SleepTimer.h"
#include "uiservices/MsgDefs.h"

namespace sleeptest {

struct Message {
    QString prompt;
    int flags = 0;
    QString title;
};

// The sleep windows with a clock the test moves, a private data file and settings store, a
// message box that records, a mute that lives in a variable, and recorders in place of the
// players, the tray menu and the program's exit. Every window is gone afterwards.
class SleepFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        // Answers each message box with 1 without showing it, so a test cannot block on a dialog.
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages.push_back({prompt, flags, title});
            return 1;
        });
        // Reads the member at each call, so moving `now` takes effect in windows that are already
        // open.
        SleepCountdown::CurrentClock() = [this] { return now; };
        // A copy must be taken before the assignments below, because `svc` refers to the shared
        // object itself.
        m_savedServices = sleepServices();
        SleepServices& svc = sleepServices();
        svc.setStartStopCaption = [this](const QString& caption) { trayCaption = caption; };
        svc.setSleepEntryEnabled = [this](bool enabled) { sleepEntryEnabled = enabled; };
        svc.audioEntryEnabled = [this] { return audioEntryEnabled; };
        svc.openAudioPlaylist = [this] { calls.push_back(QStringLiteral("openAudioPlaylist")); };
        svc.unloadAudioPlayer = [this] { calls.push_back(QStringLiteral("unloadAudioPlayer")); };
        svc.unloadCdPlayer = [this] { calls.push_back(QStringLiteral("unloadCdPlayer")); };
        svc.unloadPlaylistEditor = [this] { calls.push_back(QStringLiteral("unloadPlaylistEditor")); };
        // Records the drive path as it is at the moment of the call; a later change of DriveItem
        // does not alter the entry.
        svc.loadCdPlayer
            = [this](bool) { calls.push_back(QStringLiteral("loadCdPlayer ") + CommonRoutines::DriveItem.Path); };
        svc.getMasterMute = [this] { return muted; };
        // Keeps the state and the list of writes apart: writing the value that is already set
        // leaves `muted` unchanged but still shows up in muteWrites.
        svc.setMasterMute = [this](bool on) {
            muted = on;
            muteWrites.push_back(on);
        };
        svc.cdDrives = [this] { return drives; };
        svc.exitProgram = [this] { calls.push_back(QStringLiteral("exitProgram")); };
        // Takes the place of the real power request and returns the outcome the test has chosen.
        platform::shutdown::SetAction([this](platform::shutdown::Request request) {
            powerRequests.push_back(platform::shutdown::MethodName(request));
            return powerOutcome;
        });
    }

    void TearDown() override
    {
        // Unloading calls the hooks, for example to restore the mute or enable the tray entry, so
        // it comes before they are put back. The flush then deletes the windows while the fixture
        // still exists.
        if (SleepTimer* timer = SleepTimer::existing())
            timer->Unload();
        if (SleepExecute* execute = SleepExecute::existing())
            execute->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sleepServices() = m_savedServices;
        SleepCountdown::CurrentClock() = [] { return QDateTime::currentDateTime(); };
        platform::shutdown::SetAction(nullptr);
        MsgDefs::SetTestResponder(nullptr);
        DatabaseOperations::DbConnection.close();
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        // These are program-wide variables; left as they are, they would leak into the next test.
        CommonRoutines::CdPlayerActive = false;
        CommonRoutines::CommandLine.clear();
        CommonRoutines::DriveItem = {};
        OrvalenModule::AudioPlayerActive = false;
        OrvalenModule::SavedMasterMute = false;
        OrvalenModule::SleepTimerRunning = false;
        OrvalenModule::CurrentPlaylistID = 0;
    }

    // The data file made as on the very first run, left open.
    void openDataFile() { ASSERT_TRUE(DatabaseOperations::OpenDatabase()); }

    // An audio playlist with `files` rows, made the selected one.
    qint64 addSelectedPlaylist(const QString& name, int files)
    {
        auto& db = DatabaseOperations::DbConnection;
        EXPECT_TRUE(db.execute(
            QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType) VALUES (?, 'A')"), {name}));
        // Must be read before the file rows are inserted, since those inserts change the last id.
        const qint64 id = db.lastInsertId();
        // With 0 files only the header exists, which the window treats as a playlist with nothing
        // to play. The paths are mere strings; no such files are created.
        for (int row = 1; row <= files; ++row) {
            EXPECT_TRUE(db.execute(
                QStringLiteral("INSERT INTO PlaylistFiles (PlaylistID, PlaylistRow, PlaylistSelected, PlaylistFile) "
                               "VALUES (?, ?, 0, ?)"),
                {id, row, QStringLiteral("/music/%1.mp3").arg(row)}));
        }
        OrvalenModule::GetSelectedAudioPlaylist();
        EXPECT_TRUE(OrvalenModule::SetSelectedAudioPlaylist(id));
        return id;
    }

    SleepTimer* load()
    {
        SleepTimer* timer = SleepTimer::instance();
        timer->show();
        return timer;
    }

    // Moves the clock and runs the countdown tick as its timer would; false when it handed over.
    bool tickAfter(SleepTimer* timer, int seconds)
    {
        // After false the window has been unloaded, so the caller must not use `timer` again.
        now = now.addSecs(seconds);
        return timer->Timer3_Timer();
    }

    // Ten seconds past the minute: the next minute boundary is 50 s away, and a step of 60 s
    // crosses exactly one.
    QDateTime now {QDate(2026, 3, 1), QTime(22, 0, 10)};
    std::vector<Message> messages;
    // One list for several hooks, so that the order between them can be checked.
    QStringList calls;
    std::vector<bool> muteWrites;
    QStringList powerRequests;
    platform::shutdown::Outcome powerOutcome;
    QStringList drives;
    QString trayCaption;
    bool sleepEntryEnabled = true;
    bool audioEntryEnabled = true;
    bool muted = false;

private:
    testsupport::ScopedConfigDir m_config;
    QTemporaryDir m_data;
    QByteArray m_previousDataDir;
    SleepServices m_savedServices;
};

} // namespace sleeptest
