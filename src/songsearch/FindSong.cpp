/*
 * Searches the player's playlist grid for songs whose name and tags match the typed criteria, then
 * plays one match or ticks them all for playing. One window at a time exists, held in s_instance.
 * A search moves from runSearch through examineRow to AddFoundSong and, in batches,
 * listPendingSongs; it lets events run between rows, so Stop, a close or a player change can
 * arrive in the middle. m_searching holds back the other actions until the loop has unwound. The
 * captions of the Search and Close buttons carry the window's mode, and the click handlers branch
 * on them.
 */
#include "FindSong.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>

#include <cmath>

#include "SongWords.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewListBox.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "services/OutsideCommands.h"
#include "songinfo/SongPlayer.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

// Emptied as soon as a window starts to go, before its deferred deletion, so an opener in between
// gets a new window rather than the dying one.
QPointer<FindSong> s_instance;

constexpr int kSelectedContinuous = 3; // the play order "Selected songs, continuous play"
constexpr platform::ui::OleColor kWhite = 0x00FFFFFFu;

// Twips, as designed.
constexpr int kHeadingLeft = 120;
constexpr int kHeadingTop = 120;
constexpr int kHeadingWidth = 3975;
constexpr int kLabelLeft = 210;
constexpr int kFieldLeft = 780;
constexpr int kFieldWidth = 3195;
constexpr int kFieldTops[] = {465, 795, 1125, 1440};
constexpr int kYearTop = 1800;
constexpr int kYearWidth = 480;
constexpr int kStyleLabelLeft = 1800;
constexpr int kStyleLeft = 2280;
// 2280 + 1695 = 3975, the same right edge as the text fields (780 + 3195) and the list (210 +
// 3765).
constexpr int kStyleWidth = 1695;
constexpr int kButtonTop = 2265;
constexpr int kButtonWidth = 855;
constexpr int kButtonHeight = 315;
// Steps of 1335 with 855 wide buttons leave gaps of 480; the four-button row below steps by 1050
// and leaves 195.
constexpr int kCriteriaLefts[] = {360, 1695, 3030}; // Search, Reset, Close
constexpr int kPlayingLefts[] = {120, 1170, 2220, 3270}; // Search, Play All, Reset, Close
constexpr int kListLeft = 210;
// The list lies over the criteria fields and ends at 460 + 1800 = 2260, just above the buttons at
// 2265.
constexpr int kListTop = 460;
constexpr int kListWidth = 3765;
constexpr int kListHeight = 1800;
constexpr int kCountGap = 15;
// The list takes the matches found meanwhile this often during a search: a list that took each
// match at once would measure and paint its rows again for every one, which costs a match many
// times what examining a row costs, while the eye follows no more than a few changes a second.
constexpr qint64 kListIntervalMs = 100;

// Whatever runs in here may press Stop, close the window or change the playlist, so callers have
// to test their state again afterwards.
void letEventsRun()
{
    OutsideCommands::DoEvents();
}

PushButton* makeButton(QWidget* parent, const char* name, const QString& caption, int left)
{
    auto* button = new PushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    controls::MoveTwips(button, left, kButtonTop, kButtonWidth, kButtonHeight);
    return button;
}

