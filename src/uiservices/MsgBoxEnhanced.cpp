/*
 * Turns a message request (prompt, flag word, title) into a filled and measured MessageBox window
 * and delivers its result code. The setters bring settings into range and store them, some in the
 * instance and some in the MsgDefs values that the window code shares. MsgBox and MsgBoxAsync both
 * go through prepareBox, which picks the title, decodes the flags, fills the controls and only
 * then measures and lays out. It hands back either a window not yet shown or an immediate answer.
 * MsgBox then waits for the window or just shows it, while MsgBoxAsync passes it to
 * CommonRoutines::OpenBox with a callback.
 */
#include "MsgBoxEnhanced.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>

#include "BoxWait.h"
#include "ColorThemes.h"
#include "CommonGeometry.h"
#include "MessageBox.h"
#include "services/OrvalenModule.h"
#include "widgets/PushButton.h"

using platform::ui::OleColor;
using platform::ui::PixelsToTwips;

namespace {

constexpr OleColor kNoColor = 0xFFFFFFFFu;
constexpr int kSystemIconPixels = 32;
// A title taken from the owner window keeps at most this many characters.
constexpr int kOwnerTitleLength = 254;
const char* const kFallbackTitle = "Message";

// The system icons, in the order of the flag values 16, 32, 48 and 64.
constexpr QStyle::StandardPixmap kSystemIcons[] = {
    QStyle::SP_MessageBoxCritical,
    QStyle::SP_MessageBoxQuestion,
    QStyle::SP_MessageBoxWarning,
    QStyle::SP_MessageBoxInformation,
};

// kNoColor is -1 seen as an unsigned value, so a setter given -1 stores the default and the marker
// itself is never kept as a colour.
OleColor orDefault(OleColor color, OleColor fallback)
{
    return color == kNoColor ? fallback : color;
}

QRectF twips(const QRect& r)
{
    return QRectF(PixelsToTwips(r.x()), PixelsToTwips(r.y()), PixelsToTwips(r.width()), PixelsToTwips(r.height()));
}

} // namespace

// Part of the settings live in MsgDefs, not in the object, so constructing another instance resets
// them for the instance already in use.
MsgBoxEnhanced::MsgBoxEnhanced()
{
    MsgDefs::BackColorBody = kDefaultBackColorBody;
    MsgDefs::BackColorHeading = kDefaultBackColorHeading;
    MsgDefs::GradientPaint = false;
    setGradientDirection(1);
    MsgDefs::HeadingType = 0;
    MsgDefs::SolidColorHeading = false;
    MsgDefs::Moveable = false;
    MsgDefs::KeepOnTop = true;
    MsgDefs::Modal = true;
    MsgDefs::TimerSeconds = 0;
    m_iconWidth = PixelsToTwips(kSystemIconPixels);
    m_iconHeight = PixelsToTwips(kSystemIconPixels);
}

void MsgBoxEnhanced::setBackColorBody(OleColor color)
{
    MsgDefs::BackColorBody = orDefault(color, kDefaultBackColorBody);
}

void MsgBoxEnhanced::setBackColorButtons(OleColor color)
{
    m_backColorButtons = orDefault(color, kDefaultBackColorButtons);
}

void MsgBoxEnhanced::setBackColorHeading(OleColor color)
{
    MsgDefs::BackColorHeading = orDefault(color, kDefaultBackColorHeading);
}

void MsgBoxEnhanced::setForeColorBody(OleColor color)
{
    m_foreColorBody = orDefault(color, kDefaultForeColorBody);
}

void MsgBoxEnhanced::setForeColorHeading(OleColor color)
{
    m_foreColorHeading = orDefault(color, kDefaultForeColorHeading);
}

// Outside 1 to 16 the direction becomes 1, and 1 to 4 are stored as given. From 5 up the pairs
// swap: 5 is stored as 6, 6 as 5, 16 as 15. The getter returns the stored number, so passing its
// value back in swaps the pair again.
void MsgBoxEnhanced::setGradientDirection(int direction)
{
    if (direction < 1 || direction > 16)
        direction = 1;
    else if (direction >= 5)
        direction += direction % 2 == 1 ? 1 : -1;
    MsgDefs::GradientDirection = direction;
}

