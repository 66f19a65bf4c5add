/*
 * Keeps a key combination as properties and mirrors it into an ApiHotkey, which does the
 * registering. ReadProperties ties the control to a window and enters it in the registry, through
 * which refusals find their way back to RaiseError. StopHotkey ends this by dropping the
 * ApiHotkey, after which the setters only store values.
 */
#include "GlobalHotKey.h"

#include "HotkeySubclass.h"
#include "widgets/PropertyBag.h"

namespace {

// Reading and writing share these defaults, and the header's member initialisers hold the same
// values, so change them together.
constexpr bool kDefaultAlt = false;
constexpr bool kDefaultShift = false;
constexpr bool kDefaultCtrl = false;
constexpr quint32 kDefaultVKey = 65;
constexpr bool kDefaultWin = true;
constexpr bool kDefaultEnabled = true;

} // namespace

GlobalHotKey::GlobalHotKey(QObject* parent)
    : QObject(parent)
    , m_api(std::make_unique<ApiHotkey>())
{
}

GlobalHotKey::~GlobalHotKey()
{
    StopHotkey();
}

void GlobalHotKey::copyKeysToApi()
{
    m_api->setAltKey(m_alt);
    m_api->setShiftKey(m_shift);
    m_api->setControlKey(m_ctrl);
    m_api->setWinKey(m_win);
    m_api->setVKey(m_vkey);
}

void GlobalHotKey::applyKeyChange()
{
    m_changed = true;
    if (!m_api)
        return;
    // Register keeps its atom even when refused, so a new combination is tried after a refusal as
    // well.
    const bool held = m_api->hAtom() != 0;
    if (held)
        m_api->Unregister();
    // Copied even when nothing is held, so a later setEnabled(true) registers the current keys.
    copyKeysToApi();
    if (held)
        m_api->Register();
}

void GlobalHotKey::changeKey(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    applyKeyChange();
}

void GlobalHotKey::setAltKey(bool on)
{
    changeKey(m_alt, on);
}

void GlobalHotKey::setShiftKey(bool on)
{
    changeKey(m_shift, on);
}

void GlobalHotKey::setCtrlKey(bool on)
{
    changeKey(m_ctrl, on);
}

void GlobalHotKey::setWinKey(bool on)
{
    changeKey(m_win, on);
}

void GlobalHotKey::setVKey(quint32 key)
{
    if (m_vkey == key)
        return;
    m_vkey = key;
    applyKeyChange();
}

void GlobalHotKey::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    m_changed = true;
    if (!m_api)
        return;
    if (on)
        m_api->Register();
    else
        m_api->Unregister();
}

void GlobalHotKey::RaiseKeyPressEvent(quint32 virtualKey, quint32 modifiers)
{
    // A scratch object that is never registered; MatchedKey compares the four modifier flags and
    // the key, so other modifier bits are ignored.
    ApiHotkey pressed;
    pressed.setVKey(virtualKey);
    pressed.setModifier(modifiers);
    if (m_api && pressed.MatchedKey(*m_api))
        Q_EMIT HotkeyPressed();
}

void GlobalHotKey::StopHotkey()
{
    if (m_window != 0)
        HotkeySubclass::UnsubclassHotkeyWindow(m_window);
    if (m_api) {
        // Unregister needs the window and atom stored in the object, so it runs before the reset.
        m_api->Unregister();
        m_api.reset();
    }
}

void GlobalHotKey::RaiseError(const QString& text, const QString& source)
{
    Q_EMIT ErrorOccured(text, source);
}

void GlobalHotKey::RegistrationRefused(int error)
{
    if (m_api)
        m_api->Refused(error);
}

void GlobalHotKey::ReadProperties(const QVariantMap& bag, quint32 window)
{
    using controls::BagRead;
    // The fields are set directly, so loading neither marks the control as changed nor registers
    // anything by itself.
    m_alt = BagRead(bag, QStringLiteral("AltKey"), kDefaultAlt).toBool();
    m_shift = BagRead(bag, QStringLiteral("ShiftKey"), kDefaultShift).toBool();
    m_ctrl = BagRead(bag, QStringLiteral("CtrlKey"), kDefaultCtrl).toBool();
    m_vkey = BagRead(bag, QStringLiteral("VKey"), kDefaultVKey).toUInt();
    m_win = BagRead(bag, QStringLiteral("WinKey"), kDefaultWin).toBool();
    m_enabled = BagRead(bag, QStringLiteral("Enabled"), kDefaultEnabled).toBool();
    if (window == 0 || !m_api)
        return;
    m_window = window;
    copyKeysToApi();
    // Set before Register, which passes this window on, and before UniqueKey, which is built from
    // it.
    m_api->sethWnd(window);
    // Registered before it enters the registry: a refusal at load raises no event.
    if (m_enabled)
        m_api->Register();
    HotkeySubclass::SubclassHotkeyWindow(window);
    HotkeySubclass::AddHotkeyControl(UniqueKey(), this);
}

void GlobalHotKey::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, QStringLiteral("AltKey"), m_alt, kDefaultAlt);
    BagWrite(bag, QStringLiteral("ShiftKey"), m_shift, kDefaultShift);
    BagWrite(bag, QStringLiteral("CtrlKey"), m_ctrl, kDefaultCtrl);
    BagWrite(bag, QStringLiteral("VKey"), m_vkey, kDefaultVKey);
    BagWrite(bag, QStringLiteral("WinKey"), m_win, kDefaultWin);
    BagWrite(bag, QStringLiteral("Enabled"), m_enabled, kDefaultEnabled);
}
