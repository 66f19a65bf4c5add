#pragma once

// What the options window's Apply pushes into the other windows, installed by ServiceWiring.
namespace OptionsWiring {

// The CD drive choice, the CD title editor, the song information window and the about box are
// closed, in this order; a window that is not open is left alone.
void CloseDialogs();
// The active player's window, when not minimised, is put on top or taken off the top.
void SetPlayersOnTop(bool onTop);
// Every open window in the new colours, heading colour and translucency; a minimised window
// only records that its colours changed and recolours itself when restored. The alarm clock is
// loaded (hidden) when it is not.
void RecolourWindows();

} // namespace OptionsWiring
