#include "NewListBox.h"

#include <QCursor>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "GridText.h"
#include "NewVScroll.h"
#include "platform/ui/KeyCodes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/ListHost.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;

constexpr OleColor kMinusOneColor = 0xFFFFFFFFu; // -1 as a colour: the default grey
constexpr OleColor kPlainText = 0x00000000;
constexpr OleColor kCurrentText = 0x00FFFFFF;
constexpr OleColor kSystemButtonFace = 0x8000000Fu;
constexpr OleColor kSystemHighlight = 0x8000000Du;
constexpr int kHighlightShade = -60;
constexpr int kListShade = 60;
// Captions are fitted to the control's width less 90 twips; a label set up anew starts at the
// width less the scroll bar and 75.
constexpr int kCaptionMargin = 90;
constexpr int kNewLabelMargin = 75;
constexpr int kScrollBarWidth = 255;

const QString kRowsKey = QStringLiteral("Rows");
const QString kRowKey = QStringLiteral("Row");
const QString kEnabledKey = QStringLiteral("Enabled");
const QString kBackColorKey = QStringLiteral("BackColor");
const QString kModifyColorKey = QStringLiteral("ModifyColor");
const QString kFontKey = QStringLiteral("Font");
const QString kShow3DKey = QStringLiteral("Show3D");
const QString kMouseWheelKey = QStringLiteral("MouseWheel");

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

int nearestInt(double x)
{
    return int(std::nearbyint(x));
}

// The colour a system colour shows now, as a plain colour.
OleColor currentSystemColor(OleColor systemColor)
{
    return platform::ui::FromQColor(platform::ui::ToQColor(systemColor));
}

} // namespace

