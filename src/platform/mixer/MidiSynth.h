#pragma once

namespace platform {

// Whether MIDI files can be played: GStreamer has a MIDI parser and a synthesizer, and a
// sound font lies where the synthesizer looks for one.
bool midiSynthesizerAvailable();

} // namespace platform
