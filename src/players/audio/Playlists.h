#pragma once

#include "DrawnPopup.h"

class PlaylistsPopup;

// The playlist pop-up menu: the audio playlists by name, the current one checked, then "Add new
// playlist", "Update current playlist" and "Delete current playlist". A left choice on a
// playlist makes it the current one and opens the audio player on it; a right click on a
// playlist opens the playlist actions pop-up for it, and the menu stays (frozen) behind it.
// Rows are told apart by their place, never by their caption, so a playlist may have any name.
class Playlists : public DrawnPopup {
    Q_OBJECT

public:
    static constexpr int kCloseTimerMs = 1000;
    // The three action rows after the playlists (and their separator).
    static constexpr int kActionRows = 3;

    static Playlists* instance();
    static Playlists* existing();

    // Handed on to the playlist editor and the actions pop-up: the sleep timer or the alarm
    // clock opened the menu.
    bool CalledFromAlarm = false;

    // The caller has set Top (screen twips); the audio player sets Left afterwards.
    void Display(int iMaxHeight, int iMaxWidth, bool iOnTop);
    void HideIt();

    // The playlist a menu row stands for, from the list shown; 0 for the other rows.
    qint64 PlaylistAt(int row) const;

private:
    friend class PopupSlot<Playlists>;
    Playlists();
    void NewMenu1_Click(const QString& Text, int Row, int Button);
    void choosePlaylist(qint64 id);
    void editPlaylist(qint64 id);
    void deleteCurrentPlaylist();
    void Timer1_Timer() override;
    void Form_Unload() override;
    void escapePressed() override { HideIt(); }

    // The identifiers shown, in row order (64-bit as stored).
    QList<qint64> m_ids;
};
