// The hotkeys in the real program: what a second X client finds held after start-up with the
// settings given, a key another client held first, the tray's hotkey switch flipped many times,
// a press with both lock lights on reaching the playing CD player, the options window's Apply
// after a row's box and then "Activate hotkeys?" were cleared, and presses that come while the
// player's own message box waits.

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "BusyCore.h"
#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "KeyGrabProbe.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"
#include "platform/hotkeys/KeyGrabs.h"

namespace {

using testsupport::KeyGrabProbe;

class HotkeysE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"trayer", "xdotool"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not available";
        }
        m_session = std::make_unique<e2e::X11Session>();
        if (!m_session->ok())
            GTEST_SKIP() << "Xvfb is not available";
        m_session->setSetting(QStringLiteral("Defined"), QStringLiteral("Yes"));
        m_session->setSetting(QStringLiteral("ShowSplashScreen"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("AutoStart"), QStringLiteral("0"));
        m_session->setSetting(QStringLiteral("CddbAccess"), QStringLiteral("0"));
        ASSERT_TRUE(m_session->createDatabase(0));
        m_probe = std::make_unique<KeyGrabProbe>(m_session->display().toLocal8Bit());
        ASSERT_TRUE(m_probe->ok());
    }

    void startProgram()
    {
        m_program = m_session->start({}, {}, QProcess::SeparateChannels);
        ASSERT_TRUE(m_session->waitForReport(&e2e::X11Session::trayShown, testsupport::wallBound(15000)));
    }

    // How many lock variants of Ctrl+Alt+key another client (the program) holds.
    int held(quint32 virtualKey)
    {
        return m_probe->heldVariants(KeyGrabProbe::kCtrlAlt, platform::hotkeys::keysymForVirtualKey(virtualKey));
    }

    // Flips "Activate Hotkeys?" in the tray's options sub-menu by a click on it, and waits until
    // its setting says `on`.
    bool flipHotkeySwitch(bool on)
    {
        const QPoint at = m_session->dockedIcon().center();
        if (e2e::runTool(*m_session, QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                    QStringLiteral("3")})
            != 0)
            return false;
        if (!m_session->waitForReport([](const QString& r) { return e2e::windowShown(r, QStringLiteral("MenuTray")); },
                testsupport::wallBound(10000)))
            return false;
        // "Orvalen Options" is the sixth entry that can be chosen.
        QStringList keys {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
        for (int i = 0; i < 6; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Right");
        if (e2e::runTool(*m_session, QStringLiteral("xdotool"), keys) != 0)
            return false;
        QString report;
        if (!m_session->waitForReport(
                [](const QString& r) {
                    return e2e::lineRect(r, QStringLiteral("mnuOptions"), QStringLiteral("mnuHotkeys")).isValid();
                },
                testsupport::wallBound(10000), &report))
            return false;
        const QRect entry = e2e::controlOnScreen(report, QStringLiteral("mnuOptions"), QStringLiteral("mnuHotkeys"));
        if (!e2e::click(*m_session, entry.center()))
            return false;
        const QString want = on ? QStringLiteral("1") : QStringLiteral("0");
        QElapsedTimer clock;
        clock.start();
        while (m_session->setting(QStringLiteral("EnableHotkeys")) != want
            && clock.elapsed() < testsupport::wallBound(10000))
            QThread::msleep(50);
        // The hotkeys follow right after the setting, in the same turn of the event loop.
        QThread::msleep(200);
        return m_session->setting(QStringLiteral("EnableHotkeys")) == want;
    }

    // The fields of the first shown control of the options window named `name` (with the text
    // `text` when given), and its place on the screen: the window's place plus its own and its
    // shown ancestors' places, `ancestors` naming them from the window down.
    static std::optional<QRect> optionsControl(const QString& report, const QStringList& ancestors, const QString& name,
        const QString& text = QString(), QStringList* fields = nullptr)
    {
        return e2e::screenPlace(report, QStringLiteral("OptionsEntry"), ancestors, name, text, fields);
    }

    // Waits until the report shows the options control, then clicks it near its left edge, half
    // way down: a check box takes clicks only on its box and caption, not across its whole width.
    bool clickOptionsControl(const QStringList& ancestors, const QString& name, const QString& text = QString())
    {
        QString report;
        if (!m_session->waitForReport(
                [&](const QString& r) { return optionsControl(r, ancestors, name, text).has_value(); },
                testsupport::wallBound(10000), &report))
            return false;
        const QRect at = *optionsControl(report, ancestors, name, text);
        return e2e::click(*m_session, QPoint(at.left() + std::min(8, at.width() / 2), at.center().y()));
    }

    // Waits until the options control's check field reads `checked` ("0" or "1").
    bool waitForCheck(const QStringList& ancestors, const QString& name, const QString& text, const QString& checked)
    {
        return m_session->waitForReport(
            [&](const QString& r) {
                QStringList f;
                return optionsControl(r, ancestors, name, text, &f) && f[6] == QStringLiteral("checked=") + checked;
            },
            testsupport::wallBound(10000));
    }

    // Waits until a setting reads `value`.
    bool waitForSetting(const QString& name, const QString& value)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_session->setting(name) != value && clock.elapsed() < testsupport::wallBound(10000))
            QThread::msleep(50);
        return m_session->setting(name) == value;
    }

    // Waits until the program holds `variants` of Ctrl+Alt+key: Apply restarts the hotkeys some
    // steps after it wrote the settings.
    bool waitForHeld(quint32 virtualKey, int variants)
    {
        QElapsedTimer clock;
        clock.start();
        while (held(virtualKey) != variants && clock.elapsed() < testsupport::wallBound(10000))
            QThread::msleep(100);
        return held(virtualKey) == variants;
    }

    std::unique_ptr<e2e::X11Session> m_session;
    std::unique_ptr<KeyGrabProbe> m_probe;
    QProcess* m_program = nullptr;
};

} // namespace

