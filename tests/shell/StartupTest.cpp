/*
 * Checks a program start from the stored settings up to the activated main form. The StartRoutine
 * tests run the table load and the command-line normalisation on their own; the MainForm tests
 * build a LoadedMenu, whose constructor runs Form_Load, and then drive Form_Activate and the event
 * loop by hand. A ScopedConfigDir has to come before anything that writes a setting, and whatever
 * the load reads has to be in place before the LoadedMenu. Tables, command line and service
 * callbacks are globals, so tests set the ones they depend on, and LoadedMenu's destructor puts
 * the default services back.
 */
#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "shell/Logo.h"
#include "shell/Menu.h"
#include "shell/OrvalenMain.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/StartupTables.h"
#include "uiservices/TrayIcon.h"

using platform::ui::Rgb;

namespace {

// Puts one string value into the old settings key, the place LoadBuiltInTables copies from. The
// key is created on each call, so a test can save values in any order and come back for more
// later.
void saveLegacy(const QString& name, const QString& value)
{
    RegistryModule::CreateRegistryKey(RegistryModule::HKEY_CURRENT_USER, OrvalenModule::kLegacySettingsKey);
    RegistryModule::SetRegistryValue(
        RegistryModule::HKEY_CURRENT_USER, OrvalenModule::kLegacySettingsKey, name, RegistryModule::REG_SZ, value);
}

// Runs the main form's load with the splash off and the stand-in services.
struct LoadedMenu {
    // Taken from instance() here and deleted in the destructor, so this struct owns the form while
    // it lives. Two of them must not overlap, and the tests count on instance() giving a new form
    // afterwards.
    Menu* menu = Menu::instance();
    bool loaded;
    LoadedMenu()
    {
        // The setting goes to whichever store is current at this moment, which is why the test's
        // ScopedConfigDir must already exist. The command line is cleared because it is a global
        // that an earlier test may have left filled.
        Settings::Write(Settings::ShowSplashScreen, "0");
        CommonRoutines::CommandLine.clear();
        loaded = menu->Form_Load();
    }
    ~LoadedMenu()
    {
        // The callbacks capture locals of the test by reference, so they are dropped before the
        // form is deleted and do not outlive the test.
        Menu::services() = MenuServices();
        delete menu;
    }
};

} // namespace

TEST(StartRoutine, FirstStartFillsTheTablesFromDefaults)
{
    testsupport::ScopedConfigDir config;
    OrvalenModule::LoadBuiltInTables();
    // With an empty configuration the values below can come from the built-in defaults alone,
    // apart from globals the load leaves untouched.
    EXPECT_EQ(OrvalenModule::ColorTheme, 0);
    EXPECT_EQ(OrvalenModule::ColorPattern, 2);
    EXPECT_EQ(OrvalenModule::ThemeBaseColors[6], Rgb(150, 150, 150));
    EXPECT_EQ(OrvalenModule::ThemeGradientColors[6], Rgb(220, 220, 220));
    EXPECT_EQ(OrvalenModule::ThemeButtonColors[6], Rgb(192, 192, 192));
    EXPECT_EQ(OrvalenModule::ThemeBaseColors[1], Rgb(252, 255, 8));
    EXPECT_EQ(OrvalenModule::ThemeButtonColors[5], Rgb(225, 0, 225));
    EXPECT_EQ(OrvalenModule::ThemeBaseColors[7], 0u);
    EXPECT_EQ(OrvalenModule::HotkeyCount, 18);
    // There are nineteen entries but the joined text has eighteen letters, so one entry adds no
    // text. HotkeyCount leaves that one out.
    EXPECT_EQ(OrvalenModule::HotkeyLetters.size(), 19);
    EXPECT_EQ(OrvalenModule::HotkeyLetters.join(QString()), "LCYPSNRFBTHWMDIZAO");
    EXPECT_EQ(OrvalenModule::PlayOrderNames.value(2), "Random order, continuous play");
    // Loading the defaults does not store "Defined", so filling the tables does not by itself mark
    // the settings as saved.
    EXPECT_FALSE(RegistryModule::GetRegistrySetting("Orvalen", "Settings", "Defined", "", false).size());
}

