#pragma once

#include <functional>

class QEvent;
class QKeyEvent;
class QObject;
class QWidget;

// A window that sees every key before the control with the focus: its event filter, installed on
// the window and its controls (or on the application), hands each event here.
//
// A key a control leaves unused travels on to the control's parents, which the filter watches
// too, and the window's handler may move the focus meanwhile (a message box it asks, a page it
// turns, a control it focuses), so neither the focus nor the receiver tells a key's first
// delivery from its later ones. The preview therefore takes the key at its first delivery inside
// the window, runs the handler once, then delivers the key to the control and its parents itself
// and ends the key's travel there.
namespace KeyPreview {

// For a key press or release reaching `watched`, the window `window` or one of its controls:
// runs `handler` once, before the control gets the key. The handler returns true to keep the key
// from the control (the window used it up). A release whose key was pressed in another window (a
// drop-down list or a message box that closed on the press, the window that had the focus before)
// runs no handler: the control still gets it. Returns what the event filter returns: true when the
// preview took the event over, false for any other event and for the preview's own delivery.
bool Preview(QWidget* window, QObject* watched, QEvent* event, const std::function<bool(QKeyEvent& key)>& handler);

} // namespace KeyPreview
