#include "MidiEvents.h"

#include <QtEndian>

#include <cstdint>
#include <optional>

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
// A meta event of no meaning: it carries a time too long for one delta.
constexpr quint8 kSequencerSpecific = 0x7F;
// The longest delta one variable-length number holds (four bytes).
constexpr quint32 kLongestDelta = 0x0FFFFFFF;
constexpr int kVarLenBytes = 4;
constexpr qsizetype kChunkHead = 8;
constexpr qsizetype kHeaderSize = 6;
constexpr quint16 kSmpteDivision = 0x8000;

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
    Reader(const QByteArray& bytes, qsizetype begin, qsizetype end)
        : m_data(reinterpret_cast<const quint8*>(bytes.constData()))
        , m_pos(begin)
        , m_end(end)
    {
    }
    bool atEnd() const { return m_pos >= m_end; }
    qsizetype left() const { return m_end - m_pos; }
    quint8 peek() const { return m_data[m_pos]; }
    quint8 take() { return m_data[m_pos++]; }
    void skip(qsizetype n) { m_pos += n; }
    const char* here() const { return reinterpret_cast<const char*>(m_data + m_pos); }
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

void appendVarLen(QByteArray& out, quint32 value)
{
    char bytes[kVarLenBytes];
    int n = 0;
    bytes[n++] = char(value & 0x7F);
    while ((value >>= 7) != 0 && n < kVarLenBytes)
        bytes[n++] = char((value & 0x7F) | 0x80);
    while (n > 0)
        out += bytes[--n];
}

// The time since the last event written, split by empty meta events where one delta cannot hold it.
void appendDelta(QByteArray& out, std::uint64_t& pending)
{
    while (pending > kLongestDelta) {
        appendVarLen(out, kLongestDelta);
        out += char(kMeta);
        out += char(kSequencerSpecific);
        out += char(0);
        pending -= kLongestDelta;
    }
    appendVarLen(out, quint32(pending));
    pending = 0;
}

// One track's events from `in`, written whole to `out` with its end event.
void copyTrack(Reader in, QByteArray& out, int& dropped)
{
    quint8 running = 0; // the last channel status; 0 before the first
    std::uint64_t pending = 0; // the time of events left out, for the next one written
    bool deltaDue = true;
    while (!in.atEnd()) {
        if (deltaDue) {
            const auto delta = in.varLen();
            if (!delta || in.atEnd()) {
                ++dropped; // a time with no event after it: the track was cut
                break;
            }
            pending += *delta;
        }
        deltaDue = true;
        const quint8 first = in.peek();
        if (first < kFirstStatus && running == 0) {
            // Data bytes with no status to run on: up to the next status byte, which begins an
            // event at the same time.
            ++dropped;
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
                ++dropped;
                break;
            }
            bool whole = true;
            for (int i = 0; i < size; ++i)
                whole = whole && quint8(in.here()[i]) < kFirstStatus;
            if (!whole) {
                // A status where its data was due: the event is cut, the status begins the next.
                ++dropped;
                while (in.peek() < kFirstStatus)
                    in.skip(1);
                deltaDue = false;
                continue;
            }
            appendDelta(out, pending);
            out += char(status);
            out.append(in.here(), size);
            in.skip(size);
            running = status;
        } else if (status == kSysEx || status == kSysExEscape) {
            const auto length = in.varLen();
            if (!length || in.left() < qsizetype(*length)) {
                ++dropped;
                break;
            }
            appendDelta(out, pending);
            out += char(status);
            appendVarLen(out, *length);
            out.append(in.here(), qsizetype(*length));
            in.skip(qsizetype(*length));
        } else if (status == kMeta) {
            if (in.atEnd()) {
                ++dropped;
                break;
            }
            const quint8 type = in.take();
            const auto length = in.varLen();
            if (!length || in.left() < qsizetype(*length)) {
                ++dropped;
                break;
            }
            if (type == kEndOfTrack)
                break;
            if (type == kTempo && *length != kTempoSize) {
                // The parser reads a tempo's three bytes whatever its length says.
                ++dropped;
                in.skip(qsizetype(*length));
                continue;
            }
            appendDelta(out, pending);
            out += char(kMeta);
            out += char(type);
            appendVarLen(out, *length);
            out.append(in.here(), qsizetype(*length));
            in.skip(qsizetype(*length));
        } else {
            // A status no file may hold here, with the data bytes it takes on a cable.
            ++dropped;
            for (int i = systemDataBytes(status); i > 0 && !in.atEnd() && in.peek() < kFirstStatus; --i)
                in.skip(1);
        }
    }
    appendDelta(out, pending);
    out += char(kMeta);
    out += char(kEndOfTrack);
    out += char(0);
}

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

