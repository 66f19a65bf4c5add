/*
 * Gives menus a background colour, item pictures and a height limit. The settings for colour and
 * pictures are stored as dynamic properties on the menus and actions themselves; a shared proxy
 * style reads the colour back while painting, and the pictures are merged into each action's icon.
 * Items are reached either by position in a given menu, or by ID through the main menu that
 * setMainMenuHwnd must have found first. The qint32 routines return 1 when done and 0 when the
 * menu or item does not qualify.
 */
#include "clsMenu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QSet>
#include <QStyleOption>

#include <optional>

namespace {

const char* const kDeclaredMenu = "orvalenMainMenu";
const char* const kBackground = "orvalenMenuBackground";
const char* const kItemIcon = "orvalenItemIcon";
const char* const kCheckIcon = "orvalenCheckIcon";
const char* const kUncheckIcon = "orvalenUncheckIcon";

bool isMenu(const QWidget* w)
{
    return qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w);
}

// The application's style with one change: a menu that carries a background is filled with it
// exactly. Styles shade the palette's colours for menus (Fusion lightens the base colour), so a
// palette alone never shows the theme's colour.
class MenuBackgroundStyle : public QProxyStyle {
public:
    // Only the panel is filled; the frame gets the outline alone. The outline rectangle is one
    // pixel smaller each way because a one-pixel pen draws on the far edge too: for a 100 by 50
    // menu, 99 by 49 covers pixels 0 to 99 and 0 to 49.
    void drawPrimitive(
        PrimitiveElement pe, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const std::optional<QColor> bg = clsMenu::BackgroundOf(widget);
        if (bg && (pe == PE_PanelMenu || pe == PE_FrameMenu)) {
            if (pe == PE_PanelMenu)
                painter->fillRect(option->rect, *bg);
            // The style's thin outline, so the menu still stands apart from what lies under it.
            painter->save();
            painter->setPen(option->palette.window().color().darker(160));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(pe, option, painter, widget);
    }

    void drawControl(
        ControlElement ce, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        const std::optional<QColor> bg = clsMenu::BackgroundOf(widget);
        if (bg) {
            switch (ce) {
            case CE_MenuEmptyArea:
            case CE_MenuHMargin:
            case CE_MenuVMargin:
            case CE_MenuBarEmptyArea:
                painter->fillRect(option->rect, *bg);
                return;
            case CE_MenuItem:
            case CE_MenuBarItem: {
                // Styles that fill items themselves fill them with the menu's colour.
                QStyleOptionMenuItem item;
                // The option is const, so the palette is changed in a copy. An option of another
                // type falls through to the unchanged drawing below.
                if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                    item = *mi;
                else
                    break;
                for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button})
                    item.palette.setColor(role, *bg);
                // A selected or pressed bar item is not filled here, which leaves its highlight to
                // the style.
                if (ce == CE_MenuBarItem && !(item.state & (State_Selected | State_Sunken)))
                    painter->fillRect(item.rect, *bg);
                QProxyStyle::drawControl(ce, &item, painter, widget);
                return;
            }
            default:
                break;
            }
        }
        QProxyStyle::drawControl(ce, option, painter, widget);
    }
};

QStyle* menuStyle()
{
    // One style serves all coloured menus, since setStyle does not take ownership. The application
    // owns it, and the QPointer turns null once it is deleted.
    static QPointer<QStyle> style;
    if (!style) {
        style = new MenuBackgroundStyle;
        style->setParent(qApp);
    }
    return style;
}

// The menu and, when asked, every menu reachable through its items, each once.
QList<QWidget*> menusToColour(QWidget* root, bool withSubMenus)
{
    QList<QWidget*> out {root};
    if (!withSubMenus)
        return out;
    QSet<QWidget*> seen {root};
    // The list grows while it is walked, so size() must be read on each pass. A bar with File and
    // Edit, where File holds Recent, gives bar, File, Edit, Recent. The seen set ends the walk
    // when menus are shared or refer back to each other.
    for (int i = 0; i < out.size(); ++i) {
        for (QAction* a : out[i]->actions()) {
            QMenu* sub = a->menu();
            if (sub && !seen.contains(sub)) {
                seen.insert(sub);
                out << sub;
            }
        }
    }
    return out;
}

} // namespace

void clsMenu::DeclareMainMenu(QWidget* window, QWidget* menu)
{
    if (!window)
        return;
    // Stored as QObject* because setMainMenuHwnd reads exactly that type back. A null menu makes
    // it fall back to the window's own menu bar.
    window->setProperty(kDeclaredMenu, QVariant::fromValue(static_cast<QObject*>(menu)));
    if (menu) {
        QPointer<QWidget> w(window);
        QObject::connect(menu, &QObject::destroyed, window, [w] {
            if (w)
                w->setProperty(kDeclaredMenu, QVariant());
        });
    }
}

void clsMenu::setMainMenuHwnd(QWidget* window)
{
    // Cleared first, so a null window or one without a menu leaves nothing selected and the
    // routines by ID return 0.
    m_menu = nullptr;
    if (!window)
        return;
    if (auto* declared = qobject_cast<QWidget*>(window->property(kDeclaredMenu).value<QObject*>())) {
        m_menu = declared;
        return;
    }
    // menuWidget() is used because menuBar() would create an empty bar on a window that has none.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        m_menu = qobject_cast<QMenuBar*>(main->menuWidget());
}

