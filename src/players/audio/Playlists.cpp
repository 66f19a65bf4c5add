/*
 * Fills a menu with the audio playlists held in OrvalenModule and acts on the row clicked. Display
 * rebuilds the rows and m_ids together, so that a click's row number finds its playlist; the
 * action rows are told by their distance from the end. A left click hides the menu, carries out
 * the choice and unloads; a right click on a playlist freezes it and opens PlaylistsPopup. The
 * current playlist is shared through OrvalenModule::CurrentPlaylistID, and the freeze flag keeps
 * the close timer from unloading the menu while that pop-up is in use.
 */
#include "Playlists.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "PlayAudio.h"
#include "PlaylistsPopup.h"
#include "controls/lists/NewMenu.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "library/DbAccess.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/WindowServices.h"

namespace {

PopupSlot<Playlists> s_window;

constexpr int kRightButton = 2;

// The action rows, counted from the end of the menu.
enum class Action { Add, Update, Delete };

} // namespace

Playlists* Playlists::instance()
{
    return s_window.instance();
}

Playlists* Playlists::existing()
{
    return s_window.existing();
}

Playlists::Playlists()
    : DrawnPopup(QStringLiteral("Playlists"), kCloseTimerMs)
{
    connect(NewMenu1(), &NewMenu::Click, this, &Playlists::NewMenu1_Click);
}

void Playlists::Display(int iMaxHeight, int iMaxWidth, bool iOnTop)
{
    OrvalenModule::ClosePopups();
    NewMenu* menu = NewMenu1();
    if (menu->isVisible())
        return;
    menu->setMaxHeight(iMaxHeight);
    menu->setMaxWidth(iMaxWidth);
    menu->setAlignment(0);
    menu->Clear();
    m_ids.clear();
    // Entry 0 of both lists is skipped, so the last usable index is one less than the shorter
    // list's size: a count of 5 with 4 names and 6 identifiers shows playlists 1 to 3. Empty lists
    // give -1 and no playlist rows.
    const int count = std::min<qint64>(OrvalenModule::PlaylistCount,
        std::min(OrvalenModule::PlaylistNames.size(), OrvalenModule::PlaylistIDs.size()) - 1);
    for (int i = 1; i <= count; ++i) {
        const qint64 id = OrvalenModule::PlaylistIDs.at(i);
        menu->AddItem(OrvalenModule::PlaylistNames.at(i).trimmed(), true);
        // A name that trims to nothing still takes its row, so rows and identifiers stay paired.
        if (menu->Rows() == int(m_ids.size()))
            menu->AddItem(QStringLiteral(" "), true);
        m_ids << id;
        if (id == OrvalenModule::CurrentPlaylistID)
            menu->setChecked(int(m_ids.size()) - 1, true);
    }
    if (!m_ids.isEmpty())
        menu->AddLine();
    menu->AddItem(QStringLiteral("Add new playlist"));
    menu->AddItem(QStringLiteral("Update current playlist"));
    menu->AddItem(QStringLiteral("Delete current playlist"));
    menu->Show();
    takeMenuSize();
    keepInsideWorkArea();
    applyBackColor();
    menu->setFreeze(false);
    showActivated(iOnTop);
}

qint64 Playlists::PlaylistAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : 0;
}

void Playlists::NewMenu1_Click(const QString& Text, int Row, int Button)
{
    NewMenu* menu = NewMenu1();
    const bool playlistRow = Row >= 0 && Row < m_ids.size();
    if (Button == kRightButton) {
        if (!playlistRow)
            return;
        // Frozen, the menu outlasts the loss of activation to the pop-up: Timer1_Timer closes
        // nothing until the flag is cleared.
        menu->setFreeze(true);
        PlaylistsPopup* actions = PlaylistsPopup::instance();
        actions->CalledFromAlarm = CalledFromAlarm;
        actions->Display(m_ids.at(Row), Text, OnTop());
        return;
    }
    // The choice may unload this menu, so the last step first checks that it still exists.
    QPointer<Playlists> self(this);
    hide();
    PlaylistsPopup::UnloadExisting();
    // By the row's place: the action rows are the last three, whatever a playlist is called.
    const int fromEnd = menu->Rows() - Row;
    // With 6 rows and 2 playlists, row 3 adds, row 4 updates and row 5 deletes; a row of -1 gives
    // 7, matches none and just closes the menu.
    if (playlistRow)
        choosePlaylist(m_ids.at(Row));
    else if (fromEnd == 3)
        editPlaylist(0);
    else if (fromEnd == 2)
        editPlaylist(OrvalenModule::CurrentPlaylistID);
    else if (fromEnd == 1)
        deleteCurrentPlaylist();
    if (self)
        Unload();
}

void Playlists::choosePlaylist(qint64 id)
{
    // Choosing the playlist that is already current does nothing while the audio player is active;
    // otherwise it still opens the player.
    if (id == OrvalenModule::CurrentPlaylistID && OrvalenModule::AudioPlayerActive)
        return;
    OrvalenModule::CurrentPlaylistID = id;
    if (id < 1)
        return;
    Settings::Write(Settings::AudioPlaylistSelected, QString::number(id));
    OrvalenModule::SetSelectedAudioPlaylist(id);
    PlayAudio::services().openAudioPlayer();
}

void Playlists::editPlaylist(qint64 id)
{
    CommonRoutines::SetTopMost(this, false);
    PlayAudio::services().editPlaylist(id, CalledFromAlarm);
}

void Playlists::deleteCurrentPlaylist()
{
    const qint64 id = OrvalenModule::CurrentPlaylistID;
    if (id <= 0)
        return;
    // The name as stored now: a playlist deleted meanwhile gives no row and nothing is deleted.
    QString name;
    bool found = false;
    {
        // The inner block ends the read before the deletion starts.
        DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(
            QStringLiteral("SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' AND "
                           "PlaylistID = ? ORDER BY PlaylistName"),
            {id});
        if (rows.next()) {
            found = true;
            name = rows.text(1);
        }
    }
    if (found)
        OrvalenModule::DeletePlaylist(id, name);
}

void Playlists::HideIt()
{
    Unload();
}

void Playlists::Timer1_Timer()
{
    if (!NewMenu1()->Freeze() && lostActivation()) {
        Timer1()->stop();
        HideIt();
    }
}

void Playlists::Form_Unload()
{
    PlaylistsPopup::UnloadExisting();
    // Looked up with existing(), so that closing the menu does not load a player.
    if (PlayAudio* player = PlayAudio::existing())
        player->PlaylistsVisible = false;
}
