#include "Hotkeys.h"

#include <QPointer>

#include <cstdio>
#include <iterator>

#include "GlobalHotKey.h"
#include "HotkeySubclass.h"
#include "platform/hotkeys/KeyGrabs.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "uiservices/StartupTables.h"

namespace grabs = platform::hotkeys;

namespace {

// One hotkey control: its name, its number among the 18 configurable ones (0 for a fixed key),
// its fixed virtual key, and the main-form action it runs.
struct Row {
    const char* name;
    int number;
    quint32 fixedKey;
    HotkeyActions::Action HotkeyActions::*action;
};

// clang-format off
constexpr Row kTable[] = {
    {"HotKeyPlaylist", 1, 0, &HotkeyActions::HotKeyPlaylist_HotkeyPressed},
    {"HotKeyPlayCD", 2, 0, &HotkeyActions::HotKeyPlayCD_HotkeyPressed},
    {"HotKeyPlay", 3, 0, &HotkeyActions::HotkeyPlay_HotkeyPressed},
    {"HotKeyPause", 4, 0, &HotkeyActions::HotkeyPause_HotkeyPressed},
    {"HotKeyStop", 5, 0, &HotkeyActions::HotkeyStop_HotkeyPressed},
    {"HotKeyNext", 6, 0, &HotkeyActions::HotkeyNext_HotkeyPressed},
    {"HotKeyRewind", 7, 0, &HotkeyActions::HotkeyRewind_HotkeyPressed},
    {"HotKeyFastForward", 8, 0, &HotkeyActions::HotkeyFastForward_HotkeyPressed},
    {"HotKeyFastBack", 9, 0, &HotkeyActions::HotkeyFastBack_HotkeyPressed},
    {"HotKeyOnTop", 10, 0, &HotkeyActions::HotKeyOnTop_HotkeyPressed},
    {"HotKeyPlaylistSearch", 11, 0, &HotkeyActions::HotKeyPlaylistSearch_HotkeyPressed},
    {"HotKeyShowBalloon", 12, 0, &HotkeyActions::HotKeyShowBalloon_HotkeyPressed},
    {"HotKeyMute", 13, 0, &HotkeyActions::HotKeyMute_HotkeyPressed},
    {"HotKeyVolDown", 14, 0, &HotkeyActions::HotKeyVolDown_HotkeyPressed},
    {"HotKeyVolUp", 15, 0, &HotkeyActions::HotKeyVolUp_HotkeyPressed},
    {"HotKeySleepTimer", 16, 0, &HotkeyActions::HotKeySleepTimer_HotkeyPressed},
    {"HotKeyAlarmClock", 17, 0, &HotkeyActions::HotKeyAlarmClock_HotkeyPressed},
    {"HotKeyOptions", 18, 0, &HotkeyActions::HotKeyOptions_HotkeyPressed},
    {"HotKeyPageDown", 0, 34, &HotkeyActions::HotKeyVolDown2_HotkeyPressed},
    {"HotKeyArrowDown", 0, 40, &HotkeyActions::HotKeyVolDown_HotkeyPressed},
    {"HotKeyPageUp", 0, 33, &HotkeyActions::HotKeyVolUp2_HotkeyPressed},
    {"HotKeyArrowUp", 0, 38, &HotkeyActions::HotKeyVolUp_HotkeyPressed},
    {"HotKeyArrowLeft", 0, 37, &HotkeyActions::HotKeyArrowLeft_HotkeyPressed},
    {"HotKeyArrowRight", 0, 39, &HotkeyActions::HotKeyArrowRight_HotkeyPressed},
};
// clang-format on
constexpr int kRows = int(std::size(kTable));
constexpr int kConfigurable = 18;
// Rows of the fixed keys, and the hotkeys the volume keys follow.
constexpr int kPageDownRow = 18;
constexpr int kArrowDownRow = 19;
constexpr int kPageUpRow = 20;
constexpr int kArrowUpRow = 21;
constexpr int kArrowLeftRow = 22;
constexpr int kArrowRightRow = 23;
constexpr int kVolDownNumber = 14;
constexpr int kVolUpNumber = 15;

// Every control is made disabled, without modifiers, on virtual key 18, until the load gives it
// its combination.
constexpr quint32 kCreatedKey = 18;
constexpr char kBuiltInLetters[] = "LCYPSNRFBTHWMDIZAO";

// The window-menu commands' hotkeys, in the commands' order (Play .. Next).
constexpr int kCommandRows[] = {2, 3, 4, 6, 8, 7, 5};

QPointer<Hotkeys>& instanceRef()
{
    static QPointer<Hotkeys> instance;
    return instance;
}

bool letterOrDigit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

QString readSetting(const QString& name, const QString& fallback)
{
    return RegistryModule::GetRegistrySetting(
        QStringLiteral("Orvalen"), QStringLiteral("Settings"), name, fallback, false);
}

void arm(GlobalHotKey* control, quint32 key)
{
    control->setAltKey(true);
    control->setCtrlKey(true);
    control->setVKey(key);
    control->setEnabled(true);
}

} // namespace

Hotkeys* Hotkeys::Load()
{
    QPointer<Hotkeys>& instance = instanceRef();
    if (!instance) {
        instance = new Hotkeys;
        instance->Form_Load();
    }
    return instance;
}

void Hotkeys::Unload()
{
    QPointer<Hotkeys>& instance = instanceRef();
    if (!instance)
        return;
    Hotkeys* window = instance;
    instance.clear();
    window->Form_Unload();
    // The window goes once the press that may have unloaded it has been handled; its last two
    // controls terminate now, as the window's end would stop them.
    for (const int row : {kPageUpRow, kPageDownRow})
        window->m_controls.at(row)->StopHotkey();
    window->deleteLater();
}

