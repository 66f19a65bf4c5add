/*
 * Shows one About box at a time, modal or modeless, whose pointer sits in a file-local slot that
 * creation fills and unloading empties. The constructor lays the controls out in twips, then fills
 * in texts and theme colours, and installs the box as an application-wide event filter. Key
 * releases and link clicks arrive through that filter. The OK button, Esc, the dialog's reject and
 * loss of activation all end in unloadThis(), which closes the box and schedules its deletion.
 * Links and the update button go through a replaceable table of functions, whose default opener
 * starts xdg-open.
 */
#include "frmAbout.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include "platform/process/ProcessStart.h"
#include "platform/ui/KeyCodes.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/OutsideCommands.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using platform::ui::TwipsToPixels;

namespace {

// Returned by reference so that callers can fill or clear it. The QPointer also becomes null by
// itself if the box is deleted in another way.
QPointer<frmAbout>& slot()
{
    static QPointer<frmAbout> box;
    return box;
}

constexpr int kVersionMajor = ORVALEN_VERSION_MAJOR;
constexpr int kVersionMinor = ORVALEN_VERSION_MINOR;

// Sizes and positions are in twips and become pixels only where a widget is placed.
constexpr int kClientWidth = 5610;
constexpr int kClientHeight = 4155;
constexpr int kMargin = 240;
constexpr int kLineHeight = 255;
constexpr int kButtonWidth = 1335;
constexpr int kButtonHeight = 375;
constexpr int kPanelInset = 120;
// The panel is this much lighter than the theme's background.
constexpr int kPanelLighten = 30;
constexpr int kEscape = 27;
constexpr int kExclamation = 48;

// The desktop opens the address; its opener's exit status tells whether it could.
void openWithDesktop(const QString& address, const std::function<void()>& failed)
{
    // Owned by the application and not by the box, so the opener can outlive a box that closes
    // meanwhile. The two handlers below delete it.
    auto* process = new QProcess(QCoreApplication::instance());
    // A process that failed to start never emits finished, so it is reported and deleted here.
    // Other errors are left to the finished handler; reporting a crash here as well would call
    // failed twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            failed();
        }
    });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            failed();
    });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    platform::process::prepare(*process);
    process->start(QStringLiteral("xdg-open"), {address});
}

} // namespace

// Hands out a reference to the one shared table, so a caller can put its own functions in. Until
// then the version check does nothing.
AboutServices& frmAbout::services()
{
    static AboutServices s {[] {}, &openWithDesktop};
    return s;
}

// Creates the box when the slot is empty, which it is again as soon as an earlier box starts to
// unload.
frmAbout* frmAbout::instance()
{
    if (!slot())
        slot() = new frmAbout;
    return slot();
}

// Never creates a box; the result is null when none is open.
frmAbout* frmAbout::existing()
{
    return slot();
}

void frmAbout::ShowModeless()
{
    if (CommonRoutines::ExitInProgress)
        return;
    frmAbout* box = instance();
    box->setModal(false);
    box->show();
    box->raise();
    box->activateWindow();
}

void frmAbout::ShowModal()
{
    // exec() returns once unloadThis() has called done(); the wait object below lives until then.
    QPointer<frmAbout> box = instance();
    // A modal box: commands from outside act once it is closed.
    const OutsideCommands::Wait wait;
    box->exec();
}

void frmAbout::Unload()
{
    if (frmAbout* box = slot())
        box->unloadThis();
}

QString frmAbout::VersionText(int major, int minor)
{
    return QStringLiteral("Version %1.%2").arg(major).arg(minor);
}

QString frmAbout::DescriptionText()
{
    return QStringLiteral(
        "Orvalen is an easy-to-use program for playing your favorite music CDs and audio files (MP3s, WAVs, and "
        "other popular formats).  In addition, extremely flexible playlists can be created to provide hours of "
        "listening enjoyment.  While music is playing, the program can reside in the task tray, conveniently out "
        "of your way.  Hotkeys allow control of music playback with simple keystrokes.");
}

