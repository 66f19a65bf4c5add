#include "TransRadio.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "RadioButton.h"
#include "TransparentModule.h"
#include "platform/ui/KeyCodes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/InkRule.h"
#include "widgets/ControlArray.h"
#include "widgets/PropertyBag.h"

using namespace Qt::StringLiterals;

namespace {

using platform::ui::OleColor;

constexpr int kCaptionLeftOfButton = 270; // Alignment 0
constexpr int kCaptionLeftAlone = 30; // any other Alignment: the button at the right
constexpr int kCaptionLift = 15;
constexpr int kCaptionLowest = 30;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kLeftButton = 1;

constexpr OleColor kEngravedBase = 0x808080u;
constexpr int kEngravedLift = 10;
constexpr OleColor kWhite = 0xFFFFFFu;
constexpr int kEngravedDepth = 1; // pixels

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

double twips(double pixels)
{
    return platform::ui::PixelsToTwips(pixels);
}

QColor colour(OleColor c)
{
    return platform::ui::ToQColor(c);
}

} // namespace

TransRadio::TransRadio(QWidget* parent)
    : TransparentControl(parent)
    , m_button(new RadioButton(this))
{
    m_button->setObjectName(u"RadioButton1"_s);
    // The control itself holds the focus and hands the button's keys on; a press on the button
    // focuses the control, and that focus arriving is what selects.
    m_button->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    connect(m_button, &RadioButton::Click, this, &TransRadio::Click);
    connect(m_button, &RadioButton::DblClick, this, &TransRadio::DblClick);
    connect(m_button, &RadioButton::MouseDown, this, [this](int button, int shift, float x, float y) {
        if (button == kLeftButton)
            selectByPress();
        Q_EMIT MouseDown(button, shift, x, y);
    });
    connect(m_button, &RadioButton::MouseMove, this, &TransRadio::MouseMove);
    connect(m_button, &RadioButton::MouseUp, this, &TransRadio::MouseUp);
    layoutParts();
}

QRectF TransRadio::ButtonRect() const
{
    return QRectF(m_buttonLeft, m_buttonTop, kButtonSize, kButtonSize);
}

QRectF TransRadio::CaptionRect() const
{
    const QFontMetrics metrics(font());
    return QRectF(m_captionLeft, m_captionTop, twips(metrics.horizontalAdvance(m_caption)), twips(metrics.height()));
}

void TransRadio::setCaption(const QString& caption)
{
    m_caption = caption;
    layoutParts();
    // A disabled caption is engraved anew at the next paint.
    update();
    Q_EMIT PropertyChanged(u"Caption"_s);
}

void TransRadio::setBackStyle(int style)
{
    m_backStyle = style;
    update();
    Refresh();
    Q_EMIT PropertyChanged(u"BackStyle"_s);
}

void TransRadio::setAppearance(qint32 appearance)
{
    m_appearance = appearance;
    m_button->setAppearance(appearance);
    Q_EMIT PropertyChanged(u"Appearance"_s);
}

void TransRadio::setAlignment(qint32 alignment)
{
    m_alignment = alignment;
    arrange();
    Q_EMIT PropertyChanged(u"Alignment"_s);
}

void TransRadio::setBackColor(OleColor color)
{
    m_backColor = color;
    update();
    Q_EMIT PropertyChanged(u"BackColor"_s);
}

void TransRadio::setForeColor(OleColor color)
{
    // While disabled it is only stored: the engraved caption ignores it until enabled again.
    m_foreColor = color;
    update();
    Q_EMIT PropertyChanged(u"ForeColor"_s);
}

void TransRadio::changeFont(const QFont& f, const QString& name, bool relayout)
{
    QWidget::setFont(f);
    if (relayout)
        layoutParts();
    update();
    Q_EMIT PropertyChanged(name);
}

void TransRadio::setFont(const QFont& f)
{
    changeFont(f, u"Font"_s, true);
}

void TransRadio::setFontUnderline(bool on)
{
    QFont f = font();
    f.setUnderline(on);
    changeFont(f, u"FontUnderline"_s, false);
}

