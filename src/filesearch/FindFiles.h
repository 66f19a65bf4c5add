#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "editor/PathList.h"
#include "services/FolderSearch.h"
#include "services/FoundPaths.h"
#include "uiservices/WindowServices.h"

class BalloonHelp;
class FolderTree;
class PushButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace OrvalenModule {

// True from the file search window's activation to the start of its close.
inline bool FindFilesOpen = false;

} // namespace OrvalenModule

// What the file search window reaches in the shell and in the player windows. Each entry does
// the least until the shell installs the real one at start-up: nothing is played, no player
// window exists, no disc has titles.
struct FindFilesServices {
    // The tray menu's search entry (Menu.mnuSearch), enabled again when the window closes.
    std::function<void(bool enabled)> enableSearchEntry = [](bool) {};
    // Menu.TestCommandLine: opens CommonRoutines::CommandLine in the audio player.
    std::function<void()> testCommandLine = [] {};
    // PlayCD.LoadAudio(False): plays the track file named by CommonRoutines::CommandLine.
    std::function<void()> playCdTrack = [] {};
    // The two player windows while they are loaded, else null.
    std::function<QWidget*()> audioPlayerWindow = [] { return static_cast<QWidget*>(nullptr); };
    std::function<QWidget*()> cdPlayerWindow = [] { return static_cast<QWidget*>(nullptr); };
    // The drive the CD player has loaded (PlayCD.SaveDriveLetter); "" when none.
    std::function<QString()> cdPlayerDrive = [] { return QString(); };
    std::function<void()> unloadCdPlayer = [] {};
    // modCDAudio.LoadCDInfo: the titles of the disc in CommonRoutines::DriveItem into
    // modCDAudio::CdSongTitles; true when the disc has song rows.
    std::function<bool()> loadCdInfo = [] { return false; };
};

// The file search window: the user finds audio files on the disk (or the tracks of a CD) and
// plays one. Made on first use and kept for the rest of the run: a close hides it and clears its
// results; only the program's exit unloads it. The walk runs on this thread and lets events
// run, so every handler that can arrive meanwhile (a folder change, a close, the exit) leaves
// the walk to unwind before it touches the lists the walk fills.
class FindFiles : public QWidget, public OrvalenModule::FolderTreeHost {
    Q_OBJECT
    // Read and set by name by the code that recolours every open window.
    Q_PROPERTY(bool ColorsChanged MEMBER ColorsChanged)

public:
    static FindFiles* instance();
    static FindFiles* existing();
    static FindFilesServices& services();
    // The tray's search entry: shows the window with an empty result list. False when the
    // program is exiting (no window then).
    static bool Open();

    inline static const QString kCaption = QStringLiteral(" Music Search");
    inline static const QString kStartCaption = QStringLiteral("&Start");
    inline static const QString kPlayCaption = QStringLiteral("&Play");
    static constexpr int kClientWidth = 5550;
    static constexpr int kClientHeight = 5955;

    // Public members.
    bool ColorsChanged = false;
    void ChangeColors();
    void Form_Activate();

    // Handlers and routines, public so that tests and keys reach them as a user does.
    void startButton_Click();
    void stopButton_Click();
    void FileType_Click();
    void Check1_Click();
    void FolderTree_PathChange(const QString& folder);
    // The tree found its folder gone and shows the folder above: the search and "Search in"
    // take that folder.
    void FolderTree_PathGone();
    void FolderTree_DblClick();
    void FileList_GotFocus(bool backwards = false);
    void PlaySelectedFile();
    // The result list's tooltip for the pointer at `at` (in the list's viewport).
    void FileList_MouseMove(const QPoint& at);
    void MoveAsideFromPlayer(QWidget* player);
    void Form_KeyUp(int keyCode, int shift);
    void RefreshFolderTree() override;
    // The close steps; at the program's exit they unload the window, otherwise they hide it.
    void Form_QueryUnload();

    // State.
    QString SearchFolder() const { return m_searchFolder; }
    const QString& ExtensionList() const { return m_extensionList; }
    // The paths of the listed results, row by row; and what the last walk found, until it is
    // listed.
    QStringList HoldList() const;
    const CommonRoutines::FoundPaths& Found() const { return m_found; }
    bool CdListing() const { return m_cdListing; }
    bool MovedAside() const { return m_movedAside; }
    bool Searching() const { return m_searching; }

    // Controls, named as the window's parts are named.
    QLineEdit* FileName() const { return m_fileName; }
    QComboBox* FileType() const { return m_fileType; }
    FolderTree* Folders() const { return m_folderTree; }
    QCheckBox* Check1() const { return m_check1; }
    PathList* FileList() const { return m_fileList; }
    PushButton* startButton() const { return m_startButton; }
    PushButton* stopButton() const { return m_stopButton; }
    QLabel* dName() const { return m_dName; }
    QLabel* Count3() const { return m_count3; }
    QLabel* Picture1() const { return m_picture1; }
    BalloonHelp* BalloonOCX() const { return m_balloons; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class SearchView;
    friend class SearchView;

    FindFiles();
    ~FindFiles() override;
    void buildControls();
    void connectControls();
    void Form_Load();
    void SetHelpTexts();
    void showFolder();
    void centre();
    void runSearch();
    // The steps after a walk, on the window's thread once it has ended.
    void searchDone(const CommonRoutines::PassedOver& passedOver);
    // Whether the folder to search is gone; if so the user is told and the tree read again.
    bool searchFolderGone();
    // A folder gone by the time the window is activated: the home folder is searched instead,
    // and the tree and "Search in" show it.
    void goHomeFromGoneFolder();
    void listResults();
    // The full path behind a row of the list, or none.
    QString pathAt(int row) const;
    void chooseFolder(const QString& folder);
    void lockNameBox(bool locked);
    void setBusy(bool busy);
    void unload();
    void saveAtExit();

    QString m_searchFolder;
    QString m_extensionList;
    // The track files behind a CD's rows, which show its titles; empty when the rows show paths.
    QStringList m_holdList;
    // The walk's results as it finds them, until they are listed.
    CommonRoutines::FoundPaths m_found;
    bool m_cdListing = false;
    bool m_helpBalloonState = false;
    bool m_movedAside = false;
    // The saved folder was there but could not be read: told when the window first shows.
    QString m_unreadableTold;

    // The walk under way, and what arrived while it ran: a folder chosen meanwhile, a search
    // asked for again (a double click in the tree), a close. Each waits for the walk to unwind.
    bool m_searching = false;
    std::unique_ptr<SearchView> m_searchView;
    std::unique_ptr<CommonRoutines::BackgroundFolderSearch> m_search;
    // The closes counted when the walk began, and whether a CD's listing locks the name box once
    // its walk has ended.
    int m_closesAtStart = 0;
    bool m_lockAfterSearch = false;
    bool m_folderPending = false;
    QString m_pendingFolder;
    bool m_searchPending = false;
    bool m_choosingFolder = false;
    int m_closeCount = 0;
    bool m_unloaded = false;
    bool m_exiting = false;

    QLineEdit* m_fileName = nullptr;
    QComboBox* m_fileType = nullptr;
    FolderTree* m_folderTree = nullptr;
    QCheckBox* m_check1 = nullptr;
    PathList* m_fileList = nullptr;
    PushButton* m_startButton = nullptr;
    PushButton* m_stopButton = nullptr;
    QLabel* m_dName = nullptr;
    QLabel* m_count3 = nullptr;
    QLabel* m_picture1 = nullptr;
    BalloonHelp* m_balloons = nullptr;
};
