/*
 * Shows a piece of help text in a frameless window of its own, with at most one current window
 * held in a shared guarded pointer. Load finds or builds that window and fits the button and the
 * window to the text box's height; ShowText then fills and raises it, and ShowCentred does both
 * with a move in between. The header, the button, Esc and a system close end in Form_Unload, which
 * undoes what activation did to the shell and schedules deletion. Colours are applied late, from a
 * flag that Load sets and a resize or restore consumes.
 */
#include "HelpScreen.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>

#include <cmath>

#include "controls/chrome/NewHeader.h"
#include "platform/ui/KeyCodes.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/CommonGeometry.h"
#include "widgets/KeyPreview.h"
#include "widgets/PushButton.h"
#include "widgets/TwipsGeometry.h"

using controls::MoveTwips;
using controls::SetHeightTwips;
using controls::SetTopTwips;
using platform::ui::PixelsToTwips;
using platform::ui::TwipsToPixels;

namespace {

// Returned by reference because instance() and Form_Unload both assign to it. The QPointer turns
// null by itself if the window is destroyed some other way.
QPointer<HelpScreen>& slot()
{
    static QPointer<HelpScreen> window;
    return window;
}

// The text box's left and right margins are equal.
constexpr int kClientWidth = HelpScreen::kTextLeft * 2 + HelpScreen::kTextWidth;
constexpr int kButtonWidth = 1215;
constexpr int kButtonHeight = 375;
constexpr int kIconSize = 240;
constexpr int kIconLeft = 75;
constexpr int kIconTop = 60;
// The text box is this much lighter than the window's background.
constexpr int kTextLighten = 30;
constexpr int kEscape = 27;
constexpr int kF2 = 113;

} // namespace

// One shared, writable set of callbacks: what a caller assigns through this reference is what the
// window calls from then on.
HelpScreenServices& HelpScreen::services()
{
    static HelpScreenServices s;
    return s;
}

// Form_Unload empties the slot, so a call after a close builds a fresh window even while the old
// one still awaits its deletion.
HelpScreen* HelpScreen::instance()
{
    if (!slot())
        slot() = new HelpScreen;
    return slot();
}

// Null when no window is current; unlike instance(), it never builds one.
HelpScreen* HelpScreen::existing()
{
    return slot();
}

HelpScreen::HelpScreen()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("HelpScreen"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvalen-16.png")));

    m_header = new NewHeader(this);
    m_header->setObjectName(QStringLiteral("Header"));
    m_header->setCaption(QStringLiteral("Orvalen Help"));
    m_header->setFormHandle(this);
    MoveTwips(m_header, 0, 0, kClientWidth, NewHeader::kHeight);
    connect(m_header, &NewHeader::FormMinimize, this, &HelpScreen::Header_FormMinimize);
    connect(m_header, &NewHeader::FormClose, this, &HelpScreen::Header_FormClose);

    // Made after the header, so it stacks above it where the two overlap and gets the clicks
    // there.
    m_iconImage = new QLabel(this);
    m_iconImage->setObjectName(QStringLiteral("IconImage"));
    m_iconImage->setPixmap(windowIcon().pixmap(TwipsToPixels(kIconSize)));
    m_iconImage->setScaledContents(true);
    MoveTwips(m_iconImage, kIconLeft, kIconTop, kIconSize, kIconSize);
    m_iconImage->installEventFilter(this);

    m_helpText = new QPlainTextEdit(this);
    m_helpText->setObjectName(QStringLiteral("HelpText"));
    m_helpText->setReadOnly(true);
    // A read-only text shows no caret; the keys still scroll it.
    m_helpText->setCursorWidth(0);
    m_helpText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_helpText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_helpText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MoveTwips(m_helpText, kTextLeft, kTextTop, kTextWidth, kTextHeight);
    m_helpText->installEventFilter(this);

    m_closeButton = new PushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    MoveTwips(m_closeButton, (kClientWidth - kButtonWidth) / 2.0, kTextHeight + kCloseButtonOffset, kButtonWidth,
        kButtonHeight);
    m_closeButton->installEventFilter(this);
    connect(m_closeButton, &PushButton::Click, this, &HelpScreen::Header_FormClose);
    connect(
        m_closeButton, &PushButton::KeyDown, this, [](int keyCode, int) { CommonRoutines::TabToNextControl(keyCode); });

    resize(TwipsToPixels(QSize(kClientWidth, kTextHeight + kHeightAllowance)));
    installEventFilter(this);
}

// Without a height the text box keeps the one it has, which in a reused window is that of the
// previous Load.
HelpScreen* HelpScreen::Load(std::optional<int> textHeightTwips)
{
    HelpScreen* help = instance();
    // Marks the colours stale; Form_Resize applies them at the next resize or restore.
    help->setColorsChanged(true);
    if (textHeightTwips)
        SetHeightTwips(help->m_helpText, *textHeightTwips);
    // Read back from the widget, not from the argument: the box has a whole number of pixels, and
    // the button and window must follow the height it really got.
    const int h = int(std::nearbyint(PixelsToTwips(help->m_helpText->height())));
    SetTopTwips(help->m_closeButton, h + kCloseButtonOffset);
    // The window's height counts its caption and borders; ours are drawn inside, so the window
    // itself is the client part of that height.
    SetHeightTwips(help, h + kHeightAllowance);
    return help;
}

