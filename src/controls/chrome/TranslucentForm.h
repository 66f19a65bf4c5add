#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/ui/Units.h"

// The translucency of one pop-up window, kept by the window itself: created while it loads,
// attached to it through setHWnd (the window becomes layered and fully opaque), given an Alpha
// whenever its opacity should change, and destroyed when it unloads (the window loses the
// layered style). Besides the alpha mode it has a colour-key mode, in which pixels of ColorKey
// are left out of the window.
//
// The getters report what the window shows: a new Alpha or ColorKey in the current mode is kept
// only when it was really applied. Without layered-window support (taken once, at creation) the
// object ignores hWnd, Alpha and ColorKey.
class TranslucentForm {
public:
    using OleColor = platform::ui::OleColor;

    static constexpr int kModeNone = 0;
    static constexpr int kModeColorKey = 1;
    static constexpr int kModeAlpha = 2;
    static constexpr OleColor kDefaultColorKey = 0x8000000Fu; // the system button face

    TranslucentForm();
    ~TranslucentForm();
    TranslucentForm(const TranslucentForm&) = delete;
    TranslucentForm& operator=(const TranslucentForm&) = delete;

    quint8 Alpha() const { return m_alpha; }
    void setAlpha(quint8 alpha);

    OleColor ColorKey() const { return m_colorKey; }
    void setColorKey(OleColor color);

    QWidget* hWnd() const { return m_hWnd; }
    void setHWnd(QWidget* window);

    int Mode() const { return m_mode; }
    // 0 none, 1 colour key, 2 alpha; any other value is ignored.
    void setMode(int mode);

    bool Supported() const { return m_supported; }

private:
    bool RemoveLayeredStyle(QWidget* window);
    bool AddLayeredStyle(QWidget* window);
    bool ApplyLayering(QWidget* window);

    bool m_supported;
    QPointer<QWidget> m_hWnd;
    quint8 m_alpha = 255;
    OleColor m_colorKey = kDefaultColorKey;
    int m_mode = kModeAlpha;
};
