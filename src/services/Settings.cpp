#include "Settings.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "RegistryModule.h"

namespace Settings {

namespace {

// clang-format off
constexpr Setting kAll[] = {
    Defined, CommandLine1, OptionsSaved, ShowSplashScreen, AutoStart, OpenMinimized, UpdateCheck,
    UpdateCheckLast, ShowPopupHelp, ShowSongChangePopup, KeepOnTop, MinToTray, EnableHotkeys,
    ShowExitPrompt, TranslucentPopups, TranslucentPlayers, TranslucentOther, TranslucentLevel,
    AlarmStatus, AudioPlaylistSelected, FindSongLeft, FindSongTop, ColorTheme, ColorPattern,
    CustomColor1, CustomColor2, CustomColor3, AudioOptions, PriorASF, PriorMID, PriorMIDI, PriorMP1,
    PriorMP2, PriorMP3, PriorMPA, PriorRMI, PriorWAV, PriorWMA, PriorAudioCD, PriorAudioCDIcon,
    PriorAudioCDPlay, AudioLeft, AudioTop, ContinuousPlayAudio, CDLeft, CDTop, CddbAccess,
    CddbServerAddress, CddbServerPort, CddbProxyServer, CddbProxyAddress, CddbProxyPort,
    CddbUserName, CddbPassword, CddbCipherKey, AlarmClockLeft, AlarmClockTop, AlarmSnoozeMinutes,
    AlarmVolume, SleepMinutes, SleepTimerLeft, SleepTimerTop, LastAudioFolder, LastSearchFolder,
    SearchLeft, SearchTop, SearchSubfolders, SelectAll, OptionsLeft, OptionsTop,
    DownloadURL,
    SleepPlayOption, SleepWindowsShutdown,
};

// The copy order of the start-up routine; "*" stands for Hotkey01..Hotkey18.
constexpr const char* kLegacyOrder[] = {
    "Defined", "AlarmClockLeft", "AlarmClockTop", "AlarmSnoozeMinutes", "AlarmVolume", "AudioLeft",
    "AudioTop", "AudioOptions", "AudioPlaylistSelected", "AutoStart", "CddbAccess", "CddbPassword",
    "CddbProxyAddress", "CddbProxyPort", "CddbProxyServer", "CddbServerAddress", "CddbServerPort",
    "CddbUserName", "CDLeft", "CDTop", "ColorPattern", "ColorTheme", "ContinuousPlayAudio",
    "CustomColor1", "CustomColor2", "CustomColor3", "EnableHotkeys", "FindSongLeft", "FindSongTop",
    "*", "KeepOnTop", "LastAudioFolder", "LastSearchFolder", "MinToTray", "OpenMinimized",
    "OptionsLeft", "OptionsTop", "OptionsSaved", "PriorASF", "PriorAudioCD", "PriorAudioCDIcon",
    "PriorAudioCDPlay", "PriorMID", "PriorMIDI", "PriorMP1", "PriorMP2", "PriorMP3", "PriorMPA",
    "PriorRMI", "PriorWAV", "PriorWMA", "SearchLeft", "SearchTop", "SearchSubfolders", "SelectAll",
    "ShowExitPrompt", "ShowPopupHelp", "ShowSongChangePopup", "ShowSplashScreen", "SleepMinutes",
    "SleepTimerLeft", "SleepTimerTop", "TranslucentLevel", "TranslucentOther", "TranslucentPlayers",
    "TranslucentPopups",
};
// clang-format on

// Longer than any value the program writes (a path, a command line, a host name): a file of
// someone else's, or a damaged one.
constexpr qsizetype kMaxValueLength = 32 * 1024;
// A window position in twips that the display can place a window at (its coordinates are
// 16-bit pixels); beyond it the window would be lost, or placed somewhere else altogether.
constexpr double kMaxPositionTwips = 32767.0 * 15.0;
// A number of any other setting: the widest integer a reader takes (playlist identifiers).
constexpr double kMaxNumber = 9.2e18;

constexpr const char* kPositions[]
    = {"FindSongLeft", "FindSongTop", "AudioLeft", "AudioTop", "CDLeft", "CDTop", "AlarmClockLeft", "AlarmClockTop",
        "SleepTimerLeft", "SleepTimerTop", "SearchLeft", "SearchTop", "OptionsLeft", "OptionsTop"};

bool isPosition(const Setting& setting)
{
    for (const char* name : kPositions) {
        if (qstrcmp(name, setting.name) == 0)
            return true;
    }
    return false;
}

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

bool onlyOf(const QString& text, QStringView allowed)
{
    for (const QChar c : text) {
        if (!allowed.contains(c))
            return false;
    }
    return true;
}

// The stored text as its readers can take it: unchanged, or the nearest value of the setting's
// form (a number with a fraction rounded, halves to even). Nothing when no reader could use it.
std::optional<QString> usable(const Setting& setting, const QString& text)
{
    if (text.size() > kMaxValueLength || hasControlCharacters(text))
        return std::nullopt;
    const QString t = text.trimmed();
    switch (setting.form) {
    case Form::Decimal: {
        const double limit = isPosition(setting) ? kMaxPositionTwips : kMaxNumber;
        bool whole = false;
        const qlonglong n = t.toLongLong(&whole);
        if (whole)
            return std::abs(double(n)) <= limit ? std::optional<QString>(text) : std::nullopt;
        bool number = false;
        const double value = std::nearbyint(t.toDouble(&number));
        if (!number || !std::isfinite(value) || std::abs(value) > limit)
            return std::nullopt;
        return QString::number(qlonglong(value));
    }
    case Form::OneZero:
    case Form::TrueFalse: {
        bool number = false;
        t.toDouble(&number);
        if (number || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            return text;
        return std::nullopt;
    }
    case Form::Flags:
        // Each reader of a flags text looks at one character per box and leaves any other
        // character's box alone, so a printable text is always usable as it stands.
        return text;
    case Form::Cipher:
        return onlyOf(t, u"0123456789abcdefABCDEF") ? std::optional<QString>(text) : std::nullopt;
    default:
        return text;
    }
}

// Only the first: a file damaged as a whole would name every setting. The value itself is
// never shown (it may be the proxy password's cipher text).
void reportUnusable(const Setting& setting, const QString& defaultValue)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    std::fprintf(stderr, "orvalen: the setting %s holds a value that cannot be used; %s\n", setting.name,
        defaultValue.isEmpty() ? "it reads as empty" : qPrintable(QStringLiteral("\"%1\" is used").arg(defaultValue)));
}

QString numbered(const char* stem, int number)
{
    return QLatin1String(stem) + QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

QString HotkeyName(int number)
{
    return numbered("Hotkey", number);
}

QString HotkeySelectedName(int number)
{
    return numbered("HotkeySelected", number);
}

std::span<const Setting> All()
{
    return kAll;
}

QStringList LegacyCopyNames()
{
    QStringList names;
    for (const char* name : kLegacyOrder) {
        if (qstrcmp(name, "*") == 0) {
            for (int i = 1; i <= kHotkeyCount; ++i)
                names << HotkeyName(i);
        } else {
            names << QLatin1String(name);
        }
    }
    return names;
}

QString Read(const Setting& setting)
{
    return Read(setting, setting.defaultText ? QString::fromLatin1(setting.defaultText) : QString());
}

QString Read(const Setting& setting, const QString& defaultValue)
{
    QString text = RegistryModule::GetRegistrySetting(
        kApp, kSection, QLatin1String(setting.name), defaultValue, setting.localMachine);
    if (text.isEmpty() || text == defaultValue)
        return text;
    if (std::optional<QString> value = usable(setting, text))
        return *value;
    reportUnusable(setting, defaultValue);
    return defaultValue;
}

void Write(const Setting& setting, const QString& value)
{
    RegistryModule::SaveRegistrySetting(kApp, kSection, QLatin1String(setting.name), value, setting.localMachine);
}

bool TryWrite(const Setting& setting, const QString& value)
{
    return TryWriteName(QLatin1String(setting.name), value, setting.localMachine);
}

bool TryWriteName(const QString& name, const QString& value, bool localMachine)
{
    return RegistryModule::TrySaveRegistrySetting(kApp, kSection, name, value, localMachine);
}

bool IsOn(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (ok)
        return n != 0.0;
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

QString OneZeroText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

QString TrueFalseText(bool on)
{
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace Settings
