#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "EditorPlaylist.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
#include "services/FolderSearch.h"

class BalloonHelp;
class Button;
class CopyMessage;
class EditorList;
class FolderTree;
class Headings;
class PushButton;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QMimeData;
class QPushButton;
class QToolButton;

namespace OrvalenModule {

// The playlist the editor opens on: 0 for a new one. Openers set it before showing the editor.
inline qint64 PlaylistToEdit = 0;
// True from the editor's first activation to the start of its close.
inline bool PlaylistEditorOpen = false;

} // namespace OrvalenModule

// What the editor calls in windows that may not exist yet; each does the least until the real
// window installs its own at start-up.
struct PlaylistEditorHooks {
    // The help window: show `text` beside the editor (its frame given), whether it is open
    // showing exactly `text`, and close it.
    std::function<void(const QString& text, const QRect& editorFrame)> showHelp = [](const QString&, const QRect&) {};
    std::function<bool(const QString& text)> helpShowsText = [](const QString&) { return false; };
    std::function<void()> closeHelp = [] {};
    // The tray menu's "Start/Open Playlist": opens or restores the audio player on the current
    // playlist.
    std::function<void()> openAudioPlayer = [] {};
    // A playlist was stored anew: the audio player showing it shows the stored rows.
    std::function<void(qint64 playlistId)> playlistSaved = [](qint64) {};
};

// The playlist editor: one window, made on first use and unloaded when closed, in which the user
// builds one audio playlist at a time. The left pane searches the disk for audio files, the
// right pane holds the playlist's entries, its name and its options; Save writes the playlist
// to the data file.
class PlayListEditor : public QWidget {
    Q_OBJECT

public:
    using OleColor = platform::ui::OleColor;

    // The window, made (and loaded) when there is none.
    static PlayListEditor* instance();
    static PlayListEditor* existing();
    static PlaylistEditorHooks& hooks();
    // Opens the editor on a playlist (0: a new one) as the tray menu's and the players' openers
    // do: shown, events let run, then CalledFromAlarm set and the focus given.
    static void Open(qint64 playlistToEdit, bool calledFromAlarm);

    inline static const QString kCaption = QStringLiteral(" Playlist Editor");
    inline static const QString kAddNewEntry = QStringLiteral("(Add New Playlist)");
    inline static const QString kEditTitle = QStringLiteral("Playlist Editing");
    static QString PlaylistHelpText();
    // The count line's text for a number of entries.
    static QString CountLine(int rows);

    // Public members other windows set or call.
    bool CalledFromAlarm = false;
    bool CloseOnSave = false;
    bool ColorsChanged = false;
    void ChangeColors();
    void Form_Activate();
    // Whether closing would ask to save: the list differs from what is stored.
    bool HasUnsavedChanges() const;

    // The playlist side (storage and pane).
    void PlaylistName_Click();
    void PlaylistName_Change(const QString& text);
    // Saves; false when nothing was stored (the name was refused, the empty list declined, the
    // data file failed).
    bool replaceButton_Click();
    bool WasSelected(const QString& path) const { return m_playlist.WasSelected(path); }
    void deleteButton_Click();
    void NewPlaylist();
    void LoadPlaylistNames();
    // The audio playlists changed elsewhere: the name list follows, keeping what is shown.
    void PlaylistsChanged();

    void copyButton_Click();
    bool AddSearchResult(int row);
    void RebuildPlaylistList();
    void PlayList_OLEDragDrop(const QMimeData* dropped);
    void removeButton_Click();
    void clearButton_Click();
    void upButton_Click();
    void downButton_Click();
    void EnableMoveButtons();
    void PlayList_Click();
    void mnuCopy_Click();
    void mnuDelete_Click();
    void Check2_Click();
    void Check3_Click();
    void Check4_Click();
    void HelpButton_Click();

    // The search side.
    void startButton_Click();
    void stopButton_Click();
    void FileType_Click();
    void FolderTree_PathChange();
    // The tree found its folder gone and shows the folder above: the search and "Search in"
    // take that folder.
    void FolderTree_PathGone();