TEST(StartRoutine, NumbersThatDoNotConvertLeaveTheGlobalAsItWas)
{
    testsupport::ScopedConfigDir config;
    // Set by hand because "blue" does not convert and the load then keeps whatever the global held
    // before; without this line the result would depend on the test that ran earlier.
    OrvalenModule::ColorTheme = 0;
    Settings::Write(Settings::ColorTheme, "blue");
    Settings::Write(Settings::CustomColor1, "255");
    OrvalenModule::LoadBuiltInTables();
    EXPECT_EQ(OrvalenModule::ColorTheme, 0);
    // The stored number is a packed colour with red in its lowest byte: 255 is 0x0000FF, which
    // gives red 255, green 0 and blue 0. It also shows that CustomColor1 feeds entry 6 of the base
    // colours.
    EXPECT_EQ(OrvalenModule::ThemeBaseColors[6], Rgb(255, 0, 0));
}

TEST(StartRoutine, LegacySettingsAreCopiedOnceIntoTheirHives)
{
    testsupport::ScopedConfigDir config;
    saveLegacy("Defined", "Yes");
    saveLegacy("ColorTheme", "3");
    saveLegacy("Hotkey05", "Q");
    saveLegacy("TranslucentOther", "False");
    saveLegacy("HotkeySelected01", "False"); // not in the list
    saveLegacy("AudioLeft", ""); // empty: not copied
    // One load does both jobs: it copies the legacy values into the new store and then fills the
    // tables from there, so ColorTheme is already 3 when it returns.
    OrvalenModule::LoadBuiltInTables();
    EXPECT_EQ(Settings::Read(Settings::Defined), "Yes");
    EXPECT_EQ(OrvalenModule::ColorTheme, 3);
    EXPECT_EQ(RegistryModule::GetRegistrySetting("Orvalen", "Settings", "Hotkey05", "", false), "Q");
    EXPECT_EQ(RegistryModule::GetRegistrySetting("Orvalen", "Settings", "TranslucentOther", "", true), "False");
    // The last argument selects the hive. The same name gives "False" with true and nothing with
    // false, so the value went to one hive and not to both.
    EXPECT_EQ(RegistryModule::GetRegistrySetting("Orvalen", "Settings", "TranslucentOther", "", false), "");
    EXPECT_EQ(RegistryModule::GetRegistrySetting("Orvalen", "Settings", "HotkeySelected01", "", false), "");
    EXPECT_EQ(Settings::Read(Settings::AudioLeft, "none"), "none");

    // Copied once: a later change of the old store is not taken again.
    saveLegacy("ColorTheme", "5");
    // The first load stored its own copy, so this one finds 3 in the new store and passes over the
    // 5.
    OrvalenModule::LoadBuiltInTables();
    EXPECT_EQ(OrvalenModule::ColorTheme, 3);
}

TEST(StartRoutine, CommandLineIsNormalised)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/Music");
    QFile(dir.path() + "/song.mp3").open(QIODevice::WriteOnly);
    // Relative names are resolved against the process's current folder. It is shared by the whole
    // test program, so it is remembered here and put back at the end.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // A single trailing slash goes, so "/" becomes empty and "//cd/" becomes "//cd", while the
    // leading double slash of a switch stays. A relative name is made absolute when the file
    // exists: song.mp3 was created above and gets the folder in front, missing.mp3 was not and
    // stays as typed.
    const struct {
        QStringList args;
        QString expected;
    } cases[] = {
        {{}, ""},
        {{"/"}, ""},
        {{"//audio"}, "//audio"},
        {{"//cd/"}, "//cd"},
        {{dir.path() + "/Music/"}, dir.path() + "/Music"},
        {{"song.mp3"}, dir.path() + "/song.mp3"},
        {{"missing.mp3"}, "missing.mp3"},
        {{"/dev/sr0"}, "/dev/sr0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << testing::PrintToString(c.args));
        EXPECT_EQ(OrvalenModule::NormaliseCommandLine(c.args), c.expected) << c.args.join(' ').toStdString();
        // The bytes handed to the running copy say the same.
        QList<QByteArray> bytes;
        // encodeName gives the bytes the file system uses for a name, so for names that text can
        // hold both functions must agree.
        for (const QString& a : c.args)
            bytes << QFile::encodeName(a);
        EXPECT_EQ(OrvalenModule::NormaliseCommandLineBytes(bytes), QFile::encodeName(c.expected));
    }
    // A name that is no UTF-8 keeps every byte, made absolute; so do line breaks.
    const QByteArray here = QFile::encodeName(dir.path());
    // None of these files is created, yet the relative names become absolute, unlike missing.mp3
    // above. Several arguments are joined with one space before the folder goes in front, so
    // "-reverse" ends up inside the path. Each \x escape is followed by a character that is no hex
    // digit; a letter from a to f there would become part of the escape.
    const struct {
        QList<QByteArray> args;
        QByteArray expected;
    } raw[] = {
        {{"caf\xe9.mp3"}, here + "/caf\xe9.mp3"},
        {{"/music/\xff\xfe/"}, "/music/\xff\xfe"},
        {{"two\nlines \xe9.mp3"}, here + "/two\nlines \xe9.mp3"},
        {{"-reverse", "\xe9.mp3"}, here + "/-reverse \xe9.mp3"},
    };
    for (const auto& c : raw) {
        // The names hold bytes that are not valid UTF-8, so the trace shows them in hex.
        SCOPED_TRACE(c.expected.toHex().toStdString());
        EXPECT_EQ(OrvalenModule::NormaliseCommandLineBytes(c.args), c.expected);
    }
    QDir::setCurrent(previous);
}

