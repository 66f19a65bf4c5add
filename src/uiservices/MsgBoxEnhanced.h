#pragma once

#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class MessageBox;
class QWidget;

#include "MsgDefs.h"
#include "platform/ui/Units.h"

// The program's own message box. Every message to the user goes through the one instance,
// MsgDefs::AppMessageBox(), and shows in the program's colour-themed window.
//
// `flags` uses the message-box flag values: the button set in bits 0-2, the icon in bits 4-6,
// the default button in bits 8-9. The result is 1 (OK) to 7 (No); 2 for Esc and the close
// box; 0 when the box closed by its timer or could not be shown.
class MsgBoxEnhanced {
public:
    using OleColor = platform::ui::OleColor;

    // Result codes.
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr int IDABORT = 3;
    static constexpr int IDRETRY = 4;
    static constexpr int IDIGNORE = 5;
    static constexpr int IDYES = 6;
    static constexpr int IDNO = 7;

    // Creation defaults; a colour set to -1 goes back to its default.
    static constexpr OleColor kDefaultBackColorBody = 0x8000000Fu; // button face
    static constexpr OleColor kDefaultBackColorButtons = 0x8000000Fu; // button face
    static constexpr OleColor kDefaultBackColorHeading = 0x80000002u; // active title bar
    static constexpr OleColor kDefaultForeColorBody = 0x80000012u; // button text
    static constexpr OleColor kDefaultForeColorHeading = 0x8000000Eu; // highlighted text

    MsgBoxEnhanced();

    // `about`, when given, is the window the message speaks of: when that window goes while the
    // message is open, the message goes with it, ended as by its timer (0). A message about a
    // song in a player that has been closed would otherwise stay on the screen on its own.
    int MsgBox(const QString& prompt, int flags = 0, const QString& title = QString(), QWidget* about = nullptr);

    // The same message for a box from outside the windows (the tray, a timer, a second start,
    // the update check): shown without waiting, modal to no window and not kept above the
    // windows opened after it; `answered` gets the result once the box ends (as cancelled when
    // the program's end closes it). `key` names the request, the prompt and title when empty:
    // while its box is open, the same request brings that box to the front instead of another.
    void MsgBoxAsync(const QString& prompt, int flags, const QString& title, std::function<void(int)> answered = {},
        const QString& key = QString());

    OleColor BackColorBody() const { return MsgDefs::BackColorBody; }
    void setBackColorBody(OleColor color);
    OleColor BackColorButtons() const { return m_backColorButtons; }
    void setBackColorButtons(OleColor color);
    OleColor BackColorHeading() const { return MsgDefs::BackColorHeading; }
    void setBackColorHeading(OleColor color);
    OleColor ForeColorBody() const { return m_foreColorBody; }
    void setForeColorBody(OleColor color);
    OleColor ForeColorHeading() const { return m_foreColorHeading; }
    void setForeColorHeading(OleColor color);
    bool GradientPaint() const { return MsgDefs::GradientPaint; }
    void setGradientPaint(bool on) { MsgDefs::GradientPaint = on; }
    // 1..16; of 5..16 each odd value and the next even one are exchanged on storing.
    int GradientDirection() const { return MsgDefs::GradientDirection; }
    void setGradientDirection(int direction);
    // 1: three bevel lines under the heading; 0: none.
    int HeadingType() const { return MsgDefs::HeadingType; }
    void setHeadingType(int type);
    bool SolidColorHeading() const { return MsgDefs::SolidColorHeading; }
    void setSolidColorHeading(bool on) { MsgDefs::SolidColorHeading = on; }
    // 0 left, 1 right, 2 centred.
    int TextAlignment() const { return m_textAlignment; }
    void setTextAlignment(int alignment);
    bool Moveable() const { return MsgDefs::Moveable; }
    void setMoveable(bool on) { MsgDefs::Moveable = on; }
    bool KeepOnTop() const { return MsgDefs::KeepOnTop; }
    void setKeepOnTop(bool on) { MsgDefs::KeepOnTop = on; }
    bool Modal() const { return MsgDefs::Modal; }
    void setModal(bool on) { MsgDefs::Modal = on; }
    int TimerSeconds() const { return MsgDefs::TimerSeconds; }
    void setTimerSeconds(int seconds);
    bool SoundBeep() const { return m_soundBeep; }
    void setSoundBeep(bool on) { m_soundBeep = on; }
    bool ControlBox() const { return m_controlBox; }
    void setControlBox(bool on) { m_controlBox = on; }
    // 0 at Top and Left; 1 centred on the window active at the call; 2 centred on the screen.
    int StartUpPosition() const { return m_startUpPosition; }
    void setStartUpPosition(int position);
    int Top() const { return m_top; }
    void setTop(int twips);
    int Left() const { return m_left; }
    void setLeft(int twips);
    QString DefaultTitle() const { return m_defaultTitle; }
    void setDefaultTitle(const QString& title) { m_defaultTitle = title; }

    // The system icon size, twips.
    double IconWidth() const { return m_iconWidth; }
    double IconHeight() const { return m_iconHeight; }

    // The flag word split into its parts.
    struct Decoded {
        int buttonSet = 0; // 0..5 a button set, 6 and up no button
        int iconIndex = -1; // 0..3 an icon, 4 and up no icon but its space, -1 none
        int defaultIndex = 0; // the default button; out of range marks none
    };
    static Decoded DecodeFlags(int flags);
    // The captions of a button set, left to right ("&" marks the access key).
    static QStringList Captions(int buttonSet);
    // The code a caption returns; 0 for a caption that matches none.
    static int ResultOfCaption(const QString& caption);

private:
    void PlayBeep();
    // The filled and laid-out window of a message, `owner` the window active at the call; null
    // when a test's responder answered in its place (its answer in `answeredNow`) or no window
    // can be shown.
    MessageBox* prepareBox(const QString& prompt, int flags, const QString& title, QPointer<QWidget>& owner,
        std::optional<int>& answeredNow);

    OleColor m_backColorButtons = kDefaultBackColorButtons;
    OleColor m_foreColorBody = kDefaultForeColorBody;
    OleColor m_foreColorHeading = kDefaultForeColorHeading;
    int m_textAlignment = 0;
    bool m_soundBeep = true;
    bool m_controlBox = true;
    int m_startUpPosition = 2;
    int m_top = 0;
    int m_left = 0;
    // The callers of the program have always had the product name as the default title.
    QString m_defaultTitle = QStringLiteral("Orvalen");
    double m_iconWidth = 0;
    double m_iconHeight = 0;
};

namespace CommonRoutines {

// Configures the message box for the program: white body and text colours, the background
// pattern on, bevel lines under the heading, movable, text centred.
void InitMessageBox();

} // namespace CommonRoutines
