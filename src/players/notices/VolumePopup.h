#pragma once

#include <QString>

#include "NoticeWindow.h"

class QLabel;
class QTimer;

// The volume notice, titled "Volume": the new speaker volume for one and a half seconds after a
// volume or mute key, in the frame and place of the current-song notice. Its width never
// changes: a text longer than its label is cut at both ends. One instance, loaded on the first
// Popup and unloaded on every close.
class VolumePopup : public notices::NoticeWindow {
    Q_OBJECT
public:
    static VolumePopup* instance();
    static VolumePopup* existing();
    static void UnloadIfLoaded();

    // Shows `text` (" (Muted)" added to a volume while the speakers are muted). `x` and `y`
    // would place a notice beside a hiding panel whose edge is unknown; the panel never hides
    // here, so they go unused.
    void Popup(const QString& text, int x = -1, int y = -1);

    // The text label and the close timer (1500 ms): while the notice is shown, the volume
    // actions replace the text and restart the timer without moving the window.
    QLabel* VolumeMsg() const { return m_volumeMsg; }
    QTimer* Timer1() const { return m_timer1; }

    // The text shown for `text` with the speakers muted or not. The mute action's own text
    // stays as it is.
    static QString TextFor(const QString& text, bool muted);

    static constexpr int kClientHeight = 900;
    static constexpr int kStripBottom = 840;
    static constexpr int kMsgLeft = 270;
    static constexpr int kMsgTop = 450;
    static constexpr int kMsgWidth = 1050;
    static constexpr int kMsgHeight = 240;
    static constexpr int kCloseMs = 1500;
    // 2 x 270 + 1050 + 90: the label keeps its width, so the notice does too.
    static constexpr int kOuterWidth = 2 * kMsgLeft + kMsgWidth + 90;

private:
    VolumePopup();
    ~VolumePopup() override;
    void Form_Unload() override;

    QLabel* m_volumeMsg = nullptr;
    QTimer* m_timer1 = nullptr;
};
