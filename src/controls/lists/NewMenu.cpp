#include "NewMenu.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>

#include "NewVScroll.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/OutsideCommands.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/PropertyBag.h"
#include "widgets/TwipsGeometry.h"

namespace {

using platform::ui::OleColor;

constexpr OleColor kPlainText = 0x00000000;
constexpr OleColor kHighlightText = 0x00FFFFFF;
constexpr OleColor kGrey = 0x00808080;
constexpr OleColor kWhite = 0x00FFFFFF;
constexpr int kHighlightShade = -60;
constexpr int kBarWidth = NewVScroll::kWidth;
constexpr int kNoLimitLargeChange = 999;
// The tick sits at (90, 60) in its row and is 120 x 105 twips.
constexpr int kCheckLeft = 90;
constexpr int kCheckTop = 60;
// A checkable row's caption is 150 narrower than its row (it starts 180 in).
constexpr int kCheckCaptionCut = 150;
constexpr int kSeparatorInset = 30;
constexpr int kSeparatorGreyY = 105;
constexpr int kSeparatorWhiteY = 120;

// The tick, 8 x 7 pixels: a short stroke down from the left, a long one up to the top right.
constexpr int kTickWidth = 8;
constexpr std::array<const char*, 7> kTick = {
    ".......#",
    "......##",
    "#....###",
    "##..###.",
    "######..",
    ".####...",
    "..##....",
};

// Virtual-key codes the menu answers.
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;

const QString kBackColorKey = QStringLiteral("BackColor");
const QString kAlignmentKey = QStringLiteral("Alignment");
const QString kMaxHeightKey = QStringLiteral("MaxHeight");
const QString kMaxWidthKey = QStringLiteral("MaxWidth");
const QString kFreezeKey = QStringLiteral("Freeze");
const QString kValueKey = QStringLiteral("Value");
const QString kRowEnabledKey = QStringLiteral("RowEnabled");
const QString kCheckedKey = QStringLiteral("Checked");

int px(double twips)
{
    return platform::ui::TwipsToPixels(twips);
}

QColor colorOf(OleColor c)
{
    return platform::ui::ToQColor(c);
}

// A one-pixel line from (x0, y) up to but not including (x1, y), or the same down a column.
void horizontalLine(QPainter& p, OleColor color, int y, int x0, int x1)
{
    if (px(x1) > px(x0))
        p.fillRect(QRect(px(x0), px(y), px(x1) - px(x0), 1), colorOf(color));
}

void verticalLine(QPainter& p, OleColor color, int x, int y0, int y1)
{
    if (px(y1) > px(y0))
        p.fillRect(QRect(px(x), px(y0), 1, px(y1) - px(y0)), colorOf(color));
}

// The run time's Trim: blanks only, not other white space.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

NewMenu::NewMenu(QWidget* parent)
    : QWidget(parent)
    , m_vscroll(new NewVScroll(this))
    , m_timer2(new QTimer(this))
    , m_timerUp(new QTimer(this))
    , m_timerDn(new QTimer(this))
{
    m_vscroll->setObjectName(QStringLiteral("VScroll1"));
    m_timer2->setObjectName(QStringLiteral("Timer2"));
    m_timerUp->setObjectName(QStringLiteral("TimerUp"));
    m_timerDn->setObjectName(QStringLiteral("TimerDn"));
    m_timer2->setInterval(kWheelInterval);
    m_timerUp->setInterval(kAutoScrollInterval);
    m_timerDn->setInterval(kAutoScrollInterval);

    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_vscroll->hide();
    m_vscroll->setLargeChange(kNoLimitLargeChange);
    m_highlightColor = CommonRoutines::AdjustColor(m_backColor, kHighlightShade);
    m_vscroll->setBackColor(m_backColor);
    controls::SetGeometryNow(this, QRect(geometry().topLeft(), QSize(px(m_width), px(m_height))));
    placeBar();

    connect(m_vscroll, &NewVScroll::Change, this, &NewMenu::VScroll1_Change);
    connect(m_vscroll, &NewVScroll::KeyDown, this, [this](int keyCode, int) { MenuKeyDown(keyCode); });
    connect(m_vscroll, &NewVScroll::KeyUp, this, [this](int keyCode, int) { MenuKeyUp(keyCode); });
    connect(m_timer2, &QTimer::timeout, this, &NewMenu::Timer2_Timer);
    connect(m_timerUp, &QTimer::timeout, this, &NewMenu::TimerUp_Timer);
    connect(m_timerDn, &QTimer::timeout, this, &NewMenu::TimerDn_Timer);
    watchHost();
}

NewMenu::~NewMenu()
{
    if (m_host)
        m_host->removeEventFilter(this);
}

// ---- properties

void NewMenu::setAlignment(int alignment)
{
    m_alignment = alignment;
    update();
    Q_EMIT PropertyChanged(kAlignmentKey);
}

void NewMenu::setBackColor(OleColor color)
{
    m_backColor = color;
    // The panels take the colour; captions and ticks keep theirs until the next highlight.
    for (Row& row : m_rows)
        row.panel = color;
    m_vscroll->setBackColor(color);
    m_highlightColor = CommonRoutines::AdjustColor(color, kHighlightShade);
    update();
    Q_EMIT PropertyChanged(kBackColorKey);
}

void NewMenu::setMaxHeight(int maxHeight)
{
    if (maxHeight == 0) {
        m_visibleRows = 0;
        m_maxHeight = 0;
    } else {
        // The smallest k >= 1 with k rows and the border taller than the limit; the limit is
        // then the k - 1 rows that fit, but never less than one row.
        const long long v = maxHeight;
        long long k = 1;
        if (v >= 2 * kBorder)
            k = (v - 2 * kBorder) / kRowHeight + 1;
        if (k == 1) {
            m_visibleRows = 1;
            m_maxHeight = kRowHeight + 2 * kBorder;
        } else {
            m_visibleRows = static_cast<int>(k - 1);
            m_maxHeight = m_visibleRows * kRowHeight + 2 * kBorder;
        }
    }
    m_vscroll->setLargeChange(m_maxHeight == 0 ? kNoLimitLargeChange : m_visibleRows);
    Q_EMIT PropertyChanged(kMaxHeightKey);
}

void NewMenu::setMaxWidth(int maxWidth)
{
    m_maxWidth = maxWidth;
    Q_EMIT PropertyChanged(kMaxWidthKey);
}

void NewMenu::setFreeze(bool freeze)
{
    m_freeze = freeze;
    Q_EMIT PropertyChanged(kFreezeKey);
}

void NewMenu::setValue(int value)
{
    m_vscroll->setValue(value);
    Q_EMIT PropertyChanged(kValueKey);
}

bool NewMenu::RowEnabled(int row) const
{
    return validRow(row) && m_rows[static_cast<size_t>(row)].isItem && m_rows[static_cast<size_t>(row)].enabled;
}

void NewMenu::setRowEnabled(int row, bool enabled)
{
    if (validRow(row) && m_rows[static_cast<size_t>(row)].isItem) {
        Row& r = m_rows[static_cast<size_t>(row)];
        r.enabled = enabled;
        if (r.checked)
            SetRowCheckImage(row, enabled ? CheckBlack : CheckDisabled, m_backColor);
        update();
        updatePointer();
    }
    Q_EMIT PropertyChanged(kRowEnabledKey);
}

void NewMenu::setChecked(int row, bool checked)
{
    if (validRow(row) && m_rows[static_cast<size_t>(row)].checkable) {
        Row& r = m_rows[static_cast<size_t>(row)];
        r.checked = checked;
        if (checked)
            SetRowCheckImage(row, r.enabled ? CheckBlack : CheckDisabled, m_backColor);
        else
            SetRowCheckImage(row, CheckBlank, m_backColor);
        update();
    }
    Q_EMIT PropertyChanged(kCheckedKey);
}

void NewMenu::ReadProperties(const QVariantMap& bag)
{
    setBackColor(controls::BagRead(bag, kBackColorKey, kDefaultBackColor).toUInt());
    setAlignment(controls::BagRead(bag, kAlignmentKey, kDefaultAlignment).toInt());
    setMaxHeight(controls::BagRead(bag, kMaxHeightKey, 0).toInt());
    setMaxWidth(controls::BagRead(bag, kMaxWidthKey, 0).toInt());
    m_freeze = false;
}

void NewMenu::WriteProperties(QVariantMap& bag) const
{
    controls::BagWrite(bag, kBackColorKey, m_backColor, kDefaultBackColor);
    controls::BagWrite(bag, kAlignmentKey, m_alignment, kDefaultAlignment);
    controls::BagWrite(bag, kMaxHeightKey, m_maxHeight, 0);
    controls::BagWrite(bag, kMaxWidthKey, m_maxWidth, 0);
}

// ---- read-outs

int NewMenu::RowWidth() const
{
    return m_width - 2 * kBorder - (barShown() ? kBarWidth : 0);
}

bool NewMenu::RowIsItem(int row) const
{
    return validRow(row) && m_rows[static_cast<size_t>(row)].isItem;
}

bool NewMenu::RowCheckable(int row) const
{
    return validRow(row) && m_rows[static_cast<size_t>(row)].checkable;
}

bool NewMenu::RowChecked(int row) const
{
    return validRow(row) && m_rows[static_cast<size_t>(row)].checked;
}

QString NewMenu::RowCaption(int row) const
{
    return validRow(row) ? m_rows[static_cast<size_t>(row)].caption : QString();
}

NewMenu::OleColor NewMenu::RowPanelColor(int row) const
{
    return validRow(row) ? m_rows[static_cast<size_t>(row)].panel : m_backColor;
}

NewMenu::OleColor NewMenu::RowTextColor(int row) const
{
    return validRow(row) ? m_rows[static_cast<size_t>(row)].text : kPlainText;
}

bool NewMenu::RowHandPointer(int row) const
{
    return validRow(row) && m_rows[static_cast<size_t>(row)].hand;
}

int NewMenu::RowCheckLook(int row) const
{
    return validRow(row) ? m_rows[static_cast<size_t>(row)].look : CheckBlank;
}

NewMenu::OleColor NewMenu::RowCheckColor(int row) const
{
    return validRow(row) ? m_rows[static_cast<size_t>(row)].lookColor : m_backColor;
}

int NewMenu::CaptionLeft(int row) const
{
    return RowCheckable(row) ? kCheckIndent : 0;
}

QRect NewMenu::CaptionRect(int row) const
{
    const int top = kBorder + m_stripTop + row * kRowHeight;
    const int left = kBorder + CaptionLeft(row);
    const int width = RowCheckable(row) ? RowWidth() - kCheckCaptionCut : RowWidth();
    return QRect(QPoint(px(left), px(top)), QPoint(px(left + width) - 1, px(top + kRowHeight) - 1));
}

QRect NewMenu::RowsArea() const
{
    return QRect(QPoint(px(kBorder), px(kBorder)), QPoint(px(m_width - kBorder) - 1, px(m_height - kBorder) - 1));
}

bool NewMenu::barShown() const
{
    return !m_vscroll->isHidden();
}

int NewMenu::RowAt(QPoint pixels) const
{
    const double tpp = platform::ui::TwipsPerPixel();
    const double x = pixels.x() * tpp;
    const double y = pixels.y() * tpp;
    // The frame inside the border clips the strip; the bar covers its right part while shown.
    if (x < kBorder || y < kBorder || x >= m_width - kBorder || y >= m_height - kBorder)
        return -1;
    if (x >= kBorder + RowWidth())
        return -1;
    const double inStrip = y - kBorder - m_stripTop;
    const int row = static_cast<int>(std::floor(inStrip / kRowHeight));
    return validRow(row) ? row : -1;
}

// ---- building

void NewMenu::setSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    controls::SetGeometryNow(this, QRect(geometry().topLeft(), QSize(px(m_width), px(m_height))));
    placeBar();
    update();
}

