#pragma once

#include <QPointer>
#include <QStringList>

#include "DropDownWindow.h"
#include "platform/ui/Units.h"

// The combo box's drop-down list (the list is ComboItems), 1200 twips high. It hands its index
// through OrvalenModule::ComboListShown and ComboListIndex. On activation the list loses its
// current row for a moment and then takes the handed index, so the row comes into view afresh.
class ComboList : public DropDownWindow {
    Q_OBJECT

public:
    static constexpr int kDesignHeight = 1200;

    // The loaded window, loaded first when there is none.
    static ComboList* Load();
    // The loaded window, or null.
    static ComboList* Loaded();
    // Closes the loaded window, if any.
    static void Unload();

    // Fills the list from the control: its items in the control's colour. Without items the
    // list stays empty in its own colour.
    void Fill(const QStringList& items, platform::ui::OleColor backColor);
    // X and Y in screen twips (-1 centres the window that way); Width in twips.
    void Popup(int X, int Y, int Width);

    NewListBox* ComboItems() const { return List(); }

protected:
    void activated() override;

private:
    ComboList();
    friend class DropDownWindow;

    static inline QPointer<ComboList> s_window;
};
