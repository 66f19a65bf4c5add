/*
 * Fills and shows the genre window that s_window keeps track of. Load gives the open window or
 * builds a new one, Popup puts in the rows and the handed index, and closing is left to the base.
 */
#include "MusicStyles.h"

#include "controls/lists/NewListBox.h"
#include "services/CommonTables.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"

namespace {

const QString kAnyGenre = QStringLiteral("(Any)");
constexpr platform::ui::OleColor kFallbackColor = 0x00C0C0C0;

} // namespace

MusicStyles::MusicStyles()
    : DropDownWindow(OrvalenModule::MusicStylesShown, OrvalenModule::MusicStylesIndex, kDesignHeight,
        QStringLiteral("Styles"), ListLook::Sunken)
{
    setObjectName(QStringLiteral("MusicStyles"));
}

MusicStyles* MusicStyles::Load()
{
    return loadInstance(s_window);
}

MusicStyles* MusicStyles::Loaded()
{
    return loadedInstance(s_window);
}

void MusicStyles::Unload()
{
    if (MusicStyles* window = Loaded())
        window->Form_Deactivate();
}

void MusicStyles::Popup(int X, int Y, int Width, bool ShowExtra)
{
    NewListBox* styles = List();
    // Load may return a window that is still open, whose old rows must go first.
    styles->Clear();
    styles->setBackColor(
        OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme).value_or(kFallbackColor));
    if (ShowExtra)
        styles->AddItem(kAnyGenre);
    for (const QString& name : CommonRoutines::GenreNames)
        styles->AddItem(name);
    // Set once the rows are in, so the index has a row to point to.
    styles->setListIndex(OrvalenModule::MusicStylesIndex);
    showAt(X, Y, Width);
}
