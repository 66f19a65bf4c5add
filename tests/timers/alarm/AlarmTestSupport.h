/*
 * Runs alarm tests against a real AlarmClock window whose clock, settings and outgoing service
 * calls all belong to the fixture. Input goes in as stored settings through set() and load(), and
 * as time through now or tickAt(); results come back from the live controls, from calls and from
 * trayCaption. The helpers that read controls look up AlarmClock::existing() at each call, so
 * load() has to come first. Much of the state is process-wide, which is why SetUp installs it
 * afresh for each test and TearDown unloads the window before taking the replacements away.
 */
#pragma once

// A loaded alarm clock window on the offscreen platform, with its clock in the test's hand, fresh
// settings, and the other windows it calls replaced by recorders.

#include <QApplication>
#include <QDateTime>
#include <QStringList>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "platform/gstreamer/GstOwned.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "timers/alarm/AlarmClock.h"
#include "timers/alarm/AlarmServices.h"
#include "timers/alarm/AlarmSettings.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/ControlArray.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace alarmtest {

// The reference caption height the tests pin.
constexpr int kCaptionHeight = 345;

class AlarmWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_config = std::make_unique<testsupport::ScopedConfigDir>();
        // The height expectations add kCaptionHeight to the window's own constants, so the window
        // has to be laid out with the same value.
        CommonRoutines::SizeForm1CaptionHeight = kCaptionHeight;
        CommonRoutines::SizeForm1BorderWidth = 60;
        CommonRoutines::ExitInProgress = false;
        CommonRoutines::CommandLine.clear();
        CommonRoutines::ShowPopupHelp = false;
        // The sound plays in real time into nothing.
        platform::gstreamer::setAudioSinkDescription(QStringLiteral("fakesink sync=true"));
        // One minute before the 07:00 that load() stores, so a freshly loaded alarm is not yet
        // due. The fixed date keeps the weekday known to tests that tick single days.
        now = QDateTime(QDate(2026, 3, 2), QTime(6, 59, 0)); // a Monday
        // The lambda reads now at each call, so assigning now is enough to move the time. It
        // captures the fixture and must be cleared before the fixture is gone.
        SetAlarmClockSource([this] { return now; });
        // Starts from default services, so no callback of an earlier test survives in an entry
        // that is not set below.
        alarmServices() = AlarmServices();
        AlarmServices& svc = alarmServices();
        // Gives a callback that appends its own name to calls, so a test can check which windows
        // were called and in what order. Only the pointer is kept, so pass string literals.
        const auto record = [this](const char* what) { return [this, what] { calls << QLatin1String(what); }; };
        svc.unloadPlayCD = record("unloadPlayCD");
        svc.unloadPlayListEditor = record("unloadPlayListEditor");
        svc.unloadPlayAudio = record("unloadPlayAudio");
        svc.playAudioPlaylist = record("playAudioPlaylist");
        svc.playCD = record("playCD");
        svc.showVolumeMessage = record("showVolumeMessage");
        svc.unloadVolumeMessage = record("unloadVolumeMessage");
        // Records the command line as it stands at the moment of the call, since it may change
        // afterwards.
        svc.testCommandLine = [this] { calls << QStringLiteral("testCommandLine ") + CommonRoutines::CommandLine; };
        svc.setTrayAlarmCaption = [this](const QString& caption) { trayCaption = caption; };
    }

    void TearDown() override
    {
        // Comes first, while the clock, the recorders and the settings directory are still there
        // for whatever the window does as it unloads.
        unload();
        SetAlarmClockSource({});
        alarmServices() = AlarmServices();
        platform::gstreamer::setAudioSinkDescription(QString());
        m_config.reset();
    }

    static void set(const Settings::Setting& setting, const QString& value) { Settings::Write(setting, value); }
    static QString get(const Settings::Setting& setting) { return Settings::Read(setting); }

    // Loads the window with the alarm on (or off), at 07:00 unless `keepTime`.
    static AlarmClock* load(bool on = true, bool keepTime = false)
    {
        set(Settings::AlarmStatus, on ? QStringLiteral("On") : QStringLiteral("Off"));
        // With keepTime a test can set() its own alarm time before loading.
        if (!keepTime)
            set(AlarmSettings::AlarmTime, QStringLiteral("07:00:00"));
        return AlarmClock::Load();
    }

    // Unloads for good, as program exit does.
    static void unload()
    {
        // Raised only for the Unload call, so that a test which loads the window again does not
        // find the program exiting.
        CommonRoutines::ExitInProgress = true;
        AlarmClock::Unload();
        CommonRoutines::ExitInProgress = false;
        // No event loop runs here to carry out deferred deletions, so they are delivered by hand,
        // for every receiver.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One tick of the check at `moment`, with the steps it leaves to the event loop at its yields.
    void tickAt(const QDateTime& moment)
    {
        // Set before the check runs, because the check gets its time from the clock source that
        // returns now.
        now = moment;
        AlarmClock::existing()->Timer3_Timer();
        // Each step may leave the next one; three yields at most.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::sendPostedEvents();
    }

    // Finds a child by object name and class. Members of a control array share one name, so index
    // picks among them; -1 takes the first match. Gives nullptr if nothing fits.
    template <typename T>
    static T* control(const char* name, int index = -1)
    {
        AlarmClock* w = AlarmClock::existing();
        for (T* c : w->findChildren<T*>(QLatin1String(name))) {
            if (index < 0 || controls::ArrayIndex(c) == index)
                return c;
        }
        return nullptr;
    }
    static PushButton* button(const char* name) { return control<PushButton>(name); }
    // Days counts from 1 to 7, playOption below from 0 to 3.
    static TransCheck* day(int index) { return control<TransCheck>("Days", index); }
    static TransRadio* option(int index) { return control<TransRadio>("playOption", index); }
    static QTimeEdit* picker() { return control<QTimeEdit>("AlarmTime"); }

    // One character per day, index 1 first: days 1 and 3 ticked give "1010000". A value other than
    // 1 shows as 0.
    static QString daysShown()
    {
        QString s;
        for (int i = 1; i <= 7; ++i)
            s += day(i)->Value() == 1 ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    static int optionShown()
    {
        for (int i = 0; i < 4; ++i) {
            if (option(i)->Value())
                return i;
        }
        // No option is set, which a test can tell apart from option 0.
        return -1;
    }
    static int heightTwips() { return qRound(controls::HeightTwips(AlarmClock::existing())); }
    static int topTwips(QWidget* w) { return qRound(controls::TopTwips(w)); }

    // Whether the window shows the ringing state: enlarged, both buttons there and enabled.
    static void expectRingingWindow()
    {
        AlarmClock* w = AlarmClock::existing();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(heightTwips(), kCaptionHeight + AlarmClock::kRingingHeight);
        for (const char* name : {"snoozeButton", "resetButton"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(button(name)->isEnabled());
            EXPECT_TRUE(button(name)->TabStop());
            // The buttons are moved between two positions, so the top tells whether they are
            // shown.
            EXPECT_EQ(topTwips(button(name)), AlarmClock::kButtonsShownTop);
        }
        EXPECT_TRUE(button("snoozeButton")->Default());
    }
    // Says nothing about visibility or the default button, unlike expectRingingWindow().
    static void expectArmedWindow()
    {
        EXPECT_EQ(heightTwips(), kCaptionHeight + AlarmClock::kNormalHeight);
        for (const char* name : {"snoozeButton", "resetButton"}) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(button(name)->isEnabled());
            EXPECT_FALSE(button(name)->TabStop());
            EXPECT_EQ(topTwips(button(name)), AlarmClock::kButtonsHiddenTop);
        }
    }

    QDateTime now;
    QStringList calls;
    // Holds the latest caption only, not a history as calls does.
    QString trayCaption;

private:
    // A pointer, so that TearDown can release the directory after the unload and not only when the
    // fixture is destroyed.
    std::unique_ptr<testsupport::ScopedConfigDir> m_config;
};

} // namespace alarmtest