void MsgBoxEnhanced::setHeadingType(int type)
{
    MsgDefs::HeadingType = (type < 0 || type > 1) ? 0 : type;
}

void MsgBoxEnhanced::setTextAlignment(int alignment)
{
    m_textAlignment = (alignment < 0 || alignment > 2) ? 0 : alignment;
}

void MsgBoxEnhanced::setTimerSeconds(int seconds)
{
    MsgDefs::TimerSeconds = seconds < 0 ? 0 : seconds;
}

// An unknown position becomes 2, centred on the screen, and not 0, which would place the box at
// Top and Left.
void MsgBoxEnhanced::setStartUpPosition(int position)
{
    m_startUpPosition = (position < 0 || position > 2) ? 2 : position;
}

void MsgBoxEnhanced::setTop(int twips)
{
    m_top = twips < 0 ? 0 : twips;
}

void MsgBoxEnhanced::setLeft(int twips)
{
    m_left = twips < 0 ? 0 : twips;
}

// Peels the flag word from the top by division. For 292: 292 / 256 gives default button 1 and
// leaves 36; 36 / 16 - 1 gives icon 1, the question mark; 36 - 32 leaves button set 4, Yes and No.
// Nothing masks the higher bits, so 4096 gives default index 16, which matches no button.
MsgBoxEnhanced::Decoded MsgBoxEnhanced::DecodeFlags(int flags)
{
    Decoded d;
    // Division truncates towards zero, as the old run time's did.
    d.defaultIndex = flags / 256;
    // A negative word is not split: the default stays 0, the icon index comes out at -1 or lower,
    // and the button set ends as 0, a single OK.
    if (d.defaultIndex < 0)
        d.defaultIndex = 0;
    int r = flags - 256 * d.defaultIndex;
    d.iconIndex = r / 16 - 1;
    if (r >= 16)
        r -= 16 * (d.iconIndex + 1);
    if (r < 0)
        r = 0;
    d.buttonSet = r;
    return d;
}

