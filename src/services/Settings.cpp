#include "Settings.h"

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
    return RegistryModule::GetRegistrySetting(
        kApp, kSection, QLatin1String(setting.name), defaultValue, setting.localMachine);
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