TEST(MainForm, TranslucentLevelGivesTheAlphaRoundedHalvesToEven)
{
    // Alpha is level * 255 / 100. 30 gives 76.5 and goes down to the even 76, 50 gives 127.5 and
    // goes up to the even 128, and 75 gives 191.25, which is 191. Rounding halves up would turn
    // the first into 77.
    const struct {
        const char* level;
        int alpha;
    } cases[] = {{"30", 76}, {"50", 128}, {"75", 191}, {"0", 0}, {"100", 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.level);
        // The level is read during the load, so each case needs its own store and its own form.
        testsupport::ScopedConfigDir config;
        Settings::Write(Settings::TranslucentLevel, QLatin1String(c.level));
        LoadedMenu m;
        ASSERT_TRUE(m.loaded);
        EXPECT_EQ(CommonRoutines::TranslucentAlpha, c.alpha) << c.level;
    }
}

TEST(MainForm, SettingsBecomeCheckMarksAndGlobals)
{
    testsupport::ScopedConfigDir config;
    // The values are spelled differently on purpose: "0" and "False" both read as off, "1" and
    // "-1" as on. Entries without a stored value below, such as mnuSongChange, show the default.
    Settings::Write(Settings::Defined, "Yes");
    Settings::Write(Settings::AutoStart, "0");
    Settings::Write(Settings::KeepOnTop, "False");
    Settings::Write(Settings::EnableHotkeys, "-1");
    Settings::Write(Settings::TranslucentPlayers, Settings::TrueFalseText(false));
    Settings::Write(Settings::AlarmStatus, "On");
    bool hotkeysStarted = false;
    Menu::services().startHotkeys = [&] { hotkeysStarted = true; };
    LoadedMenu m;
    ASSERT_TRUE(m.loaded);
    EXPECT_TRUE(OrvalenModule::SettingsDefined);
    EXPECT_FALSE(m.menu->entry("mnuAutoStart")->isChecked());
    // This entry depends on mnuAutoStart: with auto-start off it is greyed, just as
    // mnuHotkeyChange is usable because the hotkeys are on.
    EXPECT_FALSE(m.menu->entry("mnuOpenMinimized")->isEnabled());
    EXPECT_FALSE(m.menu->entry("mnuOntop")->isChecked());
    EXPECT_TRUE(m.menu->entry("mnuHotkeys")->isChecked());
    EXPECT_TRUE(m.menu->entry("mnuHotkeyChange")->isEnabled());
    EXPECT_TRUE(m.menu->entry("mnuSongChange")->isChecked());
    EXPECT_FALSE(m.menu->entry("mnuHelp")->isChecked()); // "ShowPopupHelp" defaults to off at load
    EXPECT_FALSE(CommonRoutines::TranslucentPlayers);
    EXPECT_TRUE(CommonRoutines::TranslucentPopups);
    // The caption names what a click would do, so a stored "On" reads "Turn Off".
    EXPECT_EQ(m.menu->entry("mnuAlarmStartStop")->text(), "Turn Off Alarm Clock");
    m.menu->Form_Activate(); // the hotkeys come with the icon
    EXPECT_TRUE(hotkeysStarted);
}

