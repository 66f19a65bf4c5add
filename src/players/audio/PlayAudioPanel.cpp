// The audio player's playlist rows and middle panel: the ticks and how each is stored, the side
// buttons, hiding the middle area under the song windows, and the play-order selector.

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <cmath>

#include "PlayAudio.h"
#include "PlayerFigures.h"
#include "PlaylistRows.h"
#include "Playlists.h"
#include "SequenceOptions.h"
#include "controls/chrome/TransCheck.h"
#include "controls/chrome/TransSlider.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/NewMenu.h"
#include "engine/AudioVideoPlayer.h"
#include "library/DatabaseOperations.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/StartupTables.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

// The pop-ups' height limit and the playlist pop-up's width less the window's.
constexpr int kPopupMaxHeight = 3040;
constexpr int kPlaylistsWidthMargin = 480;
constexpr int kFindSongWidth = 4275;
// The grid while the song windows lie over the middle area: it starts here.
constexpr int kHiddenMiddleGridTop = 4920;
constexpr int kGridTop = 4080;
constexpr int kOptionButtonLeft = 2565;
constexpr int kFocusDarken = -40;
constexpr platform::ui::OleColor kWhite = 0xFFFFFF;
constexpr int kVkUp = 38;
constexpr int kVkDown = 40;
constexpr int kAltKey = 4;
// The message box's exclamation icon.
constexpr int kExclamation = 48;

qint64 twipsOf(int pixels)
{
    return std::llround(platform::ui::PixelsToTwips(pixels));
}

// A control's rectangle on the screen, in twips.
QRect screenTwips(const QWidget* w)
{
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QRect(int(twipsOf(at.x())), int(twipsOf(at.y())), int(twipsOf(w->width())), int(twipsOf(w->height())));
}

} // namespace

qint64 PlayAudio::StoredRow(int gridRow) const
{
    return gridRow >= 1 && size_t(gridRow) <= m_storedRows.size() ? m_storedRows[size_t(gridRow - 1)] : 0;
}

// ---- ticks ----

void PlayAudio::PlayList_SelectionChanged(int Row)
{
    // A batch stores its rows when it ends.
    if (m_loadingPlaylist || m_tickBatches > 0)
        return;
    storeTicks({{Row, !m_playList->RowSel(Row)}});
}

void PlayAudio::storeTicks(const std::vector<TickChange>& changes)
{
    if (changes.empty())
        return;
    std::vector<PlaylistRows::Tick> ticks;
    ticks.reserve(changes.size());
    for (const TickChange& change : changes)
        ticks.push_back({change.row, StoredRow(change.row), m_playList->RowSel(change.row)});
    QString why;
    const std::vector<char> stored
        = PlaylistRows::StoreTicks(DatabaseOperations::DbConnection, CurrentPlaylist, ticks, &why);
    // The tick the user sees is the stored one.
    const bool loading = m_loadingPlaylist;
    m_loadingPlaylist = true;
    bool failed = false;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (stored[i])
            continue;
        if (!failed && !m_tickStoreFailed) {
            m_tickStoreFailed = true;
            qWarning("audio player: the tick of row %lld of playlist %lld could not be stored: %s",
                static_cast<long long>(ticks[i].storedRow), static_cast<long long>(CurrentPlaylist),
                qUtf8Printable(why));
        }
        failed = true;
        m_playList->setRowSel(changes[i].row, changes[i].before);
    }
    m_loadingPlaylist = loading;
    if (!failed)
        return;
    ++m_tickStoresRefused;
    m_selectButton->setEnabled(m_playList->RowsSelected() < m_playList->Rows());
    m_deselectButton->setEnabled(m_playList->RowsSelected() > 0);
    tellTicksRefused(why);
}

void PlayAudio::tellTicksRefused(const QString& why)
{
    // Once the click is handled: the box waits for the user, and the grid and the batch that
    // stored the ticks are not to run on under it.
    QTimer::singleShot(0, this, [this, why] {
        if (m_unloaded || CommonRoutines::ExitInProgress)
            return;
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("The song selection could not be saved; the list shows what the data file holds.\r\n")
                + (why.isEmpty() ? QStringLiteral("The data file refused the change.") : why),
            kExclamation, kMessageTitle, this);
    });
}

