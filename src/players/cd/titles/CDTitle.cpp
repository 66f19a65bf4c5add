/*
 * Runs the disc title editor from opening to deletion. Open creates a window whose constructor
 * builds the controls and then fills them from the disc variables in modCDAudio and the player's
 * song list. Edits live only in the controls until OKButton_Click gathers them into a DiscEdit;
 * the disc variables and the player's labels change after the save has succeeded. Closing goes
 * through Unload, which m_unloaded limits to one run, while m_saving and m_updatingTag hold off
 * the closing that a lost activation would cause.
 */
#include "CDTitle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include "controls/chrome/Translucent.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "controls/lists/DarkGrid.h"
#include "controls/lists/Grid2.h"
#include "engine/modCDAudio.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "players/cd/CdPlayRules.h"
#include "players/cd/CdTitles.h"
#include "players/cd/PlayCD.h"
#include "services/CommonRoutines.h"
#include "services/CommonTables.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

namespace {

const QString kUnknown = QStringLiteral("Unknown");
constexpr int kTextLength = 50;
constexpr int kWidthGrowth = 30;
constexpr int kLineShade = -100;
constexpr int kTimer7Ms = 100;

// The QPointer turns null by itself once the window is deleted. Between Unload and that deletion
// it still points at the old window, which is why its users also test m_unloaded.
QPointer<CDTitle>& slot()
{
    static QPointer<CDTitle> window;
    return window;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    controls::MoveTwips(label, left, top, width, 225);
    return label;
}

QString colourText(platform::ui::OleColor colour)
{
    // The grid takes its cell colours as decimal text, so 0xFFFFFF becomes "16777215".
    return QString::number(colour);
}

} // namespace

CDTitle* CDTitle::Open(PlayCD* player, int left, int top)
{
    // An editor that is open already keeps its player and place; the arguments of this call are
    // then ignored. One that has been unloaded but not yet deleted doesn't count, and a new window
    // takes its slot.
    if (slot() && !slot()->m_unloaded) {
        slot()->raise();
        slot()->activateWindow();
        return slot();
    }
    if (!player)
        return nullptr;
    auto* editor = new CDTitle(player);
    slot() = editor;
    // At 15 twips per pixel the width of 4215 + 30 twips gives 283 pixels and the height of 5055
    // gives 337. The constructor has already loaded the fields by now, so only the place and size
    // are still open.
    controls::SetGeometryNow(editor,
        QRect(platform::ui::TwipsToPixels(left), platform::ui::TwipsToPixels(top),
            platform::ui::TwipsToPixels(kWidth + kWidthGrowth), platform::ui::TwipsToPixels(kHeight)));
    OrvalenModule::ApplyDialogColors(editor);
    editor->show();
    editor->activateWindow();
    return editor;
}

CDTitle* CDTitle::existing()
{
    CDTitle* editor = slot();
    return editor && !editor->m_unloaded ? editor : nullptr;
}

void CDTitle::UnloadExisting()
{
    if (CDTitle* editor = existing())
        editor->Unload();
}

CDTitle::CDTitle(PlayCD* player)
    // Topmost from the start: making a shown window topmost re-creates it here, which would
    // take the activation away and close the editor.
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_player(player)
{
    setObjectName(QStringLiteral("CDTitle"));
    setWindowTitle(QStringLiteral("Change Titles"));
    // Qt must not delete the window on close, because closeEvent passes to Unload, which schedules
    // the deletion itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    buildControls();
    // Key preview: keys released on any control reach the window first.
    qApp->installEventFilter(this);
    // Needs every control and the timer from buildControls, since it fills the former and starts
    // the latter.
    Form_Load();
}

CDTitle::~CDTitle()
{
    // Unload normally has removed the filter already, and a second removal does nothing. The
    // application object can be gone when a window is destroyed late, hence the test.
    if (qApp)
        qApp->removeEventFilter(this);
}