void NewMenu::placeBar()
{
    // At the frame's right edge: left W - 90 - bar width inside the frame, H - 105 high.
    controls::MoveTwips(m_vscroll, kBorder + m_width - 2 * kBorder - kBarWidth, kBorder, kBarWidth, m_height - 105);
}

void NewMenu::appendRow(Row row)
{
    row.panel = m_backColor;
    row.text = kPlainText;
    row.hand = false;
    row.look = CheckBlank;
    row.lookColor = m_backColor;
    m_rows.push_back(std::move(row));

    // The strip grows by one row; the frame and the control follow up to MaxHeight.
    int h = Rows() * kRowHeight;
    if (m_maxHeight > 0 && h + 2 * kBorder > m_maxHeight)
        h = m_maxHeight - 2 * kBorder;
    setSize(m_width, h + 2 * kBorder);
}

void NewMenu::AddItem(const QString& lCaption, bool lCheckable)
{
    if (lCaption.isEmpty())
        return;
    Row row;
    row.caption = QStringLiteral("  ") + lCaption + QStringLiteral("  ");
    row.isItem = true;
    row.checkable = lCheckable;

    // The padded caption and two more blanks, in the menu's font, as whole twips.
    const double advance = QFontMetricsF(font()).horizontalAdvance(row.caption + QStringLiteral("  "));
    int w = static_cast<int>(std::nearbyint(platform::ui::PixelsToTwips(advance)));
    if (lCheckable)
        w += kCheckIndent;
    if (w > m_widestItem) {
        m_widestItem = w;
        // Once the bar shows, a wider item keeps the bar's room beside it; taking the item's
        // width alone would narrow the control and put the caption under the bar.
        if (barShown())
            w += kBarWidth;
        if (m_maxWidth > 0 && w > m_maxWidth)
            w = m_maxWidth;
        setSize(w, m_height);
    }
    appendRow(std::move(row));
    LayoutMenu();
}

