#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Units.h"

class QKeyEvent;
class QMouseEvent;
class QTimer;

// What the slider, check and option controls share: a background that is a copy of what the host
// window shows under the control (TransparentModule), recaptured on the host's activation and
// resize, the initial focus after an activation, the dashed focus frame, the focus walk through
// the controls of the same container, the mouse pointer and the about-box entry.
//
// The cycle starts when the control is connected to its host window (ReadProperties, or its
// first showing, whichever comes first): every activation of the host recaptures 50 ms later
// (the very first one also at once); a control first in the tab order then takes the focus
// another 100 ms later. A resize of the host recaptures at once, unless the host is minimised
// or SkipAutoRefresh is set.
class TransparentControl : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    static constexpr int kRecaptureDelayMs = 50;
    static constexpr int kFocusDelayMs = 100;

    explicit TransparentControl(QWidget* parent = nullptr);

    // Recaptures the background now.
    void Refresh();
    void setSkipAutoRefresh(bool skip);
    bool BackgroundCaptured() const { return m_backgroundCaptured; }
    QPixmap BackgroundPicture() const { return m_background; }

    QPixmap MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QPixmap& icon);
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);

    QWidget* hWnd() { return this; }

    // True while this control takes its copy of the background: its parts paint nothing then.
    bool IsCapturing() const { return m_capturing; }

    // A mouse event as the host receives it: button code (the buttons held, for a move), shift
    // state, and the position in twips relative to the element under the mouse.
    struct MouseArgs {
        int button;
        int shift;
        float x;
        float y;
    };
    static MouseArgs MouseEventArgs(const QMouseEvent& event, const QPointF& twips);
    // The character of a key press for KeyPress, or -1 when it has none.
    static int KeyAscii(const QKeyEvent& event);

    // The installed font family of that name, matched without regard to case; empty when none.
    static QString KnownFontFamily(const QString& name);

    // The mouse pointer by number on `widget`: 0 its default, 99 the `icon` picture.
    static void ApplyMousePointer(QWidget* widget, int pointer, const QPixmap& icon);

    // Shows the program's about window modally.
    void DisplayAboutBox();

    // The control's place in its window's tab order: the position among the window's controls
    // that can take the focus, in focus-chain order, from 0; -1 when it has none. The parts inside
    // a transparent control are not controls of the window and take no place.
    static int TabIndexOf(const QWidget* control);

Q_SIGNALS:
    void PropertyChanged(const QString& name);

protected:
    // The control's own parts, drawn over the background.
    virtual void paintContent(QPainter& painter) = 0;
    // The background where no picture has been captured yet.
    virtual OleColor backColorForPaint() const = 0;
    // What the first tick after an activation does besides recapturing: by default a control
    // first in the tab order takes the focus 100 ms later.
    virtual void afterRecapture();

    void connectToHost();
    void setBackgroundCaptured(bool captured);
    QPixmap CaptureBackground();
    void RefreshOnActivate();

    // Focus frame: dashes 15 twips long every 30 twips along the four sides of the box (twips).
    bool focusFrameShown() const { return m_focusFrame; }
    void setFocusFrameShown(bool shown);
    static void drawFocusDashes(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& colour);
    // The frame round a caption (twips): 30 out at the sides and 15 above, kept inside the control;
    // with Alignment 1 it stops 30 before the button at the right.
    void drawCaptionFocusFrame(
        QPainter& painter, const QRectF& caption, double buttonLeft, qint32 alignment, const QColor& colour) const;

    // Moves the focus to the control with the next higher (forward) or lower tab index in the same
    // container, wrapping round; controls of the same name are skipped unless walkSkipsOwnName
    // says otherwise. A control that cannot take the focus (hidden, disabled) leaves it where it is.
    void FocusNextControl();
    void FocusPreviousControl();
    virtual bool walkSkipsOwnName() const { return true; }

    bool SkipAutoRefresh() const { return m_skipAutoRefresh; }
    QTimer* Timer1() const { return m_timer1; }
    QTimer* Timer2() const { return m_timer2; }

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void focusWalk(bool forward);
    void applyMousePointer();

    QPixmap m_background;
    bool m_backgroundCaptured = false;
    bool m_skipAutoRefresh = false;
    bool m_capturing = false;
    bool m_inRefreshOnActivate = false;
    bool m_inFirstCapture = false;
    bool m_focusFrame = false;
    QPointer<QWidget> m_myParent;
    QTimer* m_timer1;
    QTimer* m_timer2;
    QPixmap m_mouseIcon;
    int m_mousePointer = 0;
};
