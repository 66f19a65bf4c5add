/*
 * Shows a red reminder in a frameless window of its own and closes it on a timeout, a click or a
 * key. Load builds the window, sizes and places it and starts the close timer; Display then makes
 * it visible and takes the focus. The closing time therefore counts from Load, not from Display.
 * The ways of closing meet in Unload, which marks the object unloaded at once and leaves its
 * deletion to the event loop.
 */
#include "VolumeMessage.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "NoticeWindow.h"
#include "platform/ui/Units.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/WindowServices.h"

namespace {

QPointer<VolumeMessage> s_instance;

struct Line {
    const char* name;
    int top;
    const char* text;
};
// Tops are twips measured from inside the frame. The order matters: Form_Load hides the last two
// by index for the short form.
const Line kLines[4] = {
    {"Label1", 150, "The Orvalen alarm clock"},
    {"Label2", 600, "is currently running."},
    {"Label3", 1080, "Make sure your speaker volume"},
    {"Label4", 1560, "is loud enough to get your attention."},
};
constexpr int kLineHeight = 360;
constexpr double kPointSize = 13.5;
constexpr QRgb kRed = qRgb(0xFF, 0, 0);

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

int frameTwips()
{
    return int(platform::ui::PixelsToTwips(notices::kFramePixels));
}

} // namespace

VolumeMessage::VolumeMessage()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("VolumeMessage"));
    // Shown like any window, so that a key closes it.
    setFocusPolicy(Qt::StrongFocus);
    const int frame = notices::kFramePixels;
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kLines[i].text), this);
        label->setObjectName(QLatin1String(kLines[i].name));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QFont f = label->font();
        f.setPointSizeF(kPointSize);
        f.setBold(false);
        label->setFont(f);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(kRed));
        label->setPalette(pal);
        label->setGeometry(frame, frame + px(kLines[i].top), px(kClientWidth), px(kLineHeight));
        // A press on a label is delivered to the label first; the filter lets it close the
        // reminder as a press on the window does.
        label->installEventFilter(this);
        m_labels[i] = label;
    }
    m_timer1 = new QTimer(this);
    m_timer1->setTimerType(Qt::PreciseTimer);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kCloseMs);
    m_timer1->setSingleShot(true);
    connect(m_timer1, &QTimer::timeout, this, &VolumeMessage::Unload);
}

VolumeMessage* VolumeMessage::Load()
{
    if (!s_instance || s_instance->Unloaded()) {
        s_instance = new VolumeMessage();
        s_instance->Form_Load();
    }
    return s_instance;
}

VolumeMessage* VolumeMessage::existing()
{
    return s_instance && !s_instance->Unloaded() ? s_instance.data() : nullptr;
}

void VolumeMessage::UnloadIfLoaded()
{
    if (VolumeMessage* message = existing())
        message->Unload();
}

QLabel* VolumeMessage::Label(int number) const
{
    // Numbered from 1 as the label names are; 0 or 5 gives null.
    return number >= 1 && number <= 4 ? m_labels[number - 1] : nullptr;
}

void VolumeMessage::Form_Load()
{
    int clientHeight = kClientHeight;
    // The first two lines end at 600 + 360 = 960 twips, inside the tray height of 1260; the third
    // would run from 1080 to 1440 and be cut off.
    if (OrvalenModule::VolumeMessageFromTray) {
        clientHeight = kTrayClientHeight;
        m_labels[2]->hide();
        m_labels[3]->hide();
    }
    const int width = kClientWidth + 2 * frameTwips();
    const int height = clientHeight + 2 * frameTwips();
    setFixedSize(notices::TwipsToWholePixels(width), notices::TwipsToWholePixels(height));
    OrvalenModule::ApplyDialogColors(this);
    // Centred on the work area and above its bottom, measured from its own edges (a panel on
    // the left or top moves the work area's origin).
    const QRect area = notices::WorkAreaTwips();
    // With 15 twips per pixel and a 28800 x 15000 work area at the origin, the full form is 5130 x
    // 2280: top is 15000 - 2280 - 300 = 12420 and left is (28800 - 5130) / 2 = 11835, so the
    // window goes to pixel 789, 828.
    const int top = area.y() + area.height() - height - kAboveWorkAreaBottom;
    const int left = area.x() + (area.width() - width) / 2;
    notices::MoveAndKeep(this, QPoint(notices::TwipsToWholePixels(left), notices::TwipsToWholePixels(top)));
    OrvalenModule::VolumeMessageFromTray = false;
    m_timer1->start();
}

void VolumeMessage::Display()
{
    // Runs once now and once from the event loop, after a window activated in the same step. The
    // reminder may have closed in between, hence the test; if it was deleted, the timer's context
    // object drops the call.
    const auto takeFocus = [this] {
        if (m_unloaded || !isVisible())
            return;
        raise();
        activateWindow();
    };
    show();
    takeFocus();
    QTimer::singleShot(0, this, takeFocus);
}

void VolumeMessage::Unload()
{
    if (m_unloaded)
        return;
    // Set before anything else, so existing() and Load() stop handing out this object while its
    // deletion is pending.
    m_unloaded = true;
    m_timer1->stop();
    hide();
    deleteLater();
}

void VolumeMessage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    notices::PaintDialogFrame(p, rect());
}

void VolumeMessage::mousePressEvent(QMouseEvent*)
{
    Unload();
}

void VolumeMessage::keyPressEvent(QKeyEvent*)
{
    Unload();
}

bool VolumeMessage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        Unload();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
