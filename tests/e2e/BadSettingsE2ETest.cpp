// Every setting stored in a shape no version of the program wrote (another type, binary
// bytes, control characters, 200 KB, a fraction, empty): the program starts, every window
// still opens where it can be seen, and the first unusable value is named once.

#include <QDir>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

#include "CdImageFixture.h"
#include "CdPlayerSteps.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "X11Session.h"
#include "platform/registry/RegistryStore.h"
#include "services/Settings.h"

namespace {

using platform::RegistryValue;

const QString kSettingsKey = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");

// Every setting in the shape `make` gives, but those that make the start an ordinary one.
void storeEverySetting(const e2e::X11Session& session, const std::function<RegistryValue(const QString&)>& make)
{
    platform::RegistryStore store(session.configDir());
    store.createKey(platform::Hive::CurrentUser, kSettingsKey);
    store.createKey(platform::Hive::LocalMachine, kSettingsKey);
    for (const Settings::Setting& s : Settings::All()) {
        store.setValue(s.localMachine ? platform::Hive::LocalMachine : platform::Hive::CurrentUser, kSettingsKey,
            QLatin1String(s.name), make(QLatin1String(s.name)));
    }
    for (int i = 1; i <= Settings::kHotkeyCount; ++i) {
        for (const QString& name : {Settings::HotkeyName(i), Settings::HotkeySelectedName(i)})
            store.setValue(platform::Hive::CurrentUser, kSettingsKey, name, make(name));
    }
    const auto text = [&](const char* name, const char* value) {
        store.setValue(platform::Hive::CurrentUser, kSettingsKey, QLatin1String(name),
            RegistryValue::fromString(QLatin1String(value)));
    };
    text("Defined", "Yes");
    text("ShowSplashScreen", "0");
    text("AutoStart", "0");
    text("CddbAccess", "0");
    text("CommandLine1", "");
}

// The window is shown and at least partly on the 1024 x 768 screen.
bool shownOnScreen(const QString& report, const QString& window)
{
    const QRect place = e2e::lineRect(report, window, window);
    return e2e::windowShown(report, window) && place.isValid() && place.intersects(QRect(0, 0, 1024, 768));
}

} // namespace

TEST(BadSettingsE2E, EveryWindowOpensWhateverTheSettingsHold)
{
    const QString control = QStringLiteral("a") + QChar(1) + QChar(27) + QStringLiteral("\n\t") + QChar(0x7f);
    const struct {
        const char* shape;
        std::function<RegistryValue(const QString&)> make;
    } shapes[] = {
        {"binary data", [](const QString&) { return RegistryValue::fromBinary(QByteArray("\xff\x00\x80\x01", 4)); }},
        {"a number of the other type", [](const QString&) { return RegistryValue::fromDWord(0xffffffffu); }},
        {"text of control characters", [&](const QString&) { return RegistryValue::fromString(control); }},
        {"200 KB", [](const QString&) { return RegistryValue::fromString(QString(200 * 1024, QLatin1Char('9'))); }},
        {"a fraction", [](const QString&) { return RegistryValue::fromString(QStringLiteral("-123456789.75")); }},
        {"empty", [](const QString&) { return RegistryValue::fromString(QString()); }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.shape);
        e2e::X11Session session;
        if (!session.ok())
            GTEST_SKIP() << "Xvfb or trayer is not available";
        ASSERT_TRUE(session.createDatabase(1));
        storeEverySetting(session, shape.make);
        // The start's steps are marked on its error output, so a start that never shows its
        // icon names the step it stopped at.
        const QStringList traced {QStringLiteral("env"), QStringLiteral("ORVALEN_START_TRACE=1")};
        QProcess* program = session.start({}, traced, QProcess::SeparateChannels);
        QString report;
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(15000)), &report))
            << report.toStdString() << program->readAllStandardError().toStdString()
            << e2e::threadStacks(program->processId()).toStdString();

        // The options window, from the tray menu: "Orvalen Options", then "Define All Options".
        ASSERT_TRUE(e2e::chooseTrayEntry(session, {QStringLiteral("mnuOptions"), QStringLiteral("mnuAllOptions")}));
        EXPECT_TRUE(
            session.waitForReport([](const QString& r) { return shownOnScreen(r, QStringLiteral("OptionsEntry")); },
                int(testsupport::wallBound(10000)), &report))
            << report.toStdString();

        // The options window holds the others back until it closes: the players open in a
        // start of their own.
        program->terminate();
        ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(10000))));
        const QByteArray err = program->readAllStandardError();
        // Binary and empty values read as missing, which is no fault of the file's.
        const bool missing = qstrcmp(shape.shape, "empty") == 0 || qstrcmp(shape.shape, "binary data") == 0;
        EXPECT_EQ(err.count("holds a value that cannot be used"), missing ? 0 : 1) << err.toStdString();
        program = session.start({}, traced);
        ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(15000)), &report))
            << report.toStdString() << e2e::threadStacks(program->processId()).toStdString();

        for (const auto& [command, name] : {std::pair {"//audio", "PlayAudio"}, std::pair {"//sleep", "SleepTimer"},
                 std::pair {"//alarm", "AlarmClock"}}) {
            const QString window = QLatin1String(name);
            QProcess* second = session.start({QLatin1String(command)});
            EXPECT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
            // The playlist's songs are not there: the player says so before its window shows.
            const auto noSongs = [](const QString& r) {
                return r.contains(QStringLiteral("\tAll the files in your playlist are invalid\tvisible=1"));
            };
            session.waitForReport([&](const QString& r) { return shownOnScreen(r, window) || noSongs(r); },
                int(testsupport::wallBound(10000)), &report);
            if (noSongs(report))
                e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0"));
            EXPECT_TRUE(session.waitForReport([&](const QString& r) { return shownOnScreen(r, window); },
                int(testsupport::wallBound(10000)), &report))
                << window.toStdString() << "\n"
                << report.toStdString();
            e2e::answerInvalidFileBox(session, 500);
        }
    }
}