TEST_F(HotkeysE2E, SettingsDecideTheHeldKeysAndAKeyHeldElsewhereIsReported)
{
    m_session->setSetting(QStringLiteral("HotkeySelected14"), QStringLiteral("False"));
    m_session->setSetting(QStringLiteral("Hotkey03"), QStringLiteral("7"));
    // Another client holds Ctrl+Alt+L before the program starts.
    auto other = std::make_unique<KeyGrabProbe>(m_session->display().toLocal8Bit());
    ASSERT_EQ(other->tryGrab(KeyGrabProbe::kCtrlAlt, 'l', true), 0);
    startProgram();

    struct Case {
        const char* name;
        quint32 key;
        int variants;
    };
    const Case cases[] = {
        {"volume down off", 'D', 0},
        {"page down follows it", 34, 0},
        {"down arrow follows it", 40, 0},
        {"left always", 37, 4},
        {"right always", 39, 4},
        {"play on its stored digit", '7', 4},
        {"play's default letter free", 'Y', 0},
        {"the CD player key works", 'C', 4},
        {"volume up with its page key", 33, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(held(c.key), c.variants);
    }
    // The program runs on; the refused key is named once on its error output.
    ASSERT_EQ(m_program->state(), QProcess::Running);
    // The pipe is read only when asked: wait for what the start-up wrote.
    QString err;
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(QLatin1String("is not available")) && clock.elapsed() < testsupport::wallBound(5000)) {
        m_program->waitForReadyRead(100);
        err += QString::fromLocal8Bit(m_program->readAllStandardError());
    }
    EXPECT_EQ(err.count(QLatin1String("Ctrl+Alt+L (CONTROL+ALT+076)")), 1) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1String("is not available")), 1) << err.toStdString();
}