// StrongFocus accepts both Tab and clicks; NoFocus takes away both while leaving the widget
// enabled.
void setInTabOrder(QWidget* widget, bool in)
{
    widget->setFocusPolicy(in ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace

FindSong* FindSong::instance()
{
    if (!s_instance) {
        s_instance = new FindSong();
        s_instance->Form_Load();
    }
    return s_instance;
}

FindSong* FindSong::existing()
{
    return s_instance;
}

// Opens the window without its border, and that makes it transient: Form_Deactivate unloads a
// borderless window once it loses the activation.
FindSong* FindSong::OpenOverPlayer(qint64 left, qint64 top, qint64 width)
{
    FindSong* window = instance();
    window->MakeBorderInvisible();
    window->move(platform::ui::TwipsToPixels(double(left)), platform::ui::TwipsToPixels(double(top)));
    controls::SetWidthTwips(window, double(width));
    OrvalenModule::ApplyDialogColors(window);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Opens the window with its border showing, so it stays open when another window is activated, and
// finishUnload records where it stood.
FindSong* FindSong::OpenFreeFloating(const QString& heading, qint64 left, qint64 top)
{
    FindSong* window = instance();
    window->m_label7->setText(heading);
    window->move(platform::ui::TwipsToPixels(double(left)), platform::ui::TwipsToPixels(double(top)));
    window->MakeBorderVisible();
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void FindSong::UnloadExisting()
{
    if (s_instance)
        s_instance->Unload();
}

// For example, 1234 gives "1,234 items found".
QString FindSong::CountText(int found)
{
    // "###,##0": thousands grouped by commas whatever the desktop's language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(found) + QStringLiteral(" items found");
}

// The false keeps this window opaque while the player is minimised, even if the player counts as
// translucent.
FindSong::FindSong()
    : SongWindow("FindSong", QStringLiteral("Song Search"), false)
{
    createControls();
}

FindSong::~FindSong()
{
    // Deletion comes later than unloading, so s_instance may already hold a newer window, which
    // must not be forgotten here.
    if (s_instance == this)
        s_instance = nullptr;
}

void FindSong::createControls()
{
    m_label7 = new QLabel(kCriteriaHeading, this);
    m_label7->setObjectName(QStringLiteral("Label7"));
    m_label7->setTextFormat(Qt::PlainText);
    QPalette white = m_label7->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_label7->setPalette(white);
    controls::MoveTwips(m_label7, kHeadingLeft, kHeadingTop, kHeadingWidth, kFieldHeight - 30);

    // 780 - 210 = 570 twips, so each label ends where its field begins.
    const int labelWidth = kFieldLeft - kLabelLeft;
    makeLabel("Label6", QStringLiteral("File:"), kLabelLeft, kFieldTops[0], labelWidth);
    makeLabel("Label1", QStringLiteral("Title:"), kLabelLeft, kFieldTops[1], labelWidth);
    makeLabel("Label2", QStringLiteral("Artist:"), kLabelLeft, kFieldTops[2], labelWidth);
    makeLabel("Label4", QStringLiteral("Album:"), kLabelLeft, kFieldTops[3], labelWidth);
    makeLabel("Label5", QStringLiteral("Year:"), kLabelLeft, kYearTop, labelWidth);
    makeLabel("Label3", QStringLiteral("Style:"), kStyleLabelLeft, kYearTop, kStyleLeft - kStyleLabelLeft);
    m_file = makeTextField("FileLabel", kFieldLeft, kFieldTops[0], kFieldWidth);
    m_title = makeTextField("TitleLabel", kFieldLeft, kFieldTops[1], kFieldWidth);
    m_author = makeTextField("AuthorLabel", kFieldLeft, kFieldTops[2], kFieldWidth);
    m_album = makeTextField("AlbumLabel", kFieldLeft, kFieldTops[3], kFieldWidth);
    m_year = new NewNumberBox(this);
    m_year->setObjectName(QStringLiteral("YearLabel"));
    m_year->setFormat(QStringLiteral("####"));
    m_year->setPositiveOnly(true);
    controls::MoveTwips(m_year, kFieldLeft, kYearTop, kYearWidth, kFieldHeight);
    m_category = new MusicStyleList(this);
    m_category->setObjectName(QStringLiteral("CategoryLabel"));
    m_category->setShowExtra(true);
    controls::MoveTwips(m_category, kStyleLeft, kYearTop, kStyleWidth, kFieldHeight);

    m_searchButton = makeButton(this, "searchButton", kSearchCaption, kCriteriaLefts[0]);
    m_resetButton = makeButton(this, "resetButton", kResetCaption, kCriteriaLefts[1]);
    m_cancelButton = makeButton(this, "cancelButton", kCloseCaption, kCriteriaLefts[2]);
    m_playallButton = makeButton(this, "playallButton", QStringLiteral("Play &All"), kPlayingLefts[1]);
    m_playallButton->hide();
    m_playallButton->setEnabled(false);

    m_songList = new NewListBox(this);
    m_songList->setObjectName(QStringLiteral("SongList"));
    m_songList->setBackColor(kWhite);
    m_songList->setMyParent(this);
    m_songList->hide();
    m_songCount = new QLabel(CountText(0), this);
    m_songCount->setObjectName(QStringLiteral("SongCount"));
    m_songCount->setTextFormat(Qt::PlainText);
    m_songCount->setPalette(white);
    m_songCount->hide();

    resize(platform::ui::TwipsToPixels(double(kClientWidth)), platform::ui::TwipsToPixels(double(kClientHeight)));

    // Tab order: the four texts, the year, the style.
    QWidget::setTabOrder(m_file, m_title);
    QWidget::setTabOrder(m_title, m_author);
    QWidget::setTabOrder(m_author, m_album);
    QWidget::setTabOrder(m_album, m_year);
    QWidget::setTabOrder(m_year, m_category);

    for (NewTextbox* box : {m_file, m_title, m_author, m_album}) {
        connect(box, &NewTextbox::Change, this, [this, box] { criterionChanged(box); });
        connect(box, &NewTextbox::KeyPress, this, [](int& keyAscii) {
            if (keyAscii == kRefusedChar)
                keyAscii = 0;
        });
    }
    connect(m_year, &NumberBoxCore::Change, this, &FindSong::UpdateSearchButtons);
    connect(m_category, &DropDownBox::Change, this, &FindSong::UpdateSearchButtons);
    connect(m_searchButton, &PushButton::Click, this, &FindSong::searchButton_Click);
    connect(m_playallButton, &PushButton::Click, this, &FindSong::playallButton_Click);
    connect(m_resetButton, &PushButton::Click, this, &FindSong::resetButton_Click);
    connect(m_cancelButton, &PushButton::Click, this, &FindSong::cancelButton_Click);
    for (PushButton* button : {m_searchButton, m_resetButton, m_cancelButton})
        connect(
            button, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    connect(m_songList, &NewListBox::DblClick, this, &FindSong::SongList_DblClick);
    dragFrom(m_label7);
}

// Runs after the constructor, once s_instance is set. Over an active, unminimised player it only
// adjusts the height here, and OpenOverPlayer applies the colours; otherwise the colours are
// applied at once and the designed size stays.
void FindSong::Form_Load()
{
    beginLoad();
    controls::MoveTwips(m_songList, kListLeft, kListTop, kListWidth, kListHeight);
    controls::MoveTwips(m_songCount, controls::LeftTwips(m_songList),
        controls::TopTwips(m_songList) + controls::HeightTwips(m_songList) + kCountGap, kListWidth, kFieldHeight - 30);
    m_firstActivation = true;
    SongPlayer& player = SongPlayer::current();
    if (player.minimised() || !player.active()) {
        OrvalenModule::ApplyDialogColors(this);
    } else {
        controls::SetHeightTwips(this, kOverPlayerHeight);
        // Strictly more than 6000 twips, to pair with releaseOverPlayer(true) in finishUnload: a
        // player of exactly 6000 has its middle neither hidden here nor shown again there.
        if (player.height() > kLargePlayerHeight)
            player.hideMiddle();
    }
    OrvalenModule::FindSongOpen = true;
    endLoad();
}

void FindSong::Form_Activate()
{
    if (unloaded())
        return;
    m_itsActivated = true;
    // These steps wait for the first activation because the openers place the window after loading
    // it. The position remembered now is the one a later drag is compared with before the border
    // appears.
    if (m_firstActivation) {
        m_firstActivation = false;
        m_category->setListIndex(0);
        UpdateSearchButtons();
        rememberPosition();
        CommonRoutines::SetTopMost(this, SongPlayer::current().keepOnTop());
    }
    m_updatingTag = false;
}

// SongWindow calls this after a short delay and only if the window is still inactive. A visible
// border marks a window that was dragged or opened free-floating, and such a window stays open.
void FindSong::Form_Deactivate()
{
    m_itsActivated = false;
    // A box that takes the activation (the word that Play All's ticks were refused) leaves the
    // window open under it, for the user to try again once it is answered.
    if (!BorderVisible() && !m_updatingTag && !QApplication::activeModalWidget())
        Unload();
}

void FindSong::criterionChanged(NewTextbox* box)
{
    // A paste is no typed character: the refused one is taken out here as well.
    const QString text = box->Text();
    // The test also ends any recursion: if setText raises Change again, the nested call finds
    // nothing left to remove.
    if (text.contains(QChar(kRefusedChar))) {
        QString kept = text;
        kept.remove(QChar(kRefusedChar));
        box->setText(kept);
    }
    UpdateSearchButtons();
}

// A year of 0 and a style index of 0 or -1 count as no criterion, the same limits that examineRow
// applies.
bool FindSong::criteriaEmpty() const
{
    return m_file->Text().isEmpty() && m_title->Text().isEmpty() && m_author->Text().isEmpty()
        && m_album->Text().isEmpty() && m_year->Value() == 0 && m_category->ListIndex() <= 0;
}

// Keeps the default button in step with the criteria: Close while there is nothing to search for,
// Search as soon as one criterion is set.
void FindSong::UpdateSearchButtons()
{
    if (criteriaEmpty()) {
        m_searchButton->setEnabled(false);
        m_resetButton->setEnabled(false);
        m_cancelButton->setDefault(true);
    } else {
        m_resetButton->setEnabled(true);
        m_searchButton->setEnabled(true);
        m_searchButton->setDefault(true);
    }
}

// One button with two jobs, told apart by its caption: cancelButton_Click turns it into Play when
// there are matches, and resetButton_Click turns it back into Search.
void FindSong::searchButton_Click()
{
    if (unloaded() || m_searching)
        return;
    if (m_searchButton->Caption() == kPlayCaption) {
        playMatch(m_songList->ListIndex());
        // Playing may have unloaded this window, so s_instance is compared before the list is
        // touched. With a single match there is nothing further to choose and the window closes.
        if (s_instance == this && m_songList->ListCount() == 1)
            Unload();
        return;
    }
    runSearch();
}

void FindSong::SongList_DblClick()
{
    // While a search runs the caption is not yet Play, so a double click on a match already listed
    // does nothing.
    if (m_searchButton->Caption() == kPlayCaption)
        searchButton_Click();
}

// Switches the window to its results view, copies the criteria into members, then examines the
// grid row by row. When the rows run out it calls cancelButton_Click itself, so a finished search
// and a stopped one reach the same final state.
void FindSong::runSearch()
{
    // The window can be deleted while events run; this pointer then turns null and is tested
    // before members are used again.
    QPointer<FindSong> self(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SongPlayer& player = SongPlayer::current();
    m_label7->setText(player.minimised() ? kPlaylistResultsHeading : kResultsHeading);
    m_songList->setEnabled(true);
    m_songList->Clear();
    m_songList->show();
    m_songCount->setText(QString());
    m_songCount->show();
    m_category->hide();
    m_category->setEnabled(false);
    m_file->hide();
    m_file->setEnabled(false);
    for (NewTextbox* box : {m_title, m_author, m_album})
        box->setEnabled(false);
    m_year->hide();
    setInTabOrder(m_year, false);
    m_cancelButton->setDefault(true);
    // The caption also steers cancelButton_Click: as long as it is not Close, a click stops the
    // search instead of closing the window.
    m_cancelButton->setCaption(kStopCaption);
    m_searchButton->setEnabled(false);
    m_resetButton->setEnabled(false);

    const QString titleText = m_title->Text().toLower();
    const QString artistText = m_author->Text().toLower();
    const QString albumText = m_album->Text().toLower();
    const QString fileText = m_file->Text().toLower();
    // Rounded to a whole year so that examineRow can compare integers; 0 leaves the year out of
    // the search.
    YearCriterion = int(std::nearbyint(m_year->Value()));
    StyleCriterion = m_category->ListIndex();
    AlbumCriterion = albumText;
    m_fileWords = SongWords::SplitWords(fileText);
    m_titleWords = SongWords::SplitWords(titleText);
    m_artistWords = SongWords::SplitWords(artistText);
    m_albumWords = SongWords::SplitWords(albumText);
    m_hasFile = !fileText.isEmpty();
    m_hasTitle = !titleText.isEmpty();
    m_hasArtist = !artistText.isEmpty();
    m_hasAlbum = !albumText.isEmpty();
    // Rows and paths run in parallel, and their order must be that of the list: playMatch uses the
    // list's index directly as an index into both.
    m_foundRows.clear();
    m_foundPaths.clear();
    m_pendingNames.clear();
    m_sinceListed.start();
    m_cancelRequested = false;
    // From here Unload only asks for the end, and Search, Play All and Reset return at once, until
    // the loop below has unwound.
    m_searching = true;

    // The grid is asked afresh for every row: the player may close while events run. An exit that
    // begins meanwhile ends the search as Stop does: the program cannot end while this loop holds
    // its stack.
    const auto ended = [&self, this] { return !self || m_cancelRequested || CommonRoutines::ExitInProgress; };
    // Grid rows count from 1, which lets checkedRow use 0 for "no row". Rows() is read again each
    // time because the playlist may grow or shrink during the search.
    for (int r = 1;; ++r) {
        DarkGrid* grid = SongPlayer::current().grid();
        if (!grid || r > grid->Rows())
            break;
        // Both texts are taken before events run, since the grid may be gone afterwards. The row
        // number can go stale in the same way, so the path is kept with it for checkedRow to
        // compare.
        const QString name = grid->CellData(0, r);
        const QString path = grid->CellData(1, r);
        letEventsRun();
        if (ended())
            break;
        const bool match = examineRow(name, path);
        // examineRow lets events run too, so the end is tested again before its result is used.
        if (ended())
            break;
        if (match) {
            AddFoundSong(name, r, path);
            if (m_sinceListed.elapsed() >= kListIntervalMs)
                listPendingSongs();
        }
        letEventsRun();
        if (ended())
            break;
    }
    // Comes before the test of self: the cursor belongs to the application and has to be restored
    // even when the window is gone.
    QApplication::restoreOverrideCursor();
    if (!self)
        return;
    m_searching = false;
    // A close that came during the search was put off by Unload and is carried out now that no
    // loop needs the window.
    if (m_unloadRequested) {
        finishUnload();
        return;
    }
    listPendingSongs();
    // Play All appears only from two matches on; for a single one, Play does the same work.
    if (m_foundRows.size() >= 2)
        layButtons(true);
    m_songCount->setText(CountText(int(m_foundRows.size())));
    // The caption still reads Stop here, so this takes the stop branch and sets up Play and Close.
    // After a real Stop that branch has already run.
    if (!m_cancelRequested)
        cancelButton_Click();
}

// Tests the file name first, because it needs no file access: a row whose name fails is rejected
// without its tags being read, and a search by name alone reads no tags at all.
bool FindSong::examineRow(const QString& name, const QString& path)
{
    bool match = true;
    if (m_hasFile)
        match = SongWords::MatchAllWords(name.toLower(), m_fileWords);
    const bool tagCriteria = m_hasTitle || m_hasArtist || m_hasAlbum || YearCriterion > 0 || StyleCriterion >= 1;
    if (!match || !tagCriteria)
        return match;
    // A file that cannot be read leaves the fields empty, so that it fails the tag criteria.
    ReadSongInfo(path);
    letEventsRun();
    // A Stop or close that came with these events makes the row count as no match, so nothing is
    // added to the results after it.
    if (m_cancelRequested || unloaded() || CommonRoutines::ExitInProgress)
        return false;
    if (m_hasTitle)
        match = SongWords::MatchAllWords(TagTitle, m_titleWords);
    if (match && m_hasArtist)
        match = SongWords::MatchAllWords(TagArtist, m_artistWords);
    if (match && m_hasAlbum)
        match = SongWords::MatchAllWords(TagAlbum, m_albumWords);
    if (match && YearCriterion >= 1 && TagYear != YearCriterion)
        match = false;
    // The list index is compared with the genre number itself, so the style list has to keep its
    // entries at the positions of their genre numbers.
    if (match && StyleCriterion >= 1 && TagGenre != StyleCriterion)
        match = false;
    return match;
}

// Records the match at once but leaves its name waiting for listPendingSongs; until then the list
// shows fewer entries than m_foundRows holds.
void FindSong::AddFoundSong(const QString& name, int row, const QString& path)
{
    m_pendingNames.append(name);
    m_foundRows.append(row);
    m_foundPaths.append(path);
}

void FindSong::listPendingSongs()
{
    m_songList->AddItems(m_pendingNames);
    m_pendingNames.clear();
    // Restarting the clock makes the next batch wait its full 100 ms.
    m_sinceListed.start();
}

// Switches between the rows of three and four buttons. Close, for example, moves from 3030 to 3270
// to make room for Play All.
void FindSong::layButtons(bool forPlaying)
{
    const auto place = [](PushButton* button, int left) { controls::SetLeftTwips(button, left); };
    if (forPlaying) {
        place(m_searchButton, kPlayingLefts[0]);
        place(m_playallButton, kPlayingLefts[1]);
        controls::SetTopTwips(m_playallButton, kButtonTop);
        m_playallButton->setEnabled(true);
        m_playallButton->show();
        place(m_resetButton, kPlayingLefts[2]);
        place(m_cancelButton, kPlayingLefts[3]);
    } else {
        m_playallButton->hide();
        m_playallButton->setEnabled(false);
        place(m_searchButton, kCriteriaLefts[0]);
        place(m_resetButton, kCriteriaLefts[1]);
        place(m_cancelButton, kCriteriaLefts[2]);
    }
}

// Gives the grid row of a match, or 0 when it no longer holds. If a match was found at row 7 and a
// row was since inserted above it, row 7 now has another path and the answer is 0; the song is not
// looked for elsewhere.
int FindSong::checkedRow(int match) const
{
    if (match < 0 || match >= m_foundRows.size())
        return 0;
    const DarkGrid* grid = SongPlayer::current().grid();
    const int row = m_foundRows.at(match);
    // The playlist may have been reloaded or changed since the search.
    if (!grid || row > grid->Rows() || grid->CellData(1, row) != m_foundPaths.at(match))
        return 0;
    return row;
}

void FindSong::playMatch(int match)
{
    // With no list entry chosen the index is negative, checkedRow answers 0 and the grid keeps its
    // row. A positive answer also means that a grid was there.
    if (const int row = checkedRow(match); row > 0)
        SongPlayer::current().grid()->setRow(row);
}

void FindSong::playallButton_Click()
{
    if (unloaded() || m_searching)
        return;
    QPointer<FindSong> self(this);
    SongPlayer& player = SongPlayer::current();
    int first = 0;
    // The old ticks are cleared before the matches are ticked, so the selection ends up holding
    // the matches alone. Both go into one store, which succeeds or is refused as a whole.
    const bool stored = player.storeTicksTogether([&] {
        player.deselectAll();
        if (!self)
            return;
        for (int k = 0; k < m_foundRows.size(); ++k) {
            if (const int row = checkedRow(k); row > 0) {
                player.selectRow(row);
                if (first == 0)
                    first = row;
            }
        }
    });
    // Refused ticks went back to what the data file holds, and the user is told: the list then
    // holds no selection of the matches to play, so its order and its song stay as they were,
    // and the matches stay listed here.
    if (!self || !stored)
        return;
    // The play order is set before the row, so the change of row already takes place under it.
    player.setPlaySequence(kSelectedContinuous);
    if (!self)
        return;
    // The grid is asked for only now, as the calls above may have changed it. The first match
    // still valid becomes the current row.
    if (DarkGrid* grid = player.grid(); grid && first > 0)
        grid->setRow(first);
    if (self)
        Unload();
}

// Closes, or ends the search, according to its caption. The second branch runs from inside the
// search loop when the user presses Stop, and from the end of runSearch when the rows ran out.
void FindSong::cancelButton_Click()
{
    if (m_cancelButton->Caption() == kCloseCaption) {
        // Qt ignores this when no override cursor is set.
        QApplication::restoreOverrideCursor();
        Unload();
        return;
    }
    // Only sets the flag; the loop in runSearch sees it at its next check, and m_searching stays
    // true until then.
    m_cancelRequested = true;
    // A Stop during the search: the list holds every match found so far before the first
    // becomes current.
    listPendingSongs();
    // Enabled already, though resetButton_Click still returns early until the loop has unwound.
    m_resetButton->setEnabled(true);
    if (!m_foundRows.isEmpty()) {
        m_searchButton->setEnabled(true);
        m_searchButton->setCaption(kPlayCaption);
        m_searchButton->setDefault(true);
        setInTabOrder(m_songList, true);
        m_songList->setListIndex(0);
        m_songList->setFocus();
    } else {
        setInTabOrder(m_songList, false);
        m_resetButton->setDefault(true);
        m_resetButton->SetFocus();
    }
    m_cancelButton->setCaption(kCloseCaption);
}

// Works in two stages. With results showing it goes back to the criteria and keeps their texts,
// ready to be refined; pressed again with the list hidden, it clears them.
void FindSong::resetButton_Click()
{
    if (unloaded() || m_searching)
        return;
    for (NewTextbox* box : {m_file, m_title, m_author, m_album}) {
        box->setEnabled(true);
        box->show();
    }
    setInTabOrder(m_year, true);
    m_year->show();
    m_category->show();
    m_category->setEnabled(true);
    // isHidden tells whether the list itself was hidden, whatever the state of the window around
    // it.
    if (m_songList->isHidden()) {
        for (NewTextbox* box : {m_file, m_title, m_author, m_album})
            box->setText(QString());
        m_year->setValue(0);
        m_category->setListIndex(0);
        m_cancelButton->setDefault(true);
        m_searchButton->setEnabled(false);
        m_resetButton->setEnabled(false);
    } else {
        m_songList->hide();
        m_songList->setEnabled(false);
        m_songCount->hide();
        m_searchButton->setEnabled(true);
        m_resetButton->setEnabled(true);
        m_searchButton->setDefault(true);
    }
    m_label7->setText(SongPlayer::current().minimised() ? kPlaylistCriteriaHeading : kCriteriaHeading);
    layButtons(false);
    m_searchButton->setCaption(kSearchCaption);
    m_cancelButton->setCaption(kCloseCaption);
    m_file->setFocus();
}

void FindSong::Unload()
{
    // An unloaded window lives on until its deferred deletion, and hiding it can bring further
    // close or deactivation events.
    if (unloaded())
        return;
    if (m_searching) {
        // The search holds this window on its stack: it ends at its next check and the window
        // goes when it has unwound.
        m_cancelRequested = true;
        m_unloadRequested = true;
        // The window disappears at once for the user, although the object has to outlast the loop.
        hide();
        return;
    }
    finishUnload();
}

void FindSong::finishUnload()
{
    if (unloaded())
        return;
    // Set first, so that events raised by the steps below find the window already unloaded and do
    // not start this again.
    setUnloaded();
    // Only a window with its border has a place of its own worth recording; one over the player
    // takes its position from the opener.
    if (BorderVisible()) {
        OrvalenModule::FindSongTop = qint32(std::lround(platform::ui::PixelsToTwips(y())));
        OrvalenModule::FindSongLeft = qint32(std::lround(platform::ui::PixelsToTwips(x())));
    }
    OrvalenModule::FindSongOpen = false;
    // Cleared before the player is shown again, so that anything this sets off does not find the
    // closing window as the current one.
    if (s_instance == this)
        s_instance = nullptr;
    releaseOverPlayer(true);
}

void FindSong::Form_KeyUp(int keyCode, int shift)
{
    OrvalenModule::HandleFormKeyDown(this, keyCode, shift, true, false);
}