quint16 bigEndian16(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.constData() + at);
}

// Where the standard MIDI file lies in `bytes`: all of it, or a RIFF MIDI file's data chunk.
std::optional<std::pair<qsizetype, qsizetype>> songRange(const QByteArray& bytes)
{
    if (bytes.startsWith("MThd"))
        return std::make_pair(qsizetype(0), bytes.size());
    qsizetype at = 12;
    while (at + kChunkHead <= bytes.size()) {
        const qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype begin = at + kChunkHead;
        if (bytes.mid(at, 4) == "data")
            return std::make_pair(begin, std::min(begin + size, bytes.size()));
        at = begin + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

bool looksLikeMidi(const QByteArray& head)
{
    return head.startsWith("MThd") || (head.startsWith("RIFF") && head.mid(8, 4) == "RMID");
}

MidiCheck checkMidiFile(const QByteArray& bytes)
{
    MidiCheck check;
    if (!looksLikeMidi(bytes))
        return check;
    check.kind = MidiCheck::Kind::Invalid;
    const auto range = songRange(bytes);
    if (!range)
        return check;
    const auto [begin, end] = *range;
    if (end - begin < kChunkHead + kHeaderSize || bytes.mid(begin, 4) != "MThd")
        return check;
    const qsizetype headerSize = bigEndian32(bytes, begin + 4);
    const quint16 format = bigEndian16(bytes, begin + kChunkHead);
    const quint16 declaredTracks = bigEndian16(bytes, begin + kChunkHead + 2);
    const quint16 division = bigEndian16(bytes, begin + kChunkHead + 4);
    // The parser plays one track or simultaneous ones, timed in ticks per beat.
    if (headerSize < kHeaderSize || headerSize > end - begin - kChunkHead || format > 1 || declaredTracks == 0
        || division == 0 || (division & kSmpteDivision) != 0)
        return check;

    QByteArray tracks;
    int trackCount = 0;
    qsizetype at = begin + kChunkHead + headerSize;
    while (at + kChunkHead <= end && trackCount < declaredTracks) {
        const qsizetype size = bigEndian32(bytes, at + 4);
        const qsizetype bodyBegin = at + kChunkHead;
        const qsizetype bodyEnd = std::min(bodyBegin + size, end);
        if (bytes.mid(at, 4) == "MTrk") {
            QByteArray track;
            track.reserve(bodyEnd - bodyBegin + 4);
            copyTrack(Reader(bytes, bodyBegin, bodyEnd), track, check.dropped);
            tracks += "MTrk";
            const quint32 trackSize = qToBigEndian(quint32(track.size()));
            tracks.append(reinterpret_cast<const char*>(&trackSize), 4);
            tracks += track;
            ++trackCount;
        }
        at = bodyBegin + size;
    }
    if (trackCount == 0)
        return check;

    QByteArray& out = check.playable;
    out.reserve(kChunkHead + kHeaderSize + tracks.size());
    out += "MThd";
    const quint32 sizeOut = qToBigEndian(quint32(kHeaderSize));
    out.append(reinterpret_cast<const char*>(&sizeOut), 4);
    for (const quint16 field : {quint16(trackCount > 1 ? 1 : format), quint16(trackCount), division}) {
        const quint16 big = qToBigEndian(field);
        out.append(reinterpret_cast<const char*>(&big), 2);
    }
    out += tracks;
    check.kind = MidiCheck::Kind::Playable;
    return check;
}

} // namespace platform::mci