// A settings file put back from a copy older than the program's last whole write of it, over a
// journal of later changes, with the program closed, is read as it is all the way to the tray
// menu's check marks: a journal applies to the file it was written against only.
TEST(MainForm, ALargeSettingsFilePutBackOverLaterChangesIsReadAsItIs)
{
    testsupport::ScopedConfigDir config;
    Settings::Write(Settings::Defined, "Yes");
    Settings::Write(Settings::KeepOnTop, "1");
    const QString file = config.path() + QStringLiteral("/user.reg");
    const QString backup = config.path() + QStringLiteral("/user.reg.backup");
    {
        // Other programs' keys make it a large file, whose changes go to a journal beside it.
        QByteArray keys;
        // Adds keys until the text reaches 1200 * 1024 = 1,228,800 bytes. The size is what matters
        // here: the check for the .changes file further down depends on the settings file being
        // large.
        for (int key = 0; keys.size() < 1200 * 1024; ++key)
            keys += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n\"Song\"=\"/music/"
                + QByteArray::number(key) + ".mp3\"\n";
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::Append));
        ASSERT_EQ(settings.write(keys), keys.size());
    }
    // The copy is taken while KeepOnTop is still "1"; the later "0" exists in the journal and not
    // in the copy.
    ASSERT_TRUE(QFile::copy(file, backup));
    struct stat original { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &original), 0);
    // The program writes the file whole after the copy, as a fold does.
    ASSERT_TRUE(platform::RegistryStore::instance().createKey(
        platform::Hive::CurrentUser, QStringLiteral("Software\\Kestrune\\Orvalen\\Added")));
    Settings::Write(Settings::KeepOnTop, "0");
    // Makes sure the "0" really went to a journal; without one the rest of the test would prove
    // nothing.
    ASSERT_TRUE(QFile::exists(file + QStringLiteral(".changes")));

    // Put back as `cp -p` puts a copy back: the bytes of the copy, the time of the original.
    {
        QFile copy(backup);
        QFile settings(file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(settings.write(copy.readAll()), original.st_size);
    }
    // Set after the block above has closed the file, since writing to it would move the
    // modification time again. Size and time now match the original, so neither can tell that the
    // file was replaced.
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);

    // Drops what the store holds in memory, so the load reads the files from disk as a new start
    // of the program would.
    platform::RegistryStore::resetInstance(config.path());
    testing::internal::CaptureStderr();
    LoadedMenu m;
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(m.loaded);
    // Checked means the "1" of the copy was read. Had the journal been applied, its "0" would have
    // cleared the mark.
    EXPECT_TRUE(m.menu->entry("mnuOntop")->isChecked());
    // The journal that does not fit is reported on stderr under a new name instead of vanishing
    // silently.
    EXPECT_NE(err.find("set aside as"), std::string::npos) << err;
}

TEST(MainForm, NoDatabaseEndsTheLoadAtOnce)
{
    testsupport::ScopedConfigDir config;
    // Form_Load asks for the database and returns false on this answer, so the form exists but is
    // not loaded; LoadedMenu still deletes it.
    Menu::services().openDatabase = [] { return false; };
    bool mixerOpened = false;
    Menu::services().openMixer = [&] { mixerOpened = true; };
    LoadedMenu m;
    EXPECT_FALSE(m.loaded);
    EXPECT_FALSE(mixerOpened);
}