void NewMenu::AddLine()
{
    appendRow(Row());
    LayoutMenu();
}

void NewMenu::LayoutMenu()
{
    if (m_visibleRows >= 1 && Rows() > m_visibleRows) {
        m_vscroll->setMax(Rows() - m_visibleRows);
        if (!barShown()) {
            // The control widens once by the bar, from the widest item, within MaxWidth.
            int w = kBarWidth + m_widestItem;
            if (m_maxWidth >= 1)
                w = std::min(w, m_maxWidth);
            setSize(w, m_height);
            placeBar();
        }
        m_vscroll->show();
    } else {
        m_vscroll->hide();
    }
    update();
}

void NewMenu::Clear()
{
    m_rows.clear();
    m_widestItem = 0;
    // A refilled menu starts with nothing highlighted and its first row at the top, so that the
    // host's HighlightLine on its current choice always shows.
    m_currentRow = -1;
    m_lastHoverRow = -1;
    m_vscroll->hide();
    m_vscroll->setValue(0);
    m_stripTop = 0;
    update();
}

// ---- showing

void NewMenu::Show()
{
    if (Rows() > 0) {
        m_freeze = false;
        show();
        if (barShown()) {
            m_vscroll->hide();
            m_vscroll->setValue(0);
            m_vscroll->show();
        }
        // The menu takes the keys also when the bar shows: nothing else on a pop-up would.
        setFocus();
    }
    m_timer2->start();
}

