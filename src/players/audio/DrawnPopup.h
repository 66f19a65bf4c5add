#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

class NewMenu;
class QTimer;

// The small borderless pop-up windows of the players: each holds one drawn pop-up menu at its
// top-left corner and takes its size, is placed under the control that opened it or at the
// pointer and then kept inside the work area, is topmost only when its opener asks, and goes
// (unloads) on a choice, on Esc and when it loses the activation. Positions are screen twips.
class DrawnPopup : public QWidget {
    Q_OBJECT

public:
    // The least distance a pop-up keeps from the work area's right and bottom edges.
    static constexpr int kEdgeMargin = 30;

    // The top-left that keeps a window of `size` inside `workArea`: not left of its left edge
    // nor above its top edge, and at least 30 twips inside its right and bottom edges.
    static QPoint KeepInside(const QRect& workArea, QPoint topLeft, QSize size);
    // The work area of the screen under the pointer, and the pointer, in twips.
    static QRect WorkAreaTwips();
    static QPoint PointerTwips();

    NewMenu* NewMenu1() const { return m_menu; }
    QTimer* Timer1() const { return m_timer1; }
    qint64 Left() const;
    qint64 Top() const;
    void setLeft(qint64 twips);
    void setTop(qint64 twips);
    bool OnTop() const { return m_onTop; }
    // Hides the window; safe to call more than once. The window object stays for the next
    // opening (each builds its menu anew), so nothing of it is deleted under an event that is
    // still on its way to it.
    void Unload();
    bool Unloading() const { return m_unloading; }
    // Makes an unloaded window ready for its next opening.
    void Reload();

Q_SIGNALS:
    void Unloaded();

protected:
    // `closeTimerMs` 0: no close timer (the window goes on its deactivation instead).
    DrawnPopup(const QString& name, int closeTimerMs);

    // The window takes the menu's size (Height, then Width).
    void takeMenuSize();
    // The theme's base colour behind the rows.
    void applyBackColor();
    // Moves the window inside the work area by the rule of KeepInside.
    void keepInsideWorkArea();
    // Shows the window, topmost when asked, gives it the focus and starts the close timer.
    void showActivated(bool onTop);
    // The window report reads the menu's rows from its Caption ("-" a separator, " [x]" a tick)
    // and the highlighted row from its Value.
    void updateReport();
    // Whether the window lost the activation it once had (or never got it within a second, as
    // with no window manager to give it).
    bool lostActivation() const;

    // What the subclasses add to a load (again at every reload) and an unload.
    virtual void Form_Load() { }
    virtual void Form_Unload() { }
    // The close timer's tick; the default unloads on lost activation.
    virtual void Timer1_Timer();
    virtual void escapePressed() { Unload(); }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NewMenu* m_menu;
    QTimer* m_timer1;
    qint64 m_shownAtMs = 0;
    bool m_onTop = false;
    bool m_wasActive = false;
    bool m_unloading = false;
};

// The one window of a pop-up kind: made on first use, gone once it unloads.
template <class Popup>
class PopupSlot {
public:
    Popup* instance()
    {
        if (!m_window)
            m_window = new Popup();
        else if (m_window->Unloading())
            m_window->Reload();
        return m_window;
    }
    Popup* existing() const { return m_window && !m_window->Unloading() ? m_window.data() : nullptr; }

private:
    QPointer<Popup> m_window;
};