NewListBox::NewListBox(QWidget* parent)
    : QWidget(parent)
    , m_vscroll(new NewVScroll(this))
    , m_timer1(new QTimer(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_vscroll->setObjectName(QStringLiteral("VScroll"));
    // The list itself holds the focus; the bar takes it only when clicked.
    m_vscroll->setFocusPolicy(Qt::ClickFocus);
    m_vscroll->setBackColor(kDefaultListColor);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(kHoverInterval);
    m_highlightColor = CommonRoutines::AdjustColor(kDefaultListColor, kHighlightShade);

    m_labels.resize(1);
    m_labels[0].loaded = true;
    m_labels[0].top = 15;
    m_labels[0].left = 15;

    connect(m_timer1, &QTimer::timeout, this, &NewListBox::HoverCheck);
    connect(m_vscroll, &NewVScroll::Change, this, &NewListBox::VScroll_Change);
    connect(m_vscroll, &NewVScroll::Scroll, this, [this] { setRow(m_vscroll->Value() + 1); });
    connect(m_vscroll, &NewVScroll::KeyDown, this, &NewListBox::VScroll_KeyDown);
    connect(m_vscroll, &NewVScroll::KeyUp, this, [this](int keyCode, int shift) { Q_EMIT KeyUp(keyCode, shift); });
    connect(m_vscroll, &NewVScroll::MouseMove, this, [this](int, int, float, float) { HoverCheck(); });
    UserControlResize();
}

NewListBox::~NewListBox() = default;

int NewListBox::widthTwips() const
{
    return nearestInt(controls::WidthTwips(this));
}

int NewListBox::heightTwips() const
{
    return nearestInt(controls::HeightTwips(this));
}

// ---- rows and the current row

void NewListBox::setRows(int rows)
{
    // A negative count would size the item array below one element.
    m_rows = std::max(0, rows);
    m_vscroll->setMax(m_rows < 1 || m_rows <= m_visibleRows ? 0 : m_rows - 1);
    AdjustRows();
    layOutScrollBar();
    Q_EMIT PropertyChanged(kRowsKey);
}

void NewListBox::setRow(int v)
{
    if (v < 0)
        v = 1;
    int old = m_row;
    m_row = std::clamp(v, 0, m_rows);
    if (m_row == 0) {
        // Clearing the choice of a filled list first makes row 1 current (scrolling to the top
        // and raising RowChange), then leaves no row current.
        if (m_rows > 0)
            setRow(1);
        m_row = 0;
        old = 0;
    } else if (m_row < m_topIndex + 1) {
        m_topIndex = m_row - 1;
        RepaintVisibleRows();
    } else if (m_row > m_bottomIndex + 1) {
        m_topIndex = m_row - m_visibleRows;
        RepaintVisibleRows();
    }
    for (int k = 0; k < m_labelsInUse; ++k) {
        if (m_topIndex + k < m_rows)
            paintLabel(k, k == m_row - m_topIndex - 1);
    }
    if (v != old) {
        // The bar's answering Change is not taken as a choice of row: normally it names this row
        // again, but after the rows shrank below the bar's old value it would name row 1.
        m_settingScrollValue = true;
        m_vscroll->setValue(m_row - 1);
        m_settingScrollValue = false;
        Q_EMIT RowChange();
        Q_EMIT PropertyChanged(kRowKey);
    }
}

void NewListBox::setListIndex(int index)
{
    setRow(std::clamp(index, -1, m_rows - 1) + 1);
}

void NewListBox::VScroll_Change(int scrollValue)
{
    if (m_settingScrollValue)
        return;
    setRow(scrollValue + 1);
}

void NewListBox::computeBottomIndex()
{
    m_bottomIndex = std::min(m_topIndex + m_visibleRows - 1, m_rows - 1);
}

// ---- items

QString NewListBox::CellData(int rowNumber) const
{
    const int r = std::clamp(rowNumber, 0, m_rows);
    if (r == 0)
        return QString();
    QString text = m_items.value(r - 1);
    if (m_colAlignment == 0 && text.startsWith(QLatin1Char(' ')))
        text.remove(0, 1);
    return text;
}

void NewListBox::setCellData(int rowNumber, const QVariant& value)
{
    QString text = value.canConvert<QString>() ? value.toString() : QString();
    if (m_topIndex < 0)
        m_topIndex = 0;
    computeBottomIndex();
    const int r = std::clamp(rowNumber, 0, m_rows);
    if (m_colAlignment == 0 && !text.startsWith(QLatin1Char(' ')))
        text.prepend(QLatin1Char(' '));
    if (r == 0)
        return;
    m_items[r - 1] = text;
    if (m_topIndex < r && r <= m_bottomIndex + 1) {
        const int k = r - m_topIndex - 1;
        if (k < int(m_labels.size()) && m_labels[std::size_t(k)].loaded) {
            FitCaption(k, text);
            m_labels[std::size_t(k)].visible = true;
            update();
        }
    }
}

void NewListBox::AddItem(const QString& itemText)
{
    setRows(m_rows + 1);
    setCellData(m_rows, itemText);
}

void NewListBox::AddItems(const QStringList& itemTexts)
{
    if (itemTexts.isEmpty())
        return;
    const int first = m_rows + 1;
    setRows(m_rows + int(itemTexts.size()));
    for (int i = 0; i < itemTexts.size(); ++i)
        setCellData(first + i, itemTexts.at(i));
}

void NewListBox::Clear()
{
    for (std::size_t k = 1; k < m_labels.size(); ++k)
        m_labels[k] = RowLabel {};
    m_labels[0].visible = false;
    setRows(0);
    m_labelsInUse = 0;
    m_items = QStringList {QString()};
    update();
}

void NewListBox::HighlightCurrentRow()
{
    m_topIndex = m_row - 1;
    RepaintVisibleRows();
    m_vscroll->setValue(m_topIndex);
}

// ---- row labels

void NewListBox::AdjustRows()
{
    computeBottomIndex();
    while (m_items.size() < m_rows + 1)
        m_items.append(QString());
    while (m_items.size() > m_rows + 1)
        m_items.removeLast();

    if (m_rows > m_prevRows) {
        const int last = std::min(m_rows, m_visibleRows) - 1;
        for (int k = m_prevRows; k <= last; ++k)
            setUpLabel(k);
    }
    if (m_rows < m_prevRows && m_rows <= m_visibleRows) {
        for (int k = m_rows; k < m_visibleRows; ++k) {
            if (k == 0)
                m_labels[0].visible = false;
            else if (k < int(m_labels.size()))
                m_labels[std::size_t(k)] = RowLabel {};
        }
    }
    m_prevRows = m_rows;
    m_labelsInUse = std::min(m_rows, m_visibleRows);
    if (m_rows == 0)
        m_labels[0].visible = false;
    update();
}

void NewListBox::setUpLabel(int k)
{
    if (k >= int(m_labels.size()))
        m_labels.resize(std::size_t(k) + 1);
    RowLabel& label = m_labels[std::size_t(k)];
    label.loaded = true;
    label.caption.clear();
    label.text.clear();
    label.top = k == 0 ? (m_show3D ? 15 : 0) : m_labels[std::size_t(k) - 1].top + pitch();
    if (m_show3D)
        label.left = 15;
    else
        label.left = font().family() == QLatin1String("Courier") ? -75 : -15;
    label.width = widthTwips() - kScrollBarWidth - kNewLabelMargin;
    label.alignment = m_colAlignment;
    label.back = m_listColor;
    label.fore = kPlainText;
    label.visible = true;
}

void NewListBox::RepaintVisibleRows()
{
    computeBottomIndex();
    for (int i = m_topIndex; i <= m_bottomIndex; ++i) {
        const int k = i - m_topIndex;
        if (k < 0 || k >= int(m_labels.size()) || !m_labels[std::size_t(k)].loaded)
            continue; // a position without a label is skipped
        paintLabel(k, i == m_row - 1);
        FitCaption(k, m_items.value(i));
    }
    update();
}

void NewListBox::FitCaption(int k, const QString& text)
{
    RowLabel& label = m_labels[std::size_t(k)];
    label.width = widthTwips() - kCaptionMargin;
    const QFontMetrics metrics(font());
    QString caption = text;
    while (!caption.isEmpty() && platform::ui::PixelsToTwips(metrics.horizontalAdvance(caption)) > label.width)
        caption.chop(1);
    label.caption = caption;
    label.text = text;
    update();
}

// What row label k paints: its caption, or, where the text goes on past the room in sight, the
// text cut with an ellipsis. The scroll bar lies over the rows' right end while it shows, so
// the ellipsis stands left of it.
QString NewListBox::drawnCaption(const RowLabel& label) const
{
    // A row too narrow for a single character of its text stays blank, as its caption is.
    if (label.caption.trimmed().isEmpty())
        return label.caption;
    const int room = std::min(label.width, m_scrollBarLeft - label.left);
    if (label.caption == label.text
        && platform::ui::PixelsToTwips(QFontMetricsF(font()).horizontalAdvance(label.text)) <= room)
        return label.caption;
    return controls::gridtext::ElideToRoom(label.text, font(), room);
}

controls::gridtext::ShownTexts NewListBox::ShownTexts() const
{
    controls::gridtext::ShownTexts texts;
    for (int k = 0; k < m_labelsInUse && k < int(m_labels.size()); ++k) {
        const RowLabel& label = m_labels[std::size_t(k)];
        if (label.loaded && label.visible && !label.caption.isEmpty())
            texts.append({labelRect(k), drawnCaption(label), LabelHighlighted(k), label.alignment});
    }
    return texts;
}

void NewListBox::paintLabel(int k, bool current)
{
    if (k < 0 || k >= int(m_labels.size()) || !m_labels[std::size_t(k)].loaded)
        return;
    RowLabel& label = m_labels[std::size_t(k)];
    label.back = current ? m_highlightColor : m_listColor;
    label.fore = current ? kCurrentText : kPlainText;
    update();
}

QString NewListBox::LabelCaption(int k) const
{
    return k >= 0 && k < int(m_labels.size()) ? m_labels[std::size_t(k)].caption : QString();
}

bool NewListBox::LabelHighlighted(int k) const
{
    return k >= 0 && k < int(m_labels.size()) && m_labels[std::size_t(k)].loaded
        && m_labels[std::size_t(k)].back == m_highlightColor && m_labels[std::size_t(k)].fore == kCurrentText;
}

bool NewListBox::LabelVisible(int k) const
{
    return k >= 0 && k < int(m_labels.size()) && m_labels[std::size_t(k)].loaded && m_labels[std::size_t(k)].visible;
}

// ---- properties

void NewListBox::setColAlignment(int alignment)
{
    m_colAlignment = alignment;
    for (int k = 0; k < m_labelsInUse && k < int(m_labels.size()); ++k)
        m_labels[std::size_t(k)].alignment = alignment;
    update();
    Q_EMIT PropertyChanged(QStringLiteral("ColAlignment"));
}

void NewListBox::setBackColor(OleColor color)
{
    if (color == kMinusOneColor)
        color = kDefaultListColor;
    if (m_modifyColor) {
        m_vscroll->setBackColor(color);
        m_highlightColor = CommonRoutines::AdjustColor(color, kHighlightShade);
        m_baseColor = color;
        m_listColor = CommonRoutines::AdjustColor(color, kListShade);
    } else {
        m_listColor = color;
        m_vscroll->setBackColor(currentSystemColor(kSystemButtonFace));
        m_highlightColor = currentSystemColor(kSystemHighlight);
    }
    RepaintVisibleRows();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void NewListBox::setModifyColor(bool modify)
{
    m_modifyColor = modify;
    Q_EMIT PropertyChanged(kModifyColorKey);
}

void NewListBox::setShow3D(bool show3D)
{
    m_show3D = show3D;
    m_labels[0].top = show3D ? 15 : 0;
    // The border and the row pitch change with the look: the rows are fitted again.
    UserControlResize();
    Q_EMIT PropertyChanged(kShow3DKey);
}

void NewListBox::setMouseWheel(bool on)
{
    m_mouseWheel = on;
    m_vscroll->setMouseWheel(on);
    Q_EMIT PropertyChanged(kMouseWheelKey);
}

ListHost* NewListBox::MyParent() const
{
    if (m_host)
        return m_host;
    return dynamic_cast<ListHost*>(window());
}

void NewListBox::setMyParent(ListHost* host)
{
    m_host = host;
}

void NewListBox::ReadProperties(const QVariantMap& bag)
{
    m_rows = std::max(0, controls::BagRead(bag, kRowsKey, 0).toInt());
    if (m_rows != m_prevRows)
        AdjustRows();
    m_row = controls::BagRead(bag, kRowKey, 1).toInt();
    setEnabled(controls::BagRead(bag, kEnabledKey, true).toBool());
    // The colours are derived before ModifyColor is read, as with ModifyColor off.
    m_modifyColor = false;
    setBackColor(OleColor(controls::BagRead(bag, kBackColorKey, kDefaultListColor).toUInt()));
    m_modifyColor = controls::BagRead(bag, kModifyColorKey, true).toBool();
    const QVariant savedFont = controls::BagRead(bag, kFontKey, QVariant());
    if (savedFont.canConvert<QFont>() && savedFont.isValid())
        setFont(savedFont.value<QFont>());
    setShow3D(controls::BagRead(bag, kShow3DKey, true).toBool());
    setMouseWheel(controls::BagRead(bag, kMouseWheelKey, false).toBool());
}

void NewListBox::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(bag, kRowsKey, m_rows, 0);
    controls::BagWrite(bag, kRowKey, m_row, 1);
    controls::BagWrite(bag, kEnabledKey, isEnabled(), true);
    controls::BagWrite(bag, kBackColorKey, m_listColor, kDefaultListColor);
    controls::BagWrite(bag, kModifyColorKey, m_modifyColor, true);
    if (testAttribute(Qt::WA_SetFont))
        bag.insert(kFontKey, font());
    else
        bag.remove(kFontKey);
    controls::BagWrite(bag, kShow3DKey, m_show3D, true);
    controls::BagWrite(bag, kMouseWheelKey, m_mouseWheel, false);
}

// ---- size

void NewListBox::resizeEvent(QResizeEvent*)
{
    UserControlResize();
}

void NewListBox::UserControlResize()
{
    if (m_inResize)
        return;
    m_inResize = true;
    const int fixed = m_show3D ? 75 : 30; // border and margins above and below the labels
    const double h = controls::HeightTwips(this);
    if (nearestInt(h - fixed) % pitch() != 0) {
        // The height snaps to whole rows. A control too short for one row gets none.
        const int rows = std::max(0, nearestInt((h - fixed) / pitch() - 1));
        controls::SetHeightTwips(this, rows * pitch() + fixed);
    }
    m_visibleRows = std::max(0, nearestInt((controls::HeightTwips(this) - fixed) / pitch()));
    m_vscroll->setLargeChange(m_visibleRows);
    m_labels[0].width = widthTwips() - kCaptionMargin;
    layOutScrollBar();
    m_inResize = false;
    update();
}

void NewListBox::layOutScrollBar()
{
    const int w = widthTwips();
    const int h = heightTwips();
    m_scrollBarLeft = m_rows > m_visibleRows ? w - (m_show3D ? 315 : 285) : w + 315;
    const int barHeight = h - (m_show3D ? 45 : 15);
    const int b = borderPixels();
    controls::SetGeometryNow(
        m_vscroll, QRect(b + px(m_scrollBarLeft), b + px(-15), px(kScrollBarWidth), std::max(0, px(barHeight))));
}

void NewListBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        RepaintVisibleRows();
        Q_EMIT PropertyChanged(kFontKey);
    } else if (event->type() == QEvent::EnabledChange) {
        Q_EMIT PropertyChanged(kEnabledKey);
    }
    QWidget::changeEvent(event);
}

