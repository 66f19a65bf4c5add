// The hotkey window: which controls the settings turn on with which keys, the letters read from
// the settings, the press reaching its action, loading and unloading; on the test display also
// what a second X client sees held.

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QThread>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "KeyGrabProbe.h"
#include "TestSupport.h"
#include "platform/hotkeys/GlobalAtoms.h"
#include "platform/hotkeys/KeyGrabs.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "timers/hotkeys/GlobalHotKey.h"
#include "timers/hotkeys/HotkeySubclass.h"
#include "timers/hotkeys/Hotkeys.h"

namespace grabs = platform::hotkeys;

namespace {

void setSetting(const QString& name, const QString& value)
{
    RegistryModule::SaveRegistrySetting(QStringLiteral("Orvalen"), QStringLiteral("Settings"), name, value, false);
}

// The hotkeys with no settings stored: control, virtual key.
const QList<QPair<const char*, quint32>> kDefaults
    = {{"HotKeyPlaylist", 'L'}, {"HotKeyPlayCD", 'C'}, {"HotKeyPlay", 'Y'}, {"HotKeyPause", 'P'}, {"HotKeyStop", 'S'},
        {"HotKeyNext", 'N'}, {"HotKeyRewind", 'R'}, {"HotKeyFastForward", 'F'}, {"HotKeyFastBack", 'B'},
        {"HotKeyOnTop", 'T'}, {"HotKeyPlaylistSearch", 'H'}, {"HotKeyShowBalloon", 'W'}, {"HotKeyMute", 'M'},
        {"HotKeyVolDown", 'D'}, {"HotKeyVolUp", 'I'}, {"HotKeySleepTimer", 'Z'}, {"HotKeyAlarmClock", 'A'},
        {"HotKeyOptions", 'O'}, {"HotKeyPageDown", 34}, {"HotKeyArrowDown", 40}, {"HotKeyPageUp", 33},
        {"HotKeyArrowUp", 38}, {"HotKeyArrowLeft", 37}, {"HotKeyArrowRight", 39}};

class HotkeysWindow : public ::testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override
    {
        Hotkeys::Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Hotkeys::actions() = HotkeyActions();
        m_stderr = QString::fromStdString(testing::internal::GetCapturedStderr());
    }
    QString stderrSoFar()
    {
        m_stderr += QString::fromStdString(testing::internal::GetCapturedStderr());
        testing::internal::CaptureStderr();
        return m_stderr;
    }

    testsupport::ScopedConfigDir m_config;
    QString m_stderr;
};

} // namespace

TEST_F(HotkeysWindow, NoSettingsTurnOnAllTwentyFourCtrlAltKeys)
{
    Hotkeys* window = Hotkeys::Load();
    ASSERT_EQ(window->Controls().size(), 24);
    for (const auto& [name, key] : kDefaults) {
        SCOPED_TRACE(name);
        const GlobalHotKey* c = window->control(QLatin1String(name));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->Enabled());
        EXPECT_TRUE(c->AltKey() && c->CtrlKey());
        EXPECT_FALSE(c->WinKey() || c->ShiftKey());
        EXPECT_EQ(c->VKey(), key);
        EXPECT_EQ(grabs::atomName(c->hAtom()), QStringLiteral("CONTROL+ALT+%1").arg(key, 3, 10, QLatin1Char('0')));
    }
    // Offscreen: one line for the whole run at most, none per hotkey.
    EXPECT_FALSE(stderrSoFar().contains(QLatin1String("is not available")));
}

