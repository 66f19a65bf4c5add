#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "platform/ui/Units.h"

class QAction;
class QMenu;

// Colours a window's own menus with the theme instead of the style's menu colour. A menu
// "handle" is the menu widget itself (a QMenu, or a main window's QMenuBar); anything else, or
// null, is no menu and every call on it returns 0 and changes nothing.
//
// A window declares its menu with DeclareMainMenu (a main window's menu bar is found without
// that); MainMenuHwnd keeps it. Positions are 1-based; a command id is an action's data().
class clsMenu {
public:
    using OleColor = platform::ui::OleColor;

    // The menu `window` shows as its own; the hidden main form declares its tray menu.
    static void DeclareMainMenu(QWidget* window, QWidget* menu);

    void setMainMenuHwnd(QWidget* window);
    QWidget* MainMenuHwnd() const { return m_menu; }

    // The sub-menu behind the item at 1-based position nPos of Parent; null for none.
    QMenu* SubMenu(QWidget* Parent, int nPos) const;

    // Gives the menu, and with ApplyToSubMenus every menu it opens, the solid background Color
    // (a system colour is taken from the palette at this moment).
    qint32 SetBkgColor(QWidget* SubMenu, OleColor Color, bool ApplyToSubMenus = true);

    // The picture of the item at 1-based position ItemIndex of SubMenu.
    qint32 SetIcon(QWidget* SubMenu, qint32 ItemIndex, const QPixmap& hIcon);
    // ByID: SubMenu is a 1-based position in the kept menu and ItemIndex a command id in the
    // menu found there. Without ByID an integer names no menu.
    qint32 SetIcon(qint32 SubMenu, qint32 ItemIndex, const QPixmap& hIcon, bool ByID);
    // The pictures a checkable item shows checked and unchecked.
    qint32 SetCheckIcons(QWidget* SubMenu, qint32 ItemIndex, const QPixmap& hCheckIcon, const QPixmap& hUncheckIcon);
    qint32 SetCheckIcons(
        qint32 SubMenu, qint32 ItemIndex, const QPixmap& hCheckIcon, const QPixmap& hUncheckIcon, bool ByID);
    // The menu's greatest height in pixels; 0 lifts the limit.
    qint32 SubMaxHeight(QWidget* SubMenu, int Height);

    // The background a menu was given, or nothing.
    static std::optional<QColor> BackgroundOf(const QWidget* menu);

private:
    QAction* itemByPosition(QWidget* menu, qint32 position) const;
    QAction* itemById(qint32 menuPosition, qint32 id) const;
    static qint32 setItemPictures(QAction* item, const QPixmap* icon, const QPixmap* checked, const QPixmap* unchecked);

    QPointer<QWidget> m_menu;
};
