#include "DropDownBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

#include "DropDownWindow.h"
#include "platform/ui/KeyCodes.h"
#include "services/OutsideCommands.h"
#include "widgets/PropertyBag.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;

constexpr OleColor kDisabledText = 0x00808080u;

constexpr int kKeyPageDown = 34;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyA = 65;
constexpr int kKeyZ = 90;

// The arrow's triangle: pixels wide at its base.
constexpr int kArrowGlyphWidth = 7;

int nearestInt(double x)
{
    return int(std::nearbyint(x));
}

bool isChoiceKey(int keyCode)
{
    return keyCode == kKeyPageDown || (keyCode >= kKeyLeft && keyCode <= kKeyDown)
        || (keyCode >= kKeyA && keyCode <= kKeyZ);
}

// The push button with a drop-down arrow drawn over its face.
class DropArrowButton : public PushButton {
public:
    explicit DropArrowButton(QWidget* parent)
        : PushButton(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        PushButton::paintEvent(event);
        QPainter p(this);
        const int half = kArrowGlyphWidth / 2;
        const QPoint centre(width() / 2, height() / 2);
        const QColor colour = isEnabled() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80);
        // One row per pixel, narrowing to the tip.
        for (int row = 0; row <= half; ++row) {
            const int y = centre.y() - half / 2 + row;
            p.fillRect(QRect(centre.x() - half + row, y, kArrowGlyphWidth - 2 * row, 1), colour);
        }
    }
};

} // namespace

DropDownBox::DropDownBox(QWidget* parent, bool& listShown, int& handedIndex, const Geometry& geometry)
    : QWidget(parent)
    , m_listShown(listShown)
    , m_handedIndex(handedIndex)
    , m_geometry(geometry)
    , m_arrow(new DropArrowButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_arrow->setObjectName(QStringLiteral("ArrowButton"));
    // Out of the tab order before it hands its focus to the control: a focus policy set on a
    // widget with a focus proxy passes on to the proxy, which took the box out of the tab order.
    m_arrow->setTabStop(false);
    // A click on the arrow focuses the control, as a click inside it would.
    m_arrow->setFocusProxy(this);
    connect(m_arrow, &PushButton::Click, this, &DropDownBox::ShowList);
    m_timer2.setObjectName(QStringLiteral("Timer2"));
    m_timer2.setInterval(kFocusPollMs);
    connect(&m_timer2, &QTimer::timeout, this, &DropDownBox::pollFocus);
    controls::MoveTwips(this, 0, 0, kDesignWidth, kHeight);
    layOut();
    // A control on a running window has its properties read, which starts the poll.
    m_timer2.start();
}

DropDownBox::~DropDownBox() = default;

int DropDownBox::textWidth(const QString& text) const
{
    return nearestInt(QFontMetricsF(font()).horizontalAdvance(text) * platform::ui::TwipsPerPixel());
}

void DropDownBox::SetCaption(const QString& text)
{
    // The label is emptied first; only the new text can raise Change.
    m_shownText.clear();
    m_shownText = text;
    const bool raise = !text.isEmpty() && text != m_lastText;
    m_captionWidth = text.isEmpty() ? 0 : textWidth(text) + kCaptionMargin;
    m_lastText = text;
    update();
    if (raise)
        Q_EMIT Change();
}

void DropDownBox::setBoxColor(OleColor color)
{
    m_boxColor = color;
    update();
}

void DropDownBox::setLabelColors(OleColor back, OleColor fore)
{
    m_labelBack = back;
    m_labelFore = fore;
    update();
}

void DropDownBox::readEnabledAndFont(const QVariantMap& bag)
{
    setEnabled(controls::BagRead(bag, QStringLiteral("Enabled"), true).toBool());
    const QVariant savedFont = controls::BagRead(bag, QStringLiteral("Font"), QVariant());
    if (savedFont.isValid() && savedFont.canConvert<QFont>())
        setFont(savedFont.value<QFont>());
}

void DropDownBox::writeEnabledAndFont(QVariantMap& bag) const
{
    controls::BagWrite(bag, QStringLiteral("Enabled"), isEnabled(), true);
    if (testAttribute(Qt::WA_SetFont))
        bag.insert(QStringLiteral("Font"), font());
    else
        bag.remove(QStringLiteral("Font"));
}

