#pragma once

#include <QString>

#include "DrawnPopup.h"

// The playlist actions pop-up: opens at the pointer over a right-clicked row of the playlist
// menu with "Add new playlist", "Update ''<name>'' playlist" and "Delete  ''<name>'' playlist"
// for that playlist. A choice unfreezes the playlist menu; losing the activation closes this
// pop-up, and the playlist menu too unless the user went back to it.
class PlaylistsPopup : public DrawnPopup {
    Q_OBJECT

public:
    static constexpr int kCloseTimerMs = 100;
    static constexpr int kMaxHeight = 765;

    static PlaylistsPopup* instance();
    static PlaylistsPopup* existing();
    static void UnloadExisting();

    bool CalledFromAlarm = false;

    // At the pointer, for playlist `pID` named `pName` as the playlist menu shows it.
    void Display(qint64 pID, const QString& pName, bool iOnTop);

private:
    friend class PopupSlot<PlaylistsPopup>;
    PlaylistsPopup();
    void NewMenu1_Click(const QString& Text, int Row, int Button);
    void editPlaylist(qint64 id);
    void Timer1_Timer() override;

    qint64 m_id = 0;
    QString m_name;
};