frmAbout::frmAbout()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral(" About"));
    setFixedSize(TwipsToPixels(QSize(kClientWidth, kClientHeight)));
    const int width = kClientWidth - 2 * kMargin;
    // 4155 - 375 - 225 = 3555, so the panel, 3555 - 240 = 3315 high from 120, ends at 3435, 120
    // twips above the buttons.
    const int buttonTop = kClientHeight - kButtonHeight - 225;

    // The texts stand on a lighter panel: the background pattern fades to black, which no text
    // colour reads well on everywhere.
    m_textPanel = new QWidget(this);
    // Created before the labels: later siblings stack above earlier ones, so the panel does not
    // cover the texts.
    m_textPanel->setObjectName(QStringLiteral("TextPanel"));
    // Without this a plain child widget would not paint the Window colour that Form_Load() gives
    // its palette.
    m_textPanel->setAutoFillBackground(true);
    m_textPanel->setGeometry(
        TwipsToPixels(QRect(kPanelInset, kPanelInset, kClientWidth - 2 * kPanelInset, buttonTop - 2 * kPanelInset)));

    m_lblTitle = makeLabel("lblTitle", QRect(kMargin, 180, width, 420), QString());
    QFont titleFont = m_lblTitle->font();
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    m_lblTitle->setFont(titleFont);
    m_lblVersion = makeLabel("lblVersion", QRect(kMargin, 630, width, kLineHeight), QString());
    m_lblDescription = makeLabel("lblDescription", QRect(kMargin, 1020, width, 1500), QString());
    m_lblDescription->setWordWrap(true);
    m_lblDisclaimer = makeLabel("lblDisclaimer", QRect(kMargin, 2580, width, kLineHeight),
        QStringLiteral("Please send any comments or suggestions to:"));
    m_label1 = makeLabel("Label1", QRect(kMargin, 2880, 960, kLineHeight), QStringLiteral("Web site:"));
    m_webLink = makeLink(
        "WebLink", QRect(1260, 2880, 3400, kLineHeight), kWebAddress, QStringLiteral(" Visit the Kestrune web site "));
    m_emailLink = makeLink("EmailLink", QRect(1260, 3150, 3400, kLineHeight), kEmailAddress,
        QStringLiteral(" Send an e-mail to Kestrune "));

    m_cmdSysInfo = new PushButton(QStringLiteral("Update Check"), this);
    m_cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    // The left edge is 5610 - 240 - 2670 - 120 = 2580. The button ends at 3915, which leaves 120
    // twips before the OK button at 4035.
    controls::MoveTwips(
        m_cmdSysInfo, kClientWidth - kMargin - 2 * kButtonWidth - 120, buttonTop, kButtonWidth, kButtonHeight);
    m_cmdOK = new PushButton(QStringLiteral("&OK"), this);
    m_cmdOK->setObjectName(QStringLiteral("cmdOK"));
    m_cmdOK->setDefault(true);
    controls::MoveTwips(m_cmdOK, kClientWidth - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    connect(m_cmdOK, &PushButton::Click, this, &frmAbout::cmdOK_Click);
    connect(m_cmdSysInfo, &PushButton::Click, this, &frmAbout::cmdSysInfo_Click);
    for (PushButton* button : {m_cmdOK, m_cmdSysInfo})
        connect(
            button, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });
    // Needs the labels and the panel to exist, since it sets their texts and colours.
    Form_Load();
    CommonRoutines::CentreInWorkArea(this);
    // Key preview: keys released on any of its controls reach the box first.
    qApp->installEventFilter(this);
}

frmAbout::~frmAbout()
{
    // qApp is null if the application object has already gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

QLabel* frmAbout::makeLabel(const char* name, const QRect& twips, const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(TwipsToPixels(twips));
    return label;
}

QLabel* frmAbout::makeLink(const char* name, const QRect& twips, const QString& address, const QString& tip)
{
    QLabel* link = makeLabel(name, twips, address);
    link->setToolTip(tip);
    link->setCursor(Qt::PointingHandCursor);
    QFont font = link->font();
    font.setUnderline(true);
    link->setFont(font);
    QPalette pal = link->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 192));
    link->setPalette(pal);
    // A QLabel has no click signal, so clicks are taken from mouse releases in eventFilter().
    link->installEventFilter(this);
    return link;
}