void DropDownBox::ShowList()
{
    if (m_listShown) {
        CloseList();
        return;
    }
    BeforeOpen();
    m_handedIndex = m_listIndex;
    const QPoint screen = mapToGlobal(QPoint(0, 0));
    const double tpp = platform::ui::TwipsPerPixel();
    const int x = nearestInt(screen.x() * tpp) - ListLeftOffset();
    const int y = nearestInt(screen.y() * tpp + controls::HeightTwips(this));
    const int width = nearestInt(controls::WidthTwips(this));

    const QPointer<DropDownBox> self(this);
    const QPointer<QWidget> host(window());
    const QPointer<DropDownWindow> list(OpenList(x, y, width));
    if (list && !list->IsUnloaded()) {
        // The window's own wait: commands from outside act once the list has closed.
        const OutsideCommands::Wait wait;
        QEventLoop loop;
        connect(list, &DropDownWindow::Closed, &loop, &QEventLoop::quit);
        connect(list, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The wait also ends when the program quits (which ends every event loop): the list
    // closes then, keeping the choice. The control or its window may be gone by now.
    if (list && !list->IsUnloaded())
        list->Form_Deactivate();
    if (!self || !host)
        return;
    setListIndex(m_handedIndex);
}

void DropDownBox::pollFocus()
{
    QWidget* form = window();
    const bool focused = QApplication::activeWindow() == form && form->focusWidget() == this;
    if (focused && !m_focusShown)
        ShowFocus();
    else if (!focused && m_focusShown)
        HideFocus();
}

void DropDownBox::layOut()
{
    if (m_inLayout)
        return;
    m_inLayout = true;
    if (nearestInt(controls::HeightTwips(this)) != kHeight)
        controls::SetHeightTwips(this, kHeight);
    const int width = nearestInt(controls::WidthTwips(this));
    m_boxWidth = width - m_geometry.arrowSize - m_geometry.boxGap;
    controls::MoveTwips(
        m_arrow, m_boxWidth + m_geometry.arrowGap, m_geometry.arrowTop, m_geometry.arrowSize, m_geometry.arrowSize);
    m_inLayout = false;
    update();
}

void DropDownBox::resizeEvent(QResizeEvent*)
{
    layOut();
}

void DropDownBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The label sizes itself to its text in the new font.
        m_captionWidth = m_shownText.isEmpty() ? 0 : textWidth(m_shownText) + kCaptionMargin;
        update();
        Q_EMIT PropertyChanged(QStringLiteral("Font"));
    }
    QWidget::changeEvent(event);
}

void DropDownBox::keyPressEvent(QKeyEvent* event)
{
    // The choice moves when the key is released; other keys go on to the window.
    if (!isChoiceKey(platform::ui::VirtualKeyCode(*event)))
        event->ignore();
}

void DropDownBox::keyReleaseEvent(QKeyEvent* event)
{
    const int keyCode = platform::ui::VirtualKeyCode(*event);
    if (!isChoiceKey(keyCode)) {
        event->ignore();
        return;
    }
    switch (keyCode) {
    case kKeyPageDown:
        if (PageDownOpens() && !m_listShown)
            ShowList();
        break;
    case kKeyUp:
    case kKeyLeft:
        if (m_listIndex >= 1)
            setListIndex(m_listIndex - 1);
        break;
    case kKeyDown:
    case kKeyRight:
        if (m_listIndex < LastIndex())
            setListIndex(m_listIndex + 1);
        break;
    default:
        FindNextByLetter(QChar(keyCode));
        break;
    }
}

void DropDownBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), platform::ui::ToQColor(m_boxColor));
    if (m_captionWidth <= 0)
        return;
    const double tpp = platform::ui::TwipsPerPixel();
    const QRectF label(kCaptionLeft / tpp, kCaptionTop / tpp, m_captionWidth / tpp, kCaptionHeight / tpp);
    // The label never reaches over the arrow.
    p.setClipRect(QRectF(0, 0, m_boxWidth / tpp, height()));
    p.fillRect(label, platform::ui::ToQColor(m_labelBack));
    p.setFont(font());
    p.setPen(platform::ui::ToQColor(isEnabled() ? m_labelFore : kDisabledText));
    p.drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_shownText);
}
