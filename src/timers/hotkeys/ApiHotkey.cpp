#include "ApiHotkey.h"

#include <cstdio>

#include "GlobalHotKey.h"
#include "HotkeySubclass.h"
#include "platform/hotkeys/GlobalAtoms.h"
#include "platform/hotkeys/KeyGrabs.h"

namespace grabs = platform::hotkeys;

namespace {

// The atom-name digits: three at least, as "000" formats.
constexpr int kAtomKeyDigits = 3;

} // namespace

void ApiHotkey::setBit(quint32 bit, bool on)
{
    m_modifier = on ? (m_modifier | bit) : (m_modifier & ~bit);
}

bool ApiHotkey::AltKey() const
{
    return m_modifier & grabs::kModAlt;
}

void ApiHotkey::setAltKey(bool on)
{
    setBit(grabs::kModAlt, on);
}

bool ApiHotkey::ControlKey() const
{
    return m_modifier & grabs::kModControl;
}

void ApiHotkey::setControlKey(bool on)
{
    setBit(grabs::kModControl, on);
}

bool ApiHotkey::ShiftKey() const
{
    return m_modifier & grabs::kModShift;
}

void ApiHotkey::setShiftKey(bool on)
{
    setBit(grabs::kModShift, on);
}

bool ApiHotkey::WinKey() const
{
    return m_modifier & grabs::kModWin;
}

void ApiHotkey::setWinKey(bool on)
{
    setBit(grabs::kModWin, on);
}

bool ApiHotkey::MatchedKey(const ApiHotkey& other) const
{
    return AltKey() == other.AltKey() && ControlKey() == other.ControlKey() && ShiftKey() == other.ShiftKey()
        && VKey() == other.VKey() && WinKey() == other.WinKey();
}

QString ApiHotkey::UniqueKey() const
{
    return HotkeySubclass::WindowKey(m_hWnd);
}

QString ApiHotkey::UniqueAtomName() const
{
    QString name;
    if (WinKey())
        name += QStringLiteral("WIN+");
    if (ShiftKey())
        name += QStringLiteral("SHIFT+");
    if (ControlKey())
        name += QStringLiteral("CONTROL+");
    if (AltKey())
        name += QStringLiteral("ALT+");
    return name + QStringLiteral("%1").arg(m_vkey, kAtomKeyDigits, 10, QLatin1Char('0'));
}

void ApiHotkey::ReadFromAtom(quint32 atom)
{
    const QString name = grabs::atomName(atom);
    if (name.contains(QLatin1String("WIN+")))
        setWinKey(true);
    if (name.contains(QLatin1String("SHIFT+")))
        setShiftKey(true);
    if (name.contains(QLatin1String("CONTROL+")))
        setControlKey(true);
    if (name.contains(QLatin1String("ALT+")))
        setAltKey(true);
    // A name that does not end in digits leaves the key as it was.
    bool number = false;
    const uint key = (QLatin1Char('0') + name.right(kAtomKeyDigits)).toUInt(&number);
    if (number)
        m_vkey = key;
}

void ApiHotkey::Register()
{
    if (m_hAtom != 0)
        grabs::deleteAtom(m_hAtom);
    m_hAtom = grabs::addAtom(UniqueAtomName());
    const int error = grabs::registerHotKey(m_hWnd, m_hAtom, m_modifier, m_vkey);
    m_hKey = error == 0 ? 1 : 0;
    if (error > 0)
        reportRefusal(error);
}

void ApiHotkey::Refused(int error)
{
    m_hKey = 0;
    reportRefusal(error);
}

void ApiHotkey::reportRefusal(int error)
{
    // Every refused combination is named once on stderr: at load nobody hears the error event,
    // and a hotkey that stays silent should not leave the user guessing. Without a display the
    // grab layer has said so once for the whole run.
    if (error != grabs::kNoDisplay)
        std::fprintf(stderr, "orvalen: the hotkey %s (%s) is not available: %s\n",
            qPrintable(grabs::combinationText(m_modifier, m_vkey)), qPrintable(UniqueAtomName()),
            qPrintable(grabs::errorText(error)));
    // At load the control is not in the registry yet: nothing is raised then.
    if (GlobalHotKey* control = HotkeySubclass::FindHotkeyControl(UniqueKey()))
        control->RaiseError(grabs::errorText(error).trimmed(), QStringLiteral("ApiHotkey:Register"));
}

void ApiHotkey::Unregister()
{
    if (m_hAtom == 0)
        return;
    grabs::unregisterHotKey(m_hWnd, m_hAtom);
    grabs::deleteAtom(m_hAtom);
    m_hAtom = 0;
}