TEST_F(HotkeysWindow, SettingsChooseKeysAndSwitchTheVolumeKeysWithTheirHotkey)
{
    setSetting(Settings::HotkeySelectedName(14), QStringLiteral("False"));
    setSetting(Settings::HotkeySelectedName(2), QStringLiteral("0"));
    setSetting(Settings::HotkeyName(3), QStringLiteral("7"));
    setSetting(Settings::HotkeyName(4), QStringLiteral("q"));
    setSetting(Settings::HotkeyName(5), QStringLiteral("Y2"));
    Hotkeys* window = Hotkeys::Load();
    struct Case {
        const char* control;
        bool enabled;
        quint32 key;
    };
    const Case cases[] = {
        {"HotKeyVolDown", false, 18},
        {"HotKeyPageDown", false, 18},
        {"HotKeyArrowDown", false, 18},
        {"HotKeyPlayCD", false, 18},
        {"HotKeyArrowLeft", true, 37},
        {"HotKeyArrowRight", true, 39},
        {"HotKeyPageUp", true, 33},
        {"HotKeyPlay", true, '7'},
        {"HotKeyPause", true, 'Q'},
        {"HotKeyStop", true, 'Y'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const GlobalHotKey* control = window->control(QLatin1String(c.control));
        EXPECT_EQ(control->Enabled(), c.enabled);
        EXPECT_EQ(control->VKey(), c.key);
        EXPECT_EQ(control->hAtom() != 0, c.enabled);
    }
    EXPECT_EQ(
        grabs::atomName(window->control(QStringLiteral("HotKeyPlay"))->hAtom()), QStringLiteral("CONTROL+ALT+055"));
    // The players' window menus: Play, Pause, Stop, Rewind, Jump Backward, Jump Forward, Next.
    const QStringList letters {QStringLiteral("7"), QStringLiteral("Q"), QStringLiteral("Y"), QStringLiteral("R"),
        QStringLiteral("B"), QStringLiteral("F"), QStringLiteral("N")};
    for (int command = 0; command < letters.size(); ++command)
        EXPECT_EQ(Hotkeys::LoadedLetter(command), letters[command]) << command;
}

TEST_F(HotkeysWindow, StoredLettersBecomeKeysOrTheDefault)
{
    struct Case {
        const char* name;
        const char16_t* stored;
        int number;
        quint32 key;
        bool reported;
    };
    const Case cases[] = {
        {"empty", u"", 1, 'L', false},
        {"capital", u"K", 1, 'K', false},
        {"lower case", u"y", 3, 'Y', false},
        {"digit", u"7", 3, '7', false},
        {"first character only", u"Y2", 5, 'Y', false},
        {"punctuation", u"#", 13, 'M', true},
        {"blank", u" ", 18, 'O', true},
        {"accented", u"\u00e9", 2, 'C', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stderrSoFar();
        m_stderr.clear();
        EXPECT_EQ(Hotkeys::VirtualKeyFromSetting(QString::fromUtf16(c.stored), c.number), c.key);
        EXPECT_EQ(stderrSoFar().contains(Settings::HotkeyName(c.number)), c.reported);
    }
    struct Selected {
        const char* stored;
        bool on;
    };
    const Selected selected[] = {{"True", true}, {"False", false}, {"false", false}, {"0", false}, {"1", true},
        {"-1", true}, {"", true}, {"maybe", true}};
    for (const Selected& s : selected) {
        SCOPED_TRACE(s.stored);
        EXPECT_EQ(Hotkeys::SelectedFromSetting(QLatin1String(s.stored)), s.on);
    }
}

TEST_F(HotkeysWindow, APressRunsItsActionAndAnActionMayStopTheHotkeys)
{
    QStringList ran;
    HotkeyActions& a = Hotkeys::actions();
    a.HotkeyStop_HotkeyPressed = [&] { ran << QStringLiteral("stop"); };
    a.HotKeyVolDown2_HotkeyPressed = [&] { ran << QStringLiteral("down to 5"); };
    a.HotKeyOptions_HotkeyPressed = [&] {
        ran << QStringLiteral("options");
        Hotkeys::Unload();
    };
    Hotkeys* window = Hotkeys::Load();
    const auto press = [&](const char* control, quint32 key) {
        const GlobalHotKey* c = window->control(QLatin1String(control));
        HotkeySubclass::HotkeyWindowProc(c->hWnd(), HotkeySubclass::WM_HOTKEY, c->hAtom(), (key << 16) | 3);
    };
    press("HotKeyStop", 'S');
    press("HotKeyPageDown", 34);
    press("HotKeyStop", 'P'); // another combination at that window: nothing
    press("HotKeyOptions", 'O');
    EXPECT_EQ(ran, QStringList({QStringLiteral("stop"), QStringLiteral("down to 5"), QStringLiteral("options")}));
    EXPECT_EQ(Hotkeys::existing(), nullptr);
    EXPECT_TRUE(HotkeySubclass::HotkeyControls().isEmpty());
    EXPECT_TRUE(HotkeySubclass::SubclassedHotkeyWindows().isEmpty());
}

TEST_F(HotkeysWindow, LoadingTwiceKeepsOneWindowAndUnloadingReleasesEveryAtom)
{
    Hotkeys* first = Hotkeys::Load();
    EXPECT_EQ(Hotkeys::Load(), first);
    QList<quint32> held;
    for (const GlobalHotKey* c : first->Controls())
        held << c->hAtom();
    for (const quint32 atom : held)
        EXPECT_EQ(grabs::atomReferences(atom), 1) << atom;
    EXPECT_EQ(HotkeySubclass::HotkeyControls().size(), 24);
    Hotkeys::Unload();
    Hotkeys::Unload();
    for (const quint32 atom : held)
        EXPECT_EQ(grabs::atomReferences(atom), 0) << atom;
    EXPECT_TRUE(HotkeySubclass::HotkeyControls().isEmpty());
    EXPECT_TRUE(HotkeySubclass::SubclassedHotkeyWindows().isEmpty());
    EXPECT_TRUE(Hotkeys::LoadedLetter(0).isEmpty());
}

// Holds the test command's display for one test: CTest runs this binary's tests in parallel,
// and two of them grabbing the same keys would see each other's grabs.
class DisplayLock {
public:
    explicit DisplayLock(const QByteArray& display)
    {
        const QByteArray work = qgetenv("ORVALEN_TEST_WORK");
        const QByteArray folder = work.isEmpty() ? QDir::tempPath().toUtf8() : work;
        QByteArray name = display;
        name.replace(':', '_');
        const QByteArray path = folder + "/orvalen-hotkey-tests-" + name + ".lock";
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~DisplayLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

private:
    int m_fd = -1;
};

// On the test command's X display, through a connection of the hotkeys' own, with a second
// client trying the keys.
class HotkeysOnDisplay : public HotkeysWindow {
protected:
    void SetUp() override
    {
        HotkeysWindow::SetUp();
        m_display = qgetenv("ORVALEN_TEST_DISPLAY");
        if (m_display.isEmpty())
            GTEST_SKIP() << "no X display of the test command";
        m_lock = std::make_unique<DisplayLock>(m_display);
        ASSERT_TRUE(grabs::useDisplayForTests(m_display));
        m_probe = std::make_unique<testsupport::KeyGrabProbe>(m_display);
        ASSERT_TRUE(m_probe->ok());
    }
    void TearDown() override
    {
        HotkeysWindow::TearDown();
        m_probe.reset();
        grabs::useDisplayForTests(QByteArray());
        m_lock.reset();
    }
    // How many lock variants of Ctrl+Alt+key the program holds, by key symbol.
    int held(quint32 virtualKey)
    {
        return m_probe->heldVariants(testsupport::KeyGrabProbe::kCtrlAlt, grabs::keysymForVirtualKey(virtualKey));
    }
    QByteArray m_display;
    std::unique_ptr<DisplayLock> m_lock;
    std::unique_ptr<testsupport::KeyGrabProbe> m_probe;
};

TEST_F(HotkeysOnDisplay, ReloadingLeavesExactlyTheActiveSetHeldWithItsLockVariants)
{
    // The window manager may hold some combinations itself (openbox binds Ctrl+Alt and the
    // arrows): those stay refused, and reported, whatever the program does.
    QSet<quint32> foreign;
    for (const auto& entry : kDefaults) {
        if (held(entry.second) > 0)
            foreign << entry.second;
    }
    setSetting(Settings::HotkeySelectedName(15), QStringLiteral("False"));
    for (int round = 0; round < 10; ++round) {
        Hotkeys::Load();
        Hotkeys::Load();
        Hotkeys::Unload();
        Hotkeys::Unload();
    }
    Hotkeys::Load();
    QList<quint32> active;
    for (const auto& r : grabs::registrations())
        active << r.virtualKey;
    for (const auto& [name, key] : kDefaults) {
        SCOPED_TRACE(name);
        const bool on = key != 'I' && key != 33 && key != 38;
        EXPECT_EQ(active.count(key), on && !foreign.contains(key) ? 1 : 0);
        EXPECT_EQ(held(key), on || foreign.contains(key) ? 4 : 0);
    }
    Hotkeys::Unload();
    EXPECT_TRUE(grabs::registrations().isEmpty());
    // The program holds a key in all four lock variants or not at all; another client on the
    // shared display (a probe of a test beside this one) may hold one variant for a moment, so a
    // key found held in fewer is looked at again until that client has let it go.
    for (const auto& [name, key] : kDefaults) {
        const int expected = foreign.contains(key) ? 4 : 0;
        int found = held(key);
        for (int look = 0; found != expected && found > 0 && found < 4 && look < 40; ++look) {
            QThread::msleep(50);
            found = held(key);
        }
        EXPECT_EQ(found, expected) << name;
    }
}

TEST_F(HotkeysOnDisplay, AKeyAnotherClientHoldsIsReportedAndTheOthersWork)
{
    // Two keys held elsewhere, apart in the load's order: the answers to all grabs come
    // together, and each refusal must reach its own control.
    ASSERT_EQ(m_probe->tryGrab(testsupport::KeyGrabProbe::kCtrlAlt, grabs::keysymForVirtualKey('L'), true), 0);
    ASSERT_EQ(m_probe->tryGrab(testsupport::KeyGrabProbe::kCtrlAlt, grabs::keysymForVirtualKey('S'), true), 0);
    Hotkeys* window = Hotkeys::Load();
    const GlobalHotKey* playlist = window->control(QStringLiteral("HotKeyPlaylist"));
    EXPECT_EQ(playlist->hKey(), 0u);
    EXPECT_NE(playlist->hAtom(), 0u);
    EXPECT_EQ(window->control(QStringLiteral("HotKeyStop"))->hKey(), 0u);
    EXPECT_EQ(window->control(QStringLiteral("HotKeyPlayCD"))->hKey(), 1u);
    EXPECT_EQ(window->control(QStringLiteral("HotKeyPause"))->hKey(), 1u);
    EXPECT_FALSE(HotkeySubclass::FindHotkeyControl(playlist->UniqueKey()) == nullptr);
    QList<quint32> active;
    for (const auto& r : grabs::registrations())
        active << r.virtualKey;
    EXPECT_FALSE(active.contains('L'));
    EXPECT_FALSE(active.contains('S'));
    EXPECT_TRUE(active.contains('P'));
    const QString err = stderrSoFar();
    // Each once (the window manager may hold more, the arrows among them).
    EXPECT_EQ(err.count(QLatin1String("Ctrl+Alt+L (CONTROL+ALT+076)")), 1) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1String("Ctrl+Alt+S (CONTROL+ALT+083)")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("already grabbed by another program")));
    // The refused key's other lock variants were given back, not left half held.
    EXPECT_EQ(
        m_probe->tryGrab(testsupport::KeyGrabProbe::kCtrlAlt | XCB_MOD_MASK_2, grabs::keysymForVirtualKey('L')), 0);
    EXPECT_EQ(held('C'), 4);
}

TEST_F(HotkeysOnDisplay, ABatchNamesEveryRefusedRegistrationOnceItsAnswersAreRead)
{
    constexpr quint32 kWindow = 7;
    constexpr quint32 kCtrlAlt = grabs::kModControl | grabs::kModAlt;
    for (const quint32 key : {quint32('L'), quint32('S'), quint32('P')})
        ASSERT_EQ(m_probe->tryGrab(testsupport::KeyGrabProbe::kCtrlAlt, grabs::keysymForVirtualKey(key), true), 0);
    grabs::openGrabBatch();
    // Counted as taken until the answers are read; a combination taken twice fails at once.
    EXPECT_EQ(grabs::registerHotKey(kWindow, 101, kCtrlAlt, 'L'), 0);
    EXPECT_EQ(grabs::registerHotKey(kWindow, 102, kCtrlAlt, 'C'), 0);
    EXPECT_EQ(grabs::registerHotKey(kWindow, 103, kCtrlAlt, 'S'), 0);
    EXPECT_EQ(grabs::registerHotKey(kWindow, 104, kCtrlAlt, 'C'), grabs::kAlreadyRegistered);
    // Refused too, but let go before the answers were read: nobody is told.
    EXPECT_EQ(grabs::registerHotKey(kWindow, 105, kCtrlAlt, 'P'), 0);
    EXPECT_TRUE(grabs::unregisterHotKey(kWindow, 105));
    const QList<grabs::Refusal> refused = grabs::closeGrabBatch();
    ASSERT_EQ(refused.size(), 2);
    EXPECT_EQ(refused[0].window, kWindow);
    EXPECT_EQ(refused[0].id, 101u);
    EXPECT_EQ(refused[0].error, grabs::kBadAccess);
    EXPECT_EQ(refused[1].id, 103u);
    EXPECT_EQ(refused[1].error, grabs::kBadAccess);
    EXPECT_EQ(grabs::lastError(), grabs::kBadAccess);
    ASSERT_EQ(grabs::registrations().size(), 1);
    EXPECT_EQ(grabs::registrations()[0].id, 102u);
    EXPECT_EQ(held('C'), 4);
    // The refused keys' lock variants this program had taken were given back.
    for (const quint32 key : {quint32('L'), quint32('S'), quint32('P')})
        EXPECT_EQ(
            m_probe->tryGrab(testsupport::KeyGrabProbe::kCtrlAlt | XCB_MOD_MASK_2, grabs::keysymForVirtualKey(key)), 0)
            << char(key);
    // Closed, the next registration is answered at once again.
    EXPECT_EQ(grabs::registerHotKey(kWindow, 106, kCtrlAlt, 'S'), grabs::kBadAccess);
    EXPECT_TRUE(grabs::unregisterHotKey(kWindow, 102));
    EXPECT_TRUE(grabs::registrations().isEmpty());
}
