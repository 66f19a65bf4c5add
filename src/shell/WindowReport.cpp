#include "WindowReport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <algorithm>
#include <optional>

#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransRadio.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/Grid2.h"
#include "controls/lists/GridText.h"
#include "controls/lists/NewListBox.h"
#include "controls/lists/NewMenu.h"
#include "platform/files/AtomicFile.h"
#include "platform/ui/Units.h"
#include "uiservices/TrayIcon.h"
#include "widgets/ElidedLabel.h"

namespace WindowReport {

namespace {

constexpr int kListRowsReported = 50;

QString textOf(const QWidget* w)
{
    // What a reader reads on it: a text too long for its room ends in "…".
    if (const auto* elided = qobject_cast<const ElidedLabel*>(w))
        return elided->ShownText();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    // A list's first rows, one a line; a long list would only swell the report.
    if (const auto* list = qobject_cast<const QListView*>(w); list && list->model()) {
        const QAbstractItemModel* rows = list->model();
        QStringList texts;
        for (int i = 0; i < std::min(rows->rowCount(list->rootIndex()), kListRowsReported); ++i)
            texts << rows->index(i, list->modelColumn(), list->rootIndex()).data().toString();
        return texts.join(QLatin1Char('\n'));
    }
    if (w->isWindow())
        return w->windowTitle();
    const QVariant caption = w->property("Caption");
    return caption.isValid() ? caption.toString() : QString();
}

QString checkedOf(const QWidget* w)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->isCheckable() ? QString::number(button->isChecked()) : QStringLiteral("-");
    const QVariant value = w->property("Value");
    return value.isValid() ? value.toString() : QStringLiteral("-");
}

QString escaped(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return s;
}

QString twips(const QRect& g)
{
    auto tw = [](int px) { return QString::number(qRound(platform::ui::PixelsToTwips(px))); };
    return QStringLiteral("twips=%1,%2,%3,%4").arg(tw(g.x()), tw(g.y()), tw(g.width()), tw(g.height()));
}

// The part of a control, in its own pixels, that its caption is drawn in: beside the box of a
// check box or an option, inside the edit field of a combo box, the whole control otherwise.
QRect textArea(const QWidget* w)
{
    const QRect all = w->rect();
    auto besideBox = [&](const QRectF& caption, const QRectF& box) {
        const QRect c = platform::ui::TwipsToPixels(caption.toRect());
        const QRect b = platform::ui::TwipsToPixels(box.toRect());
        const int right = b.left() > c.left() ? b.left() : all.right() + 1;
        return QRect(QPoint(c.left(), 0), QPoint(right - 1, all.bottom()));
    };
    if (const auto* check = qobject_cast<const TransCheck*>(w))
        return besideBox(check->CaptionRect(), check->BoxRect());
    if (const auto* option = qobject_cast<const TransRadio*>(w))
        return besideBox(option->CaptionRect(), option->ButtonRect());
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(w);
        const bool check = qobject_cast<const QCheckBox*>(w);
        return w->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, w);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        return w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
    }
    return w->contentsRect();
}

