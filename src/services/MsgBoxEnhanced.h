#pragma once

#include <QString>

#include <functional>

// The program's own message box. Every message to the user goes through the one instance,
// MsgDefs::AppMessageBox().
//
// `flags` uses the message-box flag values: the button set in bits 0-2, the icon in bits 4-6,
// the default button in bits 8-9. The result is 1 (OK) to 7 (No); 2 for Esc and the close
// box; 0 when the box closed by its timer or could not be shown.
class MsgBoxEnhanced {
public:
    int MsgBox(const QString& prompt, int flags = 0, const QString& title = QString());

    QString DefaultTitle() const { return m_defaultTitle; }
    void setDefaultTitle(const QString& title) { m_defaultTitle = title; }

private:
    QString m_defaultTitle = QStringLiteral("Orvalen");
};

namespace MsgDefs {

MsgBoxEnhanced& AppMessageBox();

// Lets tests answer every box without a person: the responder gets the prompt, the flags and
// the title the box would show (the default title filled in) and returns the result.
using Responder = std::function<int(const QString& prompt, int flags, const QString& title)>;
void SetTestResponder(Responder responder);

} // namespace MsgDefs