void NewMenu::Hide()
{
    m_timer2->stop();
    hide();
    m_vscroll->setMouseWheel(false);
    m_freeze = false;
}

void NewMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown or exposed by the system: a menu of ticks starts from the plain look.
    if (!m_rows.empty() && m_rows.front().checkable)
        ResetLooks();
}

void NewMenu::ResetLooks()
{
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        r.panel = m_backColor;
        r.hand = false;
        r.text = kPlainText;
        if (r.isItem && r.checked)
            SetRowCheckImage(static_cast<int>(i), r.enabled ? CheckBlack : CheckDisabled, m_backColor);
    }
    update();
    updatePointer();
}

// ---- looks

void NewMenu::SetRowCheckImage(int row, int look, OleColor color)
{
    if (!validRow(row))
        return;
    Row& r = m_rows[static_cast<size_t>(row)];
    r.look = r.checkable ? look : CheckBlank;
    r.lookColor = color;
}

void NewMenu::HighlightLine(int whichLine)
{
    if (m_freeze || whichLine == m_currentRow)
        return;
    m_currentRow = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        Row& r = m_rows[i];
        r.panel = m_backColor;
        r.hand = false;
        r.text = kPlainText;
        if (r.isItem && static_cast<int>(i) != whichLine && r.checked)
            SetRowCheckImage(static_cast<int>(i), r.enabled ? CheckBlack : CheckDisabled, m_backColor);
    }
    if (validRow(whichLine) && m_rows[static_cast<size_t>(whichLine)].isItem) {
        Row& r = m_rows[static_cast<size_t>(whichLine)];
        m_currentRow = whichLine;
        r.panel = m_highlightColor;
        r.text = highlightText();
        if (r.enabled) {
            r.hand = true;
            if (r.checked)
                SetRowCheckImage(whichLine, highlightTick(), m_highlightColor);
        } else if (r.checked) {
            SetRowCheckImage(whichLine, CheckDisabled, m_highlightColor);
        }
    }
    update();
    updatePointer();
}

