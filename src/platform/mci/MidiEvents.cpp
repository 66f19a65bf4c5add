#include "MidiEvents.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform::mci {

namespace {

constexpr quint8 kFirstStatus = 0x80;
constexpr quint8 kProgramChange = 0xC0;
constexpr quint8 kChannelPressure = 0xD0;
constexpr quint8 kSysEx = 0xF0;
constexpr quint8 kSysExEscape = 0xF7;
constexpr quint8 kMeta = 0xFF;
constexpr quint8 kEndOfTrack = 0x2F;
constexpr quint8 kTempo = 0x51;
constexpr int kTempoSize = 3;
// Microseconds a beat where the song sets no tempo; a tempo of 0 is read as it too, as the parser
// reads it.
constexpr quint32 kDefaultTempo = 500000;
// A meta event of no meaning: it carries a time too long for one delta.
constexpr quint8 kSequencerSpecific = 0x7F;
// The longest delta one variable-length number holds (four bytes).
constexpr std::uint64_t kLongestDelta = 0x0FFFFFFF;
constexpr int kVarLenBytes = 4;
constexpr qsizetype kChunkHead = 8;
constexpr qsizetype kHeaderSize = 6;
constexpr quint16 kSmpteDivision = 0x8000;
// The most one event adds to the copy besides its data: the empty meta events of a long time
// are made room for as they come.
constexpr qsizetype kEventHead = kVarLenBytes + 2 + kVarLenBytes;

// Data bytes that follow a status a file may not hold, by the status's meaning on a cable
// (0xF1 time code, 0xF2 song position, 0xF3 song select; the others stand alone).
int systemDataBytes(quint8 status)
{
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 1;
    case 0xF2:
        return 2;
    default:
        return 0;
    }
}

class Reader {
public:
    Reader(QByteArrayView bytes, qsizetype begin, qsizetype end)
        : m_data(reinterpret_cast<const quint8*>(bytes.data()))
        , m_pos(begin)
        , m_end(end)
    {
    }
    bool atEnd() const { return m_pos >= m_end; }
    qsizetype left() const { return m_end - m_pos; }
    quint8 peek() const { return m_data[m_pos]; }
    quint8 take() { return m_data[m_pos++]; }
    void skip(qsizetype n) { m_pos += n; }
    const quint8* here() const { return m_data + m_pos; }
    // A variable-length number of at most four bytes, all inside; none when it runs past them.
    std::optional<quint32> varLen()
    {
        quint32 value = 0;
        for (int i = 0; i < kVarLenBytes && !atEnd(); ++i) {
            const quint8 b = take();
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return value;
        }
        return std::nullopt;
    }

private:
    const quint8* m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

// The copy, written in place into one buffer that grows as needed and is cut to its length at
// the end: a song of tens of megabytes is neither appended byte by byte nor copied again.
class Writer {
public:
    Writer(QByteArray& out, qsizetype expected)
        : m_out(out)
    {
        m_out.resize(std::max<qsizetype>(expected, 64));
        m_data = m_out.data();
    }
    qsizetype size() const { return m_at; }
    void room(qsizetype n)
    {
        if (m_at + n > m_out.size()) {
            m_out.resize(std::max(m_out.size() * 2, m_at + n));
            m_data = m_out.data();
        }
    }
    // Each put takes room made by room() before.
    void put(quint8 b) { m_data[m_at++] = char(b); }
    void put(const quint8* bytes, qsizetype n)
    {
        room(n);
        std::copy_n(bytes, n, m_data + m_at);
        m_at += n;
    }
    void putVarLen(quint32 value)
    {
        quint8 bytes[kVarLenBytes];
        int n = 0;
        bytes[n++] = quint8(value & 0x7F);
        while ((value >>= 7) != 0 && n < kVarLenBytes)
            bytes[n++] = quint8((value & 0x7F) | 0x80);
        while (n > 0)
            put(bytes[--n]);
    }
    void putBig(qsizetype at, quint32 value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            m_data[at + i] = char((value >> (8 * (bytes - 1 - i))) & 0xFF);
    }
    void finish()
    {
        m_out.truncate(m_at);
        m_out.squeeze();
    }

private:
    QByteArray& m_out;
    char* m_data = nullptr;
    qsizetype m_at = 0;
};

// The song's tempo map over the file's ticks, and where each tick lies in the copy, whose ticks
// run at one tempo (the copy's). Starts at the default tempo; the tempos a pass meets are added,
// and a map read whole can be given to a second pass.
class TempoMap {
public:
    struct Change {
        std::uint64_t tick;
        quint32 tempo;
    };

    TempoMap() { m_segments.push_back({0, kDefaultTempo, 0}); }
    explicit TempoMap(std::vector<Change> changes)
        : TempoMap()
    {
        std::stable_sort(
            changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.tick < b.tick; });
        for (const Change& c : changes)
            add(c.tick, c.tempo);
        m_closed = true;
    }

