#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>

#include <array>

#include "services/MessageBoxLayout.h"

class PushButton;
class QLabel;

// The window of the message box: no system title bar, a drawn heading with the title and a
// close box, and a body with the optional icon, the message text and up to four buttons. It
// paints itself in the colours of the current theme each time it is activated, keeps the
// heading in step with whether it is the active window, moves the focus, can be dragged,
// counts down when asked to, and writes the result into MsgDefs::MsgResult before it unloads.
class MessageBox : public QDialog {
    Q_OBJECT

public:
    static constexpr int kButtons = 4;
    static constexpr int kLines = 3;

    explicit MessageBox(QWidget* parent = nullptr);
    ~MessageBox() override;

    // The controls, as the message box service fills them.
    QWidget* TopHeading = nullptr;
    QLabel* TopCaption = nullptr;
    QLabel* ControlBoxUp = nullptr;
    QWidget* Background = nullptr;
    QLabel* MsgText = nullptr;
    std::array<PushButton*, kButtons> MsgButton {};
    std::array<QWidget*, kLines> HLine {};
    QTimer Timer1;
    QTimer Timer2;

    int FocusButton = 0;
    int SecondsElapsed = 0;
    bool HeadingActive = false;
    // Whether the window is kept above the other windows at each activation; a box that speaks
    // for no window is not, or it would stand over the windows opened after it.
    bool KeepOnTop = true;

    // The icon of this message (drawn at 120, 180 twips in the body) and whether it has room
    // for one; each window keeps its own, so a message shown over another keeps its icon.
    void setIcon(int iconIndex, const QIcon& icon);
    int iconIndex() const { return m_iconIndex; }

    // Sizes the title and the message labels to their texts (twips).
    QSizeF titleSize() const;
    QSizeF textSize() const;
    // Puts the window's parts where the layout says and sizes the window.
    void applyLayout(const MessageLayout& layout, bool controlBox, int headingType, int textAlignment);

    // The code the message ended with; 0 while it is open or when its timer ended it.
    int resultCode() const { return m_result; }
    bool ended() const { return m_ended; }

    // Ends the message with `code`: the result is written and the window unloads.
    void endMessage(int code);

    // The window's own 3-pixel dialog frame.
    static constexpr int kFramePixels = 3;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Activate();
    void PaintHeading(bool active);
    void Timer1_Timer();
    void Timer2_Timer();
    void MsgButton_Click(int index);
    void drawIcon(QImage& image) const;
    void drawBodyIcon(QPainter& painter) const;
    void setCloseBoxPressed(bool pressed);
    void installKeyPreview(QWidget* widget);

    class Body;
    QWidget* m_client = nullptr;
    int m_iconIndex = -1;
    QIcon m_icon;
    int m_result = 0;
    bool m_ended = false;
    bool m_closeBoxDown = false;
    bool m_activatedBefore = false;
    // Whether the program had no active window before this one became active: the user came
    // back from another program.
    bool m_cameFromOutside = false;
};
