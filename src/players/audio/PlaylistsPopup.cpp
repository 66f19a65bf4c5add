/*
 * Offers add, update and delete for one playlist and carries out the row chosen. Display stores
 * the identifier and name that its captions show, and the click handler picks the action by row
 * number, 0 to 2. It works with the Playlists menu behind it: a choice or a return to that menu
 * clears its freeze flag, while opening the editor or moving to another window unloads both.
 */
#include "PlaylistsPopup.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "PlayAudio.h"
#include "Playlists.h"
#include "controls/lists/NewMenu.h"
#include "library/CurrentPlaylist.h"
#include "uiservices/CommonGeometry.h"

namespace {

PopupSlot<PlaylistsPopup> s_window;

constexpr int kRightButton = 2;

} // namespace

PlaylistsPopup* PlaylistsPopup::instance()
{
    return s_window.instance();
}

PlaylistsPopup* PlaylistsPopup::existing()
{
    return s_window.existing();
}

void PlaylistsPopup::UnloadExisting()
{
    if (PlaylistsPopup* popup = existing())
        popup->Unload();
}

PlaylistsPopup::PlaylistsPopup()
    : DrawnPopup(QStringLiteral("PlaylistsPopup"), kCloseTimerMs)
{
    NewMenu1()->setMaxHeight(kMaxHeight);
    NewMenu1()->setMaxWidth(0);
    connect(NewMenu1(), &NewMenu::Click, this, &PlaylistsPopup::NewMenu1_Click);
}

void PlaylistsPopup::Display(qint64 pID, const QString& pName, bool iOnTop)
{
    NewMenu* menu = NewMenu1();
    // A pop-up already showing keeps its playlist, so the captions and m_id stay a pair.
    if (menu->isVisible())
        return;
    menu->Clear();
    menu->AddItem(QStringLiteral("Add new playlist"));
    menu->AddItem(QStringLiteral("Update ''") + pName + QStringLiteral("'' playlist"));
    menu->AddItem(QStringLiteral("Delete  ''") + pName + QStringLiteral("'' playlist"));
    menu->Show();
    takeMenuSize();
    m_id = pID;
    m_name = pName;
    const QPoint pointer = PointerTwips();
    setLeft(pointer.x());
    setTop(pointer.y());
    keepInsideWorkArea();
    applyBackColor();
    showActivated(iOnTop);
}

void PlaylistsPopup::NewMenu1_Click(const QString&, int Row, int Button)
{
    if (Button == kRightButton)
        return;
    if (Playlists* parent = Playlists::existing())
        parent->NewMenu1()->setFreeze(false);
    CommonRoutines::SetTopMost(this, false);
    hide();
    // Edit and delete unload the pop-up themselves; this pointer tells whether it is still there
    // to unload at the end.
    QPointer<PlaylistsPopup> self(this);
    switch (Row) {
    case 0:
        editPlaylist(0);
        break;
    case 1:
        editPlaylist(m_id);
        break;
    case 2: {
        // The playlist menu closes by its own timer once it is no longer active.
        const qint64 id = m_id;
        // Copied, since the members may go with the window before DeletePlaylist needs them.
        const QString name = m_name;
        Unload();
        OrvalenModule::DeletePlaylist(id, name);
        break;
    }
    default:
        break;
    }
    if (self)
        Unload();
}

void PlaylistsPopup::editPlaylist(qint64 id)
{
    // Read before the unloading below, after which the members may be gone.
    const bool calledFromAlarm = CalledFromAlarm;
    if (Playlists* parent = Playlists::existing())
        parent->Unload();
    Unload();
    PlayAudio::services().editPlaylist(id, calledFromAlarm);
}

void PlaylistsPopup::Timer1_Timer()
{
    if (!lostActivation())
        return;
    Timer1()->stop();
    Unload();
    Playlists* parent = Playlists::existing();
    if (!parent)
        return;
    // Another window active, or none of this program's (null), means that the user has left both
    // menus.
    if (QApplication::activeWindow() != parent)
        parent->Unload();
    else
        // Back in the playlist menu without a choice: it follows the pointer and its own close
        // timer again, or it would stay open (frozen) for good.
        parent->NewMenu1()->setFreeze(false);
}