QStringList MsgBoxEnhanced::Captions(int buttonSet)
{
    switch (buttonSet) {
    case 0:
        return {QStringLiteral("&OK")};
    case 1:
        return {QStringLiteral("&OK"), QStringLiteral("Cancel")};
    case 2:
        return {QStringLiteral("&Abort"), QStringLiteral("&Retry"), QStringLiteral("&Ignore")};
    case 3:
        return {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Cancel")};
    case 4:
        return {QStringLiteral("&Yes"), QStringLiteral("&No")};
    case 5:
        return {QStringLiteral("&Retry"), QStringLiteral("Cancel")};
    default:
        return {};
    }
}

// The match is exact and includes the "&": "&No" gives 7 but "No" gives 0, the same code as a box
// ended by its timer. A caption changed in Captions must therefore be changed in this table too.
int MsgBoxEnhanced::ResultOfCaption(const QString& caption)
{
    static const struct {
        const char* caption;
        int code;
    } codes[] = {
        {"&OK", IDOK},
        {"Cancel", IDCANCEL},
        {"&Abort", IDABORT},
        {"&Retry", IDRETRY},
        {"&Ignore", IDIGNORE},
        {"&Yes", IDYES},
        {"&No", IDNO},
    };
    for (const auto& c : codes) {
        if (caption == QLatin1String(c.caption))
            return c.code;
    }
    return 0;
}

MessageBox* MsgBoxEnhanced::prepareBox(
    const QString& prompt, int flags, const QString& title, QPointer<QWidget>& owner, std::optional<int>& answeredNow)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());

    // The owner is the window active at the call.
    owner = app ? QApplication::activeWindow() : nullptr;
    QRectF ownerRect;
    if (m_startUpPosition == 1) {
        if (owner)
            ownerRect = twips(owner->frameGeometry());
        else
            m_startUpPosition = 2;
    }

    // The first non-empty title wins: the caller's, the default title, the owner window's, then
    // the fallback. The default title starts out non-empty, so the owner's title is used only
    // after setDefaultTitle has cleared it.
    QString shownTitle = title;
    if (shownTitle.isEmpty())
        shownTitle = m_defaultTitle;
    if (shownTitle.isEmpty() && owner)
        shownTitle = owner->windowTitle().left(kOwnerTitleLength);
    if (shownTitle.isEmpty())
        shownTitle = QLatin1String(kFallbackTitle);

    const Decoded decoded = DecodeFlags(flags);
    MsgDefs::IconIndex = decoded.iconIndex;
    MsgDefs::IconHandle = QIcon();
    if (decoded.iconIndex >= 0 && decoded.iconIndex < int(std::size(kSystemIcons)) && app)
        MsgDefs::IconHandle = app->style()->standardIcon(kSystemIcons[decoded.iconIndex]);

    // The responder is asked before the check for an application, so it can answer where no window
    // could exist. It comes after the title is chosen and therefore receives the title that would
    // have been shown.
    if (const MsgDefs::Responder& responder = MsgDefs::TestResponder()) {
        MsgDefs::MsgResult = responder(prompt, flags, shownTitle);
        answeredNow = MsgDefs::MsgResult;
        return nullptr;
    }
    if (!app) {
        answeredNow = 0; // no window can be shown
        return nullptr;
    }

    // The box is created without a parent, so whoever called prepareBox has to see to its
    // deletion.
    auto* box = new MessageBox();
    box->setWindowTitle(shownTitle);

    // Colours: the title, the body, the text, and the buttons from the theme.
    {
        // Each palette starts as a copy of the control's own, so only the one colour role changes
        // and the others stay as they were.
        QPalette palette = box->TopCaption->palette();
        palette.setColor(QPalette::WindowText, platform::ui::ToQColor(m_foreColorHeading));
        box->TopCaption->setPalette(palette);
        palette = box->Background->palette();
        palette.setColor(QPalette::Window, platform::ui::ToQColor(MsgDefs::BackColorBody));
        box->Background->setPalette(palette);
        palette = box->MsgText->palette();
        palette.setColor(QPalette::WindowText, platform::ui::ToQColor(m_foreColorBody));
        box->MsgText->setPalette(palette);
        const auto face = OrvalenModule::ThemeEntry(OrvalenModule::ThemeButtonColors, OrvalenModule::ColorTheme);
        for (PushButton* button : box->MsgButton) {
            if (face)
                button->setBackColor(*face);
            // The caption colour the theme gives its button face, or black or white where that
            // does not read on it (white on the bright green of one theme).
            button->setForeColor(
                face ? platform::ui::ReadableOn(*face, OrvalenModule::ButtonCaptionColor(*face)) : 0xFFFFFFu);
        }
    }

    box->TopCaption->setText(shownTitle);
    box->TopCaption->adjustSize();
    box->setIcon(decoded.iconIndex, MsgDefs::IconHandle);

    const QStringList captions = Captions(decoded.buttonSet);
    const int buttonCount = int(captions.size());
    // The largest set has three captions, which fits the four buttons of MessageBox.
    for (int i = 0; i < buttonCount; ++i) {
        box->MsgButton[size_t(i)]->setCaption(captions[i]);
        box->MsgButton[size_t(i)]->setEnabled(true);
    }
    // The enabled state decides the rest: a button left disabled is hidden and skipped by the Tab
    // key.
    for (PushButton* button : box->MsgButton) {
        button->setVisible(button->isEnabled());
        button->setTabStop(button->isEnabled());
    }
    // An index past the last button leaves the box without a default; with two buttons, index 2
    // does so. This check also protects the array access.
    if (decoded.defaultIndex < buttonCount)
        box->MsgButton[size_t(decoded.defaultIndex)]->setDefault(true);

    box->MsgText->setText(prompt);

    // The title and the prompt must already be in their labels here, because titleSize and
    // textSize measure those texts and the layout is built from the results.
    MessageLayoutInput in;
    in.titleWidth = box->titleSize().width();
    const QSizeF text = box->textSize();
    in.textWidth = text.width();
    in.textHeight = text.height();
    in.buttonHeight = PixelsToTwips(box->MsgButton[0]->height());
    in.buttonCount = buttonCount;
    in.controlBox = m_controlBox;
    in.textAlignment = m_textAlignment;
    // An index of 4 or more still reserves the icon's space although no picture was loaded: flags
    // 80 give index 4, beyond the four system icons.
    in.icon = decoded.iconIndex >= 0;
    in.iconWidth = m_iconWidth;
    in.iconHeight = m_iconHeight;
    in.startUpPosition = m_startUpPosition;
    in.top = m_top;
    in.left = m_left;
    // Stays an empty rectangle unless the box is to be centred on an owner that was found.
    in.owner = ownerRect;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    in.screen = QSizeF(PixelsToTwips(screenRect.width()), PixelsToTwips(screenRect.height()));
    in.workArea = twips(screen ? screen->availableGeometry() : screenRect);
    box->applyLayout(LayoutMessage(in), m_controlBox, MsgDefs::HeadingType, m_textAlignment);

    // Clears the previous message's result before this box can be shown, since MsgBox may read
    // this value after the wait.
    MsgDefs::MsgResult = 0;
    if (m_soundBeep)
        PlayBeep();
    return box;
}