PlayAudio::TickBatch::TickBatch(PlayAudio* player)
    : m_player(player)
{
    if (!m_player || m_player->m_tickBatches++ > 0)
        return;
    m_player->ensureRowsRead();
    const DarkGrid* grid = m_player->m_playList;
    m_player->m_ticksBefore.assign(size_t(grid->Rows()), 0);
    for (int r = 1; r <= grid->Rows(); ++r)
        m_player->m_ticksBefore[size_t(r - 1)] = grid->RowSel(r) ? 1 : 0;
    m_player->m_ticksBeforePlaylist = m_player->CurrentPlaylist;
}

PlayAudio::TickBatch::~TickBatch()
{
    if (m_player && --m_player->m_tickBatches == 0)
        m_player->storeBatchTicks();
}

void PlayAudio::storeBatchTicks()
{
    std::vector<char> before = std::move(m_ticksBefore);
    m_ticksBefore.clear();
    // A list read anew meanwhile shows what is stored: nothing of it is to be written.
    if (CurrentPlaylist != m_ticksBeforePlaylist || size_t(m_playList->Rows()) != before.size())
        return;
    std::vector<TickChange> changes;
    for (int r = 1; r <= m_playList->Rows(); ++r) {
        const bool was = before[size_t(r - 1)] != 0;
        if (m_playList->RowSel(r) != was)
            changes.push_back({r, was});
    }
    storeTicks(changes);
}

void PlayAudio::selectAll(bool ticked)
{
    ensureRowsRead();
    const int n = m_playList->Rows();
    if (n == 0)
        return;
    {
        const TickBatch batch(this);
        for (int r = 1; r <= n; ++r) {
            if (m_playList->RowSel(r) != ticked)
                m_playList->setRowSel(r, ticked);
        }
    }
    // What the rows hold now (a tick that could not be stored went back).
    m_selectButton->setEnabled(m_playList->RowsSelected() < n);
    m_deselectButton->setEnabled(m_playList->RowsSelected() > 0);
    m_playList->setFocus();
}

void PlayAudio::selectButton_Click()
{
    selectAll(true);
}

void PlayAudio::deselectButton_Click()
{
    selectAll(false);
}

// ---- side buttons ----

void PlayAudio::switchButton_Click()
{
    if (PlaylistsVisible) {
        if (Playlists* popup = Playlists::existing()) {
            popup->Timer1()->stop();
            popup->Unload();
        }
        PlaylistsVisible = false;
        return;
    }
    PlaylistsVisible = true;
    m_invalidFileCount = 0;
    CommonRoutines::SetTopMost(this, false);
    const QRect switchRect = screenTwips(m_switchButton);
    Playlists* popup = Playlists::instance();
    popup->setTop(switchRect.y() + switchRect.height());
    popup->Display(kPopupMaxHeight, int(Width() - kPlaylistsWidthMargin), menuChecked("mnuOntop"));
    // Its right edge by the button's right edge.
    popup->setLeft(switchRect.x() + switchRect.width() - popup->NewMenu1()->Width() + 15);
    popup->CalledFromAlarm = false;
}

void PlayAudio::pOptionButton_Click()
{
    if (OrvalenModule::SequenceOptionsOpen) {
        if (SequenceOptions* popup = SequenceOptions::existing())
            popup->Unload();
        OutsideCommands::DoEvents();
        if (m_unloaded)
            return;
        m_pOption->setFocus();
        m_optionHasFocus = true;
        return;
    }
    CommonRoutines::SetTopMost(this, false);
    const QRect option = screenTwips(m_pOption);
    SequenceOptions* popup = SequenceOptions::instance();
    popup->setTop(option.y() + option.height() - 15);
    popup->setLeft(option.x());
    popup->Display(kPopupMaxHeight, int(controls::WidthTwips(m_pOption) - controls::WidthTwips(m_pOptionButton)),
        menuChecked("mnuOntop"));
}

void PlayAudio::searchButton_Click()
{
    const QRect media = screenTwips(m_audioPlayer1);
    services().showFindSong(media.x() - 15, media.y() + media.height(), kFindSongWidth);
}

