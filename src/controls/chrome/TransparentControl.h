#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "platform/ui/Units.h"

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

    // Shows the program's about window modally.
    void DisplayAboutBox();

    // The control's place in its window's tab order: the position among the window's controls
    // that can take the focus, in focus-chain order, from 0; -1 when it has none.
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
    static void drawFocusDashes(QPainter& painter, int x1, int y1, int x2, int y2, const QColor& colour);

    // Moves the focus to the control with the next higher (forward) or lower tab index in the same
    // container, wrapping round; controls of the same name are skipped.
    void FocusNextControl();
    void FocusPreviousControl();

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
