/*
 * Shows the volume text in a notice of fixed width and takes it away after a short time. Popup
 * first unloads the song notice, then sets the text, hides a notice already up, places it, shows
 * it and starts the single-shot timer, whose timeout goes straight to Unload. Form_Unload clears
 * the visible flag that Popup set, whichever way the notice ends.
 */
#include "VolumePopup.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "SongPopup.h"
#include "engine/MixerModule.h"
#include "uiservices/WindowServices.h"

namespace {

QPointer<VolumePopup> s_instance;

const QString kTitle = QStringLiteral("Volume");
const QString kMutedSuffix = QStringLiteral(" (Muted)");
// The mute action's own text: it already says so.
const QString kMutedText = QStringLiteral("Muted");
constexpr double kMsgPointSize = 9.75;

// A label that centres its one line and cuts what does not fit at both ends, as a fixed-width
// centred label does.
class CentredLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Centres by hand so that an overlong text gets a negative start: in a 70 pixel label a 100
    // pixel text starts at -15 and loses 15 pixels at each end, while a 40 pixel text starts at
    // 15.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int x = (width() - textWidth) / 2;
        p.setClipRect(rect());
        p.drawText(QRect(x, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
    }
};

} // namespace

VolumePopup::VolumePopup()
    : NoticeWindow(QStringLiteral("VolumePopup"), kTitle, kClientHeight, kStripBottom)
{
    m_volumeMsg = new CentredLabel(QStringLiteral("100 Percent"), ClientArea());
    m_volumeMsg->setObjectName(QStringLiteral("VolumeMsg"));
    m_volumeMsg->setTextFormat(Qt::PlainText);
    QFont f = m_volumeMsg->font();
    f.setPointSizeF(kMsgPointSize);
    m_volumeMsg->setFont(f);
    m_volumeMsg->setGeometry(platform::ui::TwipsToPixels(kMsgLeft), platform::ui::TwipsToPixels(kMsgTop),
        platform::ui::TwipsToPixels(kMsgWidth), platform::ui::TwipsToPixels(kMsgHeight));
    m_timer1 = new QTimer(this);
    m_timer1->setTimerType(Qt::PreciseTimer);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kCloseMs);
    m_timer1->setSingleShot(true);
    connect(m_timer1, &QTimer::timeout, this, &VolumePopup::Unload);
}

VolumePopup::~VolumePopup() = default;

VolumePopup* VolumePopup::instance()
{
    // An unloaded notice may still exist for a while, so the pointer alone does not tell whether
    // it can be used.
    if (!s_instance || s_instance->Unloaded())
        s_instance = new VolumePopup();
    return s_instance;
}

VolumePopup* VolumePopup::existing()
{
    return s_instance && !s_instance->Unloaded() ? s_instance.data() : nullptr;
}

void VolumePopup::UnloadIfLoaded()
{
    if (VolumePopup* notice = existing())
        notice->Unload();
}

QString VolumePopup::TextFor(const QString& text, bool muted)
{
    // While muted, "40 Percent" becomes "40 Percent (Muted)" and "Muted" stays "Muted"; the
    // comparison is exact, case included.
    return muted && text != kMutedText ? text + kMutedSuffix : text;
}

void VolumePopup::Popup(const QString& text, int, int)
{
    // At most one notice is on screen.
    SongPopup::UnloadIfLoaded();
    m_volumeMsg->setText(TextFor(text, MixerModule::GetMixerSwitch(MixerModule::MasterMute)));
    // Hiding lets pending events run, and one of them may unload this notice; nothing after this
    // line may touch it then.
    if (!HideForNewText())
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    PlaceBesideTray(kOuterWidth);
    ShowNoActivate();
    OrvalenModule::VolumePopupVisible = true;
    m_timer1->start();
}

void VolumePopup::Form_Unload()
{
    // Unload can come before the timeout, for example when the song notice takes over.
    m_timer1->stop();
    OrvalenModule::VolumePopupVisible = false;
}
