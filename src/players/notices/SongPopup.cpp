/*
 * Builds, shows and ends the one-line song notice on the frame that NoticeWindow supplies. Popup
 * drives it: the volume notice goes, the text is set and measured, the window is sized to that
 * text and shown, and the close timer starts. A static guarded pointer holds the current notice;
 * one that has unloaded counts as absent even while its object still exists. Events can run in the
 * middle of Popup, so it checks afterwards that the notice is still there.
 */
#include "SongPopup.h"

#include <QCoreApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "VolumePopup.h"
#include "services/OutsideCommands.h"
#include "uiservices/IconLocator.h"
#include "uiservices/WindowServices.h"

namespace {

QPointer<SongPopup> s_instance;

const QString kTitle = QStringLiteral("Current Song");
constexpr int kFrameAndMarginTwips = 90;

// The notice shows one line: a text that carries line breaks (a tag with them) keeps its
// words on that line.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace

SongPopup::SongPopup()
    : NoticeWindow(QStringLiteral("SongPopup"), kTitle, kClientHeight, kStripBottom)
{
    m_songTitle = new QLabel(ClientArea());
    m_songTitle->setObjectName(QStringLiteral("SongTitle"));
    // Data: "&" and markup show as typed.
    m_songTitle->setTextFormat(Qt::PlainText);
    m_songTitle->setWordWrap(false);
    m_songTitle->move(platform::ui::TwipsToPixels(kTitleLeft), platform::ui::TwipsToPixels(kTitleTop));
    // Left repeating, not single-shot: when Timer3_Timer keeps the notice up because the pointer
    // is on the icon, the next timeout asks again.
    m_timer3 = new QTimer(this);
    m_timer3->setTimerType(Qt::PreciseTimer);
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_timer3->setInterval(kCloseMs);
    connect(m_timer3, &QTimer::timeout, this, &SongPopup::Timer3_Timer);
}

SongPopup::~SongPopup() = default;

SongPopup* SongPopup::instance()
{
    if (!s_instance || s_instance->Unloaded())
        s_instance = new SongPopup();
    return s_instance;
}

SongPopup* SongPopup::existing()
{
    return s_instance && !s_instance->Unloaded() ? s_instance.data() : nullptr;
}

void SongPopup::UnloadIfLoaded()
{
    if (SongPopup* notice = existing())
        notice->Unload();
}

std::function<void()>& SongPopup::PlayerNoticeTimerOff()
{
    // Starts as a function that does nothing, so Form_Unload can call it before a player has put
    // its own in.
    static std::function<void()> hook = [] {};
    return hook;
}

int SongPopup::OuterWidthFor(int textWidthTwips)
{
    // A text 1500 twips wide gives 2 x 195 + 1500 + 90 = 1980.
    return 2 * kTitleLeft + textWidthTwips + kFrameAndMarginTwips;
}

void SongPopup::Popup(const QString& text)
{
    // At most one notice is on screen.
    VolumePopup::UnloadIfLoaded();
    if (!HideForNewText())
        return;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    const QString line = oneLine(text);
    // SetSongTitle returns early on an equal text, so the measuring and placing are run directly
    // in that case.
    if (m_songTitle->text() != line)
        SetSongTitle(line);
    else
        SongTitle_Change();
    ShowNoActivate();
    // Events run here may unload or delete the notice. The guarded pointer is tested before any
    // member is touched, and the timer starts only if the notice survived.
    QPointer<SongPopup> self(this);
    OutsideCommands::DoEvents();
    if (!self || Unloaded())
        return;
    m_timer3->start();
}

void SongPopup::SetSongTitle(const QString& text)
{
    const QString line = oneLine(text);
    if (m_songTitle->text() == line)
        return;
    m_songTitle->setText(line);
    SongTitle_Change();
}

void SongPopup::SongTitle_Change()
{
    m_songTitle->adjustSize();
    const int textWidth = int(std::lround(platform::ui::PixelsToTwips(m_songTitle->width())));
    PlaceBesideTray(OuterWidthFor(textWidth));
}

void SongPopup::Timer3_Timer()
{
    // While the tray host tells where the icon is, the notice stays as long as the pointer
    // rests on it (every edge counts); without that place it always goes.
    if (OrvalenModule::HoverWatchedByIconPlace()) {
        IconLocator::IsCursorOnTrayIcon();
        if (IconLocator::TrayIconRect.Contains(QCursor::pos()))
            return;
    }
    OrvalenModule::WindowHooks().stopHoverTimers();
    m_timer3->stop();
    Unload();
}

void SongPopup::Form_Unload()
{
    m_timer3->stop();
    OrvalenModule::SongPopupVisible = false;
    PlayerNoticeTimerOff()();
}