TEST_F(HotkeysE2E, TheTraySwitchFlippedTenTimesLeavesExactlyTheActiveSetHeld)
{
    m_session->setSetting(QStringLiteral("HotkeySelected15"), QStringLiteral("False"));
    startProgram();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(flipHotkeySwitch(false));
        ASSERT_TRUE(flipHotkeySwitch(true));
    }
    const QList<quint32> on {
        'L', 'C', 'Y', 'P', 'S', 'N', 'R', 'F', 'B', 'T', 'H', 'W', 'M', 'D', 'Z', 'A', 'O', 34, 40, 37, 39};
    const QList<quint32> off {'I', 33, 38};
    for (const quint32 key : on)
        EXPECT_EQ(held(key), 4) << key;
    for (const quint32 key : off)
        EXPECT_EQ(held(key), 0) << key;
    ASSERT_TRUE(flipHotkeySwitch(false));
    for (const quint32 key : on)
        EXPECT_EQ(held(key), 0) << key;
}

TEST_F(HotkeysE2E, CtrlAltSWithNumLockAndCapsLockOnStopsThePlayingCd)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()
        || qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server of the test command";
    testsupport::CdImageFixture images;
    const QString cue = images.makeAudio(QStringLiteral("long"), {QStringLiteral("30"), QStringLiteral("20")});
    if (cue.isEmpty())
        GTEST_SKIP() << "the CD image could not be made (is sox installed?)";
    testsupport::ScopedCdDevices drives({cue});
    startProgram();
    const qint64 pid = m_program->processId();
    ASSERT_TRUE(e2e::startCdPlayerFromTray(*m_session));
    QString last;
    ASSERT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            return e2e::controlText(r, QStringLiteral("PlayCD"), QStringLiteral("StatusLabel"))
                == QLatin1String("Playing");
        },
        testsupport::wallBound(15000), &last))
        << last.toStdString();

    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}),
        0);
    QProcess xset;
    xset.setProcessEnvironment(m_session->environment());
    xset.start(QStringLiteral("xset"), {QStringLiteral("q")});
    if (xset.waitForFinished(5000)) {
        const QString q = QString::fromLocal8Bit(xset.readAllStandardOutput());
        EXPECT_TRUE(q.contains(QRegularExpression(QStringLiteral("Caps Lock:\\s+on")))) << q.toStdString();
        EXPECT_TRUE(q.contains(QRegularExpression(QStringLiteral("Num Lock:\\s+on")))) << q.toStdString();
    }
    ASSERT_EQ(
        e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+s")}), 0);
    EXPECT_TRUE(m_session->waitForReport(
        [](const QString& r) {
            return e2e::controlText(r, QStringLiteral("PlayCD"), QStringLiteral("StatusLabel"))
                == QLatin1String("Stopped");
        },
        testsupport::wallBound(5000), &last))
        << last.toStdString();
    QElapsedTimer clock;
    clock.start();
    while (e2e::runningSinkInput(pid) && clock.elapsed() < testsupport::wallBound(3000))
        QThread::msleep(50);
    EXPECT_FALSE(e2e::runningSinkInput(pid));
    ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("Num_Lock"), QStringLiteral("Caps_Lock")}),
        0);
}