Hotkeys* Hotkeys::existing()
{
    return instanceRef();
}

HotkeyActions& Hotkeys::actions()
{
    static HotkeyActions a;
    return a;
}

Hotkeys::Hotkeys()
{
    setObjectName(QStringLiteral("Hotkeys"));
    const QVariantMap saved {
        {QStringLiteral("VKey"), kCreatedKey}, {QStringLiteral("WinKey"), false}, {QStringLiteral("Enabled"), false}};
    for (int row = 0; row < kRows; ++row) {
        auto* control = new GlobalHotKey(this);
        control->setObjectName(QLatin1String(kTable[row].name));
        control->ReadProperties(saved, HotkeySubclass::NewHotkeyWindow());
        connect(control, &GlobalHotKey::HotkeyPressed, this, [this, row] { runAction(row); });
        m_controls.append(control);
    }
}

Hotkeys::~Hotkeys() = default;

void Hotkeys::Form_Load()
{
    // The grabs go out together and their answers are read together: one round trip to the
    // display for all two dozen keys instead of one each, before the load returns, so whoever
    // loads the window finds the keys held or reported as refused, as with one grab at a time.
    grabs::openGrabBatch();
    for (int number = 1; number <= kConfigurable; ++number) {
        if (!SelectedFromSetting(readSetting(Settings::HotkeySelectedName(number), QStringLiteral("True"))))
            continue;
        const QString stored = readSetting(Settings::HotkeyName(number), QString(DefaultLetter(number)));
        arm(m_controls.at(number - 1), VirtualKeyFromSetting(stored, number));
        if (number == kVolDownNumber) {
            arm(m_controls.at(kPageDownRow), kTable[kPageDownRow].fixedKey);
            arm(m_controls.at(kArrowDownRow), kTable[kArrowDownRow].fixedKey);
        } else if (number == kVolUpNumber) {
            arm(m_controls.at(kPageUpRow), kTable[kPageUpRow].fixedKey);
            arm(m_controls.at(kArrowUpRow), kTable[kArrowUpRow].fixedKey);
        }
    }
    arm(m_controls.at(kArrowLeftRow), kTable[kArrowLeftRow].fixedKey);
    arm(m_controls.at(kArrowRightRow), kTable[kArrowRightRow].fixedKey);
    for (const grabs::Refusal& refusal : grabs::closeGrabBatch()) {
        for (GlobalHotKey* control : std::as_const(m_controls)) {
            if (control->hWnd() == refusal.window && control->hAtom() == refusal.id)
                control->RegistrationRefused(refusal.error);
        }
    }
}

void Hotkeys::Form_Unload()
{
    for (GlobalHotKey* control : std::as_const(m_controls))
        control->setEnabled(false);
    for (int row = 0; row < kRows; ++row) {
        if (row != kPageUpRow && row != kPageDownRow)
            m_controls.at(row)->StopHotkey();
    }
}

void Hotkeys::runAction(int row)
{
    // A copy, as the action may reinstall the actions while it runs.
    const HotkeyActions::Action action = actions().*kTable[row].action;
    if (action)
        action();
}

GlobalHotKey* Hotkeys::control(const QString& name) const
{
    for (GlobalHotKey* c : m_controls) {
        if (c->objectName() == name)
            return c;
    }
    return nullptr;
}

void Hotkeys::HotkeyRewind_HotkeyPressed()
{
    runAction(6);
}

void Hotkeys::HotkeyFastBack_HotkeyPressed()
{
    runAction(8);
}

void Hotkeys::HotkeyFastForward_HotkeyPressed()
{
    runAction(7);
}

void Hotkeys::HotkeyNext_HotkeyPressed()
{
    runAction(5);
}

void Hotkeys::HotKeyArrowLeft_HotkeyPressed()
{
    runAction(kArrowLeftRow);
}

void Hotkeys::HotKeyArrowRight_HotkeyPressed()
{
    runAction(kArrowRightRow);
}

QChar Hotkeys::DefaultLetter(int number)
{
    if (number < 1 || number > kConfigurable)
        return {};
    const QStringList& letters = OrvalenModule::HotkeyLetters;
    if (number - 1 < letters.size() && !letters.at(number - 1).isEmpty())
        return letters.at(number - 1).at(0);
    return QLatin1Char(kBuiltInLetters[number - 1]);
}

quint32 Hotkeys::VirtualKeyFromSetting(const QString& stored, int number)
{
    const QChar fallback = DefaultLetter(number);
    if (stored.isEmpty())
        return fallback.unicode();
    const QChar first = stored.at(0);
    if (first >= u'a' && first <= u'z')
        return first.toUpper().unicode();
    if (letterOrDigit(first))
        return first.unicode();
    // The options window stores only A-Z and 0-9; any other character's code is some other key
    // ("y" would be F10), so the hotkey keeps its own letter.
    std::fprintf(stderr, "orvalen: the setting %s holds \"%s\", not a letter or digit; Ctrl+Alt+%s is used\n",
        qPrintable(Settings::HotkeyName(number)), qPrintable(stored), qPrintable(QString(fallback)));
    return fallback.unicode();
}

bool Hotkeys::SelectedFromSetting(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool number = false;
    const double value = text.toDouble(&number);
    return number ? value != 0.0 : true;
}

QString Hotkeys::LoadedLetter(int command)
{
    const Hotkeys* window = existing();
    if (!window || command < 0 || command >= int(std::size(kCommandRows)))
        return QString();
    const GlobalHotKey* control = window->m_controls.at(kCommandRows[command]);
    const QChar key(char16_t(control->VKey()));
    // A hotkey that is off still holds the created key 18, which is no character to show.
    return control->Enabled() && letterOrDigit(key) ? QString(key) : QString();
}