// Every value at the largest number a setting can hold (dword:ffffffff, as another program or a
// damaged file may leave it): the audio player opens from a second start on a playlist whose
// songs are gone, and while it says so a third start asks for the CD player on a disc image. That
// command waits for the message's OK, then closes the audio player and opens the CD player, and
// the program runs on and ends normally.
TEST(BadSettingsE2E, WithEveryValueAtItsLargestNumberTheCdPlayerOpensOverTheAudioPlayersMessage)
{
    testsupport::CdImageFixture images;
    const QString cue = images.makeAudio(QStringLiteral("largest"), {QStringLiteral("3"), QStringLiteral("3")});
    if (cue.isEmpty())
        GTEST_SKIP() << "the CD image could not be made";
    const testsupport::ScopedCdDevices drives({cue});
    e2e::X11Session session;
    if (!session.ok())
        GTEST_SKIP() << "Xvfb or trayer is not available";
    ASSERT_TRUE(session.createDatabase(1));
    storeEverySetting(session, [](const QString&) { return RegistryValue::fromDWord(0xffffffffu); });
    session.giveTheEndRoom();
    QProcess* program = session.start({}, {}, QProcess::SeparateChannels);
    ASSERT_TRUE(session.waitForReport(&e2e::X11Session::trayShown, int(testsupport::wallBound(15000))));
    const auto noSongs = [](const QString& r) {
        return r.contains(QStringLiteral("\tAll the files in your playlist are invalid\tvisible=1"));
    };
    QString report;
    QProcess* second = session.start({QStringLiteral("//audio")});
    EXPECT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    ASSERT_TRUE(session.waitForReport(noSongs, int(testsupport::wallBound(10000)), &report)) << report.toStdString();

    second = session.start({QStringLiteral("//cd")});
    EXPECT_TRUE(second->waitForFinished(int(testsupport::wallBound(10000))));
    EXPECT_EQ(second->exitCode(), 0);
    // The CD command waits for the audio command before it, whose message is still open; its OK
    // lets the CD player take the audio player's place.
    ASSERT_TRUE(session.waitForReport(
        [](const QString& r) { return !r.isEmpty(); }, int(testsupport::wallBound(10000)), &report));
    if (noSongs(report))
        e2e::clickMessageBoxButton(session, report, QStringLiteral("MsgButton0"));
    EXPECT_TRUE(session.waitForReport(
        [&](const QString& r) { return shownOnScreen(r, QStringLiteral("PlayCD")) && !noSongs(r); },
        int(testsupport::wallBound(10000)), &report))
        << report.toStdString() << program->readAllStandardError().toStdString();
    ASSERT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().toStdString();

    program->terminate();
    ASSERT_TRUE(program->waitForFinished(int(testsupport::wallBound(15000))));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << program->readAllStandardError().toStdString();
    EXPECT_EQ(program->exitCode(), 0);
}
