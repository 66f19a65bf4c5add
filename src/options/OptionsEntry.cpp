#include "OptionsEntry.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTabBar>

#include <cmath>

#include "controls/chrome/Button.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "help/HelpScreen.h"
#include "platform/ui/KeyCodes.h"
#include "services/CommonRoutines.h"
#include "services/Settings.h"
#include "services/ShortcutMaintenance.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "widgets/ControlArray.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::PixelsToTwips;
using platform::ui::Rgb;
using platform::ui::ToQColor;
using platform::ui::TwipsToPixels;

namespace {

QPointer<OptionsEntry>& slot()
{
    static QPointer<OptionsEntry> window;
    return window;
}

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

constexpr int kEscape = 27;
constexpr int kPageUp = 33;
constexpr int kPageDown = 34;
constexpr int kHome = 36;
constexpr int kF1 = 112;
constexpr int kF2 = 113;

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

int twips(int pixels)
{
    return int(std::nearbyint(PixelsToTwips(pixels)));
}

void setGrey(QWidget* w, platform::ui::OleColor colour)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, ToQColor(colour));
    pal.setColor(QPalette::Button, ToQColor(colour));
    w->setPalette(pal);
}

// A stored number, or nothing for a text that is no number (that load step is passed over).
std::optional<int> storedNumber(const Settings::Setting& setting, const QString& defaultValue = QString())
{
    bool ok = false;
    const QString text = defaultValue.isNull() ? Settings::Read(setting) : Settings::Read(setting, defaultValue);
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return int(std::nearbyint(value));
}

} // namespace

OptionsServices& OptionsEntry::services()
{
    static OptionsServices s;
    return s;
}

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

