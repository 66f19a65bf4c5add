/*
 * Shows, edits and saves the program's options in one window of tabbed pages. instance() builds
 * the window, and Form_Load fills its controls from stored settings, tray marks, the shortcuts
 * found and the live theme and translucency values. Edits reach MarkChanged, which enables Apply;
 * that enabled state is the record of pending changes, and Form_QueryUnload asks about it before
 * the window closes. saveButton_Click checks the entries, writes the settings, then brings tray
 * menu, hotkeys and windows into line through services(). The frame must be built before the
 * pages, because the handlers use the Apply and Cancel buttons and the tab bar it creates.
 */
#include "OptionsEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "controls/chrome/Button.h"
#include "controls/chrome/NewHeader.h"
#include "controls/chrome/Translucent.h"
#include "controls/input/NewComboBox.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "help/HelpScreen.h"
#include "options/colordemo/ColorDemo.h"
#include "options/colorselect/ColorSelect.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Units.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "services/ShortcutMaintenance.h"
#include "services/StoredPassword.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/InkLabel.h"
#include "uiservices/InkRule.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"
#include "uiservices/WindowServices.h"
#include "widgets/BalloonHelp.h"
#include "widgets/ControlArray.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::PixelsToTwips;
using platform::ui::Rgb;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

namespace {

// Holds the one options window for instance(), existing(), Unload() and closeEvent(). A QPointer
// goes back to null by itself when its widget is destroyed, so a window deleted by any route
// leaves no dangling pointer here.
QPointer<OptionsEntry>& slot()
{
    static QPointer<OptionsEntry> window;
    return window;
}

// Kept apart from slot() because the two differ in time: the window exists from instance() on, but
// counts as open from its first Form_Activate until Form_QueryUnload has agreed to the closing.
bool& optionsOpen()
{
    static bool open = false;
    return open;
}

// The window keeps these greys whatever the theme.
constexpr platform::ui::OleColor kBackground = Rgb(150, 150, 150);
constexpr platform::ui::OleColor kButtons = Rgb(192, 192, 192);

// Layout, twips.
const QRect kTabControl(240, 240, 6150, 5460);
// The page's top left corner is the tab control's plus (60, 285): 240 + 60 = 300 and 240 + 285 =
// 525. TabControl_Click works out the same point from kTabControl, so a change to one has to be
// made to the other.
const QRect kPage(300, 525, 5880, 5115);
const QRect kSaveButton(600, 5805, 1095, 375);
const QRect kCancelButton(4935, 5805, 1095, 375);
const QRect kHelpButton(15, 6030, 255, 255);
const QRect kPrevTab(540, 4710, 615, 255);
const QRect kNextTab(4905, 4710, 615, 255);
constexpr int kRowLeft = 240;
constexpr int kRowWidth = 5400;
constexpr int kRowHeight = 255;
constexpr int kRowStep = 285;
// The help window opened from here sits this far above the foot of the tab control.
constexpr int kHelpRaise = 1140;

// The Appearance page, twips.
const QRect kColorsFrame(240, 840, 1530, 1800);
constexpr int kColorRowLeft = 120;
constexpr int kColorRowWidth = 1290;
constexpr int kColorRowHeight = 450;
// Row tops of custom colours 1, 2 and 3 (Picture5, Picture4, Picture6): colour 2 is shown first.
constexpr int kColorRowTops[3] = {810, 300, 1320};
const QRect kSampleForm(2985, 1020, 1485, 1410);
const QRect kTransparencyFrame(240, 2760, 5400, 1800);

// Both the position of "Custom Colors" in kThemeNames and the index of the user's colours in the
// three theme tables. Form_Load reads those tables with a literal 6, so the list order, this
// constant and that literal belong together.
constexpr int kCustomTheme = 6;
// The hotkey list window: 14 rows of 270 twips.
constexpr int kHotkeyRowStep = 270;
// 14 * 270 = 3780 twips. The same figure is the distance the rows move when the list is scrolled,
// which is why row 14 then lands exactly at the top.
constexpr int kHotkeyWindowHeight = 14 * kHotkeyRowStep;
constexpr int kHighestPort = 65535;
constexpr int kDefaultPort = 80;
constexpr int kExclamation = 48;

// Virtual key codes as Form_KeyUp receives them from VirtualKeyCode, not Qt::Key values.
constexpr int kEscape = 27;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kHome = 36;
constexpr int kF1 = 112;
constexpr int kF2 = 113;

// The question's button style and its answers. Form_QueryUnload tests for Yes and Cancel; any
// other answer, which includes No, lets the window close and drops the edits.
constexpr int kYesNoCancelQuestion = 35;
constexpr int kYes = 6;
constexpr int kCancel = 2;

const char* const kTabCaptions[OptionsEntry::kTabCount] = {"General", "Hotkeys", "File Types", "Appearance", "CDDB"};

// The General boxes 3..9 and the tray entry each one shows.
struct GeneralMark {
    int box;
    const char* entry;
};

const QString kOptionsChangedPrompt
    = QStringLiteral("The Orvalen options have changed.\r\nDo you wish to save the changes?");

// Turns pixel positions of real widgets back into the twips used by the layout and the stored
// window position. Rounding to the nearest whole number instead of cutting off keeps a position
// from creeping towards zero through repeated conversion.
int twips(int pixels)
{
    return int(std::nearbyint(PixelsToTwips(pixels)));
}

// A plain child widget shows its parent's surface until it is told to fill its own background, so
// the fill flag is needed besides the colour. The Button role is set as well because child
// controls inherit the palette.
void setGrey(QWidget* w, platform::ui::OleColor colour)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    pal.setColor(QPalette::Button, ToQColor(colour));
    w->setPalette(pal);
}

// The caption on a colour's face: the buttons' brightness rule, where its colour reads there
// (its white does not on a light green, for one).
platform::ui::OleColor captionOn(platform::ui::OleColor face)
{
    return platform::ui::ReadableOn(face, OrvalenModule::ButtonCaptionColor(face));
}

// A colour swatch: its background, its caption by the brightness rule.
void setSwatch(QLabel* swatch, platform::ui::OleColor colour)
{
    // The palette is also where the colour is stored: swatchColour reads the Window role back, and
    // selectedColors relies on that for the custom theme. Painting a swatch in another way, such
    // as with a style sheet, would break that reading.
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    pal.setColor(QPalette::WindowText, ToQColor(captionOn(colour)));
    swatch->setPalette(pal);
}

platform::ui::OleColor swatchColour(const QLabel* swatch)
{
    const QColor c = swatch->palette().color(QPalette::Window);
    return Rgb(c.red(), c.green(), c.blue());
}

// A stored number, or nothing for a text that is no number (that load step is passed over).
std::optional<int> storedNumber(const Settings::Setting& setting, const QString& defaultValue = QString())
{
    // A null default means that none was given, and the setting is then read without one. Blanks
    // around the number are allowed, an empty text counts as no number, and a fraction is rounded,
    // so "12.7" gives 13. Callers skip the assignment on nullopt, which leaves the control or
    // position as it stood.
    bool ok = false;
    const QString text = defaultValue.isNull() ? Settings::Read(setting) : Settings::Read(setting, defaultValue);
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return int(std::nearbyint(value));
}

NumberBox* makeNumber(QWidget* page, const char* name, const char* format, int min, int max, const QRect& twips)
{
    auto* box = new NumberBox(page);
    box->setObjectName(QLatin1String(name));
    box->setFormat(QString::fromLatin1(format));
    box->setMinValue(min);
    box->setMaxValue(max);
    box->setUseMaxMinValues(true);
    box->setPositiveOnly(true);
    controls::MoveTwips(box, twips.x(), twips.y(), twips.width(), twips.height());
    return box;
}

UpDown* makeSpin(QWidget* page, const char* name, int min, int max, NumberBox* buddy, const QRect& twips)
{
    // The range is set before the number box is attached as buddy, and callers give a starting
    // value after that. Form_Load sets the alarm numbers and the transparency level on the spin
    // buttons, so it depends on this link for the boxes to follow.
    auto* spin = new UpDown(page);
    spin->setObjectName(QLatin1String(name));
    spin->setMin(min);
    spin->setMax(max);
    spin->setIncrement(1);
    controls::MoveTwips(spin, twips.x(), twips.y(), twips.width(), twips.height());
    spin->setBuddy(buddy);
    return spin;
}

QLineEdit* makeText(QWidget* page, const char* name, const QRect& twips)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(TwipsToPixels(twips));
    return edit;
}

const char* const kThemeNames[] = {"Shadow Scape", "Spicey Hot", "Cool Breezes", "Chocolate Bliss", "Lime Twist",
    "Touch of the Grape", "Custom Colors"};

// The sample's heading band: one line a pixel high every 15 twips, each in its own colour.
class BandLines : public QWidget {
public:
    // Keeps a pointer to the window's colour array, not a copy. ColorTheme_Click rewrites that
    // array and calls update(), so the array has to outlive the painting and a change to it is not
    // seen until the next repaint.
    BandLines(QWidget* parent, const std::array<platform::ui::OleColor, OptionsEntry::kBandLines>* colours)
        : QWidget(parent)
        , m_colours(colours)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Each line's height is converted from its own twips value, 15 * k, instead of adding a
        // pixel at a time, so rounding errors do not add up down the band on a scaled display.
        for (int k = 0; k < OptionsEntry::kBandLines; ++k) {
            painter.setPen(ToQColor((*m_colours)[size_t(k)]));
            const int y = TwipsToPixels(15 * k);
            painter.drawLine(0, y, width() - 1, y);
        }
    }

private:
    const std::array<platform::ui::OleColor, OptionsEntry::kBandLines>* m_colours;
};

} // namespace

// The window's links to the rest of the program: tray marks, help text, hotkeys, recolouring and
// more. Form_Load already reads tray marks and the default CDDB server through it, so whatever the
// program puts here has to be in place before the first instance().
OptionsServices& OptionsEntry::services()
{
    static OptionsServices s;
    return s;
}

// The slot is filled after the constructor has returned, and the constructor runs the whole of
// Form_Load. Until then existing() gives null, so code called during loading cannot reach the
// window through it. After a close the slot is empty again and the next call builds a fresh window
// from the stored settings.
OptionsEntry* OptionsEntry::instance()
{
    if (!slot())
        slot() = new OptionsEntry;
    return slot();
}

OptionsEntry* OptionsEntry::existing()
{
    return slot();
}

bool OptionsEntry::OptionsOpen()
{
    return optionsOpen();
}

// True when there is no window or it agreed to close. False means that the user cancelled, or
// chose to save and the save was refused or failed; the window then stays open with its edits.
bool OptionsEntry::Unload()
{
    OptionsEntry* window = slot();
    return !window || window->close();
}

// The order matters. The frame comes first because page handlers touch its buttons, the balloon
// object must exist before Form_Load registers with it, and the picker's callbacks are set before
// the user can open it. The Hotkeys page is not built here but inside Form_Load, once the
// "Activate hotkeys?" box has its loaded state.
OptionsEntry::OptionsEntry()
    : QWidget(nullptr,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("OptionsEntry"));
    setWindowTitle(kCaption);
    setFixedSize(TwipsToPixels(QSize(kClientWidth, kClientHeight)));
    buildFrame();
    buildGeneralPage();
    buildFileTypesPage();
    buildAppearancePage();
    buildCddbPage();
    m_balloons = new BalloonHelp(this);
    installPickerServices();
    // The window sees every key before its controls.
    installEventFilter(this);
    // Filters are not inherited by children, so each control that exists by now gets its own.
    // Controls created later need the same step, which BuildHotkeyRows takes for its rows.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    Form_Load();
}

// A negative index marks a single control, which gets no array index; the numbered boxes pass 1 or
// more.
QCheckBox* OptionsEntry::makeCheck(
    QWidget* page, const char* name, int index, const QString& caption, const QRect& twips)
{
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(QLatin1String(name));
    if (index >= 0)
        controls::SetArrayIndex(box, index);
    box->setGeometry(TwipsToPixels(twips));
    return box;
}

QLabel* OptionsEntry::makeLabel(QWidget* page, const char* name, const QString& text, const QRect& twips)
{
    auto* label = new QLabel(text, page);
    label->setObjectName(QLatin1String(name));
    // Plain text keeps captions from being taken for rich text, which QLabel otherwise guesses
    // from the contents.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(TwipsToPixels(twips));
    return label;
}