int MsgBoxEnhanced::MsgBox(const QString& prompt, int flags, const QString& title, QWidget* about)
{
    QPointer<QWidget> owner;
    std::optional<int> answeredNow;
    MessageBox* box = prepareBox(prompt, flags, title, owner, answeredNow);
    if (!box)
        return answeredNow.value_or(0);
    box->KeepOnTop = MsgDefs::KeepOnTop;

    // Topmost before showing: changing a shown window's flags would hide it, ending its modal wait.
    if (MsgDefs::KeepOnTop)
        CommonRoutines::SetTopMost(box, true);

    // Without modality the call returns 0 at once, whatever the user presses later, and the window
    // deletes itself on closing. `about` is not watched in this mode.
    if (!MsgDefs::Modal) {
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return 0;
    }
    // The box can be destroyed during the wait; the guard then turns null, which keeps the code
    // below from touching a dead window.
    QPointer<MessageBox> guard(box);
    if (about) {
        // With the box as the connection's context, Qt drops the connection when the box goes
        // first, so the captured pointer is not used after that.
        QObject::connect(about, &QObject::destroyed, box, [box] { box->endMessage(0); });
    }
    // Modal to the window it speaks for, or to none: never to the whole program, so that a
    // window that must answer at any moment (the ringing alarm) answers under it.
    CommonRoutines::WaitForBox(box, about ? about->window() : CommonRoutines::BoxOwner(owner), owner);
    // While the box still exists its own code is preferred, because MsgDefs::MsgResult is shared
    // and another message shown during the wait can overwrite it.
    const int result = guard ? guard->resultCode() : MsgDefs::MsgResult;
    if (guard)
        guard->deleteLater();
    return result;
}

void MsgBoxEnhanced::MsgBoxAsync(
    const QString& prompt, int flags, const QString& title, std::function<void(int)> answered, const QString& key)
{
    // The title as given: the same request names the same box whatever window is active.
    const QString boxKey = key.isEmpty() ? title + QLatin1Char('\n') + prompt : key;
    // A repeated request ends here, and the `answered` passed with it is not called.
    if (CommonRoutines::RaiseBox(boxKey))
        return;
    QPointer<QWidget> owner;
    std::optional<int> answeredNow;
    MessageBox* box = prepareBox(prompt, flags, title, owner, answeredNow);
    if (!box) {
        // With no window to wait for, the callback runs inside this call, so a caller must be
        // ready for its answer before MsgBoxAsync returns.
        if (answered)
            answered(answeredNow.value_or(0));
        return;
    }
    // MessageBox starts with this set to true, so it has to be turned off before the box is opened
    // and activated.
    box->KeepOnTop = false;
    CommonRoutines::OpenBox(box, owner, boxKey, std::move(answered));
}

void MsgBoxEnhanced::PlayBeep()
{
    // The program has no sound of its own for messages: the desktop's default sound plays.
    QApplication::beep();
}

namespace CommonRoutines {

// Replaces only some of the constructor's values; the heading colour, start position, beep and
// control box, for example, are left alone. The new values hold for later messages until a setter
// changes them.
void InitMessageBox()
{
    MsgBoxEnhanced& box = MsgDefs::AppMessageBox();
    box.setBackColorBody(0xFFFFFF);
    box.setForeColorBody(0xFFFFFF);
    box.setGradientPaint(true);
    box.setHeadingType(1);
    box.setMoveable(true);
    box.setTextAlignment(2);
}

} // namespace CommonRoutines