void CDTitle::buildControls()
{
    m_label1 = makeLabel(this, "Label1", QStringLiteral("CD Title:"), 150, 165, 870);
    m_cdName = new NewTextbox(this);
    m_cdName->setObjectName(QStringLiteral("CDName"));
    controls::MoveTwips(m_cdName, 1050, 120, 3015, 285);
    m_label2 = makeLabel(this, "Label2", QStringLiteral("Artist:"), 150, 525, 870);
    m_cdArtist = new NewTextbox(this);
    m_cdArtist->setObjectName(QStringLiteral("CDArtist"));
    controls::MoveTwips(m_cdArtist, 1050, 480, 3015, 285);
    for (NewTextbox* box : {m_cdName, m_cdArtist})
        box->setMaxLength(kTextLength);
    m_label3 = makeLabel(this, "Label3", QStringLiteral("Year:"), 150, 885, 870);
    m_cdInputYear = new NewNumberBox(this);
    m_cdInputYear->setObjectName(QStringLiteral("CDInputYear"));
    controls::MoveTwips(m_cdInputYear, 1050, 840, 735, 285);
    m_cdInputYear->setFormat(QStringLiteral("####"));
    m_cdInputYear->setPositiveOnly(true);
    m_label4 = makeLabel(this, "Label4", QStringLiteral("Style:"), 1935, 885, 600);
    m_categoryLabel = new MusicStyleList(this);
    m_categoryLabel->setObjectName(QStringLiteral("CategoryLabel"));
    controls::MoveTwips(m_categoryLabel, 2550, 840, 1515, 285);

    m_grid1 = new Grid2(this);
    m_grid1->setObjectName(QStringLiteral("Grid1"));
    controls::MoveTwips(m_grid1, 120, 1260, 3960, 2805);

    m_okButton = new PushButton(QStringLiteral("&Save"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    controls::MoveTwips(m_okButton, 885, 4380, 1155, 375);
    m_cancelButton = new PushButton(QStringLiteral("Close"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    controls::MoveTwips(m_cancelButton, 2175, 4380, 1155, 375);
    connect(m_okButton, &PushButton::Click, this, &CDTitle::OKButton_Click);
    connect(m_cancelButton, &PushButton::Click, this, &CDTitle::cancelButton_Click);
    for (PushButton* b : {m_okButton, m_cancelButton})
        connect(b, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });

    m_timer7 = new QTimer(this);
    m_timer7->setObjectName(QStringLiteral("Timer7"));
    m_timer7->setInterval(kTimer7Ms);
    // Only connected here; the ticking begins at the end of Form_Load.
    connect(m_timer7, &QTimer::timeout, this, &CDTitle::Timer7_Timer);
}

void CDTitle::Form_Load()
{
    m_firstActivation = true;
    // Both the search below and the lookup in OKButton_Click index this table, so it is filled
    // before the first use.
    if (CommonRoutines::GenreNames.isEmpty())
        CommonRoutines::LoadGenreNames();
    // The style: the genre whose name is the disc's style in any letter case, else none.
    int genre = -1;
    if (!modCDAudio::DiscStyle.isEmpty()) {
        // Bounded by the list's last genre and by the table's real size, whichever ends first. The
        // first match wins; without one genre stays -1, which OKButton_Click later turns into an
        // empty style.
        for (int i = 0; i <= MusicStyleList::kLastGenre && i < CommonRoutines::GenreNames.size(); ++i) {
            if (CommonRoutines::GenreNames[i].compare(modCDAudio::DiscStyle, Qt::CaseInsensitive) == 0) {
                genre = i;
                break;
            }
        }
    }
    m_categoryLabel->setListIndex(genre);

    // Cells are addressed as column, then row. Row 0 holds the headings, so track i sits in row i
    // with its number in column 0, which can't be edited, and its title in column 1.
    m_grid1->setCols(2);
    m_grid1->setColWidth(0, 675);
    m_grid1->setColAlignment(0, Grid2::AlignRight);
    m_grid1->setColAllowEdit(0, false);
    m_grid1->setCellData(0, 0, QStringLiteral("Track#"));
    m_grid1->setColWidth(1, 2985);
    m_grid1->setColAlignment(1, Grid2::AlignLeft);
    m_grid1->setColAllowEdit(1, true);
    m_grid1->setCellData(1, 0, QStringLiteral("Song Title"));

    m_cdName->setText(modCDAudio::DiscTitle);
    m_cdArtist->setText(modCDAudio::DiscArtist);
    m_cdInputYear->setValue(modCDAudio::DiscYear);

    // The count is taken once and used again by the save, so the titles gathered there match the
    // rows made here. Without a player it is 0, which also keeps the loop below from touching
    // m_player.
    m_trackCount = m_player ? m_player->NmbrTracks : 0;
    m_grid1->setRows(m_trackCount);
    const platform::ui::OleColor base
        = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme).value_or(0xFFFFFF);
    for (int i = 1; i <= m_trackCount; ++i) {
        m_grid1->setCellData(0, i, QString::number(i) + QStringLiteral("     "));
        // The player's list has the title in column 0, while this grid has it in column 1.
        m_grid1->setCellData(1, i, m_player->SongList()->CellData(0, i));
        for (int col : {0, 1}) {
            m_grid1->setCellBackColor(col, i, colourText(base));
            // The grid writes white on its own dark cells; on the base colour that is unreadable.
            m_grid1->setCellForeColor(col, i, colourText(CommonRoutines::AdjustColor(base, -255)));
        }
    }
    m_grid1->setBackColor(base);
    m_grid1->setRow(1);
    m_grid1->setCol(1);

    // Hiding the player's middle is undone in Unload, which asks playerShowsMiddle again rather
    // than remembering the answer given here.
    OrvalenModule::ClosePopups();
    if (playerShowsMiddle())
        m_player->HideMiddle();
    m_timer7->start();
}

bool CDTitle::playerShowsMiddle() const
{
    // Shared by the hiding in Form_Load and the showing in Unload. A height of exactly
    // kLayoutSwitchHeight counts as not showing the middle, and a destroyed player makes the
    // QPointer null and the answer false.
    return m_player && !m_player->Closing() && !m_player->isMinimized()
        && m_player->HeightTwips() > PlayCD::kLayoutSwitchHeight;
}

void CDTitle::Timer7_Timer()
{
    if (m_unloaded)
        return;
    if (!m_player || m_player->Closing()) {
        m_timer7->stop();
        return;
    }
    // The clamp comes before the narrowing to quint8: an alpha of 300 becomes 255, where the bare
    // conversion would wrap to 44. This runs before the player's poll is checked, so the tick that
    // stops the timer still brings the translucency up to date.
    if (m_player->TransparentNow)
        Translucent::MakeWindowTranslucent(this, quint8(std::clamp(CommonRoutines::TranslucentAlpha, 0, 255)));
    else
        Translucent::RemoveTranslucency(this);
    // The editor follows the player's hover poll: it runs exactly while that one does.
    if (!m_player->Timer7()->isActive())
        m_timer7->stop();
}

bool CDTitle::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        Form_Activate();
        break;
    case QEvent::WindowDeactivate:
        Form_Deactivate();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CDTitle::Form_Activate()
{
    if (m_unloaded)
        return;
    // The reference position is taken here and not in Form_Load, because Open places the window
    // only after the constructor. Until then m_firstActivation keeps moveEvent from taking that
    // placement for a drag.
    if (m_firstActivation) {
        m_firstActivation = false;
        m_firstPosition = pos();
        CommonRoutines::SetTopMost(this, true);
    }
    // Having the activation back means the drop-down no longer holds it, so the next loss closes
    // the editor again.
    m_updatingTag = false;
}

void CDTitle::Form_Deactivate()
{
    // The style list's drop-down and the editor's own message box take the activation for a
    // while; anything else closes the editor and its edits are lost.
    if (m_unloaded || m_updatingTag || m_saving)
        return;
    // The decision waits for the event loop, because the activation may return at once or one of
    // the flags may be set in the meantime; all conditions are therefore tested again. With this
    // as the context, the call is dropped if the editor is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!m_unloaded && !m_updatingTag && !m_saving && !isActiveWindow())
            Unload();
    });
}

