#pragma once

#include <QString>
#include <QStringList>

#include <span>

// The table of every setting the program keeps: its value name, the form it is stored in, the
// default its readers pass, and the hive it lives in. Every reader and writer goes through
// these entries, so a name or a default is spelt in one place only.
namespace Settings {

inline const QString kApp = QStringLiteral("Orvalen");
inline const QString kSection = QStringLiteral("Settings");

enum class Form {
    Text, // free text (a path, a host name, a command line)
    YesNo, // "Yes" / "No"
    OneZero, // "1" / "0" (readers accept "True" / "False" too)
    TrueFalse, // "True" / "False" (readers accept "1" / "0" too)
    OnOff, // "On" / "Off"
    Decimal, // a number as decimal text (twips, per cent, minutes, an identifier, a colour)
    Flags, // a fixed-length string of "0" / "1"
    DateTime, // a date and time in the user's regional format
    Cipher, // hexadecimal text of the string cipher
};

struct Setting {
    const char* name;
    Form form;
    // The default its readers pass; nullptr where each reader computes its own (a window's
    // start position, the music folder) and passes it to Read().
    const char* defaultText;
    bool localMachine;
};

// clang-format off
inline constexpr Setting Defined                {"Defined",              Form::YesNo,     "No",    false};
inline constexpr Setting CommandLine1           {"CommandLine1",         Form::Text,      "",      false};
inline constexpr Setting OptionsSaved           {"OptionsSaved",         Form::YesNo,     "No",    false};
inline constexpr Setting ShowSplashScreen       {"ShowSplashScreen",     Form::OneZero,   "1",     false};
inline constexpr Setting AutoStart              {"AutoStart",            Form::OneZero,   "1",     false};
inline constexpr Setting OpenMinimized          {"OpenMinimized",        Form::OneZero,   "0",     false};
inline constexpr Setting UpdateCheck            {"UpdateCheck",          Form::OneZero,   "0",     false};
inline constexpr Setting UpdateCheckLast        {"UpdateCheckLast",      Form::DateTime,  nullptr, false};
// The folder on the maker's web site that holds the update files; https only.
inline constexpr Setting DownloadURL            {"DownloadURL",          Form::Text,      "https://www.example.org/orvalen/downloads", false};
// The main form's load reads it with "0"; every activation of the program with "1".
inline constexpr Setting ShowPopupHelp          {"ShowPopupHelp",        Form::OneZero,   "0",     false};
inline constexpr const char* kShowPopupHelpDefaultAtActivation = "1";
inline constexpr Setting ShowSongChangePopup    {"ShowSongChangePopup",  Form::OneZero,   "1",     false};
inline constexpr Setting KeepOnTop              {"KeepOnTop",            Form::OneZero,   "1",     false};
inline constexpr Setting MinToTray              {"MinToTray",            Form::OneZero,   "1",     false};
inline constexpr Setting EnableHotkeys          {"EnableHotkeys",        Form::OneZero,   "1",     false};
inline constexpr Setting ShowExitPrompt         {"ShowExitPrompt",       Form::OneZero,   "1",     false};
inline constexpr Setting TranslucentPopups      {"TranslucentPopups",    Form::TrueFalse, "1",     true};
inline constexpr Setting TranslucentPlayers     {"TranslucentPlayers",   Form::TrueFalse, "1",     true};
inline constexpr Setting TranslucentOther       {"TranslucentOther",     Form::TrueFalse, "1",     true};
inline constexpr Setting TranslucentLevel       {"TranslucentLevel",     Form::Decimal,   "75",    false};
inline constexpr Setting AlarmStatus            {"AlarmStatus",          Form::OnOff,     "Off",   false};
inline constexpr Setting AudioPlaylistSelected  {"AudioPlaylistSelected",Form::Decimal,   "1",     false};
inline constexpr Setting FindSongLeft           {"FindSongLeft",         Form::Decimal,   nullptr, false};
inline constexpr Setting FindSongTop            {"FindSongTop",          Form::Decimal,   nullptr, false};
inline constexpr Setting ColorTheme             {"ColorTheme",           Form::Decimal,   "0",     false};
inline constexpr Setting ColorPattern           {"ColorPattern",         Form::Decimal,   "2",     false};
inline constexpr Setting CustomColor1           {"CustomColor1",         Form::Decimal,   "9868950",  false};
inline constexpr Setting CustomColor2           {"CustomColor2",         Form::Decimal,   "14474460", false};
inline constexpr Setting CustomColor3           {"CustomColor3",         Form::Decimal,   "12632256", false};
// "00000000000000000000" where file associations are reset; the options window passes
// kAudioOptionsDefaultAtOptions.
inline constexpr Setting AudioOptions           {"AudioOptions",         Form::Flags,     "00000000000000000000", false};
inline constexpr const char* kAudioOptionsDefaultAtOptions = "11111100000000000000";
inline constexpr Setting PriorASF               {"PriorASF",             Form::Text,      "",      false};
inline constexpr Setting PriorMID               {"PriorMID",             Form::Text,      "",      false};
inline constexpr Setting PriorMIDI              {"PriorMIDI",            Form::Text,      "",      false};
inline constexpr Setting PriorMP1               {"PriorMP1",             Form::Text,      "",      false};
inline constexpr Setting PriorMP2               {"PriorMP2",             Form::Text,      "",      false};
inline constexpr Setting PriorMP3               {"PriorMP3",             Form::Text,      "",      false};
inline constexpr Setting PriorMPA               {"PriorMPA",             Form::Text,      "",      false};
inline constexpr Setting PriorRMI               {"PriorRMI",             Form::Text,      "",      false};
inline constexpr Setting PriorWAV               {"PriorWAV",             Form::Text,      "",      false};
inline constexpr Setting PriorWMA               {"PriorWMA",             Form::Text,      "",      false};
inline constexpr Setting PriorAudioCD           {"PriorAudioCD",         Form::Text,      "",      false};
inline constexpr Setting PriorAudioCDIcon       {"PriorAudioCDIcon",     Form::Text,      "",      false};
inline constexpr Setting PriorAudioCDPlay       {"PriorAudioCDPlay",     Form::Text,      "",      false};

inline constexpr Setting AudioLeft              {"AudioLeft",            Form::Decimal,   nullptr, false};
inline constexpr Setting AudioTop               {"AudioTop",             Form::Decimal,   nullptr, false};
inline constexpr Setting ContinuousPlayAudio    {"ContinuousPlayAudio",  Form::TrueFalse, "False", false};
inline constexpr Setting CDLeft                 {"CDLeft",               Form::Decimal,   nullptr, false};
inline constexpr Setting CDTop                  {"CDTop",                Form::Decimal,   nullptr, false};
inline constexpr Setting CddbAccess             {"CddbAccess",           Form::OneZero,   "1",     false};
// The default server's host name belongs to the look-up and is passed by its readers.
inline constexpr Setting CddbServerAddress      {"CddbServerAddress",    Form::Text,      nullptr, false};
inline constexpr Setting CddbServerPort         {"CddbServerPort",       Form::Decimal,   "80",    false};
inline constexpr Setting CddbProxyServer        {"CddbProxyServer",      Form::OneZero,   "0",     false};
inline constexpr Setting CddbProxyAddress       {"CddbProxyAddress",     Form::Text,      "",      false};
inline constexpr Setting CddbProxyPort          {"CddbProxyPort",        Form::Decimal,   "0",     false};
inline constexpr Setting CddbUserName           {"CddbUserName",         Form::Text,      "",      false};
inline constexpr Setting CddbPassword           {"CddbPassword",         Form::Cipher,    "",      false};
// The key of the password cipher. It used to be built into the program; it is a setting now,
// with the old value as its default, so that passwords stored before still read back.
inline constexpr Setting CddbCipherKey          {"CddbCipherKey",        Form::Text,      "k7rv4l3n0q2", false};
inline constexpr Setting AlarmClockLeft         {"AlarmClockLeft",       Form::Decimal,   nullptr, false};
inline constexpr Setting AlarmClockTop          {"AlarmClockTop",        Form::Decimal,   nullptr, false};
inline constexpr Setting AlarmSnoozeMinutes     {"AlarmSnoozeMinutes",   Form::Decimal,   "10",    false};
inline constexpr Setting AlarmVolume            {"AlarmVolume",          Form::Decimal,   "100",   false};
inline constexpr Setting SleepMinutes           {"SleepMinutes",         Form::Decimal,   "30",    false};
inline constexpr Setting SleepTimerLeft         {"SleepTimerLeft",       Form::Decimal,   nullptr, false};
inline constexpr Setting SleepTimerTop          {"SleepTimerTop",        Form::Decimal,   nullptr, false};
inline constexpr Setting SleepPlayOption        {"SleepPlayOption",      Form::Decimal,   "1",     false};
inline constexpr Setting SleepWindowsShutdown   {"SleepWindowsShutdown", Form::OneZero,   "0",     false};
inline constexpr Setting LastAudioFolder        {"LastAudioFolder",      Form::Text,      nullptr, false};
inline constexpr Setting LastSearchFolder       {"LastSearchFolder",     Form::Text,      nullptr, false};
inline constexpr Setting SearchLeft             {"SearchLeft",           Form::Decimal,   nullptr, false};
inline constexpr Setting SearchTop              {"SearchTop",            Form::Decimal,   nullptr, false};
inline constexpr Setting SearchSubfolders       {"SearchSubfolders",     Form::TrueFalse, "True",  false};
inline constexpr Setting SelectAll              {"SelectAll",            Form::TrueFalse, "True",  false};
inline constexpr Setting OptionsLeft            {"OptionsLeft",          Form::Decimal,   nullptr, false};
inline constexpr Setting OptionsTop             {"OptionsTop",           Form::Decimal,   nullptr, false};
// clang-format on

// The numbered families: "Hotkey01".."Hotkey18" (one letter or digit; default: the hotkey's
// letter) and "HotkeySelected01".."HotkeySelected18" ("True" / "False", default "True", not
// copied from the legacy store).
inline constexpr int kHotkeyCount = 18;
inline constexpr const char* kHotkeySelectedDefault = "True";
QString HotkeyName(int number); // 1..18
QString HotkeySelectedName(int number); // 1..18

// Every single-name setting above, in declaration order.
std::span<const Setting> All();
// The value names the start-up routine copies from the legacy store, in the order it copies
// them (the hotkey letters included).
QStringList LegacyCopyNames();

// The setting's text; the table's default when it has one.
//
// A stored value no reader of its form can use (control characters, longer than any value the
// program writes, a number that is no number or beyond its readers' range or, for a window
// position, beyond where the display can place a window, a switch that is neither a number nor
// True/False, flags other than "0"/"1", cipher text that is not hexadecimal) reads as the
// default; a number with a fraction reads as the nearest whole number. The first such value
// of a run is named on stderr.
QString Read(const Setting& setting);
// The setting's text with a default computed by the caller.
QString Read(const Setting& setting, const QString& defaultValue);
void Write(const Setting& setting, const QString& value);
// The same, telling whether the value was stored (a read-only settings folder refuses).
bool TryWrite(const Setting& setting, const QString& value);
// A value of the numbered families by its name.
bool TryWriteName(const QString& name, const QString& value, bool localMachine);

// How the readers of a switch turn its text into on/off: a number is on when it is not zero
// ("1", "-1"), "True" is on and "False" off in any letter case; anything else is off.
bool IsOn(const QString& text);
// The stored forms of a switch.
QString OneZeroText(bool on);
QString TrueFalseText(bool on);

} // namespace Settings