QString pixels(const char* key, const QRect& r)
{
    return QStringLiteral("%1=%2,%3,%4,%5")
        .arg(QLatin1String(key))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

QString fontField(const QFont& f)
{
    return QStringLiteral("font=%1,%2,%3").arg(f.family()).arg(f.pointSizeF()).arg(f.bold());
}

// What a test needs to judge the drawn text: the font it is drawn in, whether a label wraps it,
// where on the screen the control and its caption's room are, and the part of it that other
// controls or its parent's edges leave in sight; for a window, whether it is the active one.
QStringList drawing(const QWidget* w)
{
    const QFont& f = w->font();
    const auto* label = qobject_cast<const QLabel*>(w);
    const QRect frame = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const QRect area = textArea(w).translated(origin);
    const QRect inSight = w->isWindow() ? frame : w->visibleRegion().boundingRect().translated(origin);
    // The side the caption keeps to: a label's alignment; a push button centres its caption, a
    // check box or an option starts it after its box.
    QChar side = QLatin1Char('l');
    const Qt::Alignment align = label ? label->alignment() : Qt::AlignLeft;
    if (align & Qt::AlignRight)
        side = QLatin1Char('r');
    else if ((align & Qt::AlignHCenter) || w->inherits("PushButton") || w->inherits("QPushButton"))
        side = QLatin1Char('c');
    QStringList facts {fontField(f), QStringLiteral("wrap=%1").arg(label && label->wordWrap()), pixels("pixels", frame),
        pixels("textarea", area), pixels("shown", inSight), QStringLiteral("align=") + side};
    // Whether the program has taken a window's activation in: until it has, the window may still
    // be drawn as an inactive one while the window manager already names it active.
    if (w->isWindow())
        facts << QStringLiteral("active=%1").arg(w->isActiveWindow());
    return facts;
}

// The drawing facts lengthen every line; only the tests that judge the drawn text ask for them.
bool drawingAsked()
{
    static const bool asked = qEnvironmentVariableIntValue("ORVALEN_TEST_INSPECT_DRAWING") == 1;
    return asked;
}

QString line(const QString& window, const QWidget* w)
{
    const QRect g = w->isWindow() ? w->frameGeometry() : w->geometry();
    QStringList fields {window, w->objectName(), QString::fromLatin1(w->metaObject()->className()), escaped(textOf(w)),
        QStringLiteral("visible=%1").arg(w->isVisible()), QStringLiteral("enabled=%1").arg(w->isEnabled()),
        QStringLiteral("checked=%1").arg(checkedOf(w)), twips(g)};
    if (drawingAsked())
        fields << drawing(w);
    return fields.join(QLatin1Char('\t'));
}

// The rows of every list, grid, drawn menu and item view are reported one a line only when
// ORVALEN_TEST_INSPECT_ROWS=1 as well: the test that judges each row's text asks for them.
bool rowsAsked()
{
    static const bool asked = qEnvironmentVariableIntValue("ORVALEN_TEST_INSPECT_ROWS") == 1;
    return asked;
}

// The rows in view of an item view, as the view draws them: each row's text in the room the
// style gives it, cut with the view's ellipsis where it does not fit.
controls::gridtext::ShownTexts itemViewTexts(const QAbstractItemView* view)
{
    controls::gridtext::ShownTexts texts;
    const QWidget* viewport = view->viewport();
    const QFontMetrics metrics(view->font());
    for (int y = 0; y < viewport->height();) {
        const QModelIndex index = view->indexAt(QPoint(1, y));
        const QRect item = index.isValid() ? view->visualRect(index) : QRect();
        if (item.isEmpty() || item.bottom() < y)
            break;
        y = item.bottom() + 1;
        // A row the viewport's edge cuts is one a user scrolls to read.
        if (item.top() < 0)
            continue;
        if (item.bottom() >= viewport->height())
            break;
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        option.index = index;
        option.rect = item;
        option.font = view->font();
        option.text = index.data(Qt::DisplayRole).toString();
        option.features = QStyleOptionViewItem::HasDisplay;
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            option.icon = icon;
            option.features |= QStyleOptionViewItem::HasDecoration;
            option.decorationSize = view->iconSize().isValid()
                ? view->iconSize()
                : QSize(view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view),
                    view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view));
        }
        const QRect room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        // The style keeps a margin inside the text's room on either side.
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QString drawn = metrics.elidedText(option.text, view->textElideMode(), room.width() - 2 * margin);
        const bool current
            = index == view->currentIndex() && view->selectionModel() && view->selectionModel()->isSelected(index);
        if (!drawn.isEmpty())
            texts.append({room.adjusted(margin, 0, -margin, 0).translated(viewport->mapTo(view, QPoint(0, 0))), drawn,
                current, 0});
    }
    return texts;
}

std::optional<controls::gridtext::ShownTexts> shownTexts(const QWidget* w)
{
    if (const auto* list = qobject_cast<const NewListBox*>(w))
        return list->ShownTexts();
    if (const auto* grid = qobject_cast<const DarkGrid*>(w))
        return grid->ShownTexts();
    if (const auto* grid = qobject_cast<const Grid2*>(w))
        return grid->ShownTexts();
    if (const auto* menu = qobject_cast<const NewMenu*>(w))
        return menu->ShownTexts();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(w))
        return itemViewTexts(view);
    return std::nullopt;
}

