/*
 * Offers a two-row menu beside the pointer and passes the chosen row to the window that opened it.
 * One shared pop-up serves every owner: instance() makes it or readies it after an unload, then
 * Display() records the owner that the click handler acts on.
 */
#include "MenuPopup.h"

#include <QPointer>

#include "controls/lists/NewMenu.h"
#include "uiservices/CommonGeometry.h"

namespace {

PopupSlot<MenuPopup> s_window;

} // namespace

MenuPopup* MenuPopup::instance()
{
    return s_window.instance();
}

MenuPopup* MenuPopup::existing()
{
    return s_window.existing();
}

MenuPopup::MenuPopup()
    : DrawnPopup(QStringLiteral("MenuPopup"), 0)
{
    NewMenu* menu = NewMenu1();
    menu->setMaxHeight(kMaxHeight);
    menu->setMaxWidth(0);
    menu->setAlignment(0);
    // The click handler goes by position: this is row 0, Close row 1.
    menu->AddItem(QStringLiteral("Minimize"));
    menu->AddItem(QStringLiteral("Close"));
    takeMenuSize();
    connect(menu, &NewMenu::Click, this, &MenuPopup::NewMenu1_Click);
}

void MenuPopup::Display(QWidget* iForm, bool iOnTop)
{
    m_owner = iForm;
    // An unload hid the menu itself too, so each opening shows it again.
    NewMenu1()->Show();
    const QPoint pointer = PointerTwips();
    setLeft(pointer.x() + kPointerOffset);
    setTop(pointer.y() + kPointerOffset);
    keepInsideWorkArea();
    applyBackColor();
    showActivated(iOnTop);
}

void MenuPopup::NewMenu1_Click(const QString&, int Row, int)
{
    const QPointer<QWidget> owner = m_owner;
    Unload();
    if (!owner)
        return;
    auto* captionOwner = dynamic_cast<CaptionOwner*>(owner.data());
    if (Row == 0) {
        if (captionOwner)
            captionOwner->Header_FormMinimize();
        else
            owner->showMinimized();
    } else if (Row == 1) {
        if (captionOwner)
            captionOwner->Header_FormClose();
        else
            owner->close();
    }
}