TEST(MainForm, LoadPlaylistsSkipsEmptyNamesAndPicksTheFirstByName)
{
    testsupport::ScopedConfigDir config;
    Settings::Write(Settings::Defined, "Yes");
    Menu::services().audioPlaylists = [] {
        return QList<QPair<qint64, QString>> {{7, "  Alpha "}, {3, ""}, {9, "Beta"}};
    };
    // 0 stands for no selection, which makes the load choose a playlist itself.
    OrvalenModule::CurrentPlaylistID = 0;
    LoadedMenu m;
    EXPECT_EQ(OrvalenModule::PlaylistCount, 2);
    // Names and ids are parallel lists that start with a filler at index 0, so PlaylistCount is 2
    // while both lists hold three entries. "  Alpha " is trimmed, and id 3 is dropped together
    // with its empty name, which keeps the indexes in step.
    EXPECT_EQ(OrvalenModule::PlaylistNames, (QStringList {"", "Alpha", "Beta"}));
    EXPECT_EQ(OrvalenModule::PlaylistIDs, (QList<qint64> {0, 7, 9}));
    EXPECT_EQ(OrvalenModule::CurrentPlaylistID, 7);
}

TEST(MainForm, FirstActivationTakesTheCommandLineAndAddsNothingTwice)
{
    testsupport::ScopedConfigDir config;
    Settings::Write(Settings::Defined, "Yes");
    // A file that exists: a handled command.
    QTemporaryDir music;
    const QString song = music.filePath(QStringLiteral("a.mp3"));
    {
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The command reaches the program through this setting: the load copies it to the CommandLine
    // global, and the first activation acts on it and empties the setting, so it is not run a
    // second time.
    Settings::Write(Settings::CommandLine1, song);
    LoadedMenu m;
    EXPECT_EQ(CommonRoutines::CommandLine, song);
    EXPECT_TRUE(m.menu->AutoStartPending());
    m.menu->Form_Activate();
    EXPECT_FALSE(m.menu->AutoStartPending()); // a handled command cancels the auto-start
    EXPECT_EQ(Settings::Read(Settings::CommandLine1), "");
    EXPECT_FALSE(m.menu->Timer1()->isActive());
    EXPECT_FALSE(m.menu->FirstActivationPending());
}

TEST(MainForm, TheHotkeysStartOnceRightAfterTheIconUnlessACommandOpensAWindowBeforeIt)
{
    QTemporaryDir music;
    const QString song = music.filePath(QStringLiteral("a.mp3"));
    {
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Shared by all cases and declared outside the loop, so it outlives each form that is given
    // its address.
    QWidget sleepWindow;
    const struct Case {
        const char* name;
        const char* enabled;
        QString command;
        int starts;
        bool beforeIcon;
        bool fileWaits; // for the process timer
    } cases[] = {
        {"on, no command: after the icon, in the same turn", "1", QString(), 1, false, false},
        {"on, a switch: before the window it opens", "1", QStringLiteral("//sleep"), 1, true, false},
        {"on, a file: after the icon, the player opens on the process timer", "1", song, 1, false, true},
        {"off: not taken at all", "0", QString(), 0, false, false},
        {"off with a switch", "0", QStringLiteral("\"//sleep\""), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedConfigDir config;
        Settings::Write(Settings::Defined, "Yes");
        Settings::Write(Settings::EnableHotkeys, QLatin1String(c.enabled));
        Settings::Write(Settings::CommandLine1, c.command);
        int starts = 0;
        bool iconFirst = false;
        Menu::services().startHotkeys = [&] {
            ++starts;
            // The tooltip serves as the sign that the icon was added: empty means the hotkeys came
            // first.
            iconFirst = !TrayIcon::ToolTip().isEmpty();
        };
        Menu::timers().sleepWindow = [&] { return &sleepWindow; };
        LoadedMenu m;
        ASSERT_TRUE(m.loaded);
        EXPECT_EQ(starts, 0);
        m.menu->Form_Activate();
        EXPECT_EQ(starts, c.starts);
        if (c.starts > 0) {
            EXPECT_EQ(iconFirst, !c.beforeIcon);
        }
        EXPECT_EQ(m.menu->ProcessTimer()->isActive(), c.fileWaits);
        // Stopped so that the events processed below do not open the player for the file.
        m.menu->ProcessTimer()->stop();
        // A second activation and a turn of the event loop must leave the count where it was.
        m.menu->Form_Activate();
        QCoreApplication::processEvents();
        EXPECT_EQ(starts, c.starts);
        // LoadedMenu resets services() but not timers(), so this callback has to be removed here.
        Menu::timers() = TimerServices();
        sleepWindow.hide();
    }
}

TEST(MainForm, TheMixerOpensOnceAfterTheIconAndNotAfterAClose)
{
    testsupport::ScopedConfigDir config;
    Settings::Write(Settings::Defined, "Yes");
    int opened = 0;
    Menu::services().openMixer = [&] { ++opened; };
    {
        LoadedMenu m;
        ASSERT_TRUE(m.loaded);
        EXPECT_EQ(opened, 0);
        m.menu->Form_Activate();
        EXPECT_EQ(opened, 0); // the icon first; the connection when the event loop next turns
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, 1);
        m.menu->Form_Activate();
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, 1);
    }
    {
        LoadedMenu m;
        // Installed again because the destructor of the first LoadedMenu put the default services
        // back.
        Menu::services().openMixer = [&] { ++opened; };
        ASSERT_TRUE(m.loaded);
        m.menu->Form_Activate();
        // The close falls between the activation, which leaves the opening for the event loop, and
        // the turn of that loop. The pending opening must then come to nothing, so the count stays
        // at the 1 from the first block.
        m.menu->CloseWithoutQuestions();
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, 1);
    }
}

