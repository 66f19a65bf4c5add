#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "widgets/ListHost.h"

class NewListBox;

// What the two drop-down windows share (the combo box's ComboList and the genre picker's
// MusicStyles): a borderless, topmost window outside the taskbar that holds one list filling
// it. It tells its control through a program-wide pair, an open flag and the item index handed
// both ways: a click on a row or Enter hands the current row back, Escape closes without
// touching the index, and the window closes within a poll of Timer1 (100 ms) once another
// window is active. Every close unloads the window; a control that waits for it listens to
// Closed. The program's shut-down closes an open window, as does destroying it directly.
//
// The window is the list's ListHost: ItsActivated is True from Popup to the close.
class DropDownWindow : public QWidget, public ListHost {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 1695;
    static constexpr int kActivePollMs = 100;

    ~DropDownWindow() override;

    bool ItsActivated() const override { return m_itsActivated; }
    NewListBox* List() const { return m_list; }
    QTimer* Timer1() { return &m_timer1; }
    // True once closed; the object itself goes at the next turn of the event loop.
    bool IsUnloaded() const { return m_unloaded; }

    // Closes and unloads the window; the index stays as it is. Does nothing once unloaded.
    void Form_Deactivate();

Q_SIGNALS:
    void Closed();

protected:
    // The list's rows: flat ones (195 twips) or sunken ones (210 twips). Each window's design
    // height holds a whole number of its rows.
    enum class ListLook { Flat, Sunken };

    DropDownWindow(bool& shown, int& index, int designHeight, const QString& listName, ListLook look);

    // Places the window at X, Y (screen twips; -1 centres it that way), gives it and its list
    // the width, shows it topmost and marks it open.
    void showAt(int x, int y, int width);
    // Run when the window becomes active, before Timer1 starts.
    virtual void activated() { }

    // The window loaded now, or a fresh one when none is or the last one has closed.
    template <typename Window>
    static Window* loadInstance(QPointer<Window>& slot)
    {
        if (!slot || slot->IsUnloaded())
            slot = new Window;
        return slot;
    }
    template <typename Window>
    static Window* loadedInstance(const QPointer<Window>& slot)
    {
        return slot && !slot->IsUnloaded() ? slot.data() : nullptr;
    }

    bool event(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    int& handedIndex() { return m_index; }

private:
    void takeCurrentRow();
    void checkActiveWindow();

    bool& m_shown;
    int& m_index;
    bool m_itsActivated = false;
    bool m_unloaded = false;
    NewListBox* m_list;
    QTimer m_timer1;
};
