#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "CdImageFixture.h"
#include "MediaFixtures.h"
#include "Slowdown.h"
#include "TestSupport.h"
#include "engine/modCDAudio.h"
#include "library/DatabaseOperations.h"
#include "platform/cdaudio/CdAudioPlayer.h"
#include "platform/cdrom/CdDrive.h"
#include "platform/mci/Mci.h"
#include "players/cd/PlayCD.h"
#include "services/CdDrives.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"

namespace cdtest {

struct Message {
    QString prompt;
    int flags = 0;
    QString title;
};

inline bool waitUntil(const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs * testsupport::waitStretch())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The CD player on the three-tone image (4 s, 3.5 s and 2 s tracks): a private settings store
// and data file, the image as the only CD drive, sound into the test's null sink (or a
// real-time fake sink without one), and message boxes that record what they were asked.
class PlayCDTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        images = new testsupport::CdImageFixture;
        audioCue = images->makeAudio(QStringLiteral("tones"));
        dataCue = images->makeData(QStringLiteral("data"));
    }
    static void TearDownTestSuite()
    {
        delete images;
        images = nullptr;
    }

    void SetUp() override
    {
        if (audioCue.isEmpty() || dataCue.isEmpty())
            GTEST_SKIP() << "the CD images could not be made (is sox installed?)";
        if (!platform::cdrom::hardwareDrives().isEmpty())
            GTEST_SKIP() << "this machine has CD drives of its own";
        useDrives({audioCue});
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            platform::cdaudio::CdAudioPlayer::setAudioSink(QStringLiteral("fakesink sync=true"));
            platform::mci::setAudioSink(QStringLiteral("fakesink sync=true"));
        }
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages.push_back({prompt, flags, title});
            return 1;
        });
        // No look-up leaves this machine: the tests that want one point it at their own server.
        Settings::Write(Settings::CddbAccess, QStringLiteral("0"));
        OrvalenModule::FillPlayOrderNames();
        OrvalenModule::FillHotkeyLetters();
        CommonRoutines::CommandLine.clear();
        CommonRoutines::DriveItem = {};
        CommonRoutines::CdDriveCount = 0;
        CommonRoutines::CdPlayerActive = false;
        PlayCD::services() = PlayCDServices();
    }

    void TearDown() override
    {
        closePlayer();
        modCDAudio::MciCloseAll();
        PlayCD::services() = PlayCDServices();
        MsgDefs::SetTestResponder(nullptr);
        DatabaseOperations::DbConnection.close();
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        CommonRoutines::CommandLine.clear();
        CommonRoutines::DriveItem = {};
        CommonRoutines::CdDriveCount = 0;
        CommonRoutines::CdPlayerActive = false;
        m_drives.reset();
    }

    void useDrives(const QStringList& drives)
    {
        m_drives.reset();
        m_drives = std::make_unique<testsupport::ScopedCdDevices>(drives);
    }

    // Opens the player on the first drive holding an audio CD, as the tray entry does.
    PlayCD* openPlayer()
    {
        CommonRoutines::GetAudioCdDrives();
        if (CommonRoutines::CdDriveCount > 0)
            CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(CommonRoutines::CdDriveList[0]);
        PlayCD::instance()->LoadAudio(false);
        return PlayCD::existing();
    }

    static void closePlayer()
    {
        if (PlayCD* player = PlayCD::existing())
            player->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QString sql(const QString& statement)
    {
        QByteArray out;
        DatabaseOperations::DbConnection.close();
        testsupport::runProgram(QStringLiteral("sqlite3"),
            {DatabaseOperations::DataFolder() + QLatin1Char('/') + DatabaseOperations::kDbName, statement}, &out);
        DatabaseOperations::OpenDatabase();
        return QString::fromUtf8(out).trimmed();
    }

    static inline testsupport::CdImageFixture* images = nullptr;
    static inline QString audioCue;
    static inline QString dataCue;
    std::vector<Message> messages;
    testsupport::ScopedConfigDir m_config;
    QTemporaryDir m_data;
    QByteArray m_previousDataDir;
    std::unique_ptr<testsupport::ScopedCdDevices> m_drives;
};

} // namespace cdtest