    // State read by tests and other windows.
    const EditorPlaylist& Playlist() const { return m_playlist; }
    qint64 EditedPlaylistID() const { return m_editedPlaylistId; }
    bool PlaylistSaved() const { return m_playlistSaved; }
    bool Searching() const { return m_searching; }
    // Whether the walk's thread is still at work: its end has not yet reached this window.
    bool WalkUnderWay() const { return m_search && m_search->running(); }
    QStringList ResultPaths() const;
    QString SearchFolder() const { return m_searchFolder; }
    void setSearchFolder(const QString& folder);

    // Controls, named as the window's parts are named.
    EditorList* FileList() const { return m_fileList; }
    EditorList* PlayList() const { return m_playList; }
    QComboBox* PlaylistName() const { return m_playlistName; }
    QComboBox* FileType() const { return m_fileType; }
    QLineEdit* FileName() const { return m_fileName; }
    QLabel* Label12() const { return m_label12; }
    QLabel* Count3() const { return m_count3; }
    QCheckBox* Check1() const { return m_check1; }
    QCheckBox* Check2() const { return m_check2; }
    QCheckBox* Check3() const { return m_check3; }
    QCheckBox* Check4() const { return m_check4; }
    QCheckBox* Check5() const { return m_check5; }
    PushButton* startButton() const { return m_startButton; }
    PushButton* stopButton() const { return m_stopButton; }
    PushButton* copyButton() const { return m_copyButton; }
    PushButton* removeButton() const { return m_removeButton; }
    PushButton* clearButton() const { return m_clearButton; }
    PushButton* replaceButton() const { return m_replaceButton; }
    QPushButton* deleteButton() const { return m_deleteButton; }
    QToolButton* upButton() const { return m_upButton; }
    QToolButton* downButton() const { return m_downButton; }
    Button* HelpButton() const { return m_helpButton; }
    Headings* Headings1() const { return m_headings1; }
    Headings* Headings2() const { return m_headings2; }
    FolderTree* Folders() const { return m_folderTree; }
    BalloonHelp* BalloonOCX() const { return m_balloons; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The tool tip of the result row at `at` (in the list's viewport): the full path of a row
    // shown shortened, else nothing.
    QString fileListToolTip(const QPoint& at) const;

private:
    class SearchView;
    friend class SearchView;

    PlayListEditor();
    ~PlayListEditor() override;
    void buildControls();
    void connectControls();
    void Form_Load();
    void PlaceWindow();
    void SetHelpTexts();
    void Form_KeyUp(int keyCode, int shift);
    void listKeyUp(EditorList* list, const QString& source, int keyCode, int shift);
    // Fills the name box from the playlist lists; the place of the edited playlist, or -1.
    int fillNameList();
    // The close sequence; false when the close was cancelled.
    bool Form_QueryUnload();
    void Unload();

    // The save's outcome for the close: stored, declined (the empty list), cancelled (the rows
    // past the limit kept), or refused/failed.
    enum class SaveOutcome { Saved, Declined, Cancelled, Failed };
    SaveOutcome Save();
    void emptyPane();
    void refillPlaylistRows();
    void appendPlaylistRow(const QString& path);
    void addPendingPlaylistRows();
    void refreshCountLine(bool force);
    void reportFull();
    void runSearch();
    // The steps after a walk, on the window's thread once it has ended.
    void searchDone(CommonRoutines::FoundPaths&& holdList, const CommonRoutines::PassedOver& passedOver);
    // A walk's end kept while the close waits for the user's answer, taken once it is known.
    void takeSearchEndHeldByClose();
    // The first activation's steps that follow its search.
    void finishFirstActivation();
    // Whether the folder to search is gone; if so the user is told and the tree read again.
    bool searchFolderGone();
    void finishSearchState();
    void requestResearch();
    void moveEntry(int delta);
    void setBusy(bool busy);
    int showMessage(const QString& prompt, int flags, const QString& title);

    EditorPlaylist m_playlist;
    qint64 m_editedPlaylistId = 0;
    int m_loadedNameIndex = -1;
    QString m_typedName;
    bool m_suppressNameClick = false;
    bool m_playlistSaved = false;
    bool m_firstActivation = true;
    // Placed before the window manager framed the window: placed again once the frame is known.
    bool m_placeWhenFramed = false;
    bool m_formLoading = true;
    bool m_searchRefresh = false;
    bool m_helpBalloonState = false;
    bool m_entriesAdded = false;
    bool m_fullReported = false;
    // The rows the loaded playlist has in the data file, which may be more than the editor holds.
    int m_storedEntryCount = 0;
    QString m_menuSource;
    QString m_searchFolder;
    // The full path of each search result; the result list's row of the same place shows it.

    // Search state: a walk under way, another one asked for meanwhile, a close that waits
    // for the walk to unwind.
    bool m_searching = false;
    // Whether the walk under way refreshes the list for a changed criterion (the focus stays
    // where the user left it), and whether it is the first activation's.
    bool m_runRefresh = false;
    bool m_firstSearch = false;
    std::unique_ptr<SearchView> m_searchView;
    std::unique_ptr<CommonRoutines::BackgroundFolderSearch> m_search;
    // The search took the help button away and gives it back at its end; a button its opener
    // took away (the first-run guide shows the help beside the window) stays away.
    bool m_helpHiddenBySearch = false;
    bool m_researchPending = false;
    bool m_closing = false;
    // The close asks the user (whether to save, and the save's own boxes): a walk's end that comes
    // meanwhile waits in m_searchEndHeldByClose, since a cancelled close leaves the window open.
    bool m_closeUndecided = false;
    struct HeldSearchEnd {
        CommonRoutines::FoundPaths found;
        CommonRoutines::PassedOver passedOver;
    };
    std::optional<HeldSearchEnd> m_searchEndHeldByClose;
    bool m_unloaded = false;
    bool m_unloadPending = false;
    QElapsedTimer m_countRepaint;
    // While a copy of many search results runs, their paths wait here and go into the playlist
    // pane together, as often as the count line is painted.
    bool m_collectRows = false;
    QStringList m_pendingRows;
    // Measures the paths the lists show, in the window's font.
    CommonRoutines::TextWidthMeasure m_textWidth;

    QFrame* m_frame1 = nullptr;
    QFrame* m_frame2 = nullptr;
    Headings* m_headings1 = nullptr;
    Headings* m_headings2 = nullptr;
    Button* m_helpButton = nullptr;
    BalloonHelp* m_balloons = nullptr;
    FolderTree* m_folderTree = nullptr;
    QLabel* m_dName = nullptr;
    QComboBox* m_fileType = nullptr;
    QLineEdit* m_fileName = nullptr;
    QCheckBox* m_check1 = nullptr;
    PushButton* m_startButton = nullptr;
    PushButton* m_stopButton = nullptr;
    QLabel* m_picture2 = nullptr;
    EditorList* m_fileList = nullptr;
    QCheckBox* m_check2 = nullptr;
    QLabel* m_count3 = nullptr;
    QComboBox* m_playlistName = nullptr;
    EditorList* m_playList = nullptr;
    QLabel* m_label12 = nullptr;
    QCheckBox* m_check3 = nullptr;
    QCheckBox* m_check4 = nullptr;
    QCheckBox* m_check5 = nullptr;
    QToolButton* m_upButton = nullptr;
    QToolButton* m_downButton = nullptr;
    PushButton* m_copyButton = nullptr;
    PushButton* m_removeButton = nullptr;
    PushButton* m_clearButton = nullptr;
    PushButton* m_replaceButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QMenu* m_menuFile = nullptr;
    QAction* m_mnuCopy = nullptr;
    QAction* m_mnuDelete = nullptr;
    QPointer<CopyMessage> m_copyMessage;
};