namespace {

// Starts the program once on the current day with the daily update check on; returns how often
// the check ran.
int startWithUpdateCheck()
{
    Settings::Write(Settings::Defined, "Yes");
    Settings::Write(Settings::UpdateCheck, "1");
    LoadedMenu m;
    int checks = 0;
    Menu::services().checkForUpdate = [&checks] { ++checks; };
    m.menu->Form_Activate();
    return checks;
}

} // namespace

TEST(MainForm, TheUpdateCheckRunsOnceADayInEveryLocale)
{
    // A default-constructed QLocale is the current default, so the member records it and the
    // destructor restores it however the test ends.
    struct LocaleGuard {
        QLocale previous;
        ~LocaleGuard() { QLocale::setDefault(previous); }
    } guard;
    const QDateTime now = QDateTime::currentDateTime();
    const QString isoToday = now.date().toString(Qt::ISODate);
    for (const char* name : {"en_US", "de_DE", "en_GB", "C"}) {
        const QLocale locale(QString::fromLatin1(name));
        QLocale::setDefault(locale);
        // The older settings hold the time in this form, which differs by locale in the order of
        // day and month, so each locale gets text written in its own format.
        const QString shortFormat = locale.dateTimeFormat(QLocale::ShortFormat);
        const struct Case {
            const char* name;
            // Null and not merely empty, because the loop tests isNull() to leave the setting out
            // altogether.
            QString stored; // null: no setting yet
            bool checks;
        } cases[] = {
            {"never checked", QString(), true},
            {"checked today, stored in the regional form of before", locale.toString(now, shortFormat), false},
            {"checked yesterday, regional form", locale.toString(now.addDays(-1), shortFormat), true},
            {"checked today, ISO 8601", now.toString(Qt::ISODate), false},
            {"checked yesterday, ISO 8601", now.addDays(-1).toString(Qt::ISODate), true},
            {"a date in the future", now.addDays(1).toString(Qt::ISODate), true},
            {"not a date", QStringLiteral("soon"), true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name + " (" + c.stored.toStdString() + ")");
            testsupport::ScopedConfigDir config;
            if (!c.stored.isNull())
                Settings::Write(Settings::UpdateCheckLast, c.stored);
            // A check is skipped when the stored day is today. Yesterday, a day in the future and
            // text that is no date all lead to one.
            EXPECT_EQ(startWithUpdateCheck(), c.checks ? 1 : 0);
            // After a check the day is stored in ISO 8601, and the next start of the day does
            // not check again.
            const QString stored = Settings::Read(Settings::UpdateCheckLast);
            if (c.checks) {
                EXPECT_TRUE(stored.startsWith(isoToday + QLatin1Char('T'))) << stored.toStdString();
            }
            EXPECT_EQ(startWithUpdateCheck(), 0);
        }
    }
}

TEST(Splash, VersionTextHasNoLeadingZero)
{
    // The minor number is printed as it is, so 5 gives "1.5" and not "1.05", and a 0 is still
    // shown.
    EXPECT_EQ(Logo::FormatVersion(1, 5), "Version 1.5");
    EXPECT_EQ(Logo::FormatVersion(1, 12), "Version 1.12");
    EXPECT_EQ(Logo::FormatVersion(2, 0), "Version 2.0");
}