// The highlighted row's text is white on the darker shade, unless the menu's colour is so light
// that white does not read on that shade: then black, and its tick with it.
NewMenu::OleColor NewMenu::highlightText() const
{
    return platform::ui::ReadableOn(m_highlightColor, kHighlightText);
}

int NewMenu::highlightTick() const
{
    return highlightText() == kHighlightText ? CheckWhite : CheckBlack;
}

void NewMenu::paintRowHighlighted(int row)
{
    Row& r = m_rows[static_cast<size_t>(row)];
    r.panel = m_highlightColor;
    r.text = highlightText();
    r.hand = true;
    if (r.checked)
        SetRowCheckImage(row, highlightTick(), m_highlightColor);
    update();
    updatePointer();
}

void NewMenu::updatePointer()
{
    const int row = RowAt(mapFromGlobal(QCursor::pos()));
    if (row >= 0 && m_rows[static_cast<size_t>(row)].hand && m_rows[static_cast<size_t>(row)].enabled)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// ---- painting

void NewMenu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colorOf(m_backColor));

    p.save();
    p.setClipRect(RowsArea());
    p.setFont(font());
    const int first = std::max(0, -m_stripTop / kRowHeight);
    for (int i = first; i < Rows(); ++i) {
        const int top = kBorder + m_stripTop + i * kRowHeight;
        if (top >= m_height)
            break;
        paintRow(p, i, top);
    }
    p.restore();
    paintBorder(p);
}

void NewMenu::paintBorder(QPainter& p) const
{
    const int w = m_width;
    const int h = m_height;
    horizontalLine(p, 0x00C0C0C0, 0, 0, w);
    horizontalLine(p, 0x00FFFFFF, 15, 15, w - 15);
    horizontalLine(p, 0x00E0E0E0, 30, 30, w - 30);
    verticalLine(p, 0x00C0C0C0, 0, 0, h);
    verticalLine(p, 0x00FFFFFF, 15, 15, h - 15);
    verticalLine(p, 0x00E0E0E0, 30, 30, h - 30);
    horizontalLine(p, 0x00404040, h - 15, 0, w);
    horizontalLine(p, 0x00808080, h - 30, 15, w - 15);
    horizontalLine(p, 0x00C0C0C0, h - 45, 30, w - 30);
    verticalLine(p, 0x00404040, w - 15, 0, h);
    verticalLine(p, 0x00808080, w - 30, 15, h - 15);
    verticalLine(p, 0x00C0C0C0, w - 45, 30, h - 30);
}

controls::gridtext::ShownTexts NewMenu::ShownTexts() const
{
    controls::gridtext::ShownTexts texts;
    const QRect frame(QPoint(px(kBorder), px(kBorder)), QPoint(px(m_width - kBorder) - 1, px(m_height - kBorder) - 1));
    for (int i = 0; i < Rows(); ++i) {
        const Row& r = m_rows[static_cast<size_t>(i)];
        const int top = kBorder + m_stripTop + i * kRowHeight;
        const int left = kBorder + (r.checkable ? kCheckIndent : 0);
        const int width = r.checkable ? RowWidth() - kCheckCaptionCut : RowWidth();
        const QRect caption = QRect(QPoint(px(left), px(top)), QPoint(px(left + width) - 1, px(top + kRowHeight) - 1))
                                  .intersected(frame);
        // The blanks after a caption pad the row; they are not seen.
        QString drawn = r.caption;
        while (drawn.endsWith(QLatin1Char(' ')))
            drawn.chop(1);
        if (r.isItem && !caption.isEmpty() && !drawn.trimmed().isEmpty())
            texts.append({caption, drawn, i == m_currentRow, m_alignment});
    }
    return texts;
}

