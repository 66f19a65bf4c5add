#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <array>

#include "widgets/CaptionOwner.h"

class BalloonHelp;
class NewHeader;
class NumberBox;
class PushButton;
class QFrame;
class QLabel;
class QTimer;
class TransCheck;
class TransRadio;
class UpDown;

// The sleep timer window: the user sets the minutes, chooses music from the current audio
// playlist or an audio CD, may ask for the computer to be shut down at the end, and turns the
// timer on. Turning on unmutes the master volume, starts the music and counts the minutes down;
// with one minute left the window hands over to the end countdown (SleepExecute) and unloads.
//
// One instance, loaded on first use (instance()) and unloaded when closed; it always loads
// switched off, and nothing of a countdown survives its unload. The on/off state is the
// caption of sleepButton: "Turn &On" means off, "Turn &Off" on. The countdown reads the time
// through SleepCountdown's clock and computes the minutes left afresh at every tick.
class SleepTimer : public QWidget, public CaptionOwner {
    Q_OBJECT
public:
    inline static const QString kTurnOn = QStringLiteral("Turn &On");
    inline static const QString kTurnOff = QStringLiteral("Turn &Off");
    inline static const QString kCaption = QStringLiteral(" Sleep Timer");
    inline static const QString kTitle = QStringLiteral("Sleep Timer");
    inline static const QString kIdleMessage = QStringLiteral("Orvalen sleep timer");
    inline static const QString kTrayTurnOn = QStringLiteral("Turn On Sleep Timer");
    inline static const QString kTrayTurnOff = QStringLiteral("Turn Off Sleep Timer");
    // Client size, twips.
    static constexpr int kWidth = 4800;
    static constexpr int kHeight = 3600;
    // The countdown's tick, the clock's and the marquee's (about 64 steps a second, the rate
    // the old system timer gave a 1 ms request).
    static constexpr int kCountdownMs = 60000;
    static constexpr int kClockMs = 1000;
    static constexpr int kMarqueeMs = 16;
    static constexpr int kHoverMs = 100;

    // The window, loaded (not shown) when it is not; existing() never loads.
    static SleepTimer* instance();
    static SleepTimer* existing();

    bool ColorsChanged() const { return m_colorsChanged; }
    void setColorsChanged(bool changed) { m_colorsChanged = changed; }

    // True while the countdown runs: the button's caption is "Turn &Off".
    bool IsOn() const;
    QDateTime SleepEnd() const { return m_sleepEnd; }
    // The marquee's left edge in twips inside Picture2.
    double MessageLeft() const { return m_messageLeft; }

    void Form_Activate();
    void SetTranslucency();
    void Header_FormClose() override;
    void Header_FormMinimize() override;
    // The small window menu (Minimize, Close) at the pointer.
    void IconImage_Click();
    // The on/off toggle.
    void sleepButton_Click();
    void resetButton_Click();
    void UpDown1_UpClick();
    void UpDown1_DownClick();
    // index 1 the playlist, 2 the CD.
    void playOption_Click(int index);
    void Check1_Click();
    void playlistButton_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    // The countdown tick; false when it handed over, the window then being unloaded.
    bool Timer3_Timer();
    void Timer7_Timer();
    // The unload steps, then the window goes; harmless when already unloaded.
    void Unload();

    // Controls, named as the window's report shows them.
    PushButton* sleepButton = nullptr;
    NumberBox* SleepTime = nullptr;
    UpDown* UpDown1 = nullptr;
    PushButton* resetButton = nullptr;
    // Elements 1 and 2; element 0 is unused.
    std::array<TransRadio*, 3> playOption {};
    PushButton* playlistButton = nullptr;
    TransCheck* Check1 = nullptr;
    QFrame* Picture2 = nullptr;
    QLabel* lblMessage = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* SleepImage = nullptr;
    QLabel* IconImage = nullptr;
    NewHeader* Header = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QTimer* Timer7 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SleepTimer();
    void buildControls();
    void Form_Load();
    void Form_Resize();
    void Form_KeyUp(int keyCode, int shift);
    void SleepTime_Change();
    void SetSleepEnd();
    void ShowSleepMessage();
    void ShowSleepTitle();
    void showMarqueeText(const QString& text);
    void StartSleepExecute();
    void StartSleepMusic();
    void PlaySleepPlaylist();
    void PlaySleepCD();
    void CheckSleepPlaylist();
    void SetControlTips(bool on);
    void showStatePicture(bool on);
    void savePosition();
    void centre(bool save);

    BalloonHelp* m_balloons = nullptr;
    QDateTime m_sleepEnd;
    double m_messageLeft = 0;
    double m_messageWidth = 0;
    bool m_colorsChanged = false;
    bool m_executePending = false;
    bool m_tipsShown = false;
    bool m_cursorOver = false;
    bool m_unloaded = false;
    bool m_minimised = false;
    bool m_shownOnce = false;
};
