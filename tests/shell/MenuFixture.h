/*
 * Gives each test a main form whose outside connections are replaced by callbacks into the
 * fixture. SetUp fills the menu's service structures with lambdas that read the fixture's flags,
 * return its two plain widgets as player windows and append what they are asked to a shared log. A
 * test arranges the flags and ids, runs an action through the menu and then reads the log or the
 * windows. The services and player flags are global, so TearDown puts them back before the fixture
 * is destroyed. A derived fixture calls the base SetUp first and the base TearDown last, as the
 * base creates and deletes the menu.
 */
#pragma once

// The main form over fresh settings and desktop folders, with stand-in player windows and
// playlist records that record what they are asked, and the tray icon at kIcon.

#include <QCursor>
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <optional>

#include "TestSupport.h"
#include "XdgFixture.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "shell/Menu.h"
#include "uiservices/IconLocator.h"
#include "uiservices/WindowServices.h"

namespace menutest {

inline const QRect kIcon(500, 700, 24, 24);

// Sets an environment variable, or removes it for no value, while it lives.
class EnvValue {
public:
    EnvValue(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvValue()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept and used again in the destructor, so the name must live at least as long
    // as the object; a string literal does.
    const char* m_name;
    // Tells an unset variable from one set to nothing, as both read back as an empty value.
    bool m_had;
    QByteArray m_previous;
};

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu = Menu::instance();
        MenuServices& svc = Menu::services();
        PlayerServices& p = Menu::players();
        // The widgets are members and exist throughout, so the flag decides whether the menu sees
        // a player at all. Unloading only clears it and hides the window, and loading can return
        // the same widget again.
        p.audio.window = [this] { return audioLoaded ? &audioPlayer : nullptr; };
        p.audio.load = [this] {
            audioLoaded = true;
            return &audioPlayer;
        };
        p.audio.unload = [this] {
            audioLoaded = false;
            audioPlayer.hide();
        };
        p.audio.currentPlaylist = [this] { return audioPlaylist; };
        p.audio.setCurrentPlaylist = [this](qint64 id) { audioPlaylist = id; };
        // Logs the id stored through setCurrentPlaylist, so an entry such as "audio plays 1" also
        // shows that the playlist was set before playing began.
        p.audio.getNextItem = [this](bool) { log << QStringLiteral("audio plays %1").arg(audioPlaylist); };
        p.cd.window = [this] { return cdLoaded ? &cdPlayer : nullptr; };
        p.cd.loadAudio = [this](bool) {
            cdLoaded = true;
            cdPlayer.show();
            log << QStringLiteral("CD player loads");
        };
        p.cd.unload = [this] {
            cdLoaded = false;
            cdPlayer.hide();
        };
        p.open.openPlaylistEditor = [this](qint64 id, bool) { log << QStringLiteral("playlist editor %1").arg(id); };
        // A player shows its notice through the shared routine, as the real ones do.
        p.audio.displayBalloon = [this] {
            log << QStringLiteral("audio balloon");
            OrvalenModule::CloseSongPopup(QStringLiteral("song"));
        };
        p.cd.displayBalloon = [this] {
            log << QStringLiteral("CD balloon");
            OrvalenModule::CloseSongPopup(QStringLiteral("track"));
        };
        svc.audioPlaylistIds = [this] { return playlistIds; };
        svc.getSelectedAudioPlaylist = [this] { return selectedInDatabase; };
        // Reads iconPlace at each call, so a test can move the icon after SetUp.
        IconLocator::SetIconGeometrySource([this] { return iconPlace; });
        OrvalenModule::AudioPlayerActive = false;
        CommonRoutines::CdPlayerActive = false;
    }
    void TearDown() override
    {
        // Popups are closed while the menu and the callbacks are still in place.
        OrvalenModule::ClosePopups();
        OrvalenModule::AudioPlayerActive = false;
        CommonRoutines::CdPlayerActive = false;
        OrvalenModule::PlaylistCount = 0;
        OrvalenModule::CurrentPlaylistID = 0;
        IconLocator::SetIconGeometrySource(nullptr);
        // Fresh service structures drop the lambdas that captured this fixture, so a later call
        // cannot reach it after its destruction.
        Menu::services() = MenuServices();
        Menu::players() = PlayerServices();
        delete menu;
        // Lets the event loop run briefly, so events and deferred deletions still queued are
        // handled before the fixture's widgets go.
        QTest::qWait(1);
    }
    QAction* entry(const char* name) const { return menu->entry(QLatin1String(name)); }
    QTimer* noticeTimer() const { return OrvalenModule::WindowHooks().songCloseTimer(); }

    // Declared first, so both folders are in place before SetUp creates the menu and are removed
    // after the other members.
    testsupport::ScopedConfigDir settings;
    testsupport::ScopedXdgDirs xdg;
    Menu* menu = nullptr;
    QWidget audioPlayer;
    QWidget cdPlayer;
    QStringList log;
    QRect iconPlace = kIcon;
    qint64 selectedInDatabase = 0;
    QList<qint64> playlistIds;
    // Both players start loaded but not active: the windows can be found, while the global flags
    // set in SetUp say that neither is in use.
    bool audioLoaded = true;
    bool cdLoaded = true;
    qint64 audioPlaylist = 0;
};

} // namespace menutest