// ---- mouse

QRect NewListBox::labelRect(int k) const
{
    const RowLabel& label = m_labels[std::size_t(k)];
    const int b = borderPixels();
    return QRect(b + px(label.left), b + px(label.top), px(label.width), px(kLabelHeight));
}

int NewListBox::labelAt(const QPoint& pos) const
{
    for (int k = 0; k < m_labelsInUse && k < int(m_labels.size()); ++k) {
        const RowLabel& label = m_labels[std::size_t(k)];
        if (label.loaded && label.visible && labelRect(k).contains(pos))
            return k;
    }
    return -1;
}

void NewListBox::mousePressEvent(QMouseEvent* event)
{
    m_pressedLabel = event->button() == Qt::LeftButton ? labelAt(event->position().toPoint()) : -1;
}

void NewListBox::mouseReleaseEvent(QMouseEvent* event)
{
    const int k = labelAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && k >= 0 && k == m_pressedLabel) {
        setRow(m_topIndex + k + 1);
        Q_EMIT Click();
    }
    m_pressedLabel = -1;
}

void NewListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && labelAt(event->position().toPoint()) >= 0)
        Q_EMIT DblClick();
}

void NewListBox::mouseMoveEvent(QMouseEvent* event)
{
    // Hovering over a row makes it current.
    const int k = labelAt(event->position().toPoint());
    if (k >= 0 && m_topIndex + k + 1 != m_row)
        setRow(m_topIndex + k + 1);
    HoverCheck();
}