void NewMenu::paintRow(QPainter& p, int row, int top) const
{
    const Row& r = m_rows[static_cast<size_t>(row)];
    const int left = kBorder;
    const int width = RowWidth();
    const QRect panel(QPoint(px(left), px(top)), QPoint(px(left + width) - 1, px(top + kRowHeight) - 1));
    p.fillRect(panel, colorOf(r.panel));

    if (!r.isItem) {
        horizontalLine(p, kGrey, top + kSeparatorGreyY, left + kSeparatorInset, left + width - kSeparatorInset);
        horizontalLine(p, kWhite, top + kSeparatorWhiteY, left + kSeparatorInset, left + width - kSeparatorInset);
        return;
    }

    if (r.checked) {
        const int x0 = px(left + kCheckLeft);
        const int y0 = px(top + kCheckTop);
        const QColor ground = colorOf(r.lookColor);
        p.fillRect(QRect(x0, y0, kTickWidth, static_cast<int>(kTick.size())), ground);
        if (r.look != CheckBlank) {
            const QColor ink = colorOf(r.look == CheckBlack ? 0x00000000 : r.look == CheckWhite ? kWhite : kGrey);
            for (size_t y = 0; y < kTick.size(); ++y) {
                for (int x = 0; x < kTickWidth; ++x) {
                    if (kTick[y][x] == '#')
                        p.fillRect(QRect(x0 + x, y0 + static_cast<int>(y), 1, 1), ink);
                }
            }
        }
    }

    const QRect caption = CaptionRect(row);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    flags |= m_alignment == 1 ? Qt::AlignRight : m_alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    p.save();
    p.setClipRect(caption, Qt::IntersectClip);
    if (r.enabled) {
        // The highlighted row's white on a light theme's highlight would not read: it turns black.
        p.setPen(colorOf(r.text));
        p.drawText(caption, flags, r.caption);
    } else {
        // A disabled caption is engraved: white, and grey one pixel up and left over it.
        p.setPen(colorOf(kWhite));
        p.drawText(caption.translated(1, 1), flags, r.caption);
        p.setPen(colorOf(kGrey));
        p.drawText(caption, flags, r.caption);
    }
    p.restore();
}

// ---- pointer

void NewMenu::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int row = RowAt(at);
    if (row >= 0) {
        HoverRow(row);
    } else {
        const double tpp = platform::ui::TwipsPerPixel();
        const double x = at.x() * tpp;
        const double y = at.y() * tpp;
        if (x < kBorder || y < kBorder || x >= m_width - kBorder || y >= m_height - kBorder)
            BorderMove(x, y);
    }
    updatePointer();
}

void NewMenu::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = RowAt(event->position().toPoint());
    if (row >= 0)
        ChooseRow(row, platform::ui::MouseButtonCode(event->button()));
    // Nothing after the choice: Click may have deleted the menu.
}

void NewMenu::HoverRow(int row)
{
    if (row != m_lastHoverRow) {
        m_lastHoverRow = row;
        if (!m_suppressHover)
            HighlightLine(row);
    }
    m_suppressHover = false;
}

void NewMenu::ChooseRow(int row, int button)
{
    if (!validRow(row) || !m_rows[static_cast<size_t>(row)].isItem || !m_rows[static_cast<size_t>(row)].enabled)
        return;
    if (button == 1) {
        Hide();
    } else {
        m_currentRow = row;
        paintRowHighlighted(row);
    }
    const QString text = trimBlanks(m_rows[static_cast<size_t>(row)].caption);
    // The host may delete the menu here: touch no member after the signal.
    Q_EMIT Click(text, row, button);
}

void NewMenu::BorderMove(double x, double y)
{
    m_suppressHover = false;
    if (barShown() && x > kBorder && x < m_width - 2 * kBorder - kBarWidth) {
        QTimer* timer = y <= kBorder ? m_timerUp : m_timerDn;
        if (!timer->isActive())
            timer->start();
    }
}

QPointF NewMenu::cursorTwips() const
{
    const QPoint local = mapFromGlobal(QCursor::pos());
    const double tpp = platform::ui::TwipsPerPixel();
    return QPointF(local.x() * tpp, local.y() * tpp);
}

void NewMenu::TimerUp_Timer()
{
    const QPointF at = cursorTwips();
    const bool inside = at.x() >= 0 && at.x() <= RowWidth() && at.y() >= 0 && at.y() <= m_height;
    // Scrolling goes on while the pointer stays on the top border, and stops anywhere else.
    if (!inside || at.y() > kBorder) {
        m_timerUp->stop();
    } else if (m_vscroll->Value() > 0) {
        m_vscroll->setValue(m_vscroll->Value() - 1);
    }
}

