/*
 * Shows one shared list window, reached through s_window; Fill supplies its rows, and the handed
 * index is applied only on activation, so both must be in place by then.
 */
#include "ComboList.h"

#include <QCoreApplication>

#include "controls/lists/NewListBox.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"

ComboList::ComboList()
    : DropDownWindow(OrvalenModule::ComboListShown, OrvalenModule::ComboListIndex, kDesignHeight,
        QStringLiteral("ComboItems"), ListLook::Flat)
{
    setObjectName(QStringLiteral("ComboList"));
}

ComboList* ComboList::Load()
{
    return loadInstance(s_window);
}

ComboList* ComboList::Loaded()
{
    return loadedInstance(s_window);
}

void ComboList::Unload()
{
    if (ComboList* window = Loaded())
        window->Form_Deactivate();
}

void ComboList::Fill(const QStringList& items, platform::ui::OleColor backColor)
{
    if (items.isEmpty())
        return;
    List()->setBackColor(backColor);
    // Nothing is cleared first, so a second call adds to the rows already there.
    for (const QString& item : items)
        List()->AddItem(item);
}

void ComboList::Popup(int X, int Y, int Width)
{
    showAt(X, Y, Width);
}

void ComboList::activated()
{
    // Events run by DoEvents may close or delete this window, so self is tested before any member
    // is touched.
    const QPointer<ComboList> self(this);
    List()->setListIndex(-1);
    OutsideCommands::DoEvents();
    if (self && !IsUnloaded())
        List()->setListIndex(OrvalenModule::ComboListIndex);
}
