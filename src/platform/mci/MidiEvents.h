#pragma once

#include <QByteArray>

namespace platform::mci {

// A standard MIDI file read event by event, as the MIDI parser behind the file device must be
// given it. That parser reads each track in a loop that stops only at the track's end and never
// steps past an event it cannot read: a status byte that no file may hold where an event is due
// (0xF1-0xF6, 0xF8-0xFE), a run of data bytes with no status before them, or an event running
// past its track held the loop on the same byte for good, at full processor.
//
// The copy written here holds the same song in a form the parser reads to its end: every event
// with its own status byte (a note that ran on the status from before a SysEx or a meta event is
// kept, which the parser otherwise took for a part of the SysEx), each track cut after its last
// whole event and closed by its end event, and what no file may hold left out with its data
// bytes, its time going to the next event, as other players do.
struct MidiCheck {
    enum class Kind {
        NotMidi, // the bytes are not a MIDI file (no header chunk, nor a RIFF MIDI file)
        Playable, // `playable` holds the song
        Invalid, // a MIDI file no player can make anything of
    };
    Kind kind = Kind::NotMidi;
    QByteArray playable;
    // Events and stray bytes left out, and tracks cut short.
    int dropped = 0;
};

// The check of a file's bytes; never reads outside them.
MidiCheck checkMidiFile(const QByteArray& bytes);

// Whether a file's first bytes are those of a MIDI file (a header chunk, or a RIFF MIDI file).
bool looksLikeMidi(const QByteArray& head);

} // namespace platform::mci
