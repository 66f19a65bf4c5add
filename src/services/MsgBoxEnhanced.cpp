/*
 * Translates numeric message-box flags into a modal Qt box and the pressed button back into a
 * result number. A responder, when one is set, answers in place of the box and before any check
 * for a running application.
 */
#include "MsgBoxEnhanced.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// A function-local static is built on first use, so it is ready whenever a caller first needs it.
MsgDefs::Responder& responderSlot()
{
    static MsgDefs::Responder responder;
    return responder;
}

} // namespace

// A plain stand-in until the program's drawn box is built: the same flags and results.
int MsgBoxEnhanced::MsgBox(const QString& prompt, int flags, const QString& title)
{
    const QString shownTitle = title.isEmpty() ? m_defaultTitle : title;
    if (responderSlot())
        return responderSlot()(prompt, flags, shownTitle);
    // Widgets need a QApplication; with a plain QCoreApplication, or none, no box is created.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    QMessageBox box;
    box.setWindowTitle(shownTitle);
    // Keeps markup in a prompt, such as a song title with "<b>", from being rendered.
    box.setTextFormat(Qt::PlainText);
    box.setText(prompt);
    switch (flags & 0x70) {
    case 0x10:
        box.setIcon(QMessageBox::Critical);
        break;
    case 0x20:
        box.setIcon(QMessageBox::Question);
        break;
    case 0x30:
        box.setIcon(QMessageBox::Warning);
        break;
    case 0x40:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    // The order matters: the default button is picked by its index here, wherever the platform's
    // style places it on screen.
    std::vector<Choice> choices;
    switch (flags & 7) {
    case 1:
        choices = {{QMessageBox::Ok, 1}, {QMessageBox::Cancel, 2}};
        break;
    case 2:
        choices = {{QMessageBox::Abort, 3}, {QMessageBox::Retry, 4}, {QMessageBox::Ignore, 5}};
        break;
    case 3:
        choices = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}, {QMessageBox::Cancel, 2}};
        break;
    case 4:
        choices = {{QMessageBox::Yes, 6}, {QMessageBox::No, 7}};
        break;
    case 5:
        choices = {{QMessageBox::Retry, 4}, {QMessageBox::Cancel, 2}};
        break;
    default:
        choices = {{QMessageBox::Ok, 1}};
        break;
    }
    for (const Choice& c : choices)
        box.addButton(c.button);
    // Flags 0x104 give index 1 of Yes and No, so No is the default. An index past the list leaves
    // the choice to Qt.
    const size_t defaultIndex = static_cast<size_t>((flags >> 8) & 3);
    if (defaultIndex < choices.size())
        box.setDefaultButton(choices[defaultIndex].button);
    const int pressed = box.exec();
    for (const Choice& c : choices) {
        if (pressed == c.button)
            return c.result;
    }
    // A result matching none of the offered buttons counts as Cancel.
    return 2;
}

namespace MsgDefs {

MsgBoxEnhanced& AppMessageBox()
{
    static MsgBoxEnhanced box;
    return box;
}

void SetTestResponder(Responder responder)
{
    // An empty responder brings the real box back.
    responderSlot() = std::move(responder);
}

} // namespace MsgDefs
