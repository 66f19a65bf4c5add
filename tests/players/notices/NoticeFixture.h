/*
 * Common ground for the notice tests. Setup forces the global flags the notices read and installs
 * two counting callbacks. A test then loads notices and compares the counters and flags. Teardown
 * unloads what remains, runs the pending deletions and only then swaps the callbacks for empty
 * ones.
 */
#pragma once

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "players/notices/SongPopup.h"
#include "players/notices/VolumeMessage.h"
#include "players/notices/VolumePopup.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "uiservices/IconLocator.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"

// Every notice test starts with no notice loaded, theme 0, translucent pop-ups on, and no icon
// place; it puts back what it changed.
class NoticeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvalenModule::ColorTheme = 0;
        CommonRoutines::LayeredWindowsSupported = true;
        CommonRoutines::TranslucentPopups = true;
        CommonRoutines::TranslucentAlpha = 191;
        OrvalenModule::OsIsVistaOrWow64 = false;
        OrvalenModule::SongPopupVisible = false;
        OrvalenModule::VolumePopupVisible = false;
        OrvalenModule::VolumeMessageFromTray = false;
        IconLocator::SetIconGeometrySource([] { return QRect(); });
        // This callback and the next capture the fixture, so teardown must replace both before the
        // fixture object goes away.
        OrvalenModule::WindowHooks().stopHoverTimers = [this] { ++hoverTimersStopped; };
        SongPopup::PlayerNoticeTimerOff() = [this] { ++playerTimerStopped; };
    }

    void TearDown() override
    {
        // Unloading comes first, while the counting callbacks still have a live fixture to write
        // to.
        SongPopup::UnloadIfLoaded();
        VolumePopup::UnloadIfLoaded();
        VolumeMessage::UnloadIfLoaded();
        flushDeletes();
        IconLocator::SetIconGeometrySource({});
        OrvalenModule::WindowHooks().stopHoverTimers = [] {};
        SongPopup::PlayerNoticeTimerOff() = [] {};
    }

    static void flushDeletes()
    {
        // Deferred deletions are sent explicitly because processEvents alone does not run them
        // outside an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // The work area of the screen, in pixels.
    static QRect workArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Waits until `done` holds or `ms` pass.
    template <class F>
    static bool waitFor(F done, int ms)
    {
        return QTest::qWaitFor(done, ms);
    }

    // Both counters start at zero for each test; a test that loops over cases resets them itself.
    int hoverTimersStopped = 0;
    int playerTimerStopped = 0;
};