TEST_F(HotkeysE2E, ApplyInTheOptionsWindowTakesBackTheKeysItsBoxesClear)
{
    startProgram();
    ASSERT_EQ(held('L'), 4);
    // Ctrl+Alt+O opens the options window on its first page.
    ASSERT_EQ(
        e2e::runTool(*m_session, QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+o")}), 0);
    const QStringList page {QStringLiteral("Container")};
    const QStringList rows {QStringLiteral("Container"), QStringLiteral("Hotkeys")};
    ASSERT_TRUE(clickOptionsControl(page, QStringLiteral("nextTab")));
    // The Hotkeys page: the first row is "Open/minimize audio playlist", Ctrl+Alt+L.
    ASSERT_TRUE(clickOptionsControl(rows, QStringLiteral("hkeyCheck")));
    ASSERT_TRUE(waitForCheck(rows, QStringLiteral("hkeyCheck"), QString(), QStringLiteral("0")));
    ASSERT_TRUE(clickOptionsControl({}, QStringLiteral("saveButton")));
    ASSERT_TRUE(waitForSetting(QStringLiteral("HotkeySelected01"), QStringLiteral("False")));

    const QList<quint32> others {'C', 'Y', 'P', 'S', 'N', 'T', 'A', 'Z', 'O'};
    EXPECT_TRUE(waitForHeld('L', 0)) << "its row's box was cleared";
    // The others are taken again right after L was let go; a probe of one of them before that
    // would itself hold the key the program asks for.
    QThread::msleep(testsupport::wallBound(500));
    for (const quint32 key : others)
        EXPECT_EQ(held(key), 4) << char(key);

    // Back on the first page, "Activate hotkeys?" cleared and applied: nothing is held.
    ASSERT_TRUE(clickOptionsControl(page, QStringLiteral("prevTab")));
    const QString activate = QStringLiteral("Activate hotkeys?");
    ASSERT_TRUE(clickOptionsControl(page, QStringLiteral("GenSelection"), activate));
    ASSERT_TRUE(waitForCheck(page, QStringLiteral("GenSelection"), activate, QStringLiteral("0")));
    ASSERT_TRUE(clickOptionsControl({}, QStringLiteral("saveButton")));
    ASSERT_TRUE(waitForSetting(QStringLiteral("EnableHotkeys"), QStringLiteral("0")));
    EXPECT_TRUE(waitForHeld('O', 0));
    EXPECT_EQ(held('L'), 0);
    for (const quint32 key : others)
        EXPECT_EQ(held(key), 0) << char(key);
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

namespace {

// How many "An invalid audio file was selected" boxes the report shows at once, each counted by
// its own window's line (a box modal to the player is listed among the player's controls too).
int invalidFileBoxes(const QString& report)
{
    static const QRegularExpression box(
        QStringLiteral("^MessageBox\tMsgText\t[^\t]*\tAn invalid audio file was selected\tvisible=1"),
        QRegularExpression::MultilineOption);
    int count = 0;
    for (auto it = box.globalMatch(report); it.hasNext(); it.next())
        ++count;
    return count;
}

QString playerSong(const QString& report)
{
    return e2e::controlText(report, QStringLiteral("PlayAudio"), QStringLiteral("DescriptionLabel"));
}

} // namespace

// Next pressed five times while the player's "An invalid audio file was selected" waits, in every
// other round with the player minimised meanwhile and Ctrl+Alt+L pressed after: the presses act
// once the box is answered, never a box inside another's wait; none is lost (the player ends on
// the song five rows on); the program runs on and answers throughout. A press used to run the
// player's next open inside the box's wait, in the middle of the open that showed the box. A
// press that comes while the song before is still opening takes that open's place, as a quick
// second Next does, so the presses may bring fewer boxes than songs.
TEST_F(HotkeysE2E, NextPressedUnderThePlayersInvalidFileBoxActsAfterTheBoxAndTheProgramRunsOn)
{
    ASSERT_TRUE(m_session->startWindowManager());
    // Songs that are no audio, each its own name: every row's open ends in the box, and the title
    // the player shows tells one box from the next.
    QStringList damaged;
    for (int i = 1; i <= 80; ++i) {
        damaged << m_session->root() + QStringLiteral("/damaged-%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
        QFile f(damaged.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
    }
    // The fixture's empty data file gives way to one with the playlist.
    ASSERT_TRUE(QFile::remove(m_session->dataDir() + QLatin1Char('/') + DatabaseOperations::kDbName));
    ASSERT_TRUE(e2e::writeAudioPlaylist(*m_session, damaged));
    // On a busy core when there is one to keep busy: a press then falls into the middle of a
    // song's open the more often, as on a loaded machine.
    e2e::BusyCore core;
    m_program = m_session->start(
        {QStringLiteral("//audio")}, core.ok() ? core.wrapper() : QStringList {}, QProcess::SeparateChannels);
    const auto stderrText = [this] { return m_program->readAllStandardError().toStdString(); };
    const auto press = [this](const QString& key, int times) {
        QStringList args {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
        for (int i = 0; i < times; ++i)
            args << key;
        return e2e::runTool(*m_session, QStringLiteral("xdotool"), args) == 0;
    };
    constexpr int kPresses = 5;
    constexpr int kRounds = 10;
    const auto songName = [](int row) { return QStringLiteral("damaged-%1").arg(row, 3, 10, QLatin1Char('0')); };
    int row = 1; // the song the player must be on once every press has acted
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // The first round's box comes with the start; each later one with a press of Next.
        if (round > 0) {
            ASSERT_TRUE(press(QStringLiteral("ctrl+alt+n"), 1));
            ++row;
        }
        QString report;
        ASSERT_TRUE(m_session->waitForReport(
            [&](const QString& r) { return e2e::invalidFileBoxShown(r) && playerSong(r) == songName(row); },
            testsupport::wallBound(20000), &report))
            << report.toStdString() << stderrText();
        ASSERT_EQ(invalidFileBoxes(report), 1) << report.toStdString();
        const bool minimise = round % 2 == 1;
        if (minimise) {
            const auto player = e2e::lineOf(report, QStringLiteral("PlayAudio"), QStringLiteral("PlayAudio"));
            ASSERT_TRUE(player);
            ASSERT_EQ(e2e::runTool(*m_session, QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--name"),
                              QLatin1Char('^') + QRegularExpression::escape(player->text) + QLatin1Char('$'),
                              QStringLiteral("windowminimize"), QStringLiteral("%@")}),
                0);
        }
        ASSERT_TRUE(press(QStringLiteral("ctrl+alt+n"), kPresses));
        row += kPresses;
        if (minimise) {
            ASSERT_TRUE(press(QStringLiteral("ctrl+alt+l"), 1));
        }

        // The program answers, with the one box still waiting.
        ASSERT_TRUE(m_session->waitForReport(
            [](const QString& r) { return e2e::invalidFileBoxShown(r); }, testsupport::wallBound(10000), &report))
            << "the program does not answer" << stderrText();
        EXPECT_EQ(invalidFileBoxes(report), 1) << report.toStdString();

        // Each answer lets the presses kept under it act: the next song's box comes, one at a time,
        // until the player stands on the song five rows on, its box answered.
        bool settled = false;
        for (int answered = 0; answered <= kPresses && !settled; ++answered) {
            SCOPED_TRACE(testing::Message() << "box " << answered);
            ASSERT_EQ(invalidFileBoxes(report), 1) << report.toStdString();
            const QString song = playerSong(report);
            ASSERT_TRUE(e2e::clickMessageBoxButton(*m_session, report, QStringLiteral("MsgButton0")));
            ASSERT_TRUE(m_session->waitForReport(
                [&](const QString& r) {
                    if (r.isEmpty())
                        return false;
                    // Stopped, not still opening the song whose box is yet to come.
                    settled = invalidFileBoxes(r) == 0 && playerSong(r) == songName(row)
                        && e2e::controlText(r, QStringLiteral("PlayAudio"), QStringLiteral("Status"))
                            == QLatin1String("Stopped");
                    return settled || (e2e::invalidFileBoxShown(r) && playerSong(r) != song);
                },
                testsupport::wallBound(15000), &report))
                << report.toStdString() << stderrText();
            EXPECT_LE(invalidFileBoxes(report), 1) << report.toStdString();
        }
        ASSERT_TRUE(settled) << "a press was lost: the player is not on " << songName(row).toStdString() << "\n"
                             << report.toStdString();
        ASSERT_EQ(m_program->state(), QProcess::Running) << stderrText();
    }
}