QMenu* clsMenu::SubMenu(QWidget* Parent, int nPos) const
{
    QAction* item = itemByPosition(Parent, nPos);
    return item ? item->menu() : nullptr;
}

std::optional<QColor> clsMenu::BackgroundOf(const QWidget* menu)
{
    if (!menu)
        return std::nullopt;
    // An invalid variant means no colour was set, which keeps black usable as a background.
    const QVariant v = menu->property(kBackground);
    if (!v.isValid())
        return std::nullopt;
    return v.value<QColor>();
}

qint32 clsMenu::SetBkgColor(QWidget* SubMenu, OleColor Color, bool ApplyToSubMenus)
{
    if (!isMenu(SubMenu))
        return 0;
    const QColor colour = platform::ui::ToQColor(Color);
    for (QWidget* m : menusToColour(SubMenu, ApplyToSubMenus)) {
        m->setProperty(kBackground, colour);
        // The style is installed once per menu; a later colour only needs the property and a
        // repaint.
        if (m->style() != menuStyle())
            m->setStyle(menuStyle());
        m->update();
    }
    return 1;
}

QAction* clsMenu::itemByPosition(QWidget* menu, qint32 position) const
{
    if (!isMenu(menu) || position < 1)
        return nullptr;
    // Positions count from 1 and include separators: with Open, a separator and Exit, Exit is 3.
    const QList<QAction*> items = menu->actions();
    return position <= items.size() ? items[position - 1] : nullptr;
}

QAction* clsMenu::itemById(qint32 menuPosition, qint32 id) const
{
    QMenu* target = SubMenu(m_menu, menuPosition);
    if (!target)
        return nullptr;
    for (QAction* a : target->actions()) {
        // toInt gives 0 for data that is no number, so without the check of ok an ID of 0 would
        // match items that have no ID. The first match wins, and menus nested deeper are not
        // searched.
        bool ok = false;
        if (a->data().toInt(&ok) == id && ok)
            return a;
    }
    return nullptr;
}

qint32 clsMenu::setItemPictures(QAction* item, const QPixmap* icon, const QPixmap* checked, const QPixmap* unchecked)
{
    if (!item || item->isSeparator())
        return 0;
    // A null pointer leaves the stored picture as it was, while an empty pixmap replaces it and so
    // removes it. The pictures are kept apart because the icon is rebuilt from all three on each
    // call.
    if (icon)
        item->setProperty(kItemIcon, *icon);
    if (checked)
        item->setProperty(kCheckIcon, *checked);
    if (unchecked)
        item->setProperty(kUncheckIcon, *unchecked);
    // One icon holds them all: the check pictures for the two check states where set, the item's
    // own picture otherwise.
    const QPixmap own = item->property(kItemIcon).value<QPixmap>();
    const QPixmap on = item->property(kCheckIcon).value<QPixmap>();
    const QPixmap off = item->property(kUncheckIcon).value<QPixmap>();
    QIcon composed;
    // With an own picture and a check picture but no uncheck picture, the unchecked state shows
    // the own picture and the checked state the check picture.
    if (!(off.isNull() && own.isNull()))
        composed.addPixmap(off.isNull() ? own : off, QIcon::Normal, QIcon::Off);
    if (!(on.isNull() && own.isNull()))
        composed.addPixmap(on.isNull() ? own : on, QIcon::Normal, QIcon::On);
    item->setIcon(composed);
    return 1;
}

qint32 clsMenu::SetIcon(QWidget* SubMenu, qint32 ItemIndex, const QPixmap& hIcon)
{
    return setItemPictures(itemByPosition(SubMenu, ItemIndex), &hIcon, nullptr, nullptr);
}

qint32 clsMenu::SetIcon(qint32 SubMenu, qint32 ItemIndex, const QPixmap& hIcon, bool ByID)
{
    // Without ByID nothing is changed and the result is 0; positions are served by the overload
    // that takes a menu.
    return ByID ? setItemPictures(itemById(SubMenu, ItemIndex), &hIcon, nullptr, nullptr) : 0;
}

qint32 clsMenu::SetCheckIcons(
    QWidget* SubMenu, qint32 ItemIndex, const QPixmap& hCheckIcon, const QPixmap& hUncheckIcon)
{
    return setItemPictures(itemByPosition(SubMenu, ItemIndex), nullptr, &hCheckIcon, &hUncheckIcon);
}

qint32 clsMenu::SetCheckIcons(
    qint32 SubMenu, qint32 ItemIndex, const QPixmap& hCheckIcon, const QPixmap& hUncheckIcon, bool ByID)
{
    return ByID ? setItemPictures(itemById(SubMenu, ItemIndex), nullptr, &hCheckIcon, &hUncheckIcon) : 0;
}

qint32 clsMenu::SubMaxHeight(QWidget* SubMenu, int Height)
{
    if (!isMenu(SubMenu) || Height < 0)
        return 0;
    // A height of 0 lifts the limit, as QWIDGETSIZE_MAX is Qt's value for no maximum.
    SubMenu->setMaximumHeight(Height == 0 ? QWIDGETSIZE_MAX : Height);
    return 1;
}