void TransRadio::setFontTransparent(bool on)
{
    m_fontTransparent = on;
    Q_EMIT PropertyChanged(u"FontTransparent"_s);
}

void TransRadio::setFontStrikethru(bool on)
{
    QFont f = font();
    f.setStrikeOut(on);
    changeFont(f, u"FontStrikethru"_s, false);
}

void TransRadio::setFontSize(float size)
{
    if (!(size > 0) || !std::isfinite(size))
        return;
    QFont f = font();
    f.setPointSizeF(double(size));
    changeFont(f, u"FontSize"_s, true);
}

void TransRadio::setFontName(const QString& name)
{
    const QString known = KnownFontFamily(name);
    if (known.isEmpty())
        return;
    QFont f = font();
    f.setFamily(known);
    changeFont(f, u"FontName"_s, true);
}

void TransRadio::setFontItalic(bool on)
{
    QFont f = font();
    f.setItalic(on);
    changeFont(f, u"FontItalic"_s, true);
}

void TransRadio::setFontBold(bool on)
{
    QFont f = font();
    f.setBold(on);
    changeFont(f, u"FontBold"_s, true);
}

void TransRadio::setMouseIcon(const QPixmap& icon)
{
    TransparentControl::setMouseIcon(icon);
    m_button->setMouseIcon(icon);
}

void TransRadio::setMousePointer(int pointer)
{
    TransparentControl::setMousePointer(pointer);
    m_button->setMousePointer(pointer);
}

void TransRadio::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    m_button->setEnabled(enabled);
    update();
    Q_EMIT PropertyChanged(u"Enabled"_s);
}

bool TransRadio::Value() const
{
    return m_button->Value();
}

void TransRadio::setValue(bool value)
{
    m_button->setValue(value);
    if (value)
        clearGroup();
    Q_EMIT PropertyChanged(u"Value"_s);
}

bool TransRadio::TabStop() const
{
    return (focusPolicy() & Qt::TabFocus) != 0;
}

