#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>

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
//
// The parser also times every event by the one tempo last set, not by the tempo map: a song whose
// tempo changes was heard out of time and took the length of its last tempo (minutes of silence
// after a song that slows down at its end). The copy keeps one tempo, the one the song starts
// with, and places each event where the song's tempo map puts it.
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
    // The song's length by its tempo map: the end of its last track, in nanoseconds.
    qint64 lengthNs = 0;
};

// The check of a file's bytes, in one pass over its events in the common case (a tempo set in a
// track after the tracks it times takes a second); never reads outside them. A set `stop` ends
// it soon, the song then Invalid.
MidiCheck checkMidiFile(QByteArrayView bytes, const std::atomic<bool>* stop = nullptr);

// Whether a file's first bytes are those of a MIDI file (a header chunk, or a RIFF MIDI file).
bool looksLikeMidi(QByteArrayView head);

} // namespace platform::mci