    // The copy's one tempo: the one the song starts with.
    quint32 copyTempo()
    {
        if (!m_copyTempo)
            m_copyTempo = m_segments.front().tempo;
        return *m_copyTempo;
    }

    // Where a tick of the file lies in the copy; `cursor` follows one track, whose ticks only grow.
    std::uint64_t copyTick(std::uint64_t tick, size_t& cursor)
    {
        if (tick == 0 || (m_segments.size() == 1 && m_segments.front().tempo == copyTempo()))
            return tick; // a song of one tempo keeps its own times
        cursor = std::min(cursor, m_segments.size() - 1);
        while (cursor + 1 < m_segments.size() && m_segments[cursor + 1].tick <= tick)
            ++cursor;
        while (cursor > 0 && m_segments[cursor].tick > tick)
            --cursor;
        return std::uint64_t(std::llround(copyPlace(m_segments[cursor], tick)));
    }

    // A tempo met at `tick`. False when it changes the time of a place an earlier track has passed
    // already (`passed`): the copy must then be written again with the whole map.
    bool meet(std::uint64_t tick, quint32 tempo, std::uint64_t passed)
    {
        m_met.push_back({tick, tempo});
        if (m_closed)
            return true;
        const Segment& last = m_segments.back();
        if (tick < last.tick)
            return tempoAt(tick) == tempo;
        if (last.tempo == tempo)
            return true;
        if (tick < passed)
            return false;
        add(tick, tempo);
        return true;
    }

    std::vector<Change> met() && { return std::move(m_met); }

private:
    struct Segment {
        std::uint64_t tick;
        quint32 tempo;
        // Not rounded, so that many changes of tempo add up no error.
        double copyTick;
    };

    // Where `tick`, in or after the segment, lies in the copy: the same ticks while the tempo is
    // the copy's, so that a song of one tempo is copied with its own times.
    double copyPlace(const Segment& s, std::uint64_t tick)
    {
        const quint32 tempo = copyTempo();
        const double ticks = double(tick - s.tick);
        return s.copyTick + (s.tempo == tempo ? ticks : ticks * double(s.tempo) / double(tempo));
    }

    quint32 tempoAt(std::uint64_t tick) const
    {
        const auto after = std::upper_bound(
            m_segments.begin(), m_segments.end(), tick, [](std::uint64_t t, const Segment& s) { return t < s.tick; });
        return std::prev(after)->tempo;
    }

    void add(std::uint64_t tick, quint32 tempo)
    {
        Segment& last = m_segments.back();
        if (tick == last.tick) {
            // Two tempos at one time: the later one holds.
            last.tempo = tempo;
            return;
        }
        m_segments.push_back({tick, tempo, copyPlace(last, tick)});
    }

    std::vector<Segment> m_segments;
    std::optional<quint32> m_copyTempo;
    std::vector<Change> m_met;
    bool m_closed = false;
};

// One track's events from `in`, written whole to `out` with its end event; the ticks reached in the
// file and in the copy are given back. False when a tempo in it asks for the copy to be written
// again with the whole map.
struct TrackEnd {
    std::uint64_t tick = 0;
    std::uint64_t copyTick = 0;
    bool again = false;
};

class TrackCopy {
public:
    TrackCopy(Writer& out, TempoMap& tempos, std::uint64_t passed, int& dropped, const std::atomic<bool>* stop)
        : m_out(out)
        , m_tempos(tempos)
        , m_passed(passed)
        , m_dropped(dropped)
        , m_stop(stop)
    {
    }

    TrackEnd copy(Reader in);

private:
    // The delta of an event written now, split by empty meta events where one delta cannot hold
    // it; `extra` more bytes of the event are made room for.
    void eventAt(qsizetype extra)
    {
        const std::uint64_t at = std::max(m_tempos.copyTick(m_tick, m_cursor), m_copyTick);
        std::uint64_t pending = at - m_copyTick;
        m_copyTick = at;
        while (pending > kLongestDelta) {
            m_out.room(kEventHead);
            m_out.putVarLen(quint32(kLongestDelta));
            m_out.put(kMeta);
            m_out.put(kSequencerSpecific);
            m_out.put(0);
            pending -= kLongestDelta;
        }
        m_out.room(kEventHead + extra);
        m_out.putVarLen(quint32(pending));
    }

    Writer& m_out;
    TempoMap& m_tempos;
    std::uint64_t m_passed;
    int& m_dropped;
    // Looked at every few thousand events: the open that asked for the check was given up.
    const std::atomic<bool>* m_stop;
    std::uint64_t m_tick = 0; // the file's time so far, of events written and left out
    std::uint64_t m_copyTick = 0; // the copy's time at the last event written
    size_t m_cursor = 0;
};