void TransRadio::setTabStop(bool tabStop)
{
    // Without a tab stop the control still takes the focus from a click, the arrow keys or code.
    setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TransRadio::inSameContainer(const QWidget* control) const
{
    // Containers are matched by name, so options in two frames of the same name form one group.
    const QWidget* mine = parentWidget();
    const QWidget* theirs = control->parentWidget();
    if (!mine || !theirs)
        return false;
    if (mine == theirs)
        return true;
    return !mine->objectName().isEmpty() && theirs->objectName() == mine->objectName();
}

void TransRadio::clearGroup()
{
    if (!parentWidget())
        return;
    const std::optional<int> ownIndex = controls::ArrayIndex(this);
    const QList<QWidget*> all = window()->findChildren<QWidget*>();
    for (QWidget* c : all) {
        auto* option = qobject_cast<TransRadio*>(c);
        auto* standard = qobject_cast<QRadioButton*>(c);
        if ((!option && !standard) || !inSameContainer(c))
            continue;
        bool keep = c == this;
        if (!keep && c->objectName() == objectName()) {
            const std::optional<int> index = controls::ArrayIndex(c);
            // The same name outside an array can only be this control again.
            keep = !index || index == ownIndex;
        }
        if (option) {
            if (keep) {
                option->setTabStop(true);
                continue;
            }
            option->m_button->setValue(false);
            option->setTabStop(false);
            Q_EMIT option->PropertyChanged(u"Value"_s);
        } else {
            if (keep)
                continue;
            // A standard option button in an exclusive group refuses to be cleared otherwise.
            const bool exclusive = standard->autoExclusive();
            standard->setAutoExclusive(false);
            standard->setChecked(false);
            standard->setAutoExclusive(exclusive);
            standard->setFocusPolicy(Qt::ClickFocus);
        }
    }
}

void TransRadio::ReadProperties(const QVariantMap& bag)
{
    using controls::BagRead;
    setEnabled(BagRead(bag, u"Enabled"_s, true).toBool());
    setCaption(BagRead(bag, u"Caption"_s, objectName()).toString());
    setValue(BagRead(bag, u"Value"_s, false).toBool());
    setAppearance(BagRead(bag, u"Appearance"_s, 1).toInt());
    setAlignment(BagRead(bag, u"Alignment"_s, 0).toInt());
    setBackStyle(BagRead(bag, u"BackStyle"_s, 0).toInt());
    setBackColor(BagRead(bag, u"BackColor"_s, kDefaultBackColor).toUInt());
    setForeColor(BagRead(bag, u"ForeColor"_s, kDefaultForeColor).toUInt());
    setFontUnderline(BagRead(bag, u"FontUnderline"_s, false).toBool());
    setFontTransparent(BagRead(bag, u"FontTransparent"_s, true).toBool());
    setFontStrikethru(BagRead(bag, u"FontStrikethru"_s, false).toBool());
    setFontSize(BagRead(bag, u"FontSize"_s, 0).toFloat());
    setFontName(BagRead(bag, u"FontName"_s, QString()).toString());
    setFontItalic(BagRead(bag, u"FontItalic"_s, false).toBool());
    setFontBold(BagRead(bag, u"FontBold"_s, false).toBool());
    setMouseIcon(BagRead(bag, u"MouseIcon"_s, QPixmap()).value<QPixmap>());
    setMousePointer(BagRead(bag, u"MousePointer"_s, 0).toInt());
    // Stored as it is, not through its setter.
    TransparentControl::setSkipAutoRefresh(BagRead(bag, u"SkipAutoRefresh"_s, false).toBool());
    connectToHost();
}

void TransRadio::WriteProperties(QVariantMap& bag) const
{
    using controls::BagWrite;
    BagWrite(bag, u"Enabled"_s, isEnabled(), true);
    BagWrite(bag, u"Caption"_s, m_caption, objectName());
    BagWrite(bag, u"Value"_s, m_button->Value(), false);
    BagWrite(bag, u"Appearance"_s, m_appearance, 1);
    BagWrite(bag, u"Alignment"_s, m_alignment, 0);
    BagWrite(bag, u"BackStyle"_s, m_backStyle, 0);
    BagWrite(bag, u"BackColor"_s, m_backColor, kDefaultBackColor);
    BagWrite(bag, u"ForeColor"_s, m_foreColor, kDefaultForeColor);
    BagWrite(bag, u"FontUnderline"_s, FontUnderline(), false);
    BagWrite(bag, u"FontTransparent"_s, m_fontTransparent, true);
    BagWrite(bag, u"FontStrikethru"_s, FontStrikethru(), false);
    BagWrite(bag, u"FontSize"_s, FontSize(), 0.0f);
    BagWrite(bag, u"FontName"_s, FontName(), QString());
    BagWrite(bag, u"FontItalic"_s, FontItalic(), false);
    BagWrite(bag, u"FontBold"_s, FontBold(), false);
    if (MouseIcon().isNull())
        bag.remove(u"MouseIcon"_s);
    else
        bag.insert(u"MouseIcon"_s, MouseIcon());
    BagWrite(bag, u"MousePointer"_s, MousePointer(), 0);
    BagWrite(bag, u"SkipAutoRefresh"_s, SkipAutoRefresh(), false);
}

void TransRadio::arrange()
{
    if (m_alignment == 0) {
        m_buttonLeft = 0;
        m_captionLeft = kCaptionLeftOfButton;
    } else {
        m_buttonLeft = twips(width()) - kButtonSize;
        m_captionLeft = kCaptionLeftAlone;
    }
    m_button->move(px(m_buttonLeft), px(m_buttonTop));
    update();
}

void TransRadio::layoutParts()
{
    const double h = twips(height());
    if (h < kButtonSize) {
        // The resize that follows lays out again.
        resize(width(), px(kButtonSize));
        if (!isVisible() && twips(height()) >= kButtonSize)
            layoutParts();
        return;
    }
    m_buttonTop = (h - kButtonSize) / 2;
    m_button->move(px(m_buttonLeft), px(m_buttonTop));
    const double captionHeight = CaptionRect().height();
    m_captionTop
        = captionHeight > h ? 0 : std::max<double>(kCaptionLowest, std::round((h - captionHeight) / 2 - kCaptionLift));
    update();
}

void TransRadio::resizeEvent(QResizeEvent* event)
{
    layoutParts();
    TransparentControl::resizeEvent(event);
}

void TransRadio::focusInEvent(QFocusEvent* event)
{
    // A focus arriving while any control takes its copy of the background is the capture's doing,
    // not the user's: it draws nothing and selects nothing.
    TransparentControl::focusInEvent(event);
    if (TransparentModule::CaptureInProgress > 0)
        return;
    // In the 50 ms after the host's activation the focus is only being restored.
    if (!Timer1()->isActive())
        setValue(true);
}

void TransRadio::selectByPress()
{
    // A press is the user's choice even in the 50 ms after the host's activation, when the focus
    // it brings selects nothing: the press that also activates the window must have selected the
    // option by the time its Click is handled, as any other press has.
    if (TransparentModule::CaptureInProgress > 0 || Value())
        return;
    setValue(true);
}

void TransRadio::afterRecapture()
{
    // The option control's own initial focus, once in its life; it never uses Timer2.
    if (m_initialFocusDone)
        return;
    m_initialFocusDone = true;
    runInitialFocus();
}

void TransRadio::runInitialFocus()
{
    // The Timer1 events of several controls fire together and run inside one another's refresh
    // (a refresh lets pending events run). The focus step waits until every capture has ended:
    // a focus taken during one would be ignored and select nothing.
    if (TransparentModule::CaptureInProgress > 0) {
        QTimer::singleShot(0, this, &TransRadio::runInitialFocus);
        return;
    }
    initialFocus();
}

void TransRadio::initialFocus()
{
    const int own = TabIndexOf(this);
    const QList<QWidget*> all = window()->findChildren<QWidget*>();
    if (own != 0) {
        // Only when nothing before it in the tab order is a tab stop.
        for (const QWidget* c : all) {
            if (c == this || (c->focusPolicy() & Qt::TabFocus) == 0)
                continue;
            if (qobject_cast<const TransparentControl*>(c->parentWidget()))
                continue;
            const int index = TabIndexOf(c);
            if (index >= 0 && index < own)
                return;
        }
        takeFocus();
        return;
    }
    // First in the tab order: only when its group has no selection yet.
    for (const QWidget* c : all) {
        if (!inSameContainer(c))
            continue;
        if (const auto* option = qobject_cast<const TransRadio*>(c); option && option->Value())
            return;
        if (const auto* standard = qobject_cast<const QRadioButton*>(c); standard && standard->isChecked())
            return;
    }
    takeFocus();
}

void TransRadio::takeFocus()
{
    // Hidden or disabled, it cannot take the focus: the focus stays where it is.
    if (!isVisible() || !isEnabled())
        return;
    // The window's activation may have handed it the focus already, while Timer1 still ran and
    // the arrival selected nothing; taking the focus now is the arrival that selects.
    if (hasFocus() && TransparentModule::CaptureInProgress <= 0)
        setValue(true);
    else
        setFocus(Qt::OtherFocusReason);
}

QPointF TransRadio::elementPoint(const QPointF& pixels) const
{
    // Coordinates are those of the element under the mouse: the caption or the control.
    const QPointF t(twips(pixels.x()), twips(pixels.y()));
    const QRectF caption = CaptionRect();
    return caption.contains(t) ? t - caption.topLeft() : t;
}

void TransRadio::mousePressEvent(QMouseEvent* event)
{
    const MouseArgs a = MouseEventArgs(*event, elementPoint(event->position()));
    m_mouseDown = event->button() == Qt::LeftButton;
    if (m_mouseDown)
        selectByPress();
    Q_EMIT MouseDown(a.button, a.shift, a.x, a.y);
}

void TransRadio::mouseMoveEvent(QMouseEvent* event)
{
    const MouseArgs a = MouseEventArgs(*event, elementPoint(event->position()));
    Q_EMIT MouseMove(a.button, a.shift, a.x, a.y);
}

void TransRadio::mouseReleaseEvent(QMouseEvent* event)
{
    const MouseArgs a = MouseEventArgs(*event, elementPoint(event->position()));
    Q_EMIT MouseUp(a.button, a.shift, a.x, a.y);
    const bool click = m_mouseDown && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_mouseDown = false;
    if (click)
        Q_EMIT Click();
}

void TransRadio::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The release that follows a double click is no second click.
    mousePressEvent(event);
    m_mouseDown = false;
    if (event->button() == Qt::LeftButton)
        Q_EMIT DblClick();
}

