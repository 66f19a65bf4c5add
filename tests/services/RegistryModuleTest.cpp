/*
 * Checks the path from raw registry values up to the texts the program works with: values go into
 * RegistryStore and come back through GetRegistrySetting, the key and value wrappers, and
 * Settings::Read. Failure travels as text too, so a read that goes wrong shows up as the caller's
 * default or as the literal "Error!". Tests that touch the store open a ScopedConfigDir first and
 * count on finding none of their keys there. Within one test the steps share that store, so later
 * expectations rest on earlier writes.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/registry/RegistryStore.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"

using namespace RegistryModule;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;

namespace {

// The setting functions are given only "Orvalen" and "Settings"; this is the full path they must
// resolve to, or values planted here directly would not be found by them.
const QString kSettingsKey = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");

// Bypasses SaveRegistrySetting so that a test picks the value's type itself, such as a DWORD or
// binary. A failed ASSERT in here records the failure but leaves only this helper; the calling
// test runs on.
void storeRaw(const QString& name, const RegistryValue& value)
{
    RegistryStore::instance().createKey(Hive::CurrentUser, kSettingsKey);
    ASSERT_TRUE(RegistryStore::instance().setValue(Hive::CurrentUser, kSettingsKey, name, value));
}

} // namespace

TEST(GetRegistrySetting, ReadsStoredTextsAndFallsBackToTheDefault)
{
    testsupport::ScopedConfigDir config;
    storeRaw("Stored", RegistryValue::fromString("abc"));
    storeRaw("EmptyText", RegistryValue::fromString(""));
    storeRaw("Number", RegistryValue::fromDWord(5));
    // All 32 bits set: numbers are turned into text as signed, so this one reads as "-1" and not
    // as 4294967295.
    storeRaw("Negative", RegistryValue::fromDWord(0xffffffffu));
    storeRaw("Expand", RegistryValue::fromString("%PATH%", ValueType::ExpandString));
    storeRaw("Bytes", RegistryValue::fromBinary("\x01\x02"));
    // Joined from pieces because a plain literal would end at the NUL. Reading has to stop there
    // as well, giving "left".
    storeRaw("WithNul", RegistryValue::fromString(QStringLiteral("left") + QChar(0) + QStringLiteral("right")));
    // The same text the wrappers use to report failure, so a setting that really holds it cannot
    // be told from a failed read and gives the default.
    storeRaw("ErrorText", RegistryValue::fromString("Error!"));

    // An empty stored text counts as not set, and expandable or binary values are not converted:
    // all three give the default. The STORED row has an empty default on purpose: a lookup that
    // minded case would give "" there instead of "abc".
    const struct {
        const char* name;
        const char* defaultValue;
        const char* expected;
    } cases[] = {
        {"Stored", "dflt", "abc"},
        {"NeverWritten", "dflt", "dflt"},
        {"NeverWritten", "", ""},
        {"EmptyText", "dflt", "dflt"},
        {"Number", "dflt", "5"},
        {"Negative", "", "-1"},
        {"Expand", "dflt", "dflt"},
        {"Bytes", "dflt", "dflt"},
        {"WithNul", "dflt", "left"},
        {"ErrorText", "dflt", "dflt"},
        {"errortext", "", ""}, // names compare without regard to case
        {"STORED", "", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            GetRegistrySetting("Orvalen", "Settings", QLatin1String(c.name), QLatin1String(c.defaultValue), false),
            QLatin1String(c.expected))
            << c.name << " / " << c.defaultValue;
    }
    // The machine hive is separate.
    EXPECT_EQ(GetRegistrySetting("Orvalen", "Settings", "Stored", "m", true), "m");
}

TEST(SaveRegistrySetting, FirstWriteCreatesTheKeyChainAndBothHivesWork)
{
    testsupport::ScopedConfigDir config;
    auto& store = RegistryStore::instance();
    // Guards the checks below: if the key were already there, they would not show that the save
    // created it.
    EXPECT_FALSE(store.keyExists(Hive::CurrentUser, "Software\\Kestrune"));
    SaveRegistrySetting("Orvalen", "Settings", "ColorTheme", "3", false);
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, "Software\\Kestrune"));
    EXPECT_TRUE(store.keyExists(Hive::CurrentUser, "Software\\Kestrune\\Orvalen"));
    EXPECT_EQ(GetRegistrySetting("Orvalen", "Settings", "ColorTheme", "0", false), "3");

    // The last argument picks the hive, true for the machine's. Reading the name back with false
    // must give the default "1", which shows that the write did not reach the user's hive.
    SaveRegistrySetting("Orvalen", "Settings", "TranslucentOther", "False", true);
    EXPECT_EQ(GetRegistrySetting("Orvalen", "Settings", "TranslucentOther", "1", true), "False");
    EXPECT_EQ(GetRegistrySetting("Orvalen", "Settings", "TranslucentOther", "1", false), "1");
    // Reads by full path, so a save and a read that agreed on some wrong key would still be
    // caught.
    EXPECT_EQ(QueryRegistryValue(HKEY_CURRENT_USER, kSettingsKey, "ColorTheme").toString(), "3");
}

TEST(RegistryWrappers, AnswerSuccessOrErrorAsTexts)
{
    testsupport::ScopedConfigDir config;
    // Setting a value does not create its key, unlike SaveRegistrySetting; the next line makes
    // sure the refused call left no key behind.
    EXPECT_EQ(SetRegistryValue(HKEY_CURRENT_USER, "Software\\Missing", "V", REG_SZ, "x"), "Error!");
    EXPECT_FALSE(RegistryStore::instance().keyExists(Hive::CurrentUser, "Software\\Missing"));
    EXPECT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, "Software\\Here"), "Success!");
    // Creating a key that exists is a success, so callers need not check first.
    EXPECT_EQ(CreateRegistryKey(HKEY_CURRENT_USER, "Software\\Here"), "Success!");
    EXPECT_EQ(SetRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "S", REG_SZ, "text"), "Success!");
    EXPECT_EQ(SetRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "D", REG_DWORD, 42), "Success!");
    // The data must fit the type: a text that is no number is refused for REG_DWORD, and a text is
    // refused for REG_BINARY.
    EXPECT_EQ(SetRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "D2", REG_DWORD, "not a number"), "Error!");
    EXPECT_EQ(SetRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "B", REG_BINARY, "x"), "Error!");
    EXPECT_EQ(QueryRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "D").toInt(), 42);
    EXPECT_EQ(QueryRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "S").toString(), "text");
    EXPECT_EQ(QueryRegistryValue(HKEY_CURRENT_USER, "Software\\Here", "None").toString(), "Error!");
    EXPECT_EQ(QueryRegistryValue(HKEY_CURRENT_USER, "Software\\Nowhere", "S").toString(), "Error!");
    EXPECT_EQ(QueryRegistryValue(0x12345678u, "Software\\Here", "S").toString(), "Error!");
    // Parent and child are passed apart. The key goes although it still holds S and D; the second
    // call fails because the child is gone, the third because the parent never existed.
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, "Software", "Here"), "Success!");
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, "Software", "Here"), "Error!");
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, "Nowhere", "Here"), "Error!");
}

// Letter case is ignored, and both "1" and "-1" mean on. Whatever is not recognised, the empty
// text included, reads as off.
TEST(Settings, SwitchTextsReadAsOnOrOff)
{
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"1", true}, {"-1", true}, {"True", true}, {"true", true}, {"0", false}, {"False", false}, {"", false},
        {"maybe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.text);
        EXPECT_EQ(Settings::IsOn(QLatin1String(c.text)), c.on) << c.text;
    }
}

TEST(Settings, TableReadsItsDefaultsAndWritesToTheRightHive)
{
    testsupport::ScopedConfigDir config;
    EXPECT_EQ(Settings::Read(Settings::ShowSplashScreen), "1");
    EXPECT_EQ(Settings::Read(Settings::ColorPattern), "2");
    EXPECT_EQ(Settings::Read(Settings::TranslucentLevel), "75");
    // The second argument is the caller's own fallback, used here because nothing is stored.
    EXPECT_EQ(Settings::Read(Settings::AudioLeft, "1234"), "1234");
    // Write takes no hive, so the setting itself must carry it; this one has to land in the
    // machine hive, hence the true below.
    Settings::Write(Settings::TranslucentPlayers, Settings::TrueFalseText(false));
    EXPECT_EQ(GetRegistrySetting("Orvalen", "Settings", "TranslucentPlayers", "", true), "False");
    // Hotkey numbers are padded to two digits, so 1 gives "Hotkey01" while 18 stays as it is.
    EXPECT_EQ(Settings::HotkeyName(1), "Hotkey01");
    EXPECT_EQ(Settings::HotkeySelectedName(18), "HotkeySelected18");

    const QStringList legacy = Settings::LegacyCopyNames();
    EXPECT_EQ(legacy.size(), 83);
    EXPECT_EQ(legacy.first(), "Defined");
    EXPECT_EQ(legacy.last(), "TranslucentPopups");
    EXPECT_FALSE(legacy.contains("HotkeySelected01"));
    // Apart from the hotkey names, which are built from a number, each legacy name must match an
    // entry of the settings table exactly, case included.
    for (const QString& name : legacy) {
        if (name.startsWith("Hotkey"))
            continue;
        const auto all = Settings::All();
        EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const Settings::Setting& s) {
            return name == QLatin1String(s.name);
        })) << name.toStdString();
    }
}

// Values no reader of the setting's form can use read as the default (or the nearest whole
// number), and only the first one of the run is named on stderr.
TEST(Settings, UnusableValuesReadAsTheDefaultOrTheNearestValidOne)
{
    testsupport::ScopedConfigDir config;
    // 204,800 digits: far too long for a number, and also used below as an overlong text.
    const QString huge(200 * 1024, QLatin1Char('7'));
    const QString control = QStringLiteral("C:\\Music") + QChar(1) + QChar(27) + QStringLiteral("\n");
    const struct {
        const char* what;
        const Settings::Setting& setting;
        RegistryValue stored;
        QString expected;
    } cases[] = {
        {"a number with a fraction", Settings::TranslucentLevel, RegistryValue::fromString("12.5"), "12"},
        {"a number with a fraction, above half", Settings::AlarmVolume, RegistryValue::fromString(" 40.75 "), "41"},
        {"a number as a number", Settings::SleepMinutes, RegistryValue::fromDWord(45), "45"},
        {"a whole number with blanks", Settings::ColorTheme, RegistryValue::fromString(" 3 "), " 3 "},
        {"a word for a number", Settings::ColorPattern, RegistryValue::fromString("blue"), "2"},
        {"binary for a number", Settings::CddbServerPort, RegistryValue::fromBinary(QByteArray("\x00\xff", 2)), "80"},
        {"200 KB of digits", Settings::AlarmSnoozeMinutes, RegistryValue::fromString(huge), "10"},
        {"beyond the readers' width", Settings::CustomColor1, RegistryValue::fromString("99999999999999999999"),
            "9868950"},
        {"not a finite number", Settings::CustomColor2, RegistryValue::fromString("inf"), "14474460"},
        {"a position far off any display", Settings::AudioLeft, RegistryValue::fromString("-2147483648"), "1234"},
        {"a position off the screen but placeable", Settings::AudioTop, RegistryValue::fromString("-30000"), "-30000"},
        {"control characters in a path", Settings::LastAudioFolder, RegistryValue::fromString(control), "1234"},
        {"a switch that is no switch", Settings::KeepOnTop, RegistryValue::fromString("yes please"), "1"},
        {"a switch as a number", Settings::MinToTray, RegistryValue::fromString("-1"), "-1"},
        {"a switch in other letters", Settings::SelectAll, RegistryValue::fromString("false"), "false"},
        {"flags that are not 0/1 are left to their readers", Settings::AudioOptions,
            RegistryValue::fromString("1111x100000000000000"), "1111x100000000000000"},
        {"cipher text that is not hexadecimal", Settings::CddbPassword, RegistryValue::fromString("zz\x7f"), ""},
        {"a long text without a default", Settings::CddbProxyAddress, RegistryValue::fromString(huge), ""},
        {"an empty text", Settings::TranslucentLevel, RegistryValue::fromString(""), "75"},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is stored and read before the next, since TranslucentLevel occurs twice: "12.5"
        // must give "12", and the empty text that later overwrites it must give the default "75".
        storeRaw(QLatin1String(c.setting.name), c.stored);
        // Settings without a default of their own need one from the caller. That is where the
        // "1234" expected for AudioLeft and LastAudioFolder comes from.
        const QString read = c.setting.defaultText ? Settings::Read(c.setting) : Settings::Read(c.setting, "1234");
        EXPECT_EQ(read, c.expected);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // "blue" is the first unusable value in the table; the fractions above it are rounded without
    // a notice. An unusable row placed before it would change the name expected here.
    EXPECT_NE(err.find("the setting ColorPattern holds a value that cannot be used; \"2\" is used"), std::string::npos)
        << err;
    // Searches again from one character past the first hit; finding nothing proves that the later
    // bad rows stayed silent.
    EXPECT_EQ(err.find("the setting", err.find("the setting") + 1), std::string::npos) << "named once: " << err;
}