bool OptionsEntry::Unload()
{
    OptionsEntry* window = slot();
    return !window || window->close();
}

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
    // The window sees every key before its controls.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    Form_Load();
}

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
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(TwipsToPixels(twips));
    return label;
}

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
    frame->lower();

    for (int i = 0; i < kTabCount; ++i) {
        auto* page = new QWidget(this);
        page->setObjectName(QStringLiteral("Container"));
        controls::SetArrayIndex(page, i);
        page->setGeometry(TwipsToPixels(kPage));
        page->setEnabled(false);
        page->hide();
        m_pages[size_t(i)] = page;
        if (i > 0) {
            auto* prev = new PushButton(QStringLiteral("<<"), page);
            prev->setObjectName(QStringLiteral("prevTab"));
            controls::SetArrayIndex(prev, i);
            prev->setGeometry(TwipsToPixels(kPrevTab));
            prev->setBackColor(kButtons);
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
    connect(m_saveButton, &PushButton::Click, this, [] { services().apply(); });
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
    for (int i = 1; i <= 9; ++i, top += kRowStep) {
        m_gen[size_t(i)] = makeCheck(
            page, "GenSelection", i, QString::fromUtf8(captions[i - 1]), QRect(kRowLeft, top, kRowWidth, kRowHeight));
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
    for (const NumberRow& row : rows) {
        makeLabel(page, row.label, QString::fromUtf8(row.labelText), QRect(kRowLeft, top + 30, 3000, kRowHeight));
        auto* box = new NumberBox(page);
        box->setObjectName(QLatin1String(row.box));
        box->setFormat(QString::fromLatin1(row.format));
        box->setMinValue(1);
        box->setMaxValue(row.max);
        box->setUseMaxMinValues(true);
        box->setPositiveOnly(true);
        controls::MoveTwips(box, 3360, top, 600, 285);
        auto* spin = new UpDown(page);
        spin->setObjectName(QLatin1String(row.spin));
        spin->setMin(1);
        spin->setMax(row.max);
        spin->setIncrement(1);
        controls::MoveTwips(spin, 3960, top, 240, 285);
        spin->setBuddy(box);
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

void OptionsEntry::centre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const double outerHeight = kClientHeight + CommonRoutines::SizeForm2CaptionHeight;
    const double outerWidth = kClientWidth + CommonRoutines::SizeForm2BorderWidth;
    move(TwipsToPixels((PixelsToTwips(area.width()) - outerWidth) / 2),
        TwipsToPixels((PixelsToTwips(area.height()) - outerHeight) / 2));
}

void OptionsEntry::Form_Load()
{
    OptionsServices& svc = services();
    // 1. The stored position, kept even when it is off the screen; centred only when missing.
    centre();
    {
        const std::optional<int> top = storedNumber(Settings::OptionsTop, QString::number(twips(y())));
        const std::optional<int> left = storedNumber(Settings::OptionsLeft, QString::number(twips(x())));
        move(left ? TwipsToPixels(*left) : x(), top ? TwipsToPixels(*top) : y());
    }
    // 2. Fixed colours (set at construction). 6.
    FirstActivation = true;
    FileTypeClickBusy = false;
    // 7. The file types.
    AudioOptionsText
        = Settings::Read(Settings::AudioOptions, QString::fromLatin1(Settings::kAudioOptionsDefaultAtOptions));
    for (int n = 1; n <= 6; ++n) {
        if (n <= AudioOptionsText.size())
            m_aud[size_t(n)]->setChecked(AudioOptionsText.at(n - 1) == QLatin1Char('1'));
    }
    // 8. The two launchers.
    m_gen[1]->setChecked(ShortcutMaintenance::ShortcutPresent(
        ShortcutMaintenance::StartupShortcutExists(ShortcutMaintenance::kProductName)));
    m_gen[2]->setChecked(ShortcutMaintenance::ShortcutPresent(
        ShortcutMaintenance::QuickLaunchShortcutExists(ShortcutMaintenance::kProductName)));
    // 9. From the tray marks.
    m_gen[3]->setChecked(svc.trayMark(QStringLiteral("mnuSplash")));
    m_openMinimized->setChecked(svc.trayMark(QStringLiteral("mnuOpenMinimized")));
    if (!svc.trayMark(QStringLiteral("mnuAutoStart"))) {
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
    if (const auto volume = storedNumber(Settings::AlarmVolume))
        m_upDown2->setValue(*volume);
    // 11.
    m_gen[8]->setChecked(svc.trayMark(QStringLiteral("mnuHotkeys")));
    m_gen[9]->setChecked(svc.trayMark(QStringLiteral("mnuUpdateCheckAtStart")));
    // 12. Box 8's handler runs whether or not the value changed, then the hotkey rows.
    GenSelection_Click(8);
    svc.buildHotkeyRows(m_pages[1]);
    // 15.
    QCoreApplication::processEvents();
    // 16. The window opens unchanged.
    m_saveButton->setEnabled(false);
    m_cancelButton->setCaption(QStringLiteral("Close"));
    // 18.
    CurrentTab = -1;
}

bool OptionsEntry::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && !m_closing)
        Form_Activate();
    return QWidget::event(e);
}

void OptionsEntry::Form_Activate()
{
    optionsOpen() = true;
    if (!FirstActivation)
        return;
    FirstActivation = false;
    if (Settings::Read(Settings::OptionsSaved) == QLatin1String("No"))
        m_saveButton->setEnabled(true);
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(0);
    TabControl_Click(kTabCount - 1);
}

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
    const QString caption = m_tabs->tabText(cur);
    QWidget* focus = nullptr;
    if (caption == QLatin1String("General"))
        focus = m_gen[1];
    else if (caption == QLatin1String("File Types"))
        focus = m_allAudios;
    else
        focus = m_pages[size_t(cur)]->findChild<QWidget*>();
    if (focus && focus->isEnabled())
        focus->setFocus();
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

PushButton* OptionsEntry::DefaultButton() const
{
    for (PushButton* b : findChildren<PushButton*>()) {
        if (b->Default())
            return b;
    }
    return nullptr;
}

void OptionsEntry::MarkChanged()
{
    m_saveButton->setEnabled(true);
    if (m_tabs->currentIndex() == kTabCount - 1)
        setDefaultButton(m_saveButton);
    m_cancelButton->setCaption(QStringLiteral("Cancel"));
}

void OptionsEntry::Form_KeyUp(int keyCode, int shift)
{
    const int cur = m_tabs->currentIndex();
    switch (keyCode) {
    case kEscape:
        CommonRoutines::UnloadCancelled = false;
        close();
        break;
    case kHome:
        centre();
        break;
    case kPageUp:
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
        services().handleFormKeyDown(this, keyCode, shift);
        break;
    }
}

void OptionsEntry::HelpButton_Click()
{
    HelpScreen* help = HelpScreen::Load(HelpScreen::kOptionsTextHeight);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double areaHeight = screen ? PixelsToTwips(screen->availableGeometry().height()) : 0;
    double y = kTabControl.y() + twips(this->y()) + kTabControl.height() + CommonRoutines::SizeForm1CaptionHeight
        - kHelpRaise;
    if (areaHeight < y + help->HeightTwips())
        y = areaHeight - help->HeightTwips();
    const double left = twips(x()) + (twips(frameGeometry().width()) - help->WidthTwips()) / 2.0;
    help->move(TwipsToPixels(left), TwipsToPixels(y));
    help->ShowText(services().optionsHelpText());
}

void OptionsEntry::closeEvent(QCloseEvent* e)
{
    if (!Form_QueryUnload()) {
        e->ignore();
        return;
    }
    e->accept();
    m_unloaded = true;
    hide();
    if (slot() == this)
        slot() = nullptr;
    deleteLater();
}

bool OptionsEntry::Form_QueryUnload()
{
    if (m_unloaded)
        return true;
    OptionsServices& svc = services();
    if (m_saveButton->isEnabled()) {
        activateWindow();
        const int answer = MsgDefs::AppMessageBox().MsgBox(
            kOptionsChangedPrompt, kYesNoCancelQuestion, QStringLiteral("Exit Options Entry"));
        // Apply refusing on Yes keeps the window on its faulty page, edits and all, as Cancel does.
        if (answer == kCancel || (answer == kYes && !svc.apply())) {
            CommonRoutines::UnloadCancelled = true;
            activateWindow();
            return false;
        }
    }
    m_closing = true;
    if (!isMinimized()) {
        Settings::Write(Settings::OptionsTop, QString::number(twips(y())));
        Settings::Write(Settings::OptionsLeft, QString::number(twips(x())));
    }
    if (HelpScreen* help = HelpScreen::existing()) {
        if (!svc.showHelpEnabled() && help->Text() == svc.optionsHelpText())
            help->Header_FormClose();
    }
    optionsOpen() = false;
    return true;
}

void OptionsEntry::GenSelection_Click(int index)
{
    if (index == 8) {
        const bool on = m_gen[8]->isChecked();
        services().enableHotkeyRows(on);
        m_tabs->setTabEnabled(1, on);
    }
    MarkChanged();
}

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
    if (FileTypeClickBusy)
        return;
    FileTypeClickBusy = true;
    for (int n = 1; n <= 5; ++n)
        m_aud[size_t(n)]->setChecked(m_allAudios->isChecked());
    FileTypeClickBusy = false;
}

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

void OptionsEntry::SetCheck(const QString& control, int box, bool checked)
{
    if (QCheckBox* check = checkByName(control, box))
        check->setChecked(checked);
}

void OptionsEntry::SetControlEnabled(const QString& control, bool enabled)
{
    if (QCheckBox* check = checkByName(control, 0))
        check->setEnabled(enabled);
}

bool OptionsEntry::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(e);
        QWidget* receiver = QApplication::focusWidget();
        if (!key->isAutoRepeat() && (watched == receiver || (!receiver && watched == this)))
            Form_KeyUp(platform::ui::VirtualKeyCode(*key), platform::ui::ShiftState(key->modifiers()));
    }
    return QWidget::eventFilter(watched, e);
}
