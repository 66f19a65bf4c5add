#pragma once

#include <QWidget>

#include "platform/ui/Units.h"

// The push button of the program's windows: a drawn button with a caption whose "&" marks the
// access key (Alt + that letter presses it), a face and a caption colour, and a default mark
// (the button that Enter presses wherever the focus is on its window, unless the focus is on
// another push button, which Enter then presses instead).
//
// Events reach the host directly, before the call that caused them returns: Click for a press
// by mouse, Space, Enter or the access key; KeyDown and KeyUp with the key code and shift state
// (platform/ui/KeyCodes.h) for every key while the button has the focus; GotFocus.
class PushButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    using OleColor = platform::ui::OleColor;

    // The system button face and button text.
    static constexpr OleColor kDefaultBackColor = 0x8000000Fu;
    static constexpr OleColor kDefaultForeColor = 0x80000012u;

    explicit PushButton(QWidget* parent = nullptr);
    explicit PushButton(const QString& caption, QWidget* parent = nullptr);
    ~PushButton() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);

    OleColor BackColor() const { return m_backColor; }
    void setBackColor(OleColor color);
    OleColor ForeColor() const { return m_foreColor; }
    void setForeColor(OleColor color);

    bool Enabled() const { return isEnabled(); }
    // Writing Enabled is QWidget::setEnabled.

    // Setting Default clears it on every other push button of the same window.
    bool Default() const { return m_default; }
    void setDefault(bool isDefault);

    // A button outside the tab order still takes the focus when clicked.
    bool TabStop() const;
    void setTabStop(bool tabStop);

    void SetFocus();

    QSize sizeHint() const override;

Q_SIGNALS:
    void Click();
    void GotFocus();
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void grabEnterKeys(bool grab);
    void setPressedLook(bool pressed);

    QString m_caption;
    OleColor m_backColor = kDefaultBackColor;
    OleColor m_foreColor = kDefaultForeColor;
    bool m_default = false;
    bool m_pressedLook = false;
    bool m_mouseDown = false;
    bool m_spaceDown = false;
    int m_mnemonicId = 0;
    int m_returnId = 0;
    int m_enterId = 0;
};
