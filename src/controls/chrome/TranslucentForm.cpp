/*
 * Keeps one window's layered style in step with three stored values: mode, alpha and colour key.
 * Attaching a window goes through AddLayeredStyle, a change of mode through ApplyLayering, and a
 * new value within the current mode only rewrites the attribute. Detaching, mode none and
 * destruction all end in RemoveLayeredStyle.
 */
#include "TranslucentForm.h"

#include "Translucent.h"
#include "services/CommonRoutines.h"

using Translucent::LWA_ALPHA;
using Translucent::LWA_COLORKEY;

namespace {

constexpr quint8 kOpaque = 255;

} // namespace

TranslucentForm::TranslucentForm()
    : m_supported(CommonRoutines::LayeredWindowsSupported)
{
}

TranslucentForm::~TranslucentForm()
{
    RemoveLayeredStyle(m_hWnd);
}

bool TranslucentForm::RemoveLayeredStyle(QWidget* window)
{
    if (!window)
        return false;
    // Opacity goes back to 255 first, because attributes are refused once the style is off.
    Translucent::SetLayeredWindowAttributes(window, 0, kOpaque, LWA_ALPHA);
    return Translucent::SetLayeredStyle(window, false);
}

bool TranslucentForm::AddLayeredStyle(QWidget* window)
{
    if (!window)
        return false;
    if (!Translucent::SetLayeredStyle(window, true))
        return false;
    // A window starts fully opaque in the alpha sense whatever the mode: a colour key takes
    // effect only when ColorKey or Mode is set again.
    m_alpha = kOpaque;
    return Translucent::SetLayeredWindowAttributes(window, 0, kOpaque, LWA_ALPHA);
}

bool TranslucentForm::ApplyLayering(QWidget* window)
{
    if (!window || m_mode == kModeNone)
        return false;
    // Dropping and restoring the style clears whatever attributes the window had.
    if (!Translucent::SetLayeredStyle(window, false) || !Translucent::SetLayeredStyle(window, true))
        return false;
    if (m_mode == kModeColorKey)
        return Translucent::SetLayeredWindowAttributes(window, m_colorKey, 0, LWA_COLORKEY);
    return Translucent::SetLayeredWindowAttributes(window, 0, m_alpha, LWA_ALPHA);
}

void TranslucentForm::setHWnd(QWidget* window)
{
    if (!m_supported)
        return;
    // The old window must lose its style before m_hWnd is overwritten. A null window just
    // detaches.
    RemoveLayeredStyle(m_hWnd);
    m_hWnd = window;
    AddLayeredStyle(window);
}

void TranslucentForm::setAlpha(quint8 alpha)
{
    if (!m_supported)
        return;
    // ApplyLayering reads m_mode and m_alpha, so both are stored before the call. In colour-key
    // mode, setAlpha(128) stores 128, switches to mode 2 and relayers the window with 128.
    if (m_mode != kModeAlpha) {
        m_alpha = alpha;
        m_mode = kModeAlpha;
        ApplyLayering(m_hWnd);
        return;
    }
    if (Translucent::SetLayeredWindowAttributes(m_hWnd, 0, alpha, LWA_ALPHA))
        m_alpha = alpha;
}

void TranslucentForm::setColorKey(OleColor color)
{
    if (!m_supported)
        return;
    if (m_mode != kModeColorKey) {
        m_colorKey = color;
        m_mode = kModeColorKey;
        ApplyLayering(m_hWnd);
        return;
    }
    if (Translucent::SetLayeredWindowAttributes(m_hWnd, color, 0, LWA_COLORKEY))
        m_colorKey = color;
}

void TranslucentForm::setMode(int mode)
{
    // The stored alpha and colour key survive mode none, so a later setMode(2) applies the old
    // alpha again.
    if (mode == kModeNone) {
        m_mode = kModeNone;
        RemoveLayeredStyle(m_hWnd);
    } else if (mode == kModeColorKey || mode == kModeAlpha) {
        m_mode = mode;
        ApplyLayering(m_hWnd);
    }
}
