#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include "library/FindSongTags.h"
#include "songinfo/SongWindow.h"
#include "widgets/ListHost.h"
#include "widgets/UpdatingTagHost.h"

class MusicStyleList;
class NewListBox;
class NewNumberBox;
class NewTextbox;
class PushButton;
class QLabel;

namespace OrvalenModule {

// True while the song search window is open.
inline bool FindSongOpen = false;

} // namespace OrvalenModule

// The song search window: searches the songs of the playlist in the audio player's grid by words
// of their display name, title, artist and album, and by year and style, reading the tags of
// each song file (FindSongTags). The matches are listed; the user plays one, or all of them as a
// selection in the play order "Selected songs, continuous play".
//
// One window, made on first use and unloaded when closed. Opened over the player (border lines
// hidden: it closes when it loses the activation) or free-floating at the saved place (border
// lines shown: it stays, and its place is kept for the next opening). The search runs on the
// user-interface thread and lets the event loop run three times per row; a close or the player
// going away ends it, and the window goes only after the search has unwound. Its matches reach
// the list a few times a second, not one by one. Positions are twips.
class FindSong : public SongWindow, public FindSongTags, public ListHost, public UpdatingTagHost {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 4215;
    static constexpr int kClientHeight = 2790;
    static constexpr int kOverPlayerHeight = 2700;
    static constexpr char16_t kRefusedChar = u'*';
    inline static const QString kSearchCaption = QStringLiteral("&Search");
    inline static const QString kPlayCaption = QStringLiteral("&Play");
    inline static const QString kResetCaption = QStringLiteral("&Reset");
    inline static const QString kCloseCaption = QStringLiteral("Close");
    inline static const QString kStopCaption = QStringLiteral("Stop");
    inline static const QString kCriteriaHeading = QStringLiteral("Search Criteria");
    inline static const QString kPlaylistCriteriaHeading = QStringLiteral("Playlist Search Criteria");
    inline static const QString kResultsHeading = QStringLiteral("Search Results");
    inline static const QString kPlaylistResultsHeading = QStringLiteral("Playlist Search Results");

    // The window, made and loaded when there is none.
    static FindSong* instance();
    static FindSong* existing();
    // The audio player's Search button: over the player at (left, top), `width` wide, border
    // lines hidden, dialog colours, shown.
    static FindSong* OpenOverPlayer(qint64 left, qint64 top, qint64 width);
    // The free-floating search: at (left, top), headed `heading` (the main form passes the saved
    // place and "Playlist Search Criteria"), border lines shown, shown.
    static FindSong* OpenFreeFloating(const QString& heading, qint64 left, qint64 top);
    // Closes an open window (the player's close, an exit).
    static void UnloadExisting();
    // "1,234 items found".
    static QString CountText(int found);

    ~FindSong() override;

    bool ItsActivated() const override { return m_itsActivated; }
    bool UpdatingTag() const override { return m_updatingTag; }
    void setUpdatingTag(bool updating) override { m_updatingTag = updating; }

    void Form_Activate() override;
    void Form_Deactivate() override;
    void searchButton_Click();
    void playallButton_Click();
    void resetButton_Click();
    void cancelButton_Click();
    void SongList_DblClick();
    void Unload() override;

    // Grid rows of the matches, in list order.
    const QList<int>& FoundRows() const { return m_foundRows; }
    bool CancelRequested() const { return m_cancelRequested; }
    bool Searching() const { return m_searching; }

    QLabel* Label7() const { return m_label7; }
    NewTextbox* FileLabel() const { return m_file; }
    NewTextbox* TitleLabel() const { return m_title; }
    NewTextbox* AuthorLabel() const { return m_author; }
    NewTextbox* AlbumLabel() const { return m_album; }
    NewNumberBox* YearLabel() const { return m_year; }
    MusicStyleList* CategoryLabel() const { return m_category; }
    PushButton* searchButton() const { return m_searchButton; }
    PushButton* resetButton() const { return m_resetButton; }
    PushButton* cancelButton() const { return m_cancelButton; }
    PushButton* playallButton() const { return m_playallButton; }
    NewListBox* SongList() const { return m_songList; }
    QLabel* SongCount() const { return m_songCount; }

protected:
    void Form_KeyUp(int keyCode, int shift) override;

private:
    FindSong();
    void Form_Load();
    void createControls();
    void criterionChanged(NewTextbox* box);
    void UpdateSearchButtons();
    bool criteriaEmpty() const;
    void runSearch();
    // Whether a row matches the criteria; may read its song file and let events run once.
    bool examineRow(const QString& name, const QString& path);
    void AddFoundSong(const QString& name, int row, const QString& path);
    // The matches found since the list last took some, into the list.
    void listPendingSongs();
    void layButtons(bool forPlaying);
    // The player's grid row of a match when it still holds the song found there, else 0.
    int checkedRow(int match) const;
    void playMatch(int match);
    void finishUnload();

    QLabel* m_label7 = nullptr;
    NewTextbox* m_file = nullptr;
    NewTextbox* m_title = nullptr;
    NewTextbox* m_author = nullptr;
    NewTextbox* m_album = nullptr;
    NewNumberBox* m_year = nullptr;
    MusicStyleList* m_category = nullptr;
    PushButton* m_searchButton = nullptr;
    PushButton* m_resetButton = nullptr;
    PushButton* m_cancelButton = nullptr;
    PushButton* m_playallButton = nullptr;
    NewListBox* m_songList = nullptr;
    QLabel* m_songCount = nullptr;

    QStringList m_fileWords;
    QStringList m_titleWords;
    QStringList m_artistWords;
    QStringList m_albumWords;
    bool m_hasFile = false;
    bool m_hasTitle = false;
    bool m_hasArtist = false;
    bool m_hasAlbum = false;
    QList<int> m_foundRows;
    QStringList m_foundPaths;
    // Matches not yet in the list, and how long ago the list last took some.
    QStringList m_pendingNames;
    QElapsedTimer m_sinceListed;
    bool m_itsActivated = false;
    bool m_updatingTag = false;
    bool m_firstActivation = true;
    bool m_cancelRequested = false;
    bool m_searching = false;
    bool m_unloadRequested = false;
};