void HelpScreen::ShowText(const QString& text)
{
    // Kept apart from the text box because Form_Unload compares it whole, and the box may hand
    // back different line breaks from those it was given.
    m_text = text;
    m_helpText->setPlainText(text);
    // Opened again while minimised, it comes back up.
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HelpScreen::ShowCentred(const QString& text)
{
    HelpScreen* help = Load();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const double caption = CommonRoutines::SizeForm1CaptionHeight;
    // HeightTwips already counts the caption, and taking it off once more puts the window above
    // the true middle. With an area of 12000, a height of 6000 and a caption of 300, top is 3000 -
    // 300 = 2700.
    const double top = (PixelsToTwips(area.height()) - help->HeightTwips()) / 2 - caption;
    const double left = (PixelsToTwips(area.width()) - help->WidthTwips()) / 2;
    // Moved before it is shown, so a new window doesn't appear elsewhere first. The offsets count
    // from the available area's corner, which a taskbar can shift from the screen's.
    help->move(area.topLeft() + QPoint(TwipsToPixels(left), TwipsToPixels(top)));
    help->ShowText(text);
}

// Adds a caption that the frameless window doesn't have, so the result exceeds the widget's real
// height; WidthTwips does the same with two borders.
int HelpScreen::HeightTwips() const
{
    return int(std::nearbyint(PixelsToTwips(height()))) + CommonRoutines::SizeForm1CaptionHeight;
}

int HelpScreen::WidthTwips() const
{
    return int(std::nearbyint(PixelsToTwips(width()))) + 2 * CommonRoutines::SizeForm1BorderWidth;
}

void HelpScreen::ChangeColors()
{
    m_colorsChanged = false;
    OrvalenModule::ApplyFormColors(this);
    const auto base = OrvalenModule::ThemeEntry(OrvalenModule::ThemeBaseColors, OrvalenModule::ColorTheme);
    if (!base)
        return;
    // Comes after ApplyFormColors so that the lighter shade is the one that stays. With no entry
    // for the theme, the box keeps what it has.
    QPalette pal = m_helpText->palette();
    pal.setColor(QPalette::Base, platform::ui::ToQColor(CommonRoutines::AdjustColor(*base, kTextLighten)));
    m_helpText->setPalette(pal);
}

void HelpScreen::Header_FormMinimize()
{
    showMinimized();
}

void HelpScreen::Header_FormClose()
{
    Form_Unload();
}

void HelpScreen::Form_Activate()
{
    // Repeated at each activation; Form_Unload enables it again.
    services().setShowHelpEnabled(false);
    m_helpText->setFocus();
}

void HelpScreen::Form_Resize()
{
    // While minimised the flag stays set, so the restore that reaches here through changeEvent
    // still recolours.
    if (!isMinimized() && m_colorsChanged)
        ChangeColors();
}

void HelpScreen::Form_KeyUp(int keyCode)
{
    if (keyCode == kEscape)
        Form_Unload();
    else if (keyCode == kF2)
        Header_FormMinimize();
}

void HelpScreen::IconImage_Click()
{
    // An installed callback takes over the menu entirely; otherwise the header's own menu opens
    // just below the icon.
    if (services().showWindowMenu) {
        services().showWindowMenu(this, false);
        return;
    }
    if (QMenu* menu = m_header->HeaderMenu())
        menu->popup(m_iconImage->mapToGlobal(QPoint(0, m_iconImage->height())));
}

bool HelpScreen::event(QEvent* e)
{
    // Activation can still arrive between Form_Unload and the deletion, and would disable the help
    // entry that the unload has just enabled.
    if (e->type() == QEvent::WindowActivate && !m_unloading)
        Form_Activate();
    return QWidget::event(e);
}

void HelpScreen::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // A restore from the minimised state is a resize of the window.
    if (e->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void HelpScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Form_Resize();
}

void HelpScreen::closeEvent(QCloseEvent* e)
{
    Form_Unload();
    e->accept();
}

bool HelpScreen::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_iconImage && e->type() == QEvent::MouseButtonRelease) {
        IconImage_Click();
        return true;
    }
    // The window sees every key before its controls, once; Esc and F2 are its own alone.
    if (e->type() == QEvent::KeyRelease) {
        return KeyPreview::Preview(this, watched, e, [this](QKeyEvent& key) {
            const int code = platform::ui::VirtualKeyCode(key);
            // False leaves the key to the control that has the focus.
            if (code != kEscape && code != kF2)
                return false;
            Form_KeyUp(code);
            return true;
        });
    }
    return QWidget::eventFilter(watched, e);
}

void HelpScreen::giveBack(QWidget* helpButton)
{
    // A button already visible is left alone, including its enabled state.
    if (helpButton && !helpButton->isVisible()) {
        helpButton->setEnabled(true);
        helpButton->setVisible(true);
    }
}

void HelpScreen::Form_Unload()
{
    // Hiding or closing can lead back here; the steps below must run once per window.
    if (m_unloading)
        return;
    m_unloading = true;
    HelpScreenServices& svc = services();
    CommonRoutines::SetTopMost(this, false);
    svc.setShowHelpEnabled(true);
    // The whole text, exactly: only the window whose text this is gets its button back.
    const QString& text = m_text;
    // If both help texts were equal, the options window would be served first, and the playlist
    // editor only when the options window isn't open.
    if (text == svc.optionsHelpText() && svc.optionsOpen())
        giveBack(svc.optionsHelpButton());
    else if (text == svc.playlistHelpText() && svc.playlistEditorOpen())
        giveBack(svc.playlistHelpButton());
    hide();
    // Emptied before the deletion, so that instance() can't return a window about to go. The check
    // keeps a newer window's entry.
    if (slot() == this)
        slot() = nullptr;
    // Deferred because the call often comes from a signal or event of this window's own children,
    // which must outlive their handler.
    deleteLater();
}
