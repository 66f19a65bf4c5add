/*
 * Fills three tables of callbacks, so that the audio player, its link and the main form can reach
 * each other and the song windows through hooks. Nothing is opened here; the work happens when a
 * hook is called. The callbacks capture nothing and look up the menu or window at each call, so
 * they hold no pointer that could outlive it.
 */
#include "SongWindowsWiring.h"

#include <QAction>

#include "ActionServices.h"
#include "Menu.h"
#include "platform/ui/Units.h"
#include "players/audio/PlayAudio.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "songinfo/ChangeMP3.h"
#include "songinfo/SongPlayer.h"
#include "songsearch/FindSong.h"
#include "uiservices/ColorThemes.h"
#include "widgets/TwipsGeometry.h"

namespace {

// The tag editor is a little wider over the player than on its own.
constexpr int kEditorWider = 60;

// False also when there is no menu yet or it has no entry of that name.
bool trayEntryChecked(const QString& name)
{
    const Menu* menu = Menu::existing();
    const QAction* entry = menu ? menu->entry(name) : nullptr;
    return entry && entry->isChecked();
}

} // namespace

void installSongWindows()
{
    AudioPlayerLinkHooks& link = AudioPlayerLink::hooks();
    link.startAudioPlaylist = [] {
        if (Menu* menu = Menu::existing())
            menu->StartAudioPlaylist(false, false);
    };
    link.processCommand = [](const QString& file) {
        // ProcessCommand() takes no argument, so the file is left in the shared CommandLine before
        // the call; with no menu it is stored and nothing runs.
        CommonRoutines::CommandLine = file;
        if (Menu* menu = Menu::existing())
            menu->ProcessCommand();
    };
    link.keepOnTop = [] { return trayEntryChecked(QStringLiteral("mnuOntop")); };

    PlayAudioServices& player = PlayAudio::services();
    player.findSongOpen = [] { return FindSong::existing() != nullptr; };
    player.unloadFindSong = &FindSong::UnloadExisting;
    player.unloadTagEditor = &ChangeMP3::UnloadExisting;
    player.showFindSong = [](int left, int top, int width) { FindSong::OpenOverPlayer(left, top, width); };
    // The editor loads first so that the player can place it by its own size.
    player.showTagEditor = [](const QString& fileName, const PlayAudioServices::Placement& place, bool withBorder) {
        ChangeMP3* editor = ChangeMP3::Load();
        editor->FileName = fileName;
        // The size given to the player is taken before the widening below: an editor 6000 twips
        // wide is placed as 6000, then shown at 6060.
        const QPoint at = place(QSize(int(controls::WidthTwips(editor)), int(controls::HeightTwips(editor))));
        editor->move(platform::ui::TwipsToPixels(double(at.x())), platform::ui::TwipsToPixels(double(at.y())));
        controls::SetWidthTwips(editor, controls::WidthTwips(editor) + kEditorWider);
        // Stops before the pointer is used again if the editor placed above is no longer the
        // current one.
        if (ChangeMP3::existing() != editor)
            return;
        OrvalenModule::ApplyDialogColors(editor);
        if (withBorder)
            editor->MakeBorderVisible();
        editor->show();
        editor->raise();
        editor->activateWindow();
    };

    // The main form's playlist search, where the player does not show the search beside it.
    ActionServices& actions = Menu::actions();
    actions.openFreeSearch
        = [](const QString& heading, int left, int top) { FindSong::OpenFreeFloating(heading, left, top); };
    actions.focusSearch = [] {
        // Without an open search this does nothing; it does not load one.
        if (FindSong* search = FindSong::existing())
            search->activateWindow();
    };
}