bool CDTitle::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease && !m_unloaded) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, event, [this](QKeyEvent& key) {
            // A held key produces releases marked as auto-repeat; only the real release at the end
            // acts.
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key), platform::ui::ShiftState(key.modifiers()));
            return false;
        });
    }
    return QWidget::eventFilter(watched, event);
}

void CDTitle::Form_KeyUp(int keyCode, int shift)
{
    // Esc closes without saving (through the window's close); F1, F6-F8 and Ctrl+F keep their
    // program-wide meaning.
    OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
}

void CDTitle::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The window has no title bar, so a press that no child control accepts starts the drag.
    CommonRoutines::DragForm(this);
}

void CDTitle::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moved away from where it first appeared: the edge lines show, until it closes.
    if (!m_firstActivation && !m_linesShown && pos() != m_firstPosition) {
        m_linesShown = true;
        update();
    }
}

void CDTitle::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_linesShown)
        return;
    const platform::ui::OleColor base
        = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme).value_or(0xFFFFFF);
    QPainter p(this);
    p.setPen(QPen(platform::ui::ToQColor(CommonRoutines::AdjustColor(base, kLineShade)), 1));
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size. In a
    // window 283 pixels wide the reduced rectangle puts the right edge in column 282, the last
    // visible one.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CDTitle::OKButton_Click()
{
    // While the message about a refused save is up, m_saving also keeps a second save from
    // starting.
    if (m_unloaded || m_saving)
        return;
    CdTitles::DiscEdit edit;
    edit.title = m_cdName->Text();
    edit.artist = m_cdArtist->Text();
    const double year = m_cdInputYear->Value();
    // Fractions are cut off and anything outside 1 to 32767 becomes 0, which stands for no year:
    // 1987.6 gives 1987, 40000 gives 0.
    edit.year = year >= 1 && year <= 32767 ? int(year) : 0;
    const int genre = m_categoryLabel->ListIndex();
    edit.style = genre >= 0 && genre <= MusicStyleList::kLastGenre && genre < CommonRoutines::GenreNames.size()
        ? CommonRoutines::GenreNames[genre]
        : QString();
    // Appended in row order, so the title of row i lands at index i - 1, as the update of the
    // player's list below expects.
    for (int i = 1; i <= m_trackCount; ++i)
        edit.songTitles << m_grid1->CellData(1, i);

    QString reason;
    const std::optional<qint64> mediaId
        = CdTitles::SaveDiscTitles(modCDAudio::DiscIdentity, m_trackCount, edit, &reason);
    if (!mediaId) {
        // Nothing was written: the labels and the disc variables stay, the edits stay here.
        m_saving = true;
        // The box takes the activation from the editor, so m_saving has to be set before it opens
        // and cleared only after it has closed; otherwise Form_Deactivate would unload the editor
        // and lose the edits.
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("The CD titles could not be saved.\r\n") + reason, 48, QStringLiteral("Change Titles"));
        m_saving = false;
        // The editor can have been unloaded while the box was up, and must then not be brought
        // back to the front.
        if (!m_unloaded) {
            raise();
            activateWindow();
        }
        return;
    }
    modCDAudio::CurrentMediaID = *mediaId;
    modCDAudio::DiscTitle = edit.title;
    modCDAudio::DiscArtist = edit.artist;
    modCDAudio::DiscYear = edit.year;
    modCDAudio::DiscStyle = edit.style;
    if (m_player && !m_player->Closing()) {
        // Only the labels show the word for a missing value. The disc variables keep the empty
        // text or 0, so the editor shows an empty field next time and not the word itself.
        auto orUnknown = [](const QString& text) { return text.isEmpty() ? kUnknown : text; };
        m_player->CDTitleLabel()->setText(orUnknown(edit.title));
        m_player->CDArtistLabel()->setText(orUnknown(edit.artist));
        m_player->CDStyleLabel()->setText(orUnknown(edit.style));
        m_player->CDYearLabel()->setText(edit.year == 0 ? kUnknown : QString::number(edit.year));
        DarkGrid* list = m_player->SongList();
        for (int i = 1; i <= m_trackCount; ++i) {
            const QString& title = edit.songTitles[i - 1];
            list->setCellData(0, i, title);
            // The song label belongs to the list's current row, so it changes only when the loop
            // reaches that row.
            if (i == list->Row())
                m_player->CDSongLabel()->setText(CdPlayRules::SongLabelText(title, i));
        }
    }
    Unload();
}

void CDTitle::cancelButton_Click()
{
    Unload();
}

void CDTitle::closeEvent(QCloseEvent* event)
{
    event->accept();
    Unload();
}

void CDTitle::Unload()
{
    if (m_unloaded)
        return;
    // Set before anything else, because hiding takes the activation away and would otherwise lead
    // through Form_Deactivate back into this method.
    m_unloaded = true;
    m_timer7->stop();
    qApp->removeEventFilter(this);
    hide();
    CommonRoutines::SetTopMost(this, false);
    Translucent::RemoveTranslucency(this);
    if (playerShowsMiddle())
        m_player->ShowMiddle();
    if (m_player && !m_player->Closing() && CommonRoutines::CdPlayerActive)
        m_player->show();
    // Repeated after the calls that change the topmost state and the translucency, so that the
    // window ends up hidden whatever they did to it.
    hide();
    // Receivers still find a living object. The deletion waits for the event loop, since Unload is
    // often reached from a handler of this window or of one of its buttons, which has yet to
    // return.
    Q_EMIT Unloaded();
    deleteLater();
}
