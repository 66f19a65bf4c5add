#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <array>

#include "AlarmSchedule.h"
#include "platform/media/MediaModule.h"
#include "widgets/CaptionOwner.h"

class BalloonHelp;
class NewHeader;
class PushButton;
class QKeyEvent;
class QLabel;
class QTimeEdit;
class QTimer;
class TransCheck;
class TransRadio;

// The alarm clock window: the on/off button, the alarm time, the weekdays and what to play, and
// the schedule that rings, snoozes and resets. The schedule runs only while the window is
// loaded; closing or minimising only hides it. It really unloads only while
// CommonRoutines::ExitInProgress is set (program exit, the tray menu's alarm switch).
//
// Positions and sizes are twips; the client area is 3765 x 5130 as designed, the window grows to
// the reference caption height + 5610 while it rings or snoozes and is caption + 5160 otherwise.
class AlarmClock : public QWidget, public CaptionOwner {
    Q_OBJECT
    Q_PROPERTY(bool ColorsChanged READ ColorsChanged WRITE setColorsChanged)

public:
    static constexpr int kClientWidth = 3765;
    static constexpr int kDesignedClientHeight = 5130;
    static constexpr int kNormalHeight = 5160;
    static constexpr int kRingingHeight = 5610;
    static constexpr int kButtonsHiddenTop = 6000;
    static constexpr int kButtonsShownTop = 4965;
    static constexpr int kMarqueeStepTwips = 5;
    static constexpr int kMarqueeIntervalMs = 16; // about 64 steps a second
    static constexpr int kPlaylistCheckMs = 60000;
    static constexpr int kHoverIntervalMs = 100;
    static constexpr int kAfterRingMs = 50;
    // While the window is hidden the check sleeps until a second before the alarm, waking at
    // least this often where the system does not tell of a changed clock.
    static constexpr int kHiddenCheckLongestSeconds = 30;

    // The one window: loaded on first use (which runs its load), or the one already loaded.
    static AlarmClock* Load();
    static AlarmClock* existing();
    // Unloads the window as a close would: it only hides unless ExitInProgress is set.
    static void Unload();
    // The tray menu's opener: normal state, shown, the day boxes and play options visible.
    static void ShowFromTray();

    bool ColorsChanged() const { return m_colorsChanged; }
    void setColorsChanged(bool changed) { m_colorsChanged = changed; }

    void Form_Activate();
    void SetTranslucency();
    void Header_FormClose() override;
    void Header_FormMinimize() override;
    void resetButton_Click();
    void snoozeButton_Click();
    void alarmButton_Click();

    // The schedule's timers, reachable for tests.
    void Timer3_Timer();
    // The system's wall clock was set: the check runs at once and measures its sleep again.
    void ClockWasSet();
    void Timer6_Timer();
    void Timer4_Timer();
    void SetNextAlarm();
    void CheckAlarmPlaylist();

    // What the options window's Apply recolours: the caption bar, the weekday boxes (1..7) and
    // the play options (0..3), which keep a copy of the background they stand on.
    NewHeader* Header() const { return m_header; }
    TransCheck* Days(int day) const { return m_days[size_t(day)]; }
    TransRadio* playOption(int index) const { return m_playOption[size_t(index)]; }

    const AlarmSchedule& Schedule() const { return m_schedule; }
    bool IsMinimized() const { return m_minimized; }
    bool SoundPlaying() const { return m_sound.IsPlaying(); }
    QString AlarmFilePath() const { return m_alarmFilePath; }
    bool ReminderShown() const { return m_reminderShown; }
    QTimer* Timer3() const { return m_timer3; }
    QTimer* Timer4() const { return m_timer4; }
    QTimer* Timer6() const { return m_timer6; }
    BalloonHelp* Balloons() const { return m_balloons; }

    // The built-in alarm sound, a PCM WAVE image from the program's resources.
    static QByteArray AlarmSoundImage();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AlarmClock();
    ~AlarmClock() override;

    void buildControls();
    void Form_Load();
    // The closing steps; true when the window really unloads.
    bool Form_QueryUnload();
    void Form_KeyUp(int keyCode, int shift);
    // Top and left of the default place: centred across, above the middle down (twips).
    double defaultTop() const;
    double defaultLeft() const;
    void placeAtDefault();
    void storePlace();
    int workAreaWidth() const;
    int workAreaHeight() const;
    void setHeightTwips(int height);
    // Snooze's and Reset's close of the players, once no wait is open on the window's thread.
    static void unloadPlayersAfterWaits();
    void switchOnDisplay(bool on);
    void startCheck();
    void paceCheck();
    void showReminder();

    void Ring();
    // The ring's steps after each of its yields.
    void ringPlay();
    void ringShow();
    // The check's steps after its yield.
    void afterCheck();
    void PlayAlarmSound();
    void PlayAlarmPlaylist();
    void PlayAlarmCD();
    void startAudioFile();
    void restoreContinuousPlay();
    void setRingButtons(bool shown);
    // Ends the ring's moment on top at once when the ring is answered within it.
    void endRingOnTop();
    // The end of the ring's moment on top: its timer stopped, the window out of the top layer.
    void leaveTheTop();

    void AlarmTime_Change();
    void Days_Click(int index);
    void playOption_Click(int index);
    void ShowOptionButtons(int index);
    void ClearAlarmFile();
    void playlistButton_Click();
    void fileButton_Click();
    void IconImage_Click();
    void SetControlTips();
    void RefreshOptionControls();
    void setDaysAndOptionsVisible();
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer5_Timer();
    void Timer7_Timer();
    bool alarmOn() const;

    AlarmSchedule m_schedule;
    platform::media::LoopingSound m_sound;
    QByteArray m_soundImage;

    NewHeader* m_header = nullptr;
    QLabel* m_iconImage = nullptr;
    QWidget* m_picture1 = nullptr;
    QLabel* m_lblTime = nullptr;
    QWidget* m_picture2 = nullptr;
    QLabel* m_lblMessage = nullptr;
    PushButton* m_alarmButton = nullptr;
    QLabel* m_alarmImage = nullptr;
    QTimeEdit* m_alarmTime = nullptr;
    std::array<TransCheck*, 8> m_days {}; // 1..7
    std::array<TransRadio*, 4> m_playOption {};
    PushButton* m_playlistButton = nullptr;
    PushButton* m_fileButton = nullptr;
    QLabel* m_lblFileName = nullptr;
    PushButton* m_snoozeButton = nullptr;
    PushButton* m_resetButton = nullptr;
    BalloonHelp* m_balloons = nullptr;

    QTimer* m_timer1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_timer3 = nullptr;
    QTimer* m_timer4 = nullptr;
    QTimer* m_timer5 = nullptr;
    QTimer* m_timer6 = nullptr;
    QTimer* m_timer7 = nullptr;

    double m_marqueeLeft = 0;
    QString m_daysText;
    QString m_alarmFilePath;
    QString m_fileDialogFolder;
    bool m_daysLoading = false;
    bool m_firstActivation = true;
    bool m_cursorOver = false;
    bool m_tipsShown = false;
    bool m_reminderShown = false;
    bool m_colorsChanged = false;
    bool m_minimized = false;
    bool m_unloading = false;
    bool m_ringing = false;
    bool m_activatedSinceShow = false;
    // The audio player's continuous-play setting before the latest ring, when that ring was a
    // file ring.
    bool m_savedContinuousPlay = false;
    bool m_haveSavedContinuousPlay = false;
    // Ticks of Timer4 spent waiting for an audio-file ring's file to reach the audio player.
    int m_handOverTicks = 0;
};