// The wheel belongs to the list while the pointer is over it and its window is active; a
// window deactivated under a resting pointer leaves it on until the pointer leaves.
void NewListBox::HoverCheck()
{
    const QPoint client = mapFromGlobal(QCursor::pos()) - QPoint(borderPixels(), borderPixels());
    const double x = platform::ui::PixelsToTwips(client.x());
    const double y = platform::ui::PixelsToTwips(client.y());
    if (x < 0 || y < 0 || x > controls::WidthTwips(this) || y > controls::HeightTwips(this)) {
        m_timer1->stop();
        m_vscroll->setMouseWheel(false);
        return;
    }
    if (ListHost* host = MyParent(); host && host->ItsActivated())
        m_vscroll->setMouseWheel(true);
    if (!m_timer1->isActive())
        m_timer1->start();
}

// ---- keys

// The list holds the focus for its scroll bar: a key pressed on it moves the current row as a
// key on the bar does. Keys the list has no use for go on to the window as well.
void NewListBox::keyPressEvent(QKeyEvent* event)
{
    if (!VScroll_KeyDown(platform::ui::VirtualKeyCode(*event), platform::ui::ShiftState(event->modifiers())))
        event->ignore();
}

void NewListBox::keyReleaseEvent(QKeyEvent* event)
{
    const int keyCode = platform::ui::VirtualKeyCode(*event);
    TypeAhead(keyCode);
    Q_EMIT KeyUp(keyCode, platform::ui::ShiftState(event->modifiers()));
    const bool listKey
        = keyCode == 33 || keyCode == 34 || (keyCode >= 37 && keyCode <= 40) || (keyCode >= 65 && keyCode <= 90);
    if (!listKey)
        event->ignore();
}