TrackEnd TrackCopy::copy(Reader in)
{
    quint8 running = 0; // the last channel status; 0 before the first
    bool deltaDue = true;
    unsigned steps = 0;
    while (!in.atEnd()) {
        if (m_stop && (++steps & 0xFFFu) == 0 && m_stop->load())
            break;
        if (deltaDue) {
            const auto delta = in.varLen();
            if (!delta || in.atEnd()) {
                ++m_dropped; // a time with no event after it: the track was cut
                break;
            }
            m_tick += *delta;
        }
        deltaDue = true;
        const quint8 first = in.peek();
        if (first < kFirstStatus && running == 0) {
            // Data bytes with no status to run on: up to the next status byte, which begins an
            // event at the same time.
            ++m_dropped;
            while (!in.atEnd() && in.peek() < kFirstStatus)
                in.skip(1);
            deltaDue = false;
            continue;
        }
        const quint8 status = first < kFirstStatus ? running : first;
        if (first >= kFirstStatus)
            in.skip(1);
        if (status < kSysEx) {
            const int size = (status & 0xF0) == kProgramChange || (status & 0xF0) == kChannelPressure ? 1 : 2;
            if (in.left() < size) {
                ++m_dropped;
                break;
            }
            const quint8* data = in.here();
            if (data[0] >= kFirstStatus || (size == 2 && data[1] >= kFirstStatus)) {
                // A status where its data was due: the event is cut, the status begins the next.
                ++m_dropped;
                while (in.peek() < kFirstStatus)
                    in.skip(1);
                deltaDue = false;
                continue;
            }
            eventAt(1 + size);
            m_out.put(status);
            m_out.put(data[0]);
            if (size == 2)
                m_out.put(data[1]);
            in.skip(size);
            running = status;
        } else if (status == kSysEx || status == kSysExEscape) {
            const auto length = in.varLen();
            if (!length || in.left() < qsizetype(*length)) {
                ++m_dropped;
                break;
            }
            eventAt(1 + kVarLenBytes);
            m_out.put(status);
            m_out.putVarLen(*length);
            m_out.put(in.here(), qsizetype(*length));
            in.skip(qsizetype(*length));
        } else if (status == kMeta) {
            if (in.atEnd()) {
                ++m_dropped;
                break;
            }
            const quint8 type = in.take();
            const auto length = in.varLen();
            if (!length || in.left() < qsizetype(*length)) {
                ++m_dropped;
                break;
            }
            if (type == kEndOfTrack)
                break;
            if (type == kTempo) {
                if (*length != kTempoSize) {
                    // The parser reads a tempo's three bytes whatever its length says.
                    ++m_dropped;
                    in.skip(qsizetype(*length));
                    continue;
                }
                const quint8* data = in.here();
                const quint32 tempo = quint32(data[0]) << 16 | quint32(data[1]) << 8 | data[2];
                if (!m_tempos.meet(m_tick, tempo == 0 ? kDefaultTempo : tempo, m_passed))
                    return {m_tick, m_copyTick, true};
                // Every tempo of the copy is its one tempo: the parser times the whole song by the
                // last one it read.
                eventAt(2 + 1 + kTempoSize);
                const quint32 copyTempo = m_tempos.copyTempo();
                m_out.put(kMeta);
                m_out.put(kTempo);
                m_out.put(kTempoSize);
                m_out.put(quint8(copyTempo >> 16));
                m_out.put(quint8(copyTempo >> 8));
                m_out.put(quint8(copyTempo));
                in.skip(kTempoSize);
                continue;
            }
            eventAt(2 + kVarLenBytes);
            m_out.put(kMeta);
            m_out.put(type);
            m_out.putVarLen(*length);
            m_out.put(in.here(), qsizetype(*length));
            in.skip(qsizetype(*length));
        } else {
            // A status no file may hold here, with the data bytes it takes on a cable.
            ++m_dropped;
            for (int i = systemDataBytes(status); i > 0 && !in.atEnd() && in.peek() < kFirstStatus; --i)
                in.skip(1);
        }
    }
    eventAt(3);
    m_out.put(kMeta);
    m_out.put(kEndOfTrack);
    m_out.put(0);
    return {m_tick, m_copyTick, false};
}

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.data() + at);
}

quint16 bigEndian16(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.data() + at);
}

// Where the standard MIDI file lies in `bytes`: all of it, or a RIFF MIDI file's data chunk.
std::optional<std::pair<qsizetype, qsizetype>> songRange(QByteArrayView bytes)
{
    if (bytes.startsWith("MThd"))
        return std::make_pair(qsizetype(0), bytes.size());
    qsizetype at = 12;
    while (at + kChunkHead <= bytes.size()) {
        const qsizetype size = qFromLittleEndian<quint32>(bytes.data() + at + 4);
        const qsizetype begin = at + kChunkHead;
        if (bytes.sliced(at, 4) == "data")
            return std::make_pair(begin, std::min(begin + size, bytes.size()));
        at = begin + size + (size & 1);
    }
    return std::nullopt;
}