void TransRadio::keyPressEvent(QKeyEvent* event)
{
    const int key = platform::ui::VirtualKeyCode(*event);
    if (key == kKeyDown || key == kKeyRight)
        FocusNextControl();
    else if (key == kKeyUp || key == kKeyLeft)
        FocusPreviousControl();
    Q_EMIT KeyDown(key, platform::ui::ShiftState(event->modifiers()));
    if (const int ascii = KeyAscii(*event); ascii >= 0)
        Q_EMIT KeyPress(ascii);
}

void TransRadio::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    Q_EMIT KeyUp(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers()));
}

void TransRadio::paintContent(QPainter& p)
{
    const QRectF caption = CaptionRect();
    const QRect captionPx(px(caption.left()), px(caption.top()), px(caption.width()) + 1, px(caption.height()));
    if (m_backStyle == 1)
        p.fillRect(captionPx, colour(m_backColor));
    p.setFont(font());
    // Shown as it is: no access key from "&", no markup. Each letter takes the ink that reads on
    // the copy of the window behind it; a greyed caption stays grey, only darker or lighter
    // where the window's grey fade would swallow it.
    const QFontMetricsF metrics(font());
    const QImage behind = m_backStyle == 1 || BackgroundPicture().isNull() ? QImage() : BackgroundPicture().toImage();
    const InkRule::Backdrop backdrop(behind, captionPx.topLeft(), captionPx.size(),
        (m_backStyle == 1 ? colour(m_backColor) : colour(backColorForPaint())).rgb());
    const double least = InkRule::LeastContrast(this);
    const QPointF baseline(captionPx.left(), captionPx.top() + metrics.ascent());
    if (isEnabled()) {
        InkRule::DrawLine(p, metrics, m_caption, baseline,
            InkRule::LineInks(m_caption, metrics, 0, 0, backdrop, colour(m_foreColor), least));
    } else {
        // Engraved: a white copy one pixel right and below, the grey text over it. The white copy
        // is left out under a grey lightened to read on a dark ground, where it would only blur.
        const QColor grey = colour(CommonRoutines::AdjustColor(kEngravedBase, kEngravedLift));
        const std::vector<QColor> inks
            = InkRule::LineInks(m_caption, metrics, 0, 0, backdrop, grey, least, InkRule::Fallback::NearestGrey);
        // A caption set apart as small text that must read at more than the ink rule's figure has
        // no white copy: the copy would blur letters that must stand out clearly.
        if (least <= InkRule::kReadable) {
            std::vector<QColor> engraving(inks.size());
            const QColor none(Qt::transparent);
            for (size_t i = 0; i < inks.size(); ++i)
                engraving[i] = qGray(inks[i].rgb()) <= qGray(grey.rgb()) ? colour(kWhite) : none;
            InkRule::DrawLine(p, metrics, m_caption, baseline + QPointF(kEngravedDepth, kEngravedDepth), engraving);
        }
        InkRule::DrawLine(p, metrics, m_caption, baseline, inks);
    }
    if (focusFrameShown())
        drawCaptionFocusFrame(p, caption, m_buttonLeft, m_alignment, colour(m_foreColor));
}