bool NewListBox::VScroll_KeyDown(int keyCode, int shift)
{
    bool navigation = true;
    switch (keyCode) {
    case 38: // Up
    case 37: // Left
        if (m_row > 1)
            setRow(m_row - 1);
        break;
    case 40: // Down
    case 39: // Right
        if (m_row < m_rows)
            setRow(m_row + 1);
        break;
    case 33: // Page Up: from the last visible row to the first, else a page up
        if (m_row <= 1)
            break;
        if (m_row == m_topIndex + m_visibleRows)
            setRow(m_row - m_visibleRows + 1);
        else
            setRow(std::max(m_row - m_visibleRows, 1));
        break;
    case 34: // Page Down: from the first visible row to the last, else a page down
        if (m_row >= m_rows)
            break;
        if (m_row == m_topIndex + 1)
            setRow(m_row + m_visibleRows - 1);
        else
            setRow(m_row + m_visibleRows);
        break;
    default:
        navigation = false;
        break;
    }
    Q_EMIT KeyDown(keyCode, shift);
    return navigation;
}

void NewListBox::TypeAhead(int keyCode)
{
    if (keyCode < 65 || keyCode > 90 || m_rows < 1)
        return;
    const QChar letter = QChar(keyCode).toLower();
    // From the item after the current row to the end, then from the top: the current row last.
    const int start = m_row >= m_rows ? 0 : std::max(m_row, 0);
    for (int n = 0; n < m_rows; ++n) {
        const int i = (start + n) % m_rows;
        const QString text = m_items.value(i).trimmed().toLower();
        if (!text.isEmpty() && text.at(0) == letter) {
            setRow(i + 1);
            return;
        }
    }
}