struct Song {
    qsizetype tracksBegin;
    qsizetype end;
    quint16 format;
    quint16 declaredTracks;
    quint16 division;
};

// The copy of the song's tracks after its header, with the tempo map given or met on the way;
// false when a tempo met asks for the copy to be written again with the whole map.
bool writeCopy(
    QByteArrayView bytes, const Song& song, TempoMap& tempos, MidiCheck& check, const std::atomic<bool>* stop)
{
    check.dropped = 0;
    Writer out(check.playable, (song.end - song.tracksBegin) * 3 / 2 + kChunkHead + kHeaderSize);
    out.room(kChunkHead + kHeaderSize);
    for (qsizetype i = 0; i < kChunkHead + kHeaderSize; ++i)
        out.put(0);
    int trackCount = 0;
    std::uint64_t passed = 0; // the latest tick the tracks so far reached
    std::uint64_t lastCopyTick = 0;
    qsizetype at = song.tracksBegin;
    while (at + kChunkHead <= song.end && trackCount < song.declaredTracks) {
        const qsizetype size = bigEndian32(bytes, at + 4);
        const qsizetype bodyBegin = at + kChunkHead;
        const qsizetype bodyEnd = std::min(bodyBegin + size, song.end);
        if (bytes.sliced(at, 4) == "MTrk") {
            out.room(kChunkHead);
            const qsizetype head = out.size();
            for (const char c : {'M', 'T', 'r', 'k', '\0', '\0', '\0', '\0'})
                out.put(quint8(c));
            const TrackEnd end
                = TrackCopy(out, tempos, passed, check.dropped, stop).copy(Reader(bytes, bodyBegin, bodyEnd));
            if (stop && stop->load())
                return true; // given up: the song stays unplayable
            if (end.again)
                return false;
            out.putBig(head + 4, quint32(out.size() - head - kChunkHead), 4);
            passed = std::max(passed, end.tick);
            lastCopyTick = std::max(lastCopyTick, end.copyTick);
            ++trackCount;
        }
        at = bodyBegin + size;
    }
    if (trackCount == 0)
        return true;
    out.putBig(0, 0x4D546864, 4); // MThd
    out.putBig(4, quint32(kHeaderSize), 4);
    out.putBig(kChunkHead, trackCount > 1 ? 1U : quint32(song.format), 2);
    out.putBig(kChunkHead + 2, quint32(trackCount), 2);
    out.putBig(kChunkHead + 4, song.division, 2);
    out.finish();
    const double beats = double(lastCopyTick) / double(song.division);
    check.lengthNs = qint64(std::llround(beats * double(tempos.copyTempo()) * 1000.0));
    check.kind = MidiCheck::Kind::Playable;
    return true;
}

} // namespace

bool looksLikeMidi(QByteArrayView head)
{
    return head.startsWith("MThd") || (head.startsWith("RIFF") && head.size() >= 12 && head.sliced(8, 4) == "RMID");
}

MidiCheck checkMidiFile(QByteArrayView bytes, const std::atomic<bool>* stop)
{
    MidiCheck check;
    if (!looksLikeMidi(bytes))
        return check;
    check.kind = MidiCheck::Kind::Invalid;
    const auto range = songRange(bytes);
    if (!range)
        return check;
    const auto [begin, end] = *range;
    if (end - begin < kChunkHead + kHeaderSize || bytes.sliced(begin, 4) != "MThd")
        return check;
    const qsizetype headerSize = bigEndian32(bytes, begin + 4);
    Song song {0, end, bigEndian16(bytes, begin + kChunkHead), bigEndian16(bytes, begin + kChunkHead + 2),
        bigEndian16(bytes, begin + kChunkHead + 4)};
    // The parser plays one track or simultaneous ones, timed in ticks per beat.
    if (headerSize < kHeaderSize || headerSize > end - begin - kChunkHead || song.format > 1 || song.declaredTracks == 0
        || song.division == 0 || (song.division & kSmpteDivision) != 0)
        return check;
    song.tracksBegin = begin + kChunkHead + headerSize;

    TempoMap tempos;
    if (!writeCopy(bytes, song, tempos, check, stop)) {
        // A track set a tempo at a time the tracks before it had passed: the copy is written again
        // with the map of every tempo met.
        TempoMap whole(std::move(tempos).met());
        writeCopy(bytes, song, whole, check, stop);
    }
    if (check.kind != MidiCheck::Kind::Playable) {
        check.playable.clear();
        check.playable.squeeze();
    }
    return check;
}

} // namespace platform::mci