// One line for each row text a shown list draws, in the fields of a control's line with the
// drawing facts: the row's text as drawn, "checked" telling whether it is the current row, its
// room on the screen and the part of the room that the list's own scroll bar and frame leave in
// sight.
QStringList rowLines(const QString& window, const QWidget* w)
{
    const auto texts = shownTexts(w);
    if (!texts || !w->isVisible())
        return {};
    // What of the list is in sight: its visible part less its shown children (the scroll bar),
    // or, for an item view, its viewport.
    const auto* view = qobject_cast<const QAbstractItemView*>(w);
    QRegion inSight;
    if (view) {
        inSight = view->viewport()->visibleRegion().translated(view->viewport()->mapTo(w, QPoint(0, 0)));
    } else {
        inSight = w->visibleRegion();
        for (const QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                inSight -= child->geometry();
        }
    }
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    const QFont& f = w->font();
    QStringList lines;
    for (int k = 0; k < texts->size(); ++k) {
        const controls::gridtext::ShownText& t = texts->at(k);
        const QRect shown = (inSight & t.room).boundingRect();
        const QChar side = t.alignment == 1 ? QLatin1Char('r') : t.alignment == 2 ? QLatin1Char('c') : QLatin1Char('l');
        lines << QStringList {window, w->objectName() + QLatin1Char('#') + QString::number(k), QStringLiteral("Row"),
            escaped(t.drawn), QStringLiteral("visible=1"), QStringLiteral("enabled=%1").arg(w->isEnabled()),
            QStringLiteral("checked=%1").arg(t.current), twips(t.room),
            QStringLiteral("font=%1,%2,%3").arg(f.family()).arg(f.pointSizeF()).arg(f.bold()), QStringLiteral("wrap=0"),
            pixels("pixels", t.room.translated(origin)), pixels("textarea", t.room.translated(origin)),
            pixels("shown", shown.translated(origin)), QStringLiteral("align=") + side}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

// The entries of a shown menu, in their order: name, caption, enabled and checked ("-" for an
// entry that cannot be checked), and the entry's place inside the menu.
QStringList menuEntries(const QString& window, const QMenu* menu)
{
    QStringList lines;
    for (QAction* a : menu->actions()) {
        const QString caption = a->isSeparator() ? QStringLiteral("-") : a->text();
        lines << QStringList {window, a->objectName(), QStringLiteral("QAction"), escaped(caption),
            QStringLiteral("visible=%1").arg(a->isVisible()), QStringLiteral("enabled=%1").arg(a->isEnabled()),
            QStringLiteral("checked=%1").arg(a->isCheckable() ? QString::number(a->isChecked()) : QStringLiteral("-")),
            twips(menu->actionGeometry(a))}
                     .join(QLatin1Char('\t'));
    }
    return lines;
}

// The rows of a shown drawn menu, each as a control of its own, named after the menu and the
// row's number: its caption and, when the drawing facts are asked, where the caption is drawn
// and the part of it the menu's border and scrolling leave in sight.
QStringList drawnMenuRows(const QString& window, const NewMenu* menu)
{
    QStringList lines;
    const QPoint origin = menu->mapToGlobal(QPoint(0, 0));
    const QRect inSight = menu->RowsArea().intersected(menu->visibleRegion().boundingRect());
    const QChar side = menu->Alignment() == 1 ? QLatin1Char('r')
        : menu->Alignment() == 2              ? QLatin1Char('c')
                                              : QLatin1Char('l');
    for (int row = 0; row < menu->Rows(); ++row) {
        if (!menu->RowIsItem(row))
            continue;
        const QRect caption = menu->CaptionRect(row);
        const bool inView = menu->isVisible() && caption.intersects(inSight);
        // The caption's blanks are drawn as room: the text itself starts after the leading ones
        // on a left-aligned row and ends before the trailing ones on a right-aligned one.
        const QString drawn = menu->RowCaption(row);
        const QString text = drawn.trimmed();
        const QFontMetrics metrics(menu->font());
        QRect area = caption;
        if (side == QLatin1Char('l'))
            area.setLeft(area.left() + metrics.horizontalAdvance(drawn.left(drawn.indexOf(text))));
        else if (side == QLatin1Char('r'))
            area.setRight(area.right() - metrics.horizontalAdvance(drawn.mid(drawn.lastIndexOf(text) + text.size())));
        QStringList fields {window, menu->objectName() + QLatin1Char(':') + QString::number(row),
            QStringLiteral("NewMenuRow"), escaped(text), QStringLiteral("visible=%1").arg(inView),
            QStringLiteral("enabled=%1").arg(menu->RowEnabled(row)),
            QStringLiteral("checked=%1")
                .arg(menu->RowCheckable(row) ? QString::number(menu->RowChecked(row)) : QStringLiteral("-")),
            twips(caption)};
        if (drawingAsked()) {
            fields << fontField(menu->font()) << QStringLiteral("wrap=0")
                   << pixels("pixels", caption.translated(origin)) << pixels("textarea", area.translated(origin))
                   << pixels("shown", area.intersected(inSight).translated(origin)) << QStringLiteral("align=") + side;
        }
        lines << fields.join(QLatin1Char('\t'));
    }
    return lines;
}

} // namespace

bool Enabled()
{
    return !qEnvironmentVariableIsEmpty("ORVALEN_TEST_INSPECT");
}

QString Report()
{
    QStringList lines;
    // The icon's place is in screen pixels: a test points at it with the pointer.
    const QRect icon = TrayIcon::IconGeometry();
    lines << QStringLiteral("TrayIcon\tshown=%1\ttip=%2\thovered=%3\tpixels=%4,%5,%6,%7")
                 .arg(TrayIcon::IsShown())
                 .arg(escaped(TrayIcon::ToolTip()))
                 .arg(TrayIcon::IsHovered())
                 .arg(icon.x())
                 .arg(icon.y())
                 .arg(icon.width())
                 .arg(icon.height());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QString name = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                            : window->objectName();
        lines << line(name, window);
        if (const auto* menu = qobject_cast<const QMenu*>(window))
            lines << menuEntries(name, menu);
        if (rowsAsked() && drawingAsked())
            lines << rowLines(name, window);
        for (QWidget* child : window->findChildren<QWidget*>()) {
            if (!child->objectName().isEmpty()) {
                lines << line(name, child);
                if (rowsAsked() && drawingAsked())
                    lines << rowLines(name, child);
            }
            if (const auto* menu = qobject_cast<const NewMenu*>(child); menu && menu->isVisible())
                lines << drawnMenuRows(name, menu);
        }
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool WriteReport()
{
    if (!Enabled())
        return false;
    // Read at once by the test that asked; waiting for the disk would only slow each look.
    platform::files::AtomicWriteOptions options;
    options.syncToDisk = false;
    return platform::files::writeAtomically(qEnvironmentVariable("ORVALEN_TEST_INSPECT"), Report().toUtf8(), options)
        .ok;
}

} // namespace WindowReport
