#pragma once

#include <QWidget>

class NumberBoxCore;
class QToolButton;

// The spin buttons beside a number box: an up arrow over a down arrow. A press steps Value by
// Increment within Min..Max (it stops at the ends), writes the new value into the buddy number
// box when there is one, and repeats while the button is held.
// Change is raised whenever Value changes, also when a host sets it; UpClick and DownClick for
// every press and repeat of the arrows, after the step.
class UpDown : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRepeatDelayMs = 400;
    static constexpr int kRepeatIntervalMs = 100;

    explicit UpDown(QWidget* parent = nullptr);

    // With a buddy, the number the buddy shows (held to the range): the two show one value, also
    // after the user typed into the box.
    int Value() const;
    // Held to Min..Max; writes the buddy.
    void setValue(int value);
    int Min() const { return m_min; }
    void setMin(int min);
    int Max() const { return m_max; }
    void setMax(int max);
    int Increment() const { return m_increment; }
    void setIncrement(int increment);
    NumberBoxCore* Buddy() const { return m_buddy; }
    void setBuddy(NumberBoxCore* buddy);

    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

Q_SIGNALS:
    void Change();
    void UpClick();
    void DownClick();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int direction);
    int held(int value) const;

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    NumberBoxCore* m_buddy = nullptr;
    int m_value = 0;
    int m_min = 0;
    int m_max = 10;
    int m_increment = 1;
};