void NewMenu::TimerDn_Timer()
{
    const QPointF at = cursorTwips();
    const bool inside = at.x() >= 0 && at.x() <= RowWidth() && at.y() >= 0 && at.y() <= m_height;
    // Scrolling goes on while the pointer stays on the bottom border, and stops anywhere else.
    if (!inside || at.y() < m_height - kBorder) {
        m_timerDn->stop();
    } else if (m_vscroll->Value() < m_vscroll->Max()) {
        m_vscroll->setValue(m_vscroll->Value() + 1);
    }
}

void NewMenu::Timer2_Timer()
{
    // The wheel belongs to the menu's bar only while the pointer is over the menu.
    const QPointF at = cursorTwips();
    if (at.x() < 0 || at.x() > m_width || at.y() < 0 || at.y() > m_height)
        m_vscroll->setMouseWheel(false);
    else if (barShown())
        m_vscroll->setMouseWheel(true);
}

void NewMenu::VScroll1_Change(int scrollValue)
{
    m_stripTop = -(scrollValue * kRowHeight);
    update();
    if (m_currentRow != -1)
        setFocus();
}

// ---- keys

void NewMenu::keyPressEvent(QKeyEvent* event)
{
    MenuKeyDown(platform::ui::VirtualKeyCode(*event));
}

void NewMenu::keyReleaseEvent(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    MenuKeyUp(platform::ui::VirtualKeyCode(*event));
    // Nothing after this: Enter may have raised Click, and the host may have deleted the menu.
}

void NewMenu::MenuKeyUp(int keyCode)
{
    if (keyCode == kKeyEscape)
        Hide();
    else if (keyCode == kKeyEnter && m_currentRow >= 0)
        ChooseRow(m_currentRow, 1);
}

void NewMenu::MenuKeyDown(int keyCode)
{
    const int rows = Rows();
    if (rows == 0)
        return;
    const bool down = keyCode == kKeyDown || keyCode == kKeyRight;
    const bool up = keyCode == kKeyUp || keyCode == kKeyLeft;

    if (keyCode == kKeyPageDown) {
        m_vscroll->setValue(std::min(m_vscroll->Value() + m_visibleRows, m_vscroll->Max()));
        return;
    }
    if (keyCode == kKeyPageUp) {
        m_vscroll->setValue(std::max(m_vscroll->Value() - m_visibleRows, 0));
        return;
    }
    if (!down && !up)
        return;

    // Start from the highlighted row, else the row last under the pointer, else the view's top.
    int r = m_currentRow;
    if (r == -1) {
        if (m_lastHoverRow >= 0) {
            r = m_lastHoverRow;
        } else {
            r = down ? rows - 1 : rows;
            for (int i = 0; i < rows; ++i) {
                if (-i * kRowHeight == m_stripTop) {
                    r = down ? i - 1 : i;
                    break;
                }
            }
        }
    }

    // Separators and disabled rows are passed over (and scrolled into view), never wrapped.
    for (;;) {
        if (down) {
            ++r;
            if (r > rows - 1)
                return;
            if (m_stripTop == -(r - m_visibleRows) * kRowHeight) {
                m_suppressHover = true;
                m_vscroll->setValue(m_vscroll->Value() + 1);
            }
        } else {
            --r;
            if (r < 0)
                return;
            if (m_stripTop == -(r + 1) * kRowHeight) {
                m_suppressHover = true;
                m_vscroll->setValue(m_vscroll->Value() - 1);
            }
        }
        if (RowEnabled(r))
            break;
    }

    // Let the scroll move the strip first; the menu may be cleared or deleted meanwhile.
    const QPointer<NewMenu> self(this);
    OutsideCommands::DoEvents();
    if (!self)
        return;
    m_suppressHover = true;
    HighlightLine(r);
}

// ---- the host window

bool NewMenu::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchHost();
    return QWidget::event(event);
}

void NewMenu::watchHost()
{
    QWidget* host = window() == this ? nullptr : window();
    if (host == m_host)
        return;
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = host;
    if (m_host)
        m_host->installEventFilter(this);
}

bool NewMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Only the window's own surface, not a child's press passed on to it.
            const auto* press = static_cast<QMouseEvent*>(event);
            if (m_host->childAt(press->position().toPoint()) == nullptr)
                Hide();
        } else if (event->type() == QEvent::WindowStateChange && m_host->isMinimized()) {
            Hide();
        }
    }
    return QWidget::eventFilter(watched, event);
}
