#pragma once

#include <QIcon>
#include <QString>

#include <functional>

#include "platform/ui/Units.h"

class MsgBoxEnhanced;
class QWidget;

// Shared state of the program's message box: the one instance, the result of the current or
// last message, and the part of the box's settings that its window reads while it is open.
namespace MsgDefs {

// The one message box, created on first use.
MsgBoxEnhanced& AppMessageBox();

// Result code of the current or last message (0 while a message is open).
inline int MsgResult = 0;

// Settings the window reads directly (their Let rules are those of MsgBoxEnhanced).
inline int TimerSeconds = 0;
inline int GradientDirection = 1;
inline bool Moveable = false;
inline bool KeepOnTop = true;
inline bool GradientPaint = false;
inline bool Modal = true;
inline platform::ui::OleColor BackColorBody = 0x8000000Fu; // button face
inline platform::ui::OleColor BackColorHeading = 0x80000002u; // active title bar
inline int HeadingType = 0;
inline bool SolidColorHeading = false;

// The system icon of the current message, and its index: 0..3 for the critical, question,
// exclamation and information icons, 4 and up for flag values that name no icon, -1 for none.
inline QIcon IconHandle;
inline int IconIndex = -1;

// Paints `target` with 85 bands of `color`, starting at its top (direction 1), bottom (2), left
// (3) or right (4) edge; any other direction counts as 1. Lighten: each channel gains 3 per
// band (Fast: after every band except the odd ones below 30; otherwise after every third);
// else loses 3 per band. The colour -1 paints nothing.
void DrawGradient(QWidget* target, platform::ui::OleColor color, int direction, bool lighten, bool fast);

// Lets tests answer every box without a person: the responder gets the prompt, the flags and
// the title the box would show (the fallbacks filled in) and returns the result.
using Responder = std::function<int(const QString& prompt, int flags, const QString& title)>;
void SetTestResponder(Responder responder);
const Responder& TestResponder();

} // namespace MsgDefs
