#pragma once

#include <QWidget>

#include "SleepCountdown.h"

class PushButton;
class QLabel;
class QTimer;

// The end countdown: the last minute of a sleep period. The sleep timer loads it, sets its
// layout, starts Timer1, shows it and unloads itself. It counts 60 seconds down with a Cancel
// button; when the count has run out it closes the CD player, the playlist editor and the audio
// player, puts the master mute back as the sleep timer found it, and then closes itself or,
// when ShutdownMessage is visible, asks the computer to power off.
//
// An accepted power-off request leaves the program through its normal closing steps. A refused
// or failed one is shown and logged, and the program keeps running with its players closed:
// ending it would only hide why the computer is still on.
class SleepExecute : public QWidget {
    Q_OBJECT
public:
    inline static const QString kShutdownText = QStringLiteral("(the computer will be shut down)");
    // Client size and the compact layout without the shut-down line, twips.
    static constexpr int kWidth = 4800;
    static constexpr int kHeight = 3495;
    static constexpr int kCompactHeight = 2985;
    static constexpr int kCancelTop = 2760;
    static constexpr int kCompactCancelTop = 2160;
    static constexpr int kTickMs = 1000;
    // The request at the end: shut down, force, power off.
    static constexpr qint32 kEndFlags = 13;

    // The window, loaded (not shown) when it is not; existing() never loads.
    static SleepExecute* instance();
    static SleepExecute* existing();

    // The old system's shut-down routines, kept as members for their callers.
    static bool ShutdownSystem(qint32 flags);
    static bool IsNT();

    // Hides the shut-down line, moves Cancel up and shortens the window.
    void setCompactLayout();
    int SecondsLeft() const { return m_counter.SecondsLeft(); }

    void Timer1_Timer();
    void cancelButton_Click();
    // Hides the window and releases it; harmless when already unloaded.
    void Unload();

    QLabel* Label1 = nullptr;
    QLabel* CounterDisplay = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* ShutdownMessage = nullptr;
    PushButton* cancelButton = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    SleepExecute();
    void ShowCountdown();
    void runEndActions();
    void shutDown();

    SleepCountdown::EndCounter m_counter;
    bool m_unloaded = false;
    bool m_ending = false;
};
