/*
 * Shows a frameless sample window of fixed size and holds at most one at a time. Load builds it
 * hidden, or returns the one already in the shared slot. The header's close signal, the button,
 * Escape, a lost activation and Unload all end in close(), so closeEvent is the one place that
 * resets the shared state, empties the slot and schedules the deletion. Key releases reach
 * Form_KeyUp through an event filter on the window and its children.
 */
#include "ColorDemo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

#include "controls/chrome/NewHeader.h"
#include "controls/chrome/Translucent.h"
#include "platform/ui/KeyCodes.h"
#include "services/CommonRoutines.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/SystemMonitor.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::TwipsToPixels;

namespace {

// The QPointer turns null by itself if the window is deleted some other way, so Load cannot hand
// out a dangling pointer.
QPointer<ColorDemo>& slot()
{
    static QPointer<ColorDemo> window;
    return window;
}

constexpr int kEscape = 27;

} // namespace

ColorDemo* ColorDemo::Load()
{
    if (!slot())
        slot() = new ColorDemo;
    return slot();
}

ColorDemo* ColorDemo::existing()
{
    return slot();
}

void ColorDemo::Unload()
{
    if (ColorDemo* demo = slot())
        demo->close();
}

ColorDemo::ColorDemo()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ColorDemo"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvalen-16.png")));
    setFixedSize(TwipsToPixels(QSize(kClientWidth, kClientHeight)));

    m_header = new NewHeader(this);
    m_header->setObjectName(QStringLiteral("Header1"));
    m_header->setCaption(QStringLiteral("Color Demonstration"));
    m_header->setFormHandle(this);
    m_header->setMoveable(true);
    controls::MoveTwips(m_header, 120, 120, 3000, NewHeader::kHeight);
    connect(m_header, &NewHeader::FormClose, this, &QWidget::close);
    connect(m_header, &NewHeader::FormMinimize, this, &QWidget::showMinimized);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("IconImage"));
    icon->setPixmap(windowIcon().pixmap(TwipsToPixels(240)));
    icon->setScaledContents(true);
    controls::MoveTwips(icon, 135, 135, 240, 240);

    m_label = new QLabel(QStringLiteral("This shows how the colors and pattern you've selected will look in Orvalen on "
                                        "colorized forms such as the players."),
        this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(pal);
    controls::MoveTwips(m_label, 240, 750, 2775, 780);

    m_closeButton = new PushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    controls::MoveTwips(m_closeButton, 1020, 1635, 1215, 375);
    connect(m_closeButton, &PushButton::Click, this, &QWidget::close);

    installEventFilter(this);
    // Runs after the last child is made: findChildren goes through all levels, but a widget added
    // later would have no filter of its own.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);

    // Load.
    SkipDeactivate = false;
    // Set here and cleared in Form_Unload, so the flag covers the time from Load to close, even
    // before the window is shown.
    CommonRoutines::ColorSampleShown = true;
    OrvalenModule::TrimSystemMenu(m_header->SystemMenu());
}

void ColorDemo::Form_KeyUp(int keyCode)
{
    if (keyCode == kEscape)
        close();
}

void ColorDemo::Form_Deactivate()
{
    if (!SkipDeactivate)
        close();
}

// m_unloaded is set before the work, so a second call returns at once and event() ignores a
// deactivation that the clean-up or the hiding brings.
void ColorDemo::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    CommonRoutines::ColorSampleShown = false;
    CommonRoutines::SetTopMost(this, false);
    Translucent::RemoveTranslucency(this);
}

bool ColorDemo::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate && isVisible() && !m_unloaded)
        Form_Deactivate();
    return QWidget::event(e);
}

void ColorDemo::closeEvent(QCloseEvent* e)
{
    Form_Unload();
    e->accept();
    hide();
    // deleteLater waits for the event loop, so the slot is emptied here; otherwise a Load straight
    // after the close would return the dying window.
    if (slot() == this)
        slot() = nullptr;
    deleteLater();
}

bool ColorDemo::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, e, [this](QKeyEvent& key) {
            // A held key also sends releases as it repeats; the final, real one counts.
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key));
            return false;
        });
    }
    return QWidget::eventFilter(watched, e);
}
