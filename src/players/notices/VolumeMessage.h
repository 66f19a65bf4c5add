#pragma once

#include <QWidget>

class QLabel;
class QTimer;

// The speaker-volume reminder: four centred lines in large red letters saying that the alarm
// clock is running and the speakers must be loud enough. The tray menu reuses it in a short
// two-line form (OrvalenModule::VolumeMessageFromTray set before it loads) with its own texts in
// the first two lines. It sits centred 300 twips above the bottom of the work area and closes
// after 7 seconds, or at once on any click or key. One instance, loaded on first use.
class VolumeMessage : public QWidget {
    Q_OBJECT
public:
    // Loads the reminder (reading and clearing the tray flag) without showing it, so a caller can
    // replace the first two lines first.
    static VolumeMessage* Load();
    static VolumeMessage* existing();
    static void UnloadIfLoaded();

    // Shows the reminder with the keyboard focus, so that any key closes it. A window shown and
    // activated in the same step (the alarm clock that shows the reminder while it loads) does
    // not keep the focus from it; a caller that gives the focus elsewhere afterwards, as the
    // tray's sleep switch does, lets the events run first.
    void Display();

    QLabel* Label(int number) const;
    QTimer* Timer1() const { return m_timer1; }
    void Unload();
    bool Unloaded() const { return m_unloaded; }

    static constexpr int kClientWidth = 5040;
    static constexpr int kClientHeight = 2190;
    static constexpr int kTrayClientHeight = 1260;
    static constexpr int kAboveWorkAreaBottom = 300;
    static constexpr int kCloseMs = 7000;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VolumeMessage();
    void Form_Load();

    QLabel* m_labels[4] = {};
    QTimer* m_timer1 = nullptr;
    bool m_unloaded = false;
};