// ---- drawing

void NewListBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int b = borderPixels();
    const QRect client = rect().adjusted(b, b, -b, -b);
    p.fillRect(rect(), platform::ui::ToQColor(m_listColor));

    if (m_show3D) {
        // A sunken edge: dark above and left, light below and right.
        p.fillRect(QRect(0, 0, width(), 1), QColor(0x80, 0x80, 0x80));
        p.fillRect(QRect(0, 0, 1, height()), QColor(0x80, 0x80, 0x80));
        p.fillRect(QRect(1, 1, width() - 2, 1), QColor(0x40, 0x40, 0x40));
        p.fillRect(QRect(1, 1, 1, height() - 2), QColor(0x40, 0x40, 0x40));
        p.fillRect(QRect(0, height() - 1, width(), 1), Qt::white);
        p.fillRect(QRect(width() - 1, 0, 1, height()), Qt::white);
        p.fillRect(QRect(1, height() - 2, width() - 2, 1), QColor(0xD4, 0xD0, 0xC8));
        p.fillRect(QRect(width() - 2, 1, 1, height() - 2), QColor(0xD4, 0xD0, 0xC8));
    } else {
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    p.setClipRect(client);
    p.setFont(font());
    // Every row's colour first, then the texts unclipped: a face with deeper tails than the row
    // is high (a fallback for a character the UI font lacks) still shows them whole over the
    // next row's colour.
    for (const RowLabel& label : m_labels) {
        if (label.loaded && label.visible)
            p.fillRect(labelRect(int(&label - m_labels.data())), platform::ui::ToQColor(label.back));
    }
    for (std::size_t k = 0; k < m_labels.size(); ++k) {
        const RowLabel& label = m_labels[k];
        if (!label.loaded || !label.visible)
            continue;
        // The current row's white on a light theme's highlight would not read: it turns black.
        p.setPen(platform::ui::ToQColor(platform::ui::ReadableOn(label.back, label.fore)));
        Qt::Alignment align = Qt::AlignTop | Qt::AlignLeft;
        if (label.alignment == 1)
            align = Qt::AlignTop | Qt::AlignRight;
        else if (label.alignment == 2)
            align = Qt::AlignTop | Qt::AlignHCenter;
        p.drawText(labelRect(int(k)), int(align) | Qt::TextSingleLine | Qt::TextDontClip, drawnCaption(label));
    }
}
