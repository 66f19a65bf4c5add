/*
 * Shows the start-up splash, a single frameless window that stays on top and carries the name,
 * version, notice and a progress message. The constructor builds the labels and icons, and
 * Form_Load fills in the texts, shape and position. The first show then holds the calling thread
 * for about a second. After that callers change the message, which is painted at once, and finally
 * unload the window. The one instance is tracked by a guarded pointer that the static functions
 * share.
 */
#include "Logo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <cmath>

#include "Termination.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/Units.h"
#include "services/OutsideCommands.h"

using platform::ui::Rgb;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

namespace {

// The QPointer turns null if the window is deleted by any route, so instance() then builds a new
// one and existing() reports none.
QPointer<Logo>& slot()
{
    static QPointer<Logo> logo;
    return logo;
}

constexpr int kVersionMajor = ORVALEN_VERSION_MAJOR;
constexpr int kVersionMinor = ORVALEN_VERSION_MINOR;

// Takes its geometry in twips and its size in points, which may be fractional (the notice uses
// 9.75). Alignment covers the horizontal part only, as top is added here. The parent owns the
// label.
QLabel* makeLabel(QWidget* parent, const char* name, const QRect& twips, double points, bool bold, Qt::Alignment align,
    const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(TwipsToPixels(twips));
    QFont font = platform::ui::UiFont();
    font.setPointSizeF(points);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignTop);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

// Draws on a 32 by 32 grid: two ellipses for the note heads, two stems and a slanted beam. With no
// pen the shapes are fills alone. The labels stretch the picture to their own size.
QPixmap noteIcon(const QColor& colour)
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(4, 20, 10, 8);
    p.drawEllipse(18, 16, 10, 8);
    p.drawRect(12, 4, 2, 20);
    p.drawRect(26, 2, 2, 18);
    p.drawPolygon(QPolygon({QPoint(12, 4), QPoint(28, 1), QPoint(28, 6), QPoint(12, 9)}));
    return pm;
}

} // namespace

Logo* Logo::instance()
{
    if (!slot())
        slot() = new Logo;
    return slot();
}

Logo* Logo::existing()
{
    return slot();
}

void Logo::unload()
{
    if (Logo* logo = slot()) {
        logo->hide();
        // Cleared before the deferred deletion, so a call to instance() in between makes a new
        // splash and does not return the dying one. deleteLater also lets unload be reached from
        // within the splash's own event handling.
        slot() = nullptr;
        logo->deleteLater();
    }
}

Logo::Logo()
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Logo"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The size must be settled before Form_Load runs at the end, because the rounded shape and the
    // centring are computed from it.
    setFixedSize(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ToQColor(Rgb(255, 0, 255)));
    setPalette(pal);

    m_name = makeLabel(this, "Label0", QRect(0, 240, 4005, 615), 24, false, Qt::AlignHCenter, Qt::black);
    m_name->setText(QStringLiteral("Orvalen"));
    m_version = makeLabel(this, "Label2", QRect(1500, 1920, 975, 255), 8, false, Qt::AlignHCenter, Qt::black);
    m_notice = makeLabel(this, "Label3", QRect(0, 2160, 4005, 255), 9.75, false, Qt::AlignHCenter, Qt::black);
    m_message
        = makeLabel(this, "Message", QRect(135, 2640, 3735, 285), 8, true, Qt::AlignLeft, ToQColor(Rgb(255, 255, 128)));
    m_message->setText(QStringLiteral("PLEASE WAIT... Setting up program"));
    m_image1 = new QLabel(this);
    m_image1->setObjectName(QStringLiteral("Image1"));
    m_image1->setGeometry(TwipsToPixels(QRect(2700, 960, 900, 900)));
    m_image1->setScaledContents(true);
    m_image1->setPixmap(noteIcon(QColor(30, 30, 120)));
    m_image2 = new QLabel(this);
    m_image2->setObjectName(QStringLiteral("Image2"));
    m_image2->setGeometry(TwipsToPixels(QRect(360, 930, 900, 900)));
    m_image2->setScaledContents(true);
    m_image2->setPixmap(noteIcon(QColor(120, 20, 90)));
    Form_Load();
}

// The numbers are joined without padding: 3 and 7 give "Version 3.7".
QString Logo::FormatVersion(int major, int minor)
{
    return QStringLiteral("Version %1.%2").arg(major).arg(minor);
}

void Logo::Form_Load()
{
    setWindowState(Qt::WindowNoState);
    m_version->setText(FormatVersion(kVersionMajor, kVersionMinor));
    m_notice->setText(QStringLiteral("Copyright Kestrune"));
    SetRoundedRegion(this);
    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

// The mask is computed from the window's present size and does not follow a later resize, so the
// size has to be final before the call.
void Logo::SetRoundedRegion(QWidget* window)
{
    // The region cuts the one-pixel border away on all four sides.
    const int w = window->width();
    const int h = window->height();
    QPainterPath path;
    // kCornerPixels is the full width of a corner's ellipse while addRoundedRect takes radii,
    // hence the halving: 20 would mean a radius of 10.
    path.addRoundedRect(QRectF(1, 1, w - 1, h - 1), kCornerPixels / 2.0, kCornerPixels / 2.0);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void Logo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_activated) {
        // Set before the call, since Form_Activate lets events run and a further show event during
        // it must not start the pause again.
        m_activated = true;
        Form_Activate();
    }
}

// Runs inside the show event, so whoever shows the splash waits here. User input is kept out while
// the pending events are handled, and a termination request ends the pause at the next 10 ms
// check.
void Logo::Form_Activate()
{
    raise();
    repaint();
    OutsideCommands::DoEvents(QEventLoop::ExcludeUserInputEvents);
    // One second without yielding to the message loop: the splash stays painted as it was.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000 && !Termination::Requested())
        QThread::msleep(10);
}

void Logo::SetMessage(const QString& text)
{
    m_message->setText(text);
    // Paints immediately; update() would only queue the painting until events are next handled,
    // which may be late while start-up work holds the thread.
    m_message->repaint();
}

QString Logo::Message() const
{
    return m_message->text();
}

QString Logo::VersionText() const
{
    return m_version->text();
}