void PlayAudio::modifyButton_Click()
{
    const QRect media = screenTwips(m_audioPlayer1);
    PlayerFigures::TagEditorPlaceInput in;
    in.largeLayout = LargeSize == kLargePlaylist;
    in.underMedia = QPoint(media.x() - 15, media.y() + media.height());
    in.window = screenTwips(this);
    in.besideTop = screenTwips(m_descriptionLabel).y() - 45;
    in.workArea = DrawnPopup::WorkAreaTwips();
    services().showTagEditor(
        SaveCmdLine,
        [in](const QSize& editor) mutable {
            in.editor = editor;
            return PlayerFigures::TagEditorPlace(in);
        },
        LargeSize != kLargePlaylist);
}

// ---- the middle area under the song windows ----

void PlayAudio::setMiddleVisible(bool shown)
{
    for (QWidget* w : std::initializer_list<QWidget*> {m_slider1, m_slider2, m_check1, m_volume, m_label1, m_label2,
             m_label3, m_playlistName, m_pOption, m_muteButton, m_sizeButton, m_switchButton})
        w->setVisible(shown);
    for (QFrame* line : m_lineB)
        line->setVisible(shown);
    for (PushButton* b : m_transport)
        b->setVisible(shown);

    // The grid keeps its bottom edge; its top moves down over the hidden area and back. The
    // height follows the window as it is now, not the smallest large layout.
    const double bottom = controls::TopTwips(m_playList) + controls::HeightTwips(m_playList);
    const double top = shown ? kGridTop : kHiddenMiddleGridTop;
    controls::MoveTwips(m_playList, controls::LeftTwips(m_playList), top, controls::WidthTwips(m_playList),
        std::max(0.0, bottom - top));
    m_playList->AdjustRows2();

    // The current row back into view, without playing it.
    const int r = m_playList->Row();
    if (r > 0)
        m_playList->setRow2(r - 1);
    else if (r < m_playList->Rows())
        m_playList->setRow2(r + 1);
    m_playList->setRow2(r);
}

void PlayAudio::HideMiddle()
{
    setMiddleVisible(false);
}

void PlayAudio::ShowMiddle()
{
    setMiddleVisible(true);
}

// ---- the play-order selector ----

void PlayAudio::SetOptionColors()
{
    const platform::ui::OleColor base
        = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme).value_or(0xC0C0C0);
    const platform::ui::OleColor back = m_optionHasFocus ? CommonRoutines::AdjustColor(base, kFocusDarken) : base;
    QPalette palette = m_pOption->palette();
    palette.setColor(QPalette::Window, platform::ui::ToQColor(back));
    m_pOption->setPalette(palette);
    m_pOptionButton->setBackColor(back);
    QPalette text = m_pOptionText->palette();
    // White on the focus's shade where it reads; on a light theme's grey, black.
    text.setColor(
        QPalette::WindowText, platform::ui::ToQColor(m_optionHasFocus ? platform::ui::ReadableOn(back, kWhite) : 0));
    m_pOptionText->setPalette(text);
    m_pOptionText->setStyleSheet(QString());
}

void PlayAudio::pOption_GotFocus()
{
    m_optionHasFocus = true;
    SetOptionColors();
}

void PlayAudio::pOption_LostFocus()
{
    m_optionHasFocus = false;
    SetOptionColors();
}

void PlayAudio::pOption_KeyUp(int KeyCode, int Shift)
{
    if (Shift == kAltKey)
        return;
    if (KeyCode == kVkUp && PlaySequence > 0) {
        --PlaySequence;
        SequenceChanged();
    } else if (KeyCode == kVkDown && PlaySequence < 3) {
        ++PlaySequence;
        SequenceChanged();
    }
}

void PlayAudio::Timer5_Timer()
{
    Timer(5)->stop();
    controls::MoveTwips(m_pOptionButton, kOptionButtonLeft, 0, controls::WidthTwips(m_pOptionButton),
        controls::HeightTwips(m_pOptionButton));
    m_pOptionButton->setVisible(true);
    m_pOptionButton->update();
}