void frmAbout::Form_Load()
{
    setWindowTitle(kCaption);
    m_lblTitle->setText(kTitle);
    m_lblVersion->setText(VersionText(kVersionMajor, kVersionMinor));
    m_lblDescription->setText(DescriptionText() + QLatin1Char('\n'));
    OrvalenModule::ApplyDialogColors(this);
    // With no entry for the current theme the panel keeps the palette it has.
    if (const auto base = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme)) {
        QPalette pal = m_textPanel->palette();
        pal.setColor(QPalette::Window, platform::ui::ToQColor(CommonRoutines::AdjustColor(*base, kPanelLighten)));
        m_textPanel->setPalette(pal);
    }
}

// The subject reuses the version label's text, so Form_Load() must have run. Encoding keeps its
// spaces and comma valid in the address: ", " becomes "%2C%20".
QString frmAbout::MailAddress() const
{
    const QString subject = kTitle + QStringLiteral(", ") + m_lblVersion->text();
    return QStringLiteral("mailto:") + m_emailLink->text() + QStringLiteral("?subject=")
        + QString::fromLatin1(QUrl::toPercentEncoding(subject));
}

void frmAbout::WebLink_Click()
{
    // Without a handler for the address nothing is said: the opener's answer is not needed.
    services().openAddress(m_webLink->text(), [] {});
}

void frmAbout::EmailLink_Click()
{
    // The box may be gone (it closes when it loses the activation) before the opener answers.
    services().openAddress(MailAddress(), [] { MsgDefs::AppMessageBox().MsgBox(kMailFailedText, kExclamation); });
}

void frmAbout::cmdOK_Click()
{
    unloadThis();
}

void frmAbout::cmdSysInfo_Click()
{
    services().versionCheck();
}

void frmAbout::Form_KeyUp(int keyCode)
{
    if (keyCode == kEscape)
        unloadThis();
}

void frmAbout::Form_Deactivate()
{
    unloadThis();
}

// QDialog calls this when the window is closed by its title bar button. The base version would
// only hide the box; this one also frees the slot and deletes it.
void frmAbout::reject()
{
    unloadThis();
}

bool frmAbout::event(QEvent* e)
{
    if (e->type() == QEvent::WindowDeactivate && isVisible() && !m_unloading) {
        // After the event: a window must not go away inside its own activation change.
        QPointer<frmAbout> self = this;
        QMetaObject::invokeMethod(
            this,
            [self] {
                // By the time the queued call runs the box may have been deleted or activated
                // again; in both cases nothing is closed.
                if (self && !self->isActiveWindow())
                    self->Form_Deactivate();
            },
            Qt::QueuedConnection);
    }
    return QDialog::event(e);
}

void frmAbout::keyPressEvent(QKeyEvent* e)
{
    // Esc closes the box as it is released (its key-up handler); the dialog's own reject on the
    // press would close it before.
    if (e->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(e);
}

// As a filter on qApp this sees events of the application's other windows too, so each branch must
// check whom the event concerns. Returning true keeps the event from its target.
bool frmAbout::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyRelease) {
        // The box handles each key once, before the control with the focus does; a release whose
        // press went to another window is none of its business.
        return KeyPreview::Preview(this, watched, e, [this](QKeyEvent& key) {
            // A held key sends repeated releases; only the real one counts.
            if (!key.isAutoRepeat())
                Form_KeyUp(platform::ui::VirtualKeyCode(key));
            // True once Esc has started the unloading, false after other keys.
            return m_unloading;
        });
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        if (watched == m_webLink) {
            WebLink_Click();
            return true;
        }
        if (watched == m_emailLink) {
            EmailLink_Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Can be reached twice for one closing, for example when hiding the box deactivates it, so the
// flag is set before anything else and later calls return at once.
void frmAbout::unloadThis()
{
    if (m_unloading)
        return;
    m_unloading = true;
    // Emptied now and not at deletion, so that instance() builds a new box instead of returning
    // this dying one.
    if (slot() == this)
        slot() = nullptr;
    // done() ends a modal run; a box shown not modal is only hidden by it.
    done(QDialog::Rejected);
    // Deletion waits for the event loop, because the callers are often handlers of this box or its
    // buttons that still have to return through it.
    deleteLater();
}