// Builds the tab bar, the empty pages with their "<<" and ">>" buttons, and the three buttons
// below. MarkChanged, setDefaultButton and TabControl_Click use these objects without a null
// check, so this has to run before any page connects a handler.
void OptionsEntry::buildFrame()
{
    setGrey(this, kBackground);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabControl"));
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    for (const char* caption : kTabCaptions)
        m_tabs->addTab(QString::fromLatin1(caption));
    m_tabs->setGeometry(TwipsToPixels(QRect(kTabControl.x(), kTabControl.y(), kTabControl.width(), 285)));
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("TabFrame"));
    frame->setGeometry(
        TwipsToPixels(QRect(kTabControl.x(), kTabControl.y() + 285, kTabControl.width(), kTabControl.height() - 285)));
    setGrey(frame, Rgb(170, 170, 170));
    // The grey frame is a sibling of the tab bar and the pages, created after the tab bar.
    // Lowering it puts it behind them; otherwise it could cover what it is meant to surround.
    frame->lower();

    for (int i = 0; i < kTabCount; ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("Container"));
        controls::SetArrayIndex(page, i);
        page->setGeometry(TwipsToPixels(kPage));
        // Pages start hidden and disabled, and TabControl_Click turns on the current one. A
        // control on a disabled page reports isEnabled() as false whatever its own state, so a
        // page has to be made current before its controls can be tested or given the focus.
        page->setEnabled(false);
        page->hide();
        m_pages[size_t(i)] = page;
        // The first page gets no "<<" and the last no ">>", so m_prevTab[0] and the last entry of
        // m_nextTab stay unused. registerBalloons leaves those two out, and TabControl_Click picks
        // another default button on the last page.
        if (i > 0) {
            auto* prev = new PushButton(QStringLiteral("<<"), page);
            prev->setObjectName(QStringLiteral("prevTab"));
            controls::SetArrayIndex(prev, i);
            prev->setGeometry(TwipsToPixels(kPrevTab));
            prev->setBackColor(kButtons);
            // The button just moves the tab bar; its currentChanged signal then runs
            // TabControl_Click, so a click on a tab, the paging buttons and PageUp or PageDown
            // share one way of switching pages.
            connect(prev, &PushButton::Click, this, [this, i] { m_tabs->setCurrentIndex(i - 1); });
            connect(prev, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
            m_prevTab[size_t(i)] = prev;
        }
        if (i < kTabCount - 1) {
            auto* next = new PushButton(QStringLiteral(">>"), page);
            next->setObjectName(QStringLiteral("nextTab"));
            controls::SetArrayIndex(next, i);
            next->setGeometry(TwipsToPixels(kNextTab));
            next->setBackColor(kButtons);
            connect(next, &PushButton::Click, this, [this, i] { m_tabs->setCurrentIndex(i + 1); });
            connect(next, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
            m_nextTab[size_t(i)] = next;
        }
    }
    // Passes the index of the page being left. TabControl_Click leaves its argument unnamed and
    // takes the new page from the tab bar itself.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int) { TabControl_Click(CurrentTab); });

    m_saveButton = new PushButton(QStringLiteral("&Apply"), this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setGeometry(TwipsToPixels(kSaveButton));
    m_cancelButton = new PushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(TwipsToPixels(kCancelButton));
    for (PushButton* b : {m_saveButton, m_cancelButton}) {
        b->setBackColor(kButtons);
        connect(b, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
    }
    connect(m_saveButton, &PushButton::Click, this, [this] { saveButton_Click(); });
    // Cancel has no handler of its own for pending edits: close() leads to closeEvent and from
    // there to the question in Form_QueryUnload.
    connect(m_cancelButton, &PushButton::Click, this, [this] { close(); });
    m_helpButton = new Button(this);
    m_helpButton->setObjectName(QStringLiteral("HelpButton"));
    m_helpButton->setCaption(QStringLiteral("?"));
    m_helpButton->setToolTip(QStringLiteral("View Help"));
    m_helpButton->setGeometry(TwipsToPixels(kHelpButton));
    m_helpButton->setBackColor(kBackground);
    connect(m_helpButton, &Button::Click, this, &OptionsEntry::HelpButton_Click);
}

void OptionsEntry::buildGeneralPage()
{
    QWidget* page = m_pages[0];
    const char* const captions[] = {"Load Orvalen (in tray) at desktop start up?",
        "Place link to Orvalen in Quick Launch bar?", "Display splash screen during program start up?",
        "Display help-data \"popup windows\"?", "Display song-information \"popup windows\"?",
        "Show music players on top of other windows?", "Show exit prompt when closing Orvalen?", "Activate hotkeys?",
        "Automatically (daily) check for program updates?"};
    int top = 60;
    // Boxes are numbered from 1, so caption i - 1 belongs to m_gen[i] and m_gen[0] stays unused.
    // The same numbers serve in Form_Load, checkByName and saveButton_Click; moving a caption
    // alone would tie an option's text to another option's setting.
    for (int i = 1; i <= 9; ++i, top += kRowStep) {
        m_gen[size_t(i)] = makeCheck(
            page, "GenSelection", i, QString::fromUtf8(captions[i - 1]), QRect(kRowLeft, top, kRowWidth, kRowHeight));
        // toggled also fires when code changes the box, not just on a user's click. Loading
        // therefore runs these handlers too and marks the window as changed, which Form_Load
        // undoes at its end.
        connect(m_gen[size_t(i)], &QCheckBox::toggled, this, [this, i] { GenSelection_Click(i); });
    }
    m_autoStart = makeCheck(page, "AutoStart", -1, QStringLiteral("Start Audio Playlist after program start up?"),
        QRect(kRowLeft, top, kRowWidth, kRowHeight));
    top += kRowStep;
    m_openMinimized = makeCheck(page, "OpenMinimized", -1, QStringLiteral("Minimize Audio Playlist after auto-start?"),
        QRect(kRowLeft, top, kRowWidth, kRowHeight));
    top += kRowStep;
    m_minToTray = makeCheck(page, "MinToTray", -1, QStringLiteral("Minimize \"players\" to the system tray?"),
        QRect(kRowLeft, top, kRowWidth, kRowHeight));
    connect(m_autoStart, &QCheckBox::toggled, this, &OptionsEntry::AutoStart_Click);
    connect(m_openMinimized, &QCheckBox::toggled, this, &OptionsEntry::MarkChanged);
    connect(m_minToTray, &QCheckBox::toggled, this, &OptionsEntry::MarkChanged);

    // The twelfth check box stands at 60 + 11 * 285 = 3195, so the number rows start at 3195 + 285
    // + 120 = 3600, and the second follows 360 lower at 3960.
    top += kRowStep + 120;
    struct NumberRow {
        const char* label;
        const char* labelText;
        const char* box;
        const char* spin;
        const char* format;
        int max;
        int design;
        NumberBox** target;
        UpDown** spinTarget;
    };
    const NumberRow rows[] = {
        {"Label5", "Alarm clock \"snooze\" minutes:", "SnoozeMinutes", "UpDown1", "#0", 30, 10, &m_snooze, &m_upDown1},
        {"Label6", "Alarm clock volume level:", "AlarmVolume", "UpDown2", "##0", 100, 100, &m_volume, &m_upDown2},
    };
    // Each row carries the addresses of the members it fills, so the new box and spin button are
    // stored through the pointers at the end of the pass. A row added without valid targets would
    // write through a null pointer.
    for (const NumberRow& row : rows) {
        makeLabel(page, row.label, QString::fromUtf8(row.labelText), QRect(kRowLeft, top + 30, 3000, kRowHeight));
        NumberBox* box = makeNumber(page, row.box, row.format, 1, row.max, QRect(3360, top, 600, 285));
        UpDown* spin = makeSpin(page, row.spin, 1, row.max, box, QRect(3960, top, 240, 285));
        // Given before the Change signals are connected, so the starting value does not count as
        // an edit.
        spin->setValue(row.design);
        connect(box, &NumberBox::Change, this, &OptionsEntry::MarkChanged);
        connect(spin, &UpDown::Change, this, &OptionsEntry::MarkChanged);
        *row.target = box;
        *row.spinTarget = spin;
        top += 360;
    }
}

void OptionsEntry::buildFileTypesPage()
{
    QWidget* page = m_pages[2];
    makeLabel(page, "Label12",
        QStringLiteral("Select those file types for which you wish Orvalen to be the default player:"),
        QRect(kRowLeft, 120, kRowWidth, 450));
    m_allAudios = makeCheck(
        page, "AllAudios", -1, QStringLiteral("All audio files:"), QRect(kRowLeft, 660, kRowWidth, kRowHeight));
    connect(m_allAudios, &QCheckBox::toggled, this, &OptionsEntry::AllAudios_Click);
    const char* const captions[]
        = {"MP3 files (*.mp3;*.mp1;*.mp2;*.mpa)", "WAV files (*.wav)", "Windows audio files (*.wma;*.asf)",
            "CD audio track files (*.cda)", "MIDI files (*.mid;*midi;*.rmi)", "Real audio files (*.ra;*.ram)"};
    // The box number is also the digit's place in the stored file type text: box i is character i
    // - 1. Boxes 1 to 5 stand at 960 to 2160 twips, and the sixth exists but is hidden just below.
    for (int i = 1; i <= 6; ++i) {
        m_aud[size_t(i)] = makeCheck(page, "AudSelection", i, QString::fromUtf8(captions[i - 1]),
            QRect(600, 960 + (i - 1) * 300, 5040, kRowHeight));
        connect(m_aud[size_t(i)], &QCheckBox::toggled, this, [this, i] { AudSelection_Click(i); });
    }
    // Real audio is kept as loaded and never offered.
    m_aud[6]->setEnabled(false);
    m_aud[6]->hide();
    makeLabel(page, "Label17",
        QStringLiteral("(Note:  Selecting Orvalen as the default player for a file type means that whenever you double "
                       "click on a supported file in any file manager window, Orvalen will be the program which opens "
                       "to play that file.)"),
        QRect(kRowLeft, 2760, kRowWidth, 1200));
}

// Creates the controls but leaves both lists empty and unconnected. Form_Load fills them, sets the
// stored positions and then connects their signals, so filling them does not repaint the sample
// step by step.
void OptionsEntry::buildAppearancePage()
{
    QWidget* page = m_pages[3];
    makeLabel(page, "Label15", QStringLiteral("Select a color theme:"), QRect(kRowLeft, 120, 2400, kRowHeight));
    m_colorTheme = new QComboBox(page);
    m_colorTheme->setObjectName(QStringLiteral("ColorTheme"));
    m_colorTheme->setGeometry(TwipsToPixels(QRect(kRowLeft, 390, 2520, 315)));
    makeLabel(page, "Label14", QStringLiteral("Select a color pattern:"), QRect(3000, 120, 2640, kRowHeight));
    m_colorPattern = new QComboBox(page);
    m_colorPattern->setObjectName(QStringLiteral("ColorPattern"));
    m_colorPattern->setGeometry(TwipsToPixels(QRect(3000, 390, 2640, 315)));

    // "Colors": one row per custom colour, from the top colours 2, 1 and 3.
    m_frame4 = new QGroupBox(QStringLiteral("Colors"), page);
    m_frame4->setObjectName(QStringLiteral("Frame4"));
    m_frame4->setGeometry(TwipsToPixels(kColorsFrame));
    const char* const swatchCaptions[] = {"Background Color", "Heading Color", "Button Color"};
    const char* const rowNames[] = {"Picture5", "Picture4", "Picture6"};
    // Numbers 1, 2 and 3 mean background, heading and button colour, the order also used by
    // CustomColors (one lower), selectedColors, the three theme tables and WhichColor. The row
    // tops show them on screen as 2, 1, 3.
    for (int i = 1; i <= 3; ++i) {
        auto* row = new QWidget(m_frame4);
        row->setObjectName(QLatin1String(rowNames[i - 1]));
        row->setGeometry(TwipsToPixels(QRect(kColorRowLeft, kColorRowTops[i - 1], kColorRowWidth, kColorRowHeight)));
        m_colorRow[size_t(i)] = row;
        m_swatch[size_t(i)] = makeLabel(
            row, "ColorSwatch", QString::fromLatin1(swatchCaptions[i - 1]), QRect(0, 0, 975, kColorRowHeight));
        controls::SetArrayIndex(m_swatch[size_t(i)], i);
        m_swatch[size_t(i)]->setAlignment(Qt::AlignCenter);
        m_swatch[size_t(i)]->setAutoFillBackground(true);
        m_swatch[size_t(i)]->setFrameShape(QFrame::Box);
        m_colorButton[size_t(i)] = new PushButton(QStringLiteral("..."), row);
        m_colorButton[size_t(i)]->setObjectName(QStringLiteral("ColorButton"));
        controls::SetArrayIndex(m_colorButton[size_t(i)], i);
        m_colorButton[size_t(i)]->setGeometry(TwipsToPixels(QRect(990, 60, 300, 330)));
        m_colorButton[size_t(i)]->setBackColor(kButtons);
        connect(m_colorButton[size_t(i)], &PushButton::Click, this, [this, i] { ColorButton_Click(i); });
    }

    // The small sample: the pattern, a heading band of 19 lines, a button and a hint.
    m_sample = new QWidget(page);
    m_sample->setObjectName(QStringLiteral("SampleForm"));
    m_sample->setGeometry(TwipsToPixels(kSampleForm));
    m_sample->setAutoFillBackground(true);
    m_sample->setCursor(Qt::PointingHandCursor);
    // Receives the address of m_bandColors, which ColorTheme_Click fills later; nothing is copied
    // here.
    m_band = new BandLines(m_sample, &m_bandColors);
    m_band->setObjectName(QStringLiteral("Background"));
    m_band->setGeometry(0, 0, m_sample->width(), TwipsToPixels(15 * kBandLines));
    // The bands cover the pattern: the heading's colour is read against them, not the pattern.
    m_band->setAutoFillBackground(true);
    auto whiteLabel = [](QLabel* label) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    };
    QLabel* heading = makeLabel(m_sample, "SampleHeading", QStringLiteral("Heading"), QRect(0, 30, 1485, 225));
    whiteLabel(heading);
    m_sampleButton = makeLabel(m_sample, "SampleButton", QStringLiteral("Button"), QRect(345, 420, 795, 285));
    m_sampleButton->setAlignment(Qt::AlignCenter);
    m_sampleButton->setAutoFillBackground(true);
    // The hint stands on the whole fade from the theme colour to black: each letter takes the
    // ink that reads where it stands, at the figure small text needs.
    auto* hint = new InkLabel(QStringLiteral("Click here to see a full-sized sample."), m_sample);
    hint->setObjectName(QStringLiteral("Label10"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setGeometry(TwipsToPixels(QRect(60, 780, 1365, 630)));
    InkRule::SetLeastContrast(hint, InkRule::kSmallText);
    whiteLabel(hint);

    m_frame3 = new QGroupBox(QStringLiteral("Transparency"), page);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    m_frame3->setGeometry(TwipsToPixels(kTransparencyFrame));
    const char* const transCaptions[]
        = {"Apply to \"popup windows\"?", "Apply to music players?", "Apply to Alarm Clock and Sleep Timer?"};
    for (int i = 1; i <= 3; ++i) {
        m_transCheck[size_t(i)] = makeCheck(m_frame3, "TransCheck", i, QString::fromUtf8(transCaptions[i - 1]),
            QRect(120, 300 + (i - 1) * kRowStep, 3600, kRowHeight));
        connect(m_transCheck[size_t(i)], &QCheckBox::toggled, this, &OptionsEntry::MarkChanged);
    }
    makeLabel(m_frame3, "Label16", QStringLiteral("Level:"), QRect(120, 1230, 720, kRowHeight));
    // The limits 25 and 95 are read back by ApplyTestLevel to tell a finished level from one that
    // is still being typed.
    m_transLevel = makeNumber(m_frame3, "TransLevel", "#0", 25, 95, QRect(840, 1200, 480, 285));
    m_upDown3 = makeSpin(m_frame3, "UpDown3", 25, 95, m_transLevel, QRect(1320, 1200, 240, 285));
    // Set before the connections below, so that creating the page does not run TransLevel_Change.
    m_upDown3->setValue(CommonRoutines::TranslucentLevel);
    connect(m_transLevel, &NumberBox::Change, this, &OptionsEntry::TransLevel_Change);
    connect(m_upDown3, &UpDown::Change, this, &OptionsEntry::TransLevel_Change);
    m_testLevel = new PushButton(QStringLiteral("Test Level"), m_frame3);
    m_testLevel->setObjectName(QStringLiteral("Command1"));
    m_testLevel->setGeometry(TwipsToPixels(QRect(1800, 1170, 1215, 345)));
    m_testLevel->setBackColor(kButtons);
    connect(m_testLevel, &PushButton::Click, this, &OptionsEntry::Command1_Click);
}

void OptionsEntry::buildCddbPage()
{
    QWidget* page = m_pages[4];
    m_frame1 = new QGroupBox(QStringLiteral("Server Settings"), page);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(TwipsToPixels(QRect(kRowLeft, 480, kRowWidth, 1320)));
    m_cd[1] = makeCheck(page, "cdSelection", 1, QStringLiteral("Get music CD song titles from the Internet?"),
        QRect(kRowLeft, 120, kRowWidth, kRowHeight));
    QLabel* label1 = makeLabel(m_frame1, "Label1", QStringLiteral("Address:"), QRect(120, 390, 900, kRowHeight));
    m_address1 = makeText(m_frame1, "Address1", QRect(1080, 360, 3960, 315));
    QLabel* label2 = makeLabel(m_frame1, "Label2", QStringLiteral("Port:"), QRect(120, 840, 900, kRowHeight));
    m_port1 = makeNumber(m_frame1, "Port1", "####0", 0, 65535, QRect(1080, 810, 900, 285));
    m_resetButton = new PushButton(QStringLiteral("&Restore Defaults"), m_frame1);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setGeometry(TwipsToPixels(QRect(3240, 780, 1800, 345)));
    m_resetButton->setBackColor(kButtons);
    connect(m_resetButton, &PushButton::KeyDown, this, [](int key, int) { CommonRoutines::TabToNextControl(key); });
    connect(m_resetButton, &PushButton::Click, this, &OptionsEntry::resetButton_Click);

    m_cd[2] = makeCheck(
        page, "cdSelection", 2, QStringLiteral("Use proxy server?"), QRect(kRowLeft, 1980, kRowWidth, kRowHeight));
    m_frame2 = new QGroupBox(QStringLiteral("Proxy Server Settings"), page);
    m_frame2->setObjectName(QStringLiteral("Frame2"));
    m_frame2->setGeometry(TwipsToPixels(QRect(kRowLeft, 2340, kRowWidth, 2160)));
    const char* const names[] = {"Label3", "Label4", "Label8", "Label9"};
    const char* const labels[] = {"Address:", "Port:", "User name:", "Password:"};
    std::array<QLabel*, 4> proxyLabels {};
    for (size_t i = 0; i < 4; ++i) {
        proxyLabels[i] = makeLabel(
            m_frame2, names[i], QString::fromLatin1(labels[i]), QRect(120, 390 + int(i) * 450, 960, kRowHeight));
    }
    m_address2 = makeText(m_frame2, "Address2", QRect(1080, 360, 3960, 315));
    m_port2 = makeNumber(m_frame2, "Port2", "#####", 0, 65535, QRect(1080, 810, 900, 285));
    m_userName = makeText(m_frame2, "UserName", QRect(1080, 1260, 2760, 315));
    m_password = makeText(m_frame2, "Password", QRect(1080, 1710, 2760, 315));
    m_password->setEchoMode(QLineEdit::Password);
    // Every character of the password shows as "*".
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    // The page itself holds a port at 65535 at most; the boxes take any five digits.
    for (NumberBox* port : {m_port1, m_port2}) {
        // The box's own limits are switched off because Port_Change does the limiting: it lets any
        // digits come in and then pulls a value above 65535 down.
        port->setUseMaxMinValues(false);
        connect(port, &NumberBox::Change, this, [this, port] { Port_Change(port); });
    }
    // The members that cdSelection_Click switches together. The labels and boxes are listed
    // besides their frame because they are disabled one by one below, and a child disabled for
    // itself stays off when its parent is enabled again.
    m_serverFields = {m_frame1, m_address1, m_port1, m_resetButton, label1, label2};
    m_proxyFields = {m_frame2, m_address2, m_port2, m_userName, m_password, proxyLabels[0], proxyLabels[1],
        proxyLabels[2], proxyLabels[3]};
    // Both groups start disabled to match their unchecked boxes. A stored "off" does not change
    // the box, raises no toggled signal and so would not disable them during loading.
    for (QWidget* field : m_serverFields)
        field->setEnabled(false);
    for (QWidget* field : m_proxyFields)
        field->setEnabled(false);
    for (int i = 1; i <= 2; ++i)
        connect(m_cd[size_t(i)], &QCheckBox::toggled, this, [this, i] { cdSelection_Click(i); });
    for (QLineEdit* edit : {m_address1, m_address2, m_userName, m_password}) {
        connect(edit, &QLineEdit::textChanged, this, &OptionsEntry::MarkChanged);
        edit->installEventFilter(this);
    }
}

// Adds the caption height and border width to the client size, so that the window with its frame
// is what gets centred. The sum is made in twips, since both allowances are in twips, and turned
// into pixels at the end. Used as the starting position in Form_Load and for the Home key.
void OptionsEntry::centre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const double outerHeight = kClientHeight + CommonRoutines::SizeForm2CaptionHeight;
    const double outerWidth = kClientWidth + CommonRoutines::SizeForm2BorderWidth;
    move(TwipsToPixels((PixelsToTwips(area.width()) - outerWidth) / 2),
        TwipsToPixels((PixelsToTwips(area.height()) - outerHeight) / 2));
}

// Gives the colour picker its way back to this window. Each callback looks up existing() when it
// is called and captures nothing, so the picker may outlive the window: the callbacks then do
// nothing, and they serve a new window as soon as there is one.
void OptionsEntry::installPickerServices()
{
    ColorSelectServices& picker = ColorSelect::services();
    picker.setCustomColor = [](platform::ui::OleColor color) {
        if (OptionsEntry* w = existing())
            w->SetCustomColor(color);
    };
    picker.colorThemeClick = [] {
        if (OptionsEntry* w = existing())
            w->ColorTheme_Click();
    };
    picker.focusOptions = [] {
        if (OptionsEntry* w = existing()) {
            w->raise();
            w->activateWindow();
        }
    };
    // Beside the rows of the "Colors" frame, level with the edited colour's row.
    picker.anchor = [](int index) {
        OptionsEntry* w = existing();
        if (!w)
            return QPointF();
        const QWidget* row = w->m_colorRow[1];
        // The rows share one left edge and width, so row 1 serves for x. For a window at x = 0
        // this gives 240 + 240 + 120 + 1290 + 60 = 1950 twips.
        const double x
            = kTabControl.x() + twips(w->x()) + twips(w->m_frame4->x()) + twips(row->x()) + twips(row->width()) + 60;
        double y = 0;
        // For colour 2 in a window at y = 0 the result is 240 + 840 + 300 - 15 = 1365 twips plus
        // the caption height. Any other index leaves y at 0.
        if (index >= 1 && index <= 3) {
            y = kTabControl.y() + twips(w->y()) + CommonRoutines::SizeForm1CaptionHeight + twips(w->m_frame4->y())
                + twips(w->m_colorRow[size_t(index)]->y()) - 15;
        }
        return QPointF(x, y);
    };
}

// Runs at the end of the constructor and brings the controls to the stored state. The setChecked,
// setValue and setText calls raise the same handlers as a user's edits, so dependent controls
// follow by themselves; the price is that the window looks changed, and Apply may be switched off
// no earlier than after the last load.
void OptionsEntry::Form_Load()
{
    OptionsServices& svc = services();
    // 1. The stored position, kept even when it is off the screen; centred only when missing.
    centre();
    {
        // The centred position serves twice: as the default for a missing entry and, through x()
        // and y(), as what remains when a stored text is no number. Top and left are judged
        // separately, so one unusable entry does not discard the other.
        const std::optional<int> top = storedNumber(Settings::OptionsTop, QString::number(twips(y())));
        const std::optional<int> left = storedNumber(Settings::OptionsLeft, QString::number(twips(x())));
        move(left ? TwipsToPixels(*left) : x(), top ? TwipsToPixels(*top) : y());
    }
    // 2. Fixed colours (set at construction). 3.
    m_swatch[3]->setText(QStringLiteral("Button\r\nColor"));
    // 4. The custom theme as it stands.
    CustomColors = {
        OrvalenModule::ThemeBaseColors[6], OrvalenModule::ThemeGradientColors[6], OrvalenModule::ThemeButtonColors[6]};
    // Shows the custom colours for the moment; ColorTheme_Click below repaints the swatches with
    // the theme that is really selected.
    for (int i = 1; i <= 3; ++i)
        setSwatch(m_swatch[size_t(i)], CustomColors[size_t(i - 1)]);
    // 5. The lists and their positions, each raising its handler; a stored position outside the
    // list takes the default theme and pattern.
    for (const char* name : kThemeNames)
        m_colorTheme->addItem(QString::fromLatin1(name));
    m_colorPattern->addItems(OrvalenModule::PatternNames());
    {
        const QSignalBlocker themeBlocker(m_colorTheme);
        const QSignalBlocker patternBlocker(m_colorPattern);
        const int theme = OrvalenModule::ColorTheme;
        const int pattern = OrvalenModule::ColorPattern;
        // An index outside the list falls back to theme 0 or to pattern position 2, which
        // selectedPattern() passes on as pattern 3.
        m_colorTheme->setCurrentIndex(theme >= 0 && theme < m_colorTheme->count() ? theme : 0);
        m_colorPattern->setCurrentIndex(pattern >= 0 && pattern < m_colorPattern->count() ? pattern : 2);
    }
    // Called directly because the signals are connected further down, and because a stored
    // position of 0 would raise none: filling the list has already selected it. Both lists must be
    // positioned first, since painting the sample for the theme reads the pattern too.
    ColorTheme_Click();
    ColorPattern_Click();
    connect(m_colorTheme, &QComboBox::currentIndexChanged, this, &OptionsEntry::ColorTheme_Click);
    connect(m_colorPattern, &QComboBox::currentIndexChanged, this, &OptionsEntry::ColorPattern_Click);
    // 6.
    FirstActivation = true;
    // Must be false before the file type boxes are set, so that AudSelection_Click does its work
    // for each of them and checks "All audio files" when the first five are on.
    FileTypeClickBusy = false;
    // 7. The file types.
    AudioOptionsText
        = Settings::Read(Settings::AudioOptions, QString::fromLatin1(Settings::kAudioOptionsDefaultAtOptions));
    // One character per box, "1" for checked: "101000" turns on boxes 1 and 3. A text with fewer
    // than six characters leaves the remaining boxes unchecked.
    for (int n = 1; n <= 6; ++n) {
        if (n <= AudioOptionsText.size())
            m_aud[size_t(n)]->setChecked(AudioOptionsText.at(n - 1) == QLatin1Char('1'));
    }
    // 8. The two launchers.
    m_gen[1]->setChecked(ShortcutMaintenance::ShortcutPresent(
        ShortcutMaintenance::StartupShortcutExists(ShortcutMaintenance::kProductName)));
    // Both launcher boxes show whether the shortcut is there now, not a stored choice, so one
    // removed outside the program appears unchecked here.
    m_gen[2]->setChecked(ShortcutMaintenance::ShortcutPresent(
        ShortcutMaintenance::QuickLaunchShortcutExists(ShortcutMaintenance::kProductName)));
    // 9. From the tray marks.
    m_gen[3]->setChecked(svc.trayMark(QStringLiteral("mnuSplash")));
    m_openMinimized->setChecked(svc.trayMark(QStringLiteral("mnuOpenMinimized")));
    if (!svc.trayMark(QStringLiteral("mnuAutoStart"))) {
        // The box starts unchecked, so this raises no toggled signal and AutoStart_Click does not
        // run. That is why "Minimize Audio Playlist" is cleared and disabled by hand here, whereas
        // the other branch needs no such step.
        m_autoStart->setChecked(false);
        m_openMinimized->setChecked(false);
        m_openMinimized->setEnabled(false);
    } else {
        m_autoStart->setChecked(true);
    }
    const GeneralMark marks[] = {{4, "mnuHelp"}, {5, "mnuSongChange"}, {6, "mnuOntop"}};
    for (const GeneralMark& m : marks)
        m_gen[size_t(m.box)]->setChecked(svc.trayMark(QLatin1String(m.entry)));
    m_minToTray->setChecked(svc.trayMark(QStringLiteral("mnuMinToTray")));
    m_gen[7]->setChecked(svc.trayMark(QStringLiteral("mnuExitPrompt")));
    // 10. The alarm numbers through their spin buttons; a stored text that is no number is passed over.
    if (const auto snooze = storedNumber(Settings::AlarmSnoozeMinutes))
        m_upDown1->setValue(*snooze);
    // When a stored text is no number, the starting value from buildGeneralPage stays: 10 snooze
    // minutes or volume 100.
    if (const auto volume = storedNumber(Settings::AlarmVolume))
        m_upDown2->setValue(*volume);
    // 11.
    m_gen[8]->setChecked(svc.trayMark(QStringLiteral("mnuHotkeys")));
    m_gen[9]->setChecked(svc.trayMark(QStringLiteral("mnuUpdateCheckAtStart")));
    // 12. Box 8's handler runs whether or not the value changed, then the hotkey rows.
    GenSelection_Click(8);
    // Comes after box 8 has been loaded, because the rows copy its state when they are built.
    // GenSelection_Click(8) just before finds no rows yet and so sets only the tab.
    BuildHotkeyRows();
    // 13. Translucency only where windows can be translucent.
    if (CommonRoutines::LayeredWindowsSupported) {
        m_transCheck[1]->setChecked(CommonRoutines::TranslucentPopups);
        m_transCheck[2]->setChecked(CommonRoutines::TranslucentPlayers);
        m_transCheck[3]->setChecked(CommonRoutines::TranslucentOther);
        m_upDown3->setValue(CommonRoutines::TranslucentLevel);
    } else {
        // The transparency boxes are not loaded in this case, so they stay unchecked, and an Apply
        // stores all three as False. The level keeps the value it was given when the page was
        // built.
        m_frame3->setEnabled(false);
        m_frame3->hide();
    }
    // 14. The CD-information look-up; the password from the keyring or its enciphered setting.
    if (const auto access = storedNumber(Settings::CddbAccess))
        m_cd[1]->setChecked(*access != 0);
    if (const auto proxy = storedNumber(Settings::CddbProxyServer))
        m_cd[2]->setChecked(*proxy != 0);
    m_address1->setText(Settings::Read(Settings::CddbServerAddress, svc.defaultCddbServer()));
    // A text that is no number leaves the box as it is. A stored port above 65535 is pulled down
    // by Port_Change, which is already connected.
    if (const auto port = storedNumber(Settings::CddbServerPort))
        m_port1->setValue(*port);
    m_address2->setText(Settings::Read(Settings::CddbProxyAddress));
    if (const auto port = storedNumber(Settings::CddbProxyPort))
        m_port2->setValue(*port);
    m_userName->setText(Settings::Read(Settings::CddbUserName));
    m_password->setText(StoredPassword::LoadCddbPassword());
    // 15.
    OutsideCommands::DoEvents();
    // 16. The window opens unchanged.
    m_saveButton->setEnabled(false);
    // Undoes the caption that MarkChanged set during loading. "Close" stands for nothing to lose,
    // "Cancel" for edits that would be dropped.
    m_cancelButton->setCaption(QStringLiteral("Close"));
    // 17.
    if (CommonRoutines::ShowPopupHelp)
        registerBalloons();
    // 18.
    CurrentTab = -1;
}

// Ties a help balloon to each listed control; one entry may serve several controls. Form_Load
// calls this when popup help is on at that moment, so switching the option on and applying it
// shows balloons the next time the window is built.
void OptionsEntry::registerBalloons()
{
    struct Balloon {
        std::vector<QWidget*> controls;
        const char* title;
        std::vector<const char*> lines;
    };
    // Slot 0 of the numbered boxes and of the "<<" buttons, and the last slot of the ">>" buttons,
    // have no control behind them, so these ranges leave them out.
    const std::vector<QWidget*> audBoxes(m_aud.begin() + 1, m_aud.end());
    const std::vector<QWidget*> prevNext(m_prevTab.begin() + 1, m_prevTab.end());
    const std::vector<QWidget*> nexts(m_nextTab.begin(), m_nextTab.end() - 1);
    // In the order they are registered; the hotkey rows' lists register with their page.
    const std::vector<Balloon> balloons = {
        {{m_allAudios}, "All Audio Files",
            {"Check this option to choose Orvalen as", "the default player for all the listed audio files"}},
        {audBoxes, "Audio File Player",
            {"Check this option to choose Orvalen", "as the default player for this audio file"}},
        {{m_snooze, m_upDown1}, "Alarm Clock 'Snooze' Minutes",
            {"Enter the number of minutes before the alarm", "clock restarts after pressing the snooze button"}},
        {{m_volume, m_upDown2}, "Alarm Clock Volume Level",
            {"Enter the volume level (as a percent)", "for the alarm clock to sound"}},
        {{m_gen[1]}, "Load Orvalen",
            {"Selecting this option will cause the Orvalen", "program to load when the desktop starts.",
                "Having the program preloaded enables faster media-", "file loading."}},
        {{m_gen[2]}, "Quick Launch",
            {"Check this option to place a link for the Orvalen", "program in your computer's Quick Launch bar"}},
        {{m_gen[3]}, "Splash Screen", {"Check this option to display a splash", "screen when Orvalen loads"}},
        {{m_gen[4]}, "Popup Help Data",
            {"Check this option to have Orvalen pop up a", "window showing help information when the cursor",
                "is moved over program elements"}},
        {{m_gen[5]}, "Popup Song Data",
            {"Check this option to have Orvalen pop up", "a window showing song titles and length",
                "whenever a new song starts playing, but only", "if the player is minimized or otherwise hidden"}},
        {{m_gen[6]}, "Show On Top",
            {"Check this option to ensure that the music players display",
                "on top of other visible windows on your screen"}},
        {{m_gen[7]}, "Prompt On Exit",
            {"Check this option to have Orvalen display", "a prompt verifying requests to end the program"}},
        {{m_gen[8]}, "Activate Hotkeys",
            {"Check this option to have Orvalen control", "music playback using user-defined hotkeys"}},
        {{m_gen[9]}, "New Version Check",
            {"Check this option to have Orvalen check for a new",
                "program version (once daily) when the program starts"}},
        {{m_autoStart}, "Auto Play",
            {"Check this option to have Orvalen automatically start",
                "the Audio Playlist immediately after the program loads"}},
        {{m_openMinimized}, "Open Minimized",
            {"Check this option to have the music players", "open in a minimized status"}},
        {{m_minToTray}, "Minimize to Tray",
            {"Check this option to have the music players", "minimize to the system tray"}},
        {{m_colorTheme}, "Color Theme",
            {"Click here to select from a list of predefined color themes,",
                "or select 'Custom Colors' to define your own colors.",
                "Color changes affect the appearance of most Orvalen windows."}},
        {{m_colorPattern}, "Color Pattern",
            {"Click here to select from a list of predefined color patterns,",
                "which will determine the gradient color pattern shown on", "most Orvalen windows."}},
        {{m_colorButton[1]}, "Custom Background Color",
            {"Click here to select a custom background color.", "(Suggestion:  Don't use the color black.)"}},
        {{m_colorButton[2]}, "Custom Heading Color",
            {"Click here to select a custom heading color.", "(Suggestion:  Don't use the color black.)"}},
        {{m_colorButton[3]}, "Custom Button Color", {"Click here to select a custom button color."}},
        {{m_sample}, "Color Sample",
            {"Shows a representation of your color and pattern selections.",
                "Click here to show an actual color sample."}},
        {{m_cd[1]}, "CD Song Titles",
            {"Check this option if you wish to have the", "Orvalen CD player attempt to automatically",
                "download song titles from the Internet"}},
        {{m_address1}, "Address",
            {"Enter the web address of a CD song-title server.",
                "(It's strongly recommended that you leave this setting", "as the default.)"}},
        {{m_port1}, "Port",
            {"Enter the port for access to the CD song-title server.",
                "(It's strongly recommended that you leave this setting", "as the default.)"}},
        {{m_resetButton}, "Restore Defaults",
            {"Click here to reset the address and", "port to the original default values"}},
        {{m_cd[2]}, "Use Proxy Server?",
            {"Check this option if your computer uses", "a proxy server to access the Internet"}},
        {{m_address2}, "Address", {"Enter the address of your proxy server."}},
        {{m_port2}, "Port", {"Enter the port for access to your proxy server."}},
        {{m_userName}, "User Name", {"Enter your user name for access to the proxy server."}},
        {{m_password}, "Password", {"Enter your password for access to the proxy server."}},
        {prevNext, "Previous", {"Click here to move to the previous tab"}},
        {nexts, "Next", {"Click here to move to the next tab"}},
        {{m_saveButton}, "Save", {"Click here to save the Orvalen options"}},
        {{m_cancelButton}, "Close/Cancel", {"Click here to close option definitions", "without saving changes"}},
        // Only where windows can be translucent, from here on.
        {{m_frame3}, "Transparency",
            {"Transparency refers to the ability of a display", "to appear as partially transparent, thus",
                "revealing some of what's displayed underneath"}},
        {{m_transCheck[1]}, "Apply to \"popup windows\"?",
            {"Check this option to select \"popup windows\"", "(for song changes and volume changes)",
                "to appear as transparent"}},
        {{m_transCheck[2]}, "Apply to music players?",
            {"Check this option to select music players", "(the audio and CD players)", "to appear as transparent"}},
        {{m_transCheck[3]}, "Apply to Alarm Clock and Sleep Timer?",
            {"Check this option to select the Alarm Clock/Sleep Timer displays", "to appear as transparent"}},
        {{m_transLevel}, "Transparency Level",
            {"Select a level of transparency from 25 percent to 95 percent,", "25 percent being the most transparent"}},
        {{m_upDown3}, "Transparency Level",
            {"Select a level of tranparency from 25 percent to 95 percent,", "25 percent being the most transparent"}},
        {{m_testLevel}, "Test Level",
            {"Click here to view how transparency appears on a sample display.",
                "When the sample display appears, change the \"level\" value until",
                "you find a transparency level you like."}},
    };
    // The number of entries at the end of the table that belong to the hidden Transparency frame:
    // the frame, three boxes, level, spin button and test button. A new entry for that frame must
    // go into this tail and raise the figure; any other entry belongs before it.
    constexpr size_t kLayeredOnly = 7;
    const size_t count = CommonRoutines::LayeredWindowsSupported ? balloons.size() : balloons.size() - kLayeredOnly;
    for (size_t k = 0; k < count; ++k) {
        QStringList lines;
        for (const char* line : balloons[k].lines)
            lines << QString::fromUtf8(line);
        for (QWidget* control : balloons[k].controls) {
            m_balloons->AddInfoBalloon(
                control, QString::fromUtf8(balloons[k].title), lines.join(QStringLiteral("\r\n")));
        }
    }
}

bool OptionsEntry::event(QEvent* e)
{
    // The first activation's steps run as the window shows: the window manager's activation
    // comes later, after an opener has chosen its page, and would take it back to the first.
    const bool activation
        = e->type() == QEvent::WindowActivate || (e->type() == QEvent::Show && FirstActivation && !e->spontaneous());
    // Once the closing has been agreed, a late activation is passed over; Form_Activate would
    // otherwise report the options window as open again. The event still goes on to QWidget
    // afterwards.
    if (activation && !m_closing)
        Form_Activate();
    return QWidget::event(e);
}

// Marks the window as open on each activation, while the steps below run once per window. They are
// held back until the window is shown because they set the focus and choose the page.
void OptionsEntry::Form_Activate()
{
    optionsOpen() = true;
    if (!FirstActivation)
        return;
    FirstActivation = false;
    // "No" means that the options have not been saved in full yet. Apply is then offered without
    // any edit, and because it is enabled, closing the window asks whether to save.
    if (Settings::Read(Settings::OptionsSaved) == QLatin1String("No"))
        m_saveButton->setEnabled(true);
    // Tab 0 may be current already, in which case no signal would come, or it may change and raise
    // one. With the signal blocked, the direct call below runs the handler exactly once in both
    // cases.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(0);
    TabControl_Click(kTabCount - 1);
}

// Shows the page of the current tab, hides and disables the others, then chooses the focus and the
// default button. The page has to be enabled before the focus is set, since a control on a
// disabled page cannot take it.
void OptionsEntry::TabControl_Click(int)
{
    const int cur = m_tabs->currentIndex();
    const int last = kTabCount - 1;
    for (int i = 0; i <= last; ++i) {
        QWidget* page = m_pages[size_t(i)];
        if (i == cur) {
            page->move(TwipsToPixels(QPoint(kTabControl.x() + 60, kTabControl.y() + 285)));
            page->setEnabled(true);
            page->show();
        } else {
            page->hide();
            page->setEnabled(false);
        }
    }
    // The focus is chosen by caption, not by number, so these texts must stay the same as those in
    // kTabCaptions. A page whose caption matches none still shows but gets no focus.
    const QString caption = m_tabs->tabText(cur);
    QWidget* focus = nullptr;
    if (caption == QLatin1String("General"))
        focus = m_gen[1];
    else if (caption == QLatin1String("Hotkeys"))
        FocusHotkeyRow();
    else if (caption == QLatin1String("File Types"))
        focus = m_allAudios;
    else if (caption == QLatin1String("Appearance"))
        focus = m_colorPattern;
    else if (caption == QLatin1String("CDDB"))
        focus = m_cd[1];
    if (focus && focus->isEnabled())
        focus->setFocus();
    // Enter should lead onwards: to ">>" on the earlier pages and, on the last one, to Apply while
    // changes are pending, otherwise to the Cancel button.
    if (cur == last)
        setDefaultButton(m_saveButton->isEnabled() ? m_saveButton : m_cancelButton);
    else
        setDefaultButton(m_nextTab[size_t(cur)]);
    CurrentTab = cur;
}

void OptionsEntry::setDefaultButton(PushButton* button)
{
    if (button)
        button->setDefault(true);
}

// Searches the window's buttons for the one that carries the default mark, and gives null when
// none does.
PushButton* OptionsEntry::DefaultButton() const
{
    for (PushButton* b : findChildren<PushButton*>()) {
        if (b->Default())
            return b;
    }
    return nullptr;
}

// The common end of the edit handlers. The enabled Apply button is itself the flag for pending
// changes: Form_QueryUnload asks when it is on, and Form_Load and a successful save clear it. On
// the last page Apply also becomes the default button, as TabControl_Click would have chosen it.
void OptionsEntry::MarkChanged()
{
    m_saveButton->setEnabled(true);
    if (m_tabs->currentIndex() == kTabCount - 1)
        setDefaultButton(m_saveButton);
    m_cancelButton->setCaption(QStringLiteral("Cancel"));
}

// Gets keys on their release from eventFilter, whichever control has the focus. Keys without a
// case here go to the program-wide handler.
void OptionsEntry::Form_KeyUp(int keyCode, int shift)
{
    const int cur = m_tabs->currentIndex();
    switch (keyCode) {
    case kEscape:
        // Cleared first, so that afterwards it tells whether this very attempt was refused:
        // Form_QueryUnload sets it when the user cancels or the save does not succeed.
        CommonRoutines::UnloadCancelled = false;
        close();
        break;
    case kHome:
        centre();
        break;
    case kPageUp:
        // Stops at the first page instead of wrapping round to the last; PageDown stops at the
        // last page in the same way.
        if (cur >= 1)
            m_tabs->setCurrentIndex(cur - 1);
        break;
    case kPageDown:
        if (cur < kTabCount - 1)
            m_tabs->setCurrentIndex(cur + 1);
        break;
    case kF1:
        HelpButton_Click();
        break;
    case kF2:
        showMinimized();
        break;
    default:
        OrvalenModule::HandleFormKeyDown(this, keyCode, shift, false, false);
        break;
    }
}

// Places the help window across the lower part of the tab control, centred on this window, and
// then shows the text. Sizes and positions are worked out in twips because the help window reports
// its size in them.
void OptionsEntry::HelpButton_Click()
{
    HelpScreen* help = HelpScreen::Load(HelpScreen::kOptionsTextHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double areaHeight = screen ? PixelsToTwips(screen->availableGeometry().height()) : 0;
    // For a window at y = 0 this comes to 240 + 5460 - 1140 = 4560 twips plus the caption height.
    double y = kTabControl.y() + twips(this->y()) + kTabControl.height() + CommonRoutines::SizeForm1CaptionHeight
        - kHelpRaise;
    // A help window that would reach below the usable screen height is moved up until its foot
    // stands on that limit.
    if (areaHeight < y + help->HeightTwips())
        y = areaHeight - help->HeightTwips();
    const double left = twips(x()) + (twips(frameGeometry().width()) - help->WidthTwips()) / 2.0;
    help->move(TwipsToPixels(left), TwipsToPixels(y));
    help->ShowText(services().optionsHelpText());
}

// Each way of closing the window passes through here. The decision and the leave-taking are in
// Form_QueryUnload; this method turns its answer into an accepted or ignored event and gives up
// the object.
void OptionsEntry::closeEvent(QCloseEvent* e)
{
    if (!Form_QueryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
    // From now on Form_QueryUnload answers true at once, so a second close event neither asks
    // again nor writes the position again.
    m_unloaded = true;
    hide();
    // The slot is emptied at once although the object lives on until deleteLater takes effect in
    // the event loop. An instance() in between therefore builds a new window instead of returning
    // this dying one. The comparison keeps a newer window's entry from being cleared.
    if (slot() == this)
        slot() = nullptr;
    deleteLater();
}

// Decides whether the window may close and, if so, does the closing work: position, help window,
// open flag, balloons. The sample and the picker go in either case, before the question is asked.
bool OptionsEntry::Form_QueryUnload()
{
    if (m_unloaded)
        return true;
    // 1. The colour sample goes; the picker hides.
    ColorDemo::Unload();
    if (ColorSelect* picker = ColorSelect::existing())
        picker->close();
    OptionsServices& svc = services();
    // Yes saves first and goes on if that succeeded, No goes on and drops the edits, Cancel stays.
    // saveButton_Click returns false both for a refused entry and for a setting that could not be
    // written, so neither loses the user's input.
    if (m_saveButton->isEnabled()) {
        activateWindow();
        const int answer = OrvalenModule::ShowFormMessage(
            this, kOptionsChangedPrompt, kYesNoCancelQuestion, QStringLiteral("Exit Options Entry"));
        // Apply refusing on Yes keeps the window on its faulty page, edits and all, as Cancel does.
        if (answer == kCancel || (answer == kYes && !saveButton_Click())) {
            // Tells whoever started a larger shutdown that this window refused, so it can stop
            // there.
            CommonRoutines::UnloadCancelled = true;
            activateWindow();
            return false;
        }
    }
    // Set before the remaining steps, because any activation during them would otherwise run
    // Form_Activate and set the open flag again.
    m_closing = true;
    // A minimized window keeps the position stored earlier, since its present one need not be
    // where the user placed it.
    if (!isMinimized()) {
        Settings::Write(Settings::OptionsTop, QString::number(twips(y())));
        Settings::Write(Settings::OptionsLeft, QString::number(twips(x())));
    }
    // The help window is closed if it shows this window's text and standing help is switched off;
    // with another text, or with help kept on, it stays.
    if (HelpScreen* help = HelpScreen::existing()) {
        if (!svc.showHelpEnabled() && help->Text() == svc.optionsHelpText())
            help->Header_FormClose();
    }
    optionsOpen() = false;
    m_balloons->ClearBalloons();
    return true;
}

void OptionsEntry::GenSelection_Click(int index)
{
    // Box 8 also governs the Hotkeys page: its rows and its tab are on or off together with the
    // box. The other boxes have no dependants and just mark the change.
    if (index == 8) {
        const bool on = m_gen[8]->isChecked();
        enableHotkeyRows(on);
        m_tabs->setTabEnabled(1, on);
    }
    MarkChanged();
}

// Minimizing after auto-start makes no sense without auto-start, so switching this off clears and
// disables the other box. Switching it on enables that box but leaves it unchecked.
void OptionsEntry::AutoStart_Click()
{
    const bool on = m_autoStart->isChecked();
    m_openMinimized->setEnabled(on);
    if (!on)
        m_openMinimized->setChecked(false);
    MarkChanged();
}

void OptionsEntry::AllAudios_Click()
{
    // The guard tells a user's click from a change made by AudSelection_Click. Without it,
    // unchecking WAV alone would clear "All audio files", and that in turn would clear the other
    // four types.
    if (FileTypeClickBusy)
        return;
    FileTypeClickBusy = true;
    // Stops at 5 because the hidden Real audio box keeps the state it was loaded with. The change
    // is marked by the boxes themselves: AudSelection_Click calls MarkChanged before it looks at
    // the guard.
    for (int n = 1; n <= 5; ++n)
        m_aud[size_t(n)]->setChecked(m_allAudios->isChecked());
    FileTypeClickBusy = false;
}

// Keeps "All audio files" in step with the single boxes: one unchecked type clears it, and it is
// checked once types 1 to 5 are all on. The edit is marked first so that changes coming from
// AllAudios_Click count as well.
void OptionsEntry::AudSelection_Click(int index)
{
    MarkChanged();
    if (FileTypeClickBusy)
        return;
    FileTypeClickBusy = true;
    if (!m_aud[size_t(index)]->isChecked()) {
        m_allAudios->setChecked(false);
    } else {
        bool all = true;
        for (int n = 1; n <= 5; ++n)
            all = all && m_aud[size_t(n)]->isChecked();
        if (all)
            m_allAudios->setChecked(true);
    }
    FileTypeClickBusy = false;
}

// Lets other code address a check box by control name and number. The number counts for
// GenSelection (1 to 9) and AudSelection (1 to 6) and is ignored for the single boxes; an unknown
// name or number gives null, which the callers pass over.
QCheckBox* OptionsEntry::checkByName(const QString& control, int box) const
{
    if (control == QLatin1String("GenSelection") && box >= 1 && box <= 9)
        return m_gen[size_t(box)];
    if (control == QLatin1String("AutoStart"))
        return m_autoStart;
    if (control == QLatin1String("OpenMinimized"))
        return m_openMinimized;
    if (control == QLatin1String("MinToTray"))
        return m_minToTray;
    if (control == QLatin1String("AudSelection") && box >= 1 && box <= 6)
        return m_aud[size_t(box)];
    if (control == QLatin1String("AllAudios"))
        return m_allAudios;
    return nullptr;
}

// If the state differs, this has the same effect as a click: the box's handler runs and the window
// is marked as changed.
void OptionsEntry::SetCheck(const QString& control, int box, bool checked)
{
    if (QCheckBox* check = checkByName(control, box))
        check->setChecked(checked);
}

void OptionsEntry::SetControlEnabled(const QString& control, bool enabled)
{
    // Box number 0 matches neither numbered group, so this reaches the single boxes: AutoStart,
    // OpenMinimized, MinToTray and AllAudios.
    if (QCheckBox* check = checkByName(control, 0))
        check->setEnabled(enabled);
}

bool OptionsEntry::eventFilter(QObject* watched, QEvent* e)
{
    // The CDDB text fields select their whole text when they take the focus.
    if (e->type() == QEvent::FocusIn) {
        for (QLineEdit* edit : {m_address1, m_address2, m_userName, m_password}) {
            // Delayed to the next pass of the event loop, because a focus gained by a mouse press
            // is followed by the press itself, which places the cursor and would drop a selection
            // made now.
            if (watched == edit)
                QTimer::singleShot(0, edit, &QLineEdit::selectAll);
        }
    }
    // A click anywhere on the small sample opens the full-sized one.
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The sample is covered by its band and labels, so a click usually lands on a child; both
        // cases count. The release has to lie inside the widget, so pressing and then dragging
        // away opens nothing.
        if (w && (w == m_sample || w->parentWidget() == m_sample)
            && w->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint())) {
            ShowColorSample();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        // The window handles each key once, before the control with the focus does.
        return KeyPreview::Preview(this, watched, e, [this](QKeyEvent& key) {
            const int code = platform::ui::VirtualKeyCode(key);
            if (key.type() == QEvent::KeyPress) {
                // PageUp and PageDown turn the pages, on their release: the control a page
                // focuses (a list, a number box) never takes them for its own.
                return code == kPageUp || code == kPageDown;
            }
            // Holding a key down can deliver a series of repeated releases. Passing over them
            // makes one press turn one page, however long it is held.
            if (!key.isAutoRepeat())
                Form_KeyUp(code, platform::ui::ShiftState(key.modifiers()));
            // The key still goes on to the control with the focus; among the keys seen here, just
            // the press of PageUp and PageDown is kept from it.
            return false;
        });
    }
    return QWidget::eventFilter(watched, e);
}

// The Appearance page.

std::array<platform::ui::OleColor, 3> OptionsEntry::selectedColors() const
{
    // Gives background, heading and button colour in that order. For the custom theme they come
    // from the swatches on screen, so unsaved choices count at once; for the others from the theme
    // tables, with 0 (black) where a table has no entry.
    const int t = m_colorTheme->currentIndex();
    if (t == kCustomTheme)
        return {swatchColour(m_swatch[1]), swatchColour(m_swatch[2]), swatchColour(m_swatch[3])};
    return {OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, t).value_or(0),
        OrvalenModule::ThemeEntry(OrvalenModule::ThemeGradientColors, t).value_or(0),
        OrvalenModule::ThemeEntry(OrvalenModule::ThemeButtonColors, t).value_or(0)};
}

// The list counts from 0, while PaintGradient is given a number from 1: the first pattern in the
// list is 1. The stored setting keeps the list's own count, so the two must not be mixed.
int OptionsEntry::selectedPattern() const
{
    return m_colorPattern->currentIndex() + 1;
}

// Brings the whole Appearance page in line with the selected theme. Form_Load calls it directly,
// the list calls it on a change, and the picker calls it after a new custom colour. It ends in
// MarkChanged in each case.
void OptionsEntry::ColorTheme_Click()
{
    const int t = m_colorTheme->currentIndex();
    // 1. The swatches: the edited custom colours, or the theme's own with the buttons off.
    for (int i = 1; i <= 3; ++i) {
        if (t == kCustomTheme) {
            // Taken from CustomColors, not from the swatch, which may have shown another theme's
            // colours in the meantime. The user's own colours thus survive a look at other themes.
            setSwatch(m_swatch[size_t(i)], CustomColors[size_t(i - 1)]);
        } else {
            const OrvalenModule::ThemeTable* tables[] = {&OrvalenModule::ThemeBaseColors,
                &OrvalenModule::ThemeGradientColors, &OrvalenModule::ThemeButtonColors};
            setSwatch(m_swatch[size_t(i)], OrvalenModule::ThemeEntry(*tables[i - 1], t).value_or(0));
        }
        m_colorButton[size_t(i)]->setEnabled(t == kCustomTheme);
    }
    // Must follow the loop: for the custom theme selectedColors() reads the swatches that were
    // just painted, and before that it would return the previous theme's colours.
    const auto colours = selectedColors();
    // 2. The heading band darkens downwards, ten a line.
    platform::ui::OleColor c = colours[1];
    // The first line gets the heading colour itself and each next one a further step of -10, so
    // line k is k steps darker than the top.
    for (int k = 0; k < kBandLines; ++k) {
        m_bandColors[size_t(k)] = c;
        c = CommonRoutines::AdjustColor(c, -10);
    }
    // BandLines just holds a pointer to the array and does not notice the new colours by itself.
    m_band->update();
    // 3. The sample button.
    QPalette pal = m_sampleButton->palette();
    pal.setColor(QPalette::Window, ToQColor(colours[2]));
    pal.setColor(QPalette::WindowText, ToQColor(captionOn(colours[2])));
    m_sampleButton->setPalette(pal);
    // 4.
    PaintSample();
    MarkChanged();
}

void OptionsEntry::ColorPattern_Click()
{
    PaintSample();
    MarkChanged();
}

void OptionsEntry::PaintSample()
{
    // The background goes first, because the captions are then adjusted to what lies behind them.
    OrvalenModule::PaintGradient(m_sample, selectedColors()[0], selectedPattern());
    OrvalenModule::KeepCaptionsReadable(m_sample);
}

// Shows the full-sized sample in the colours and pattern now selected, saved or not.
// Command1_Click uses it too and then makes the sample translucent.
void OptionsEntry::ShowColorSample()
{
    ColorDemo* demo = ColorDemo::Load();
    const double width = twips(frameGeometry().width());
    // Half the difference of the two widths centres the sample on this window: 6000 and 4000 twips
    // give an offset of 1000, and 15 twips are added.
    const double left = twips(x()) + (width - twips(demo->width())) / 2 + 15;
    const double top = twips(y()) + twips(m_sample->y()) + 15;
    demo->move(TwipsToPixels(left), TwipsToPixels(top));
    const auto colours = selectedColors();
    OrvalenModule::PaintGradient(demo, colours[0], selectedPattern());
    OrvalenModule::KeepCaptionsReadable(demo);
    CommonRoutines::DrawFormFrame(demo);
    demo->Header1()->setBackColor(colours[1]);
    demo->closeButton()->setBackColor(colours[2]);
    demo->closeButton()->setForeColor(captionOn(colours[2]));
    demo->show();
    demo->raise();
    demo->activateWindow();
}

void OptionsEntry::ColorButton_Click(int index)
{
    static const char* const captions[]
        = {" Select a Background Color", " Select a Heading Color", " Select a Button Color"};
    // Remembers which colour is being edited, since SetCustomColor receives a colour and no index.
    // It holds 1 to 3, and the captions are looked up one lower.
    WhichColor = index;
    ColorSelect* picker = ColorSelect::Load();
    picker->setColors(swatchColour(m_swatch[size_t(index)]));
    picker->setWindowTitle(QString::fromLatin1(captions[index - 1]));
    picker->SetPosition(index);
    picker->show();
    picker->raise();
    picker->activateWindow();
}

// Called by the picker for the colour chosen in ColorButton_Click. It updates the swatch and the
// working copy but not the sample, which follows when the picker calls ColorTheme_Click. The range
// test passes over a call made before any colour button was pressed. The live theme tables stay as
// they are until Apply.
void OptionsEntry::SetCustomColor(platform::ui::OleColor color)
{
    if (WhichColor < 1 || WhichColor > 3)
        return;
    setSwatch(m_swatch[size_t(WhichColor)], color);
    CustomColors[size_t(WhichColor - 1)] = color;
}

// Reached from both the number box and its spin button, so one step may arrive twice; applying the
// same level again changes nothing. An open sample follows the level as it is edited.
void OptionsEntry::TransLevel_Change()
{
    MarkChanged();
    if (CommonRoutines::ColorSampleShown)
        ApplyTestLevel();
}

void OptionsEntry::ApplyTestLevel()
{
    const double level = m_transLevel->Value();
    // A level typed half-way (9 on the way to 90) is not shown.
    if (level < m_transLevel->MinValue() || level > m_transLevel->MaxValue())
        return;
    if (ColorDemo* demo = ColorDemo::existing())
        Translucent::MakeWindowTranslucent(demo, quint8(CommonRoutines::TranslucentAlphaFor(int(level))));
}

void OptionsEntry::Command1_Click()
{
    ShowColorSample();
    ColorDemo* demo = ColorDemo::existing();
    if (!demo)
        return;
    // Set as soon as the sample is up, so that the user can go back to this window and change the
    // level while the sample stays in view on top.
    demo->SkipDeactivate = true;
    CommonRoutines::SetTopMost(demo, true);
    // Unlike ApplyTestLevel, this takes the level as typed, so the result is held to 0 to 255
    // before it becomes a byte. Without that, 256 would wrap round to 0, a wholly transparent
    // window.
    const int alpha = std::clamp(CommonRoutines::TranslucentAlphaFor(int(m_transLevel->Value())), 0, 255);
    Translucent::MakeWindowTranslucent(demo, quint8(alpha));
}

// The Hotkeys page.

QString OptionsEntry::HotkeyDescription(int hotkeyIndex)
{
    // Each caption, its blanks and its run of dots, by hotkey index.
    struct Caption {
        const char* text;
        int blanks;
        int dots;
    };
    // Ordered by hotkey index, not by the row shown; BuildHotkeyRows looks up the index for each
    // row in HotkeyOrder. Blanks and dots are matched by hand to the width of each caption, so a
    // changed text needs new counts.
    static const Caption captions[kHotkeyRows] = {{"Open/minimize audio playlist", 1, 21},
        {"Open/minimize CD player", 2, 23}, {"Play", 1, 40}, {"Pause (and restart after pausing)", 2, 17},
        {"Stop", 2, 39}, {"Skip to next song in playlist", 1, 22},
        {"Rewind to beginning/skip to previous song in playlist", 1, 2}, {"Jump forward in the current song", 2, 17},
        {"Jump backward in the current song", 2, 15}, {"Switch \"on top\" status of players", 2, 17},
        {"Search for songs in the current playlist", 2, 13}, {"Display song-information \"popup window\"", 2, 10},
        {"Mute/unmute speaker volume", 2, 19}, {"Decrease speaker volume", 2, 22}, {"Increase speaker volume", 2, 23},
        {"Turn sleep timer on/off", 2, 25}, {"Turn alarm clock on/off", 2, 24}, {"Show Orvalen options", 1, 23}};
    // An index outside the table gives a null string, so the caller needs no check of its own.
    if (hotkeyIndex < 0 || hotkeyIndex >= kHotkeyRows)
        return QString();
    const Caption& c = captions[hotkeyIndex];
    QStringList dots;
    for (int i = 0; i < c.dots; ++i)
        dots << QStringLiteral(".");
    // The dots are joined by single blanks. "Play" with 1 blank and 40 dots becomes 4 + 1 + 79 =
    // 84 characters, and the label cuts off whatever passes its width.
    return QString::fromUtf8(c.text) + QString(c.blanks, QLatin1Char(' ')) + dots.join(QLatin1Char(' '));
}

// Builds the rows of the Hotkeys page (check box, dotted caption, "Ctrl+Alt+", letter list), loads
// their stored values and draws the frame around them. Row r belongs to hotkey HotkeyOrder[r], and
// settings are named by that index plus 1. All rows are created at the top edge;
// HotkeysScroll_Change at the end puts them in their places.
void OptionsEntry::BuildHotkeyRows()
{
    QWidget* page = m_pages[1];
    m_hotkeysScroll = new QScrollBar(Qt::Vertical, page);
    m_hotkeysScroll->setObjectName(QStringLiteral("HotkeysScroll"));
    // Two positions are enough: 0 shows the rows from 0 and 1 those from 14, a full window height
    // further down.
    m_hotkeysScroll->setRange(0, 1);
    m_hotkeysScroll->setPageStep(1);
    m_hotkeys = new QWidget(page);
    m_hotkeys->setObjectName(QStringLiteral("Hotkeys"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSizeF(9.75);
    for (int r = 0; r < kHotkeyRows; ++r) {
        const int hotkey = HotkeyOrder[size_t(r)];
        auto* check = new QCheckBox(m_hotkeys);
        check->setObjectName(QStringLiteral("hkeyCheck"));
        controls::SetArrayIndex(check, r);
        controls::MoveTwips(check, 0, 0, 195, 255);
        auto* desc = new QLabel(HotkeyDescription(hotkey), m_hotkeys);
        desc->setObjectName(QStringLiteral("hkeyDesc1"));
        controls::SetArrayIndex(desc, r);
        desc->setTextFormat(Qt::PlainText);
        desc->adjustSize();
        desc->move(TwipsToPixels(270), 0);
        // As wide as its caption, but cut where "Ctrl+Alt+" begins: the dots end there.
        desc->resize(std::min(desc->width(), TwipsToPixels(4200 - 270 - 30)), TwipsToPixels(195));
        auto* ctrlAlt = new QLabel(QStringLiteral("Ctrl+Alt+"), m_hotkeys);
        ctrlAlt->setObjectName(QStringLiteral("hkeyDesc2"));
        controls::SetArrayIndex(ctrlAlt, r);
        controls::MoveTwips(ctrlAlt, 4200, 0, 585, 195);
        // The design's narrower font fitted "Ctrl+Alt+" into 585 twips; ours is condensed to fit.
        QFont narrow = ctrlAlt->font();
        narrow.setPointSizeF(7);
        narrow.setStretch(QFont::SemiCondensed);
        ctrlAlt->setFont(narrow);
        auto* letters = new NewComboBox(m_hotkeys);
        letters->setObjectName(QStringLiteral("Hotkey"));
        controls::SetArrayIndex(letters, r);
        letters->setFont(mono);
        controls::MoveTwips(letters, 4815, 0, 495, 285);
        for (char c = 'A'; c <= 'Z'; ++c)
            letters->AddItem(QString(QLatin1Char(c)));
        for (char c = '1'; c <= '9'; ++c)
            letters->AddItem(QString(QLatin1Char(c)));
        letters->AddItem(QStringLiteral("0"));
        const QString fallback
            = hotkey < OrvalenModule::HotkeyLetters.size() ? OrvalenModule::HotkeyLetters.at(hotkey) : QString();
        const QString stored = RegistryModule::GetRegistrySetting(
            QStringLiteral("Orvalen"), QStringLiteral("Settings"), Settings::HotkeyName(hotkey + 1), fallback, false);
        // An empty stored letter counts as missing and brings back the default, so a row saved
        // without a character shows its default letter the next time.
        letters->setText(stored.isEmpty() ? fallback : stored);
        const QString selected
            = RegistryModule::GetRegistrySetting(QStringLiteral("Orvalen"), QStringLiteral("Settings"),
                Settings::HotkeySelectedName(hotkey + 1), QString::fromLatin1(Settings::kHotkeySelectedDefault), false);
        // A blank entry counts as checked; otherwise IsOn decides.
        check->setChecked(selected.trimmed().isEmpty() || Settings::IsOn(selected));
        // Connected after the stored values are in, so filling the row raises no MarkChanged.
        connect(check, &QCheckBox::toggled, this, &OptionsEntry::MarkChanged);
        connect(letters, &NewComboBox::Change, this, &OptionsEntry::MarkChanged);
        m_hkeyCheck[size_t(r)] = check;
        m_hkeyDesc1[size_t(r)] = desc;
        m_hkeyDesc2[size_t(r)] = ctrlAlt;
        m_hotkey[size_t(r)] = letters;
    }
    // 3. The list window, the scroll bar to its left.
    const int listWidth = 4815 + 495;
    // The rows are children of this widget, which clips them, so those placed above or below its
    // 3780 twips are simply not seen.
    controls::MoveTwips(m_hotkeys, 270 + 180 + 60, 210, listWidth, kHotkeyWindowHeight);
    controls::MoveTwips(m_hotkeysScroll, 180, 210 - 45, 270, kHotkeyWindowHeight + 90);
    // 4. The etched frame, in page coordinates.
    const int x0 = 180 + 270;
    const int y0 = 165;
    // With a list width of 4815 + 495 = 5310 the frame runs from x = 450 to 5835, and from y = 165
    // to 165 + 3780 + 90 = 4035.
    const int x1 = x0 + listWidth + 75;
    const int y1 = y0 + kHotkeyWindowHeight + 90;
    const platform::ui::OleColor grey = Rgb(128, 128, 128);
    const platform::ui::OleColor white = Rgb(255, 255, 255);
    struct Line {
        const char* name;
        int xa, ya, xb, yb;
        platform::ui::OleColor colour;
    };
    // Each side is a grey line with a white one 15 twips beside it, which gives the etched look.
    const Line lines[] = {{"TLine1", x0, y0, x1, y0, grey}, {"TLine2", x0, y0 + 15, x1 - 15, y0 + 15, white},
        {"RLine1", x1, y0, x1, y1, grey}, {"RLine2", x1 + 15, y0 + 15, x1 + 15, y1 + 15, white},
        {"BLine1", x0, y1 - 15, x1, y1 - 15, grey}, {"BLine2", x0, y1, x1 + 15, y1, white}};
    for (const Line& l : lines) {
        auto* line = new QWidget(page);
        line->setObjectName(QLatin1String(l.name));
        const QPoint a = TwipsToPixels(QPoint(l.xa, l.ya));
        const QPoint b = TwipsToPixels(QPoint(l.xb, l.yb));
        // A QRect made from two corner points includes both of them, so a line whose ends share
        // the same y comes out one pixel high, not empty.
        line->setGeometry(QRect(a, b).normalized());
        setGrey(line, l.colour);
        line->show();
    }
    // 5. The letter lists in row order, then the page buttons.
    for (int r = 1; r < kHotkeyRows; ++r)
        QWidget::setTabOrder(m_hotkey[size_t(r - 1)], m_hotkey[size_t(r)]);
    // Tab leads from the last letter list to "<<" and ">>". Each call hooks one control behind
    // another, so the pairs have to be set in this order to form one chain.
    QWidget::setTabOrder(m_hotkey[kHotkeyRows - 1], m_prevTab[1]);
    QWidget::setTabOrder(m_prevTab[1], m_nextTab[1]);
    // Rows come out in the state "Activate hotkeys?" gave the page.
    enableHotkeyRows(m_gen[8]->isChecked());
    // These controls did not exist when the constructor went through the children. The page's two
    // buttons get the filter a second time, which does not double it: Qt moves an already
    // installed filter instead.
    for (QWidget* w : m_pages[1]->findChildren<QWidget*>())
        w->installEventFilter(this);
    connect(m_hotkeysScroll, &QScrollBar::valueChanged, this, &OptionsEntry::HotkeysScroll_Change);
    // 6.
    HotkeysScroll_Change();
}

// May be called before the rows exist, as Form_Load does through GenSelection_Click(8); the first
// missing row ends it, and BuildHotkeyRows calls it again once they are there.
void OptionsEntry::enableHotkeyRows(bool on)
{
    for (int r = 0; r < kHotkeyRows; ++r) {
        if (!m_hotkey[size_t(r)])
            return;
        m_hkeyDesc1[size_t(r)]->setEnabled(on);
        m_hkeyDesc2[size_t(r)]->setEnabled(on);
        m_hotkey[size_t(r)]->setEnabled(on);
    }
}

void OptionsEntry::HotkeysScroll_Change()
{
    // At position 1 the rows start at -3780, so row 14 stands at -3780 + 14 * 270 = 0, the top of
    // the window, and row 13 at -270, out of sight.
    const int first = m_hotkeysScroll->value() == 0 ? 0 : -kHotkeyWindowHeight;
    for (int r = 0; r < kHotkeyRows; ++r)
        PlaceHotkeyRow(r, first + kHotkeyRowStep * r);
    FocusHotkeyRow();
}

// Moves the four parts of a row together and keeps their own x. The two labels sit 30 twips lower
// to line up with the text of the list beside them.
void OptionsEntry::PlaceHotkeyRow(int index, int top)
{
    const size_t r = size_t(index);
    m_hkeyCheck[r]->move(0, TwipsToPixels(top));
    m_hkeyDesc1[r]->move(m_hkeyDesc1[r]->x(), TwipsToPixels(top + 30));
    m_hkeyDesc2[r]->move(m_hkeyDesc2[r]->x(), TwipsToPixels(top + 30));
    m_hotkey[r]->move(m_hotkey[r]->x(), TwipsToPixels(top));
    const bool inside = top >= 0 && top < kHotkeyWindowHeight;
    // A row out of sight leaves the Tab order, so that the focus does not vanish into the clipped
    // part. It gets back its normal policy as soon as it is scrolled into view.
    m_hotkey[r]->setFocusPolicy(inside ? Qt::StrongFocus : Qt::ClickFocus);
}

void OptionsEntry::FocusHotkeyRow()
{
    if (!m_hotkeysScroll)
        return;
    // The first row in view at either scroll position. isVisibleTo asks whether the row would show
    // once the window does, so this works before the window is on screen but does not take the
    // focus while another page is shown.
    NewComboBox* row = m_hotkey[m_hotkeysScroll->value() == 0 ? 0 : 14];
    if (row->isEnabled() && row->isVisibleTo(this))
        row->setFocus();
}

// Compares each row's first character with those of the rows above and stops at the first match.
// DuplicateRow then holds the lower row of the pair, which applyChecks brings into view. A row
// counts whether or not its check box is on.
bool OptionsEntry::FindDuplicateHotkey()
{
    std::array<int, kHotkeyRows> codes {};
    for (int r = 0; r < kHotkeyRows; ++r) {
        const QString text = m_hotkey[size_t(r)]->Text();
        // A row showing no character matches no other row.
        codes[size_t(r)] = text.isEmpty() ? -1 - r : int(text.at(0).unicode());
        for (int j = 0; j < r; ++j) {
            if (codes[size_t(j)] == codes[size_t(r)]) {
                DuplicateRow = r;
                return true;
            }
        }
    }
    return false;
}

// The CDDB page.

void OptionsEntry::cdSelection_Click(int index)
{
    MarkChanged();
    const bool on = m_cd[size_t(index)]->isChecked();
    // Index 1 governs the server fields and index 2 the proxy fields. What was typed stays in the
    // disabled fields and is still saved.
    for (QWidget* field : index == 1 ? m_serverFields : m_proxyFields)
        field->setEnabled(on);
}

void OptionsEntry::Port_Change(NumberBox* port)
{
    MarkChanged();
    // 70000 becomes 65535. If setting the value raises Change again, the second pass finds nothing
    // above the limit and ends there.
    if (port->Value() > kHighestPort)
        port->setValue(kHighestPort);
}

void OptionsEntry::resetButton_Click()
{
    const QString host = services().defaultCddbServer().toLower();
    // Compared without regard to case, and the port likewise set just when it differs, so pressing
    // the button on default values does not mark the window as changed.
    if (m_address1->text().toLower() != host)
        m_address1->setText(host);
    if (m_port1->Value() != kDefaultPort)
        m_port1->setValue(kDefaultPort);
}

// Apply.

bool OptionsEntry::applyChecks()
{
    auto refuse = [this](int tab, const QString& message, QWidget* focus) {
        // The page is switched before anything else: until it is current, its controls count as
        // disabled and the focus test below would fail. Switching sets the page's usual focus, so
        // the faulty field gets it last, after the message has been closed.
        m_tabs->setCurrentIndex(tab);
        MsgDefs::AppMessageBox().MsgBox(message, kExclamation);
        if (focus && focus->isEnabled())
            focus->setFocus();
        return false;
    };
    // An address is required just while its box is checked; an unused server or proxy may stay
    // empty.
    if (m_cd[1]->isChecked() && m_address1->text().isEmpty())
        return refuse(4, QStringLiteral("A CDDB server address must be entered."), m_address1);
    if (m_cd[2]->isChecked() && m_address2->text().isEmpty())
        return refuse(4, QStringLiteral("A CDDB proxy server address must be entered."), m_address2);
    if (FindDuplicateHotkey()) {
        NewComboBox* row = m_hotkey[size_t(DuplicateRow)];
        // The row's place tells whether it is in view. Row 15 in the unscrolled list stands at
        // 4050, which is not below 3780, so the list is scrolled and the row comes to 270.
        const int top = int(std::nearbyint(PixelsToTwips(row->y())));
        if (top < 0)
            m_hotkeysScroll->setValue(0);
        else if (top >= kHotkeyWindowHeight)
            m_hotkeysScroll->setValue(1);
        return refuse(1, QStringLiteral("The same character cannot be used for more than one hotkey."), row);
    }
    return true;
}

// Stores the state of all pages and then carries it into the running program. Nothing is written
// when a check refuses. A setting that cannot be written does not stop the others: its name is
// collected, the rest is applied, and the method returns false, which makes Form_QueryUnload keep
// the window.
bool OptionsEntry::saveButton_Click()
{
    if (!applyChecks())
        return false;
    OptionsServices& svc = services();
    // Every write is checked; what could not be saved is named once at the end.
    QStringList failed;
    auto write = [&failed](const Settings::Setting& setting, const QString& value) {
        if (!Settings::TryWrite(setting, value))
            failed << QLatin1String(setting.name);
    };
    auto oneZero = [](const QAbstractButton* box) { return Settings::OneZeroText(box->isChecked()); };
    // 2.
    svc.closeDialogs();
    // 3.
    AudioOptionsText.clear();
    // Rebuilds the text with one digit per box in the order Form_Load reads them, the hidden Real
    // audio box included, so its loaded state goes back unchanged. The zeros added after these six
    // have no box here.
    for (int n = 1; n <= 6; ++n)
        AudioOptionsText += m_aud[size_t(n)]->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    AudioOptionsText += QStringLiteral("00000000000000");
    write(Settings::AudioOptions, AudioOptionsText);
    // 4.
    const QString program
        = CommonRoutines::ExePath.isEmpty() ? QCoreApplication::applicationFilePath() : CommonRoutines::ExePath;
    // A checked start-up link is written on each Apply, even if it exists, and so takes the
    // present program path. The quick launch link below is touched just when its box and what was
    // found differ.
    if (m_gen[1]->isChecked()) {
        if (!ShortcutMaintenance::SetStartupShortcut(QString(), ShortcutMaintenance::kProductName, program, QString()))
            failed << QStringLiteral("the start-up link");
    } else {
        ShortcutMaintenance::DeleteStartupShortcut(ShortcutMaintenance::kProductName);
    }
    const QString quickLaunch = ShortcutMaintenance::QuickLaunchShortcutExists(ShortcutMaintenance::kProductName);
    const bool quickPresent = ShortcutMaintenance::ShortcutPresent(quickLaunch);
    if (m_gen[2]->isChecked() && !quickPresent) {
        if (!ShortcutMaintenance::SetQuickLaunchShortcut(QString(), QString(), program, QString()))
            failed << QStringLiteral("the quick launch link");
    } else if (!m_gen[2]->isChecked() && quickPresent) {
        QFile::remove(quickLaunch);
    }
    // 5.
    write(Settings::ShowSplashScreen, oneZero(m_gen[3]));
    write(Settings::UpdateCheck, oneZero(m_gen[9]));
    write(Settings::AutoStart, oneZero(m_autoStart));
    write(Settings::ShowPopupHelp, oneZero(m_gen[4]));
    write(Settings::ShowSongChangePopup, oneZero(m_gen[5]));
    write(Settings::KeepOnTop, oneZero(m_gen[6]));
    write(Settings::OpenMinimized, oneZero(m_openMinimized));
    write(Settings::MinToTray, oneZero(m_minToTray));
    write(Settings::EnableHotkeys, oneZero(m_gen[8]));
    write(Settings::ShowExitPrompt, oneZero(m_gen[7]));
    write(Settings::AlarmSnoozeMinutes, QString::number(m_upDown1->Value()));
    write(Settings::AlarmVolume, QString::number(m_upDown2->Value()));
    // 6. Each row under its own hotkey number.
    for (int r = 0; r < kHotkeyRows; ++r) {
        // From the row on screen back to the hotkey's own number: a row showing hotkey index 4 is
        // stored under number 5, the same name BuildHotkeyRows reads.
        const int number = HotkeyOrder[size_t(r)] + 1;
        if (!Settings::TryWriteName(Settings::HotkeySelectedName(number),
                Settings::TrueFalseText(m_hkeyCheck[size_t(r)]->isChecked()), false))
            failed << Settings::HotkeySelectedName(number);
        if (!Settings::TryWriteName(Settings::HotkeyName(number), m_hotkey[size_t(r)]->Text(), false))
            failed << Settings::HotkeyName(number);
    }
    // 7.
    OrvalenModule::ColorTheme = m_colorTheme->currentIndex();
    write(Settings::ColorTheme, QString::number(OrvalenModule::ColorTheme));
    OrvalenModule::ColorPattern = m_colorPattern->currentIndex();
    write(Settings::ColorPattern, QString::number(OrvalenModule::ColorPattern));
    // Stored whichever theme is selected, so custom colours picked earlier survive a switch to a
    // fixed theme.
    write(Settings::CustomColor1, QString::number(CustomColors[0]));
    write(Settings::CustomColor2, QString::number(CustomColors[1]));
    write(Settings::CustomColor3, QString::number(CustomColors[2]));
    // The live tables take the new colours before setMenuColor and, later, recolourWindows run, so
    // whatever they read from these tables is already up to date.
    OrvalenModule::ThemeBaseColors[kCustomTheme] = CustomColors[0];
    OrvalenModule::ThemeGradientColors[kCustomTheme] = CustomColors[1];
    OrvalenModule::ThemeButtonColors[kCustomTheme] = CustomColors[2];
    svc.setMenuColor();
    // 8.
    CommonRoutines::TranslucentPopups = m_transCheck[1]->isChecked();
    write(Settings::TranslucentPopups, Settings::TrueFalseText(CommonRoutines::TranslucentPopups));
    CommonRoutines::TranslucentPlayers = m_transCheck[2]->isChecked();
    write(Settings::TranslucentPlayers, Settings::TrueFalseText(CommonRoutines::TranslucentPlayers));
    CommonRoutines::TranslucentOther = m_transCheck[3]->isChecked();
    write(Settings::TranslucentOther, Settings::TrueFalseText(CommonRoutines::TranslucentOther));
    CommonRoutines::TranslucentLevel = int(m_transLevel->Value());
    // Derived from the level and kept beside it; the two must change together.
    CommonRoutines::TranslucentAlpha = CommonRoutines::TranslucentAlphaFor(CommonRoutines::TranslucentLevel);
    write(Settings::TranslucentLevel, QString::number(CommonRoutines::TranslucentLevel));
    // 9. The password goes to the keyring, or enciphered to its setting; never in clear.
    write(Settings::CddbAccess, oneZero(m_cd[1]));
    write(Settings::CddbProxyServer, oneZero(m_cd[2]));
    write(Settings::CddbServerAddress, m_address1->text());
    write(Settings::CddbServerPort, QString::number(qint64(m_port1->Value())));
    write(Settings::CddbProxyAddress, m_address2->text());
    write(Settings::CddbProxyPort, QString::number(qint64(m_port2->Value())));
    write(Settings::CddbUserName, m_userName->text());
    if (!StoredPassword::SaveCddbPassword(m_password->text()))
        failed << QLatin1String(Settings::CddbPassword.name);
    // 10. OptionsSaved is claimed only when everything before it was saved.
    if (!svc.resetFileAssociations())
        failed << QStringLiteral("the file associations");
    // Writing this mark can fail as well, and then adds itself to the list. That is why the test
    // below is a separate one and not an else: the failure of this last write is reported too.
    if (failed.isEmpty())
        write(Settings::OptionsSaved, QStringLiteral("Yes"));
    if (!failed.isEmpty()) {
        MsgDefs::AppMessageBox().MsgBox(
            QStringLiteral("Some options could not be saved:\r\n%1").arg(failed.join(QStringLiteral(", "))),
            kExclamation);
    }
    // 11.
    if (CommonRoutines::ExitInProgress)
        return failed.isEmpty();
    // 12. A failed save keeps Apply on: the changes are still pending.
    m_saveButton->setEnabled(!failed.isEmpty());
    // 13.
    const std::pair<const char*, const QAbstractButton*> marks[]
        = {{"mnuStartup", m_gen[1]}, {"mnuQuickLaunch", m_gen[2]}, {"mnuSplash", m_gen[3]},
            {"mnuUpdateCheckAtStart", m_gen[9]}, {"mnuAutoStart", m_autoStart}, {"mnuOpenMinimized", m_openMinimized}};
    // The tray entries act as the program's live copy of these options, and Form_Load reads most
    // of them back from there, so they must follow what the boxes show.
    for (const auto& [entry, box] : marks)
        svc.setTrayMark(QLatin1String(entry), box->isChecked());
    // The same dependency as in AutoStart_Click, carried over to the tray menu.
    svc.setTrayEnabled(QStringLiteral("mnuOpenMinimized"), m_autoStart->isChecked());
    CommonRoutines::ShowPopupHelp = m_gen[4]->isChecked();
    svc.setTrayMark(QStringLiteral("mnuHelp"), CommonRoutines::ShowPopupHelp);
    svc.setTrayMark(QStringLiteral("mnuSongChange"), m_gen[5]->isChecked());
    svc.setTrayMark(QStringLiteral("mnuOntop"), m_gen[6]->isChecked());
    svc.setTrayMark(QStringLiteral("mnuMinToTray"), m_minToTray->isChecked());
    // Has to be set before the hotkeys are restarted below, because that step asks the tray mark
    // and not the box.
    svc.setTrayMark(QStringLiteral("mnuHotkeys"), m_gen[8]->isChecked());
    svc.setTrayEnabled(QStringLiteral("mnuHotkeyChange"), m_gen[8]->isChecked());
    svc.setTrayMark(QStringLiteral("mnuExitPrompt"), m_gen[7]->isChecked());
    // 14.
    svc.setPlayersOnTop(svc.trayMark(QStringLiteral("mnuOntop")));
    // 15.
    svc.stopHotkeys();
    // The hotkeys were stopped first in any case, so changed letters take effect: they are started
    // afresh when the option is on and stay off when it is not.
    if (svc.trayMark(QStringLiteral("mnuHotkeys")))
        svc.startHotkeys();
    // 16.
    svc.recolourWindows();
    // 17.
    raise();
    activateWindow();
    m_cancelButton->setCaption(QStringLiteral("Close"));
    // The tab has not changed, so TabControl_Click does not run and the default button is chosen
    // here. On the last page it goes to the Cancel button, now captioned "Close".
    const int cur = m_tabs->currentIndex();
    setDefaultButton(cur == kTabCount - 1 ? m_cancelButton : m_nextTab[size_t(cur)]);
    // 18.
    if (failed.isEmpty() && CloseOnSave)
        close();
    // False tells Form_QueryUnload that something is still unsaved, so a close that began with
    // "Yes" is called off.
    return failed.isEmpty();
}
