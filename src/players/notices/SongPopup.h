#pragma once

#include <QString>

#include <functional>

#include "NoticeWindow.h"

class QLabel;
class QTimer;

// The current-song notice, titled "Current Song": one line of text about the song that plays,
// at the bottom-right corner of the work area. It never takes the focus, stays above other
// windows and closes itself after five seconds unless the pointer rests on the tray icon. One
// instance, loaded on first use and unloaded on every close.
class SongPopup : public notices::NoticeWindow {
    Q_OBJECT
public:
    static SongPopup* instance();
    static SongPopup* existing();
    // Unloads the notice; nothing when it is not loaded.
    static void UnloadIfLoaded();

    // What unloading switches off in the active player: its timer that rewrites the notice.
    static std::function<void()>& PlayerNoticeTimerOff();

    // Shows the notice with `text`, laid out and placed again even when the text is the same.
    void Popup(const QString& text);

    // The text; assigning a different one lays the notice out and places it again.
    QLabel* SongTitle() const { return m_songTitle; }
    void SetSongTitle(const QString& text);
    // The close timer, 5000 ms; the main window and the players restart it and change its
    // interval.
    QTimer* Timer3() const { return m_timer3; }

    static constexpr int kClientHeight = 1020;
    static constexpr int kStripBottom = 960;
    static constexpr int kTitleLeft = 195;
    static constexpr int kTitleTop = 435;
    static constexpr int kCloseMs = 5000;

    // The outer width for a text of this width (twips): the text's margin on each side and
    // the frame.
    static int OuterWidthFor(int textWidthTwips);

private:
    SongPopup();
    ~SongPopup() override;
    void Form_Unload() override;
    void SongTitle_Change();
    void Timer3_Timer();

    QLabel* m_songTitle = nullptr;
    QTimer* m_timer3 = nullptr;
};
