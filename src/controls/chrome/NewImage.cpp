/*
 * Paints a background colour with an unscaled pixmap over it, and turns mouse events into signals
 * with twip coordinates. The setters store a value, schedule a repaint and then announce the
 * property's key through PropertyChanged. ReadProperties writes the fields directly, so loading a
 * bag emits no such signal.
 */
#include "NewImage.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/KeyCodes.h"
#include "widgets/PropertyBag.h"

namespace {

const QString kBackColorKey = QStringLiteral("BackColor");
const QString kPictureKey = QStringLiteral("Picture");

float twips(qreal pixels)
{
    return float(platform::ui::PixelsToTwips(pixels));
}

} // namespace

NewImage::NewImage(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt would send moves only while a button is held.
    setMouseTracking(true);
    // Qt no longer erases the widget before painting, so paintEvent must cover the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void NewImage::setPicture(const QPixmap& picture)
{
    // The old picture goes first, so that giving the same one again shows it afresh.
    m_picture = QPixmap();
    m_picture = picture;
    update();
    Q_EMIT PropertyChanged(kPictureKey);
}

void NewImage::setBackColor(OleColor color)
{
    m_backColor = color;
    update();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void NewImage::Refresh()
{
    repaint();
}

void NewImage::ReadProperties(const QVariantMap& bag)
{
    // The default 0x8000000F is above the signed int range, hence toUInt.
    m_backColor = OleColor(controls::BagRead(bag, kBackColorKey, kDefaultBackColor).toUInt());
    m_picture = controls::BagRead(bag, kPictureKey, QPixmap()).value<QPixmap>();
    update();
}

void NewImage::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(bag, kBackColorKey, m_backColor, kDefaultBackColor);
    // Removing the key keeps a reused bag from holding on to an earlier picture.
    if (m_picture.isNull())
        bag.remove(kPictureKey);
    else
        bag.insert(kPictureKey, m_picture);
}

void NewImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), platform::ui::ToQColor(m_backColor));
    if (!m_picture.isNull())
        p.drawPixmap(0, 0, m_picture);
}

void NewImage::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT MouseDown(platform::ui::MouseButtonCode(event->button()), platform::ui::ShiftState(event->modifiers()),
        twips(event->position().x()), twips(event->position().y()));
}

void NewImage::mouseMoveEvent(QMouseEvent* event)
{
    // For a move, Qt's button() is always NoButton; the held ones are in buttons().
    Q_EMIT MouseMove(platform::ui::MouseButtonCode(event->buttons()), platform::ui::ShiftState(event->modifiers()),
        twips(event->position().x()), twips(event->position().y()));
}

void NewImage::mouseReleaseEvent(QMouseEvent* event)
{
    Q_EMIT MouseUp(platform::ui::MouseButtonCode(event->button()), platform::ui::ShiftState(event->modifiers()),
        twips(event->position().x()), twips(event->position().y()));
    // A click is a left press and release over the picture.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT Click();
}

void NewImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT DblClick();
}
