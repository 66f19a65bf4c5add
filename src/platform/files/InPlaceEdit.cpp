#include "InPlaceEdit.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "WholeTransfer.h"

namespace platform::files {

namespace {

// The record of an edit in progress: a fixed head whose fields are updated in place while the
// edit runs, then the edit itself with a checksum. A record is renamed into place only once it is
// whole, so one that is there can be trusted as far as its checksum goes.
constexpr char kMagic[8] = {'O', 'R', 'V', 'E', 'D', 'I', 'T', '2'};
constexpr qint64 kMethodAt = 8;
constexpr qint64 kMovedAt = 16;
constexpr qint64 kWritesStartedAt = 24;
constexpr qint64 kFingerprintAt = 32;
constexpr qint64 kBodyLengthAt = 40;
constexpr qint64 kChecksumAt = 48;
constexpr qint64 kBodyAt = 56;
const QString kRecordSuffix = QStringLiteral(".edit");
const QString kUnfinishedSuffix = QStringLiteral(".edit.tmp");

// How the room at the start is being made.
enum Method : qint64 { NotStarted = 0, InsertRange = 1, MoveUp = 2 };

// Room made by the file system at once must be whole blocks of it; 4096 is a multiple of every
// block size the common file systems use on this machine's kind.
constexpr qint64 kInsertUnit = 4096;
// The largest piece moved at once; a piece is never larger than the growth, so that writing it
// never overwrites bytes not yet moved, and a move killed at any piece can be taken up again.
constexpr qint64 kMaxMovePiece = 1024 * 1024;
// Reads of a whole file (its fingerprint) go in pieces of this size.
constexpr qint64 kReadPiece = 1024 * 1024;

struct Record {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 oldSize = 0;
    qint64 grow = 0;
    quint32 mode = 0;
    QString path;
    QList<EditWrite> writes;
    // For each write, the old bytes it will lie over once the room is made (the part of it
    // within the old content), and the old bytes of the room's place, which a move leaves there:
    // what the file holds under the writes before they are made.
    QList<QByteArray> under;
    QByteArray roomLeftByMove;
    // Updated while the edit runs.
    qint64 method = NotStarted;
    qint64 moved = 0;
    // Writes begun: those before the last one begun are whole.
    qint64 writesStarted = 0;
    // Of the old content, taken before the room is made.
    quint64 fingerprint = 0;

    bool growing() const { return grow > 0 && oldSize > 0; }
    // Where the old content lies once the room is made.
    qint64 shift() const { return growing() ? grow : 0; }
};

QString systemReason(const QString& what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

quint64 checksum(const QByteArray& bytes)
{
    quint64 hash = 1469598103934665603ULL;
    for (char c : bytes) {
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// A 64-bit fingerprint of a stream of bytes, fed in pieces of any size: fast enough to take of a
// whole song in the time it takes to read it. It tells a changed file from the one it was made of
// (any change gives another value, but for a chance of one in 2^64); it is no defence against
// bytes made on purpose to give the same value, which a program that can write the file has no
// need of.
class Fingerprint {
    // The full product of two 64-bit numbers, which both GCC and Clang have.
    __extension__ using Wide = unsigned __int128;

public:
    void add(const char* data, qint64 size)
    {
        m_length += quint64(size);
        if (m_pendingSize > 0) {
            const qint64 take = std::min<qint64>(size, 16 - m_pendingSize);
            std::memcpy(m_pending + m_pendingSize, data, size_t(take));
            m_pendingSize += int(take);
            data += take;
            size -= take;
            if (m_pendingSize < 16)
                return;
            block(m_pending);
            m_pendingSize = 0;
        }
        for (; size >= 16; data += 16, size -= 16)
            block(data);
        std::memcpy(m_pending, data, size_t(size));
        m_pendingSize = int(size);
    }
    void add(const QByteArray& bytes) { add(bytes.constData(), bytes.size()); }
    quint64 value() const
    {
        char last[16] = {};
        std::memcpy(last, m_pending, size_t(m_pendingSize));
        quint64 a = 0;
        quint64 b = 0;
        std::memcpy(&a, last, 8);
        std::memcpy(&b, last + 8, 8);
        const quint64 state = mix(m_state ^ a ^ kFirst, b ^ m_length ^ kSecond);
        return mix(state ^ kThird, m_length ^ kFirst);
    }

private:
    static constexpr quint64 kFirst = 0xa0761d6478bd642fULL;
    static constexpr quint64 kSecond = 0xe7037ed1a0b428dbULL;
    static constexpr quint64 kThird = 0x8ebc6af09c88c6e3ULL;
    static quint64 mix(quint64 a, quint64 b)
    {
        const Wide product = static_cast<Wide>(a) * b;
        return quint64(product) ^ quint64(product >> 64);
    }
    void block(const char* data)
    {
        quint64 a = 0;
        quint64 b = 0;
        std::memcpy(&a, data, 8);
        std::memcpy(&b, data + 8, 8);
        m_state = mix(m_state ^ a ^ kFirst, ((m_state << 32) | (m_state >> 32)) ^ b ^ kSecond);
    }

    quint64 m_state = 0x243f6a8885a308d3ULL;
    quint64 m_length = 0;
    char m_pending[16] = {};
    int m_pendingSize = 0;
};

void putNumber(QByteArray& bytes, qint64 at, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

quint64 number(const QByteArray& bytes, qint64 at)
{
    quint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

QString recordName(quint64 device, quint64 inode)
{
    return QStringLiteral("%1-%2").arg(device).arg(inode) + kRecordSuffix;
}

QByteArray serialised(const Record& record)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << record.device << record.inode << record.oldSize << record.grow << record.mode << record.path
            << qint32(record.writes.size());
        for (qsizetype i = 0; i < record.writes.size(); ++i)
            out << record.writes.at(i).offset << record.writes.at(i).bytes << record.under.value(i);
        out << record.roomLeftByMove;
    }
    QByteArray bytes(kBodyAt, '\0');
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    putNumber(bytes, kMethodAt, quint64(record.method));
    putNumber(bytes, kMovedAt, quint64(record.moved));
    putNumber(bytes, kWritesStartedAt, quint64(record.writesStarted));
    putNumber(bytes, kFingerprintAt, record.fingerprint);
    putNumber(bytes, kBodyLengthAt, quint64(body.size()));
    putNumber(bytes, kChecksumAt, checksum(body));
    return bytes + body;
}

std::optional<Record> parsed(const QByteArray& bytes)
{
    if (bytes.size() < kBodyAt || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const quint64 length = number(bytes, kBodyLengthAt);
    if (length != quint64(bytes.size() - kBodyAt))
        return std::nullopt;
    const QByteArray body = bytes.mid(kBodyAt);
    if (checksum(body) != number(bytes, kChecksumAt))
        return std::nullopt;
    Record record;
    record.method = qint64(number(bytes, kMethodAt));
    record.moved = qint64(number(bytes, kMovedAt));
    record.writesStarted = qint64(number(bytes, kWritesStartedAt));
    record.fingerprint = number(bytes, kFingerprintAt);
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 count = 0;
    in >> record.device >> record.inode >> record.oldSize >> record.grow >> record.mode >> record.path >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        EditWrite write;
        QByteArray under;
        in >> write.offset >> write.bytes >> under;
        record.writes.append(write);
        record.under.append(under);
    }
    in >> record.roomLeftByMove;
    if (in.status() != QDataStream::Ok || record.oldSize < 0 || record.grow < 0 || record.moved < 0
        || record.moved > record.oldSize || record.writesStarted < 0 || record.writesStarted > record.writes.size()
        || record.method < NotStarted || record.method > MoveUp)
        return std::nullopt;
    if (std::any_of(record.writes.cbegin(), record.writes.cend(), [](const EditWrite& w) { return w.offset < 0; }))
        return std::nullopt;
    return record;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool readAll(int fd, char* data, qint64 size, qint64 offset)
{
    return transferWhole(
        size, [&](qint64 done) { return ::pread(fd, data + done, size_t(size - done), offset + done); });
}

bool writeAll(int fd, const char* data, qint64 size, qint64 offset)
{
    return transferWhole(
        size, [&](qint64 done) { return ::pwrite(fd, data + done, size_t(size - done), offset + done); });
}

// Up to `count` bytes at `offset`: fewer at the end of the file, none on an error.
QByteArray readRange(int fd, qint64 offset, qint64 count)
{
    QByteArray bytes(std::max<qint64>(count, 0), Qt::Uninitialized);
    bytes.truncate(offset < 0 ? 0 : readUpTo(fd, bytes.data(), bytes.size(), offset));
    return bytes;
}

// Feeds the file's bytes [from, to) to `fingerprint`; false when they cannot all be read.
bool addRange(int fd, qint64 from, qint64 to, Fingerprint& fingerprint)
{
    QByteArray buffer(std::min(kReadPiece, std::max<qint64>(to - from, 0)), Qt::Uninitialized);
    for (qint64 at = from; at < to;) {
        const qint64 count = std::min<qint64>(buffer.size(), to - at);
        if (!readAll(fd, buffer.data(), count, at))
            return false;
        fingerprint.add(buffer.constData(), count);
        at += count;
    }
    return true;
}

// The writes into the file itself: counted, and cut short by the process's own death where a
// test asks for it.
struct FileWriter {
    int fd = -1;
    qint64 killAfter = -1;
    qint64 written = 0;

    bool write(const char* data, qint64 count, qint64 offset)
    {
        if (killAfter >= 0 && written + count > killAfter) {
            writeAll(fd, data, killAfter - written, offset);
            ::kill(::getpid(), SIGKILL);
        }
        if (!writeAll(fd, data, count, offset))
            return false;
        written += count;
        if (killAfter >= 0 && written == killAfter)
            ::kill(::getpid(), SIGKILL);
        return true;
    }
};

// Opens the file for writing. A file of the user's own that is marked read-only is saved all
// the same, as the user asked, and keeps its mode: write permission is given for the moment of
// the opening only (the descriptor keeps it), and `mode` is what it goes back to.
int openForWriting(const QByteArray& name, const struct stat& expected, mode_t mode, int& error)
{
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd >= 0)
        return fd;
    error = errno;
    if (error != EACCES || expected.st_uid != ::geteuid() || (expected.st_mode & S_IWUSR))
        return -1;
    const Descriptor readOnly(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st { };
    if (readOnly.get() < 0 || ::fstat(readOnly.get(), &st) != 0 || st.st_dev != expected.st_dev
        || st.st_ino != expected.st_ino)
        return -1;
    if (::fchmod(readOnly.get(), mode | S_IWUSR) != 0) {
        error = errno;
        return -1;
    }
    const int writable = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    error = errno;
    ::fchmod(readOnly.get(), mode);
    return writable;
}

// What the file holds under each write and in the room before the writes are made, taken from
// the old file (`fd`, read only) while it is still whole.
bool takeOldBytes(int fd, Record& record)
{
    const qint64 shift = record.shift();
    record.under.clear();
    for (const EditWrite& write : record.writes) {
        const qint64 from = std::max(write.offset, shift);
        const qint64 to = std::min(write.offset + qint64(write.bytes.size()), shift + record.oldSize);
        QByteArray bytes;
        if (to > from) {
            bytes = readRange(fd, from - shift, to - from);
            if (bytes.size() != to - from)
                return false;
        }
        record.under.append(bytes);
    }
    if (record.growing()) {
        const qint64 count = std::min(record.grow, record.oldSize);
        record.roomLeftByMove = readRange(fd, 0, count);
        if (record.roomLeftByMove.size() != count)
            return false;
    }
    return true;
}

// How a file stands to the record of an edit that was killed.
enum class Standing {
    // Nothing of the edit reached it: it is as the edit found it (or was put back so).
    Untouched,
    // Exactly as the edit left it at some moment: the edit can be completed.
    AsLeft,
    // Anything else: not the edit's to write.
    Changed,
};

// The file's byte at `at` before the writes (once the room is made), and whether it has one.
std::optional<char> byteBeforeWrites(const Record& record, qsizetype write, qint64 at)
{
    const qint64 shift = record.shift();
    if (at < shift) {
        if (record.method == MoveUp && at < record.roomLeftByMove.size())
            return record.roomLeftByMove.at(at);
        return '\0';
    }
    if (at >= shift + record.oldSize)
        return std::nullopt;
    const qint64 from = std::max(record.writes.at(write).offset, shift);
    return record.under.at(write).at(at - from);
}

// The writes' regions, the room around them and the old content under them, against what the
// record says the writes have done. `roomMade`: the writes were to start (or started) on the file
// with its room made.
Standing writesStanding(int fd, const Record& record, qint64 size, bool roomMade)
{
    const qint64 shift = roomMade ? record.shift() : 0;
    const qint64 sizeBefore = shift + record.oldSize;
    const qsizetype begun = record.writesStarted;
    qint64 expectedSize = sizeBefore;
    bool untouched = size == sizeBefore;
    for (qsizetype i = 0; i < record.writes.size(); ++i) {
        const EditWrite& write = record.writes.at(i);
        const qint64 length = write.bytes.size();
        QByteArray before;
        for (qint64 t = 0; t < length; ++t) {
            const std::optional<char> byte = byteBeforeWrites(record, i, write.offset + t);
            if (!byte)
                break;
            before.append(*byte);
        }
        const QByteArray now = readRange(fd, write.offset, length);
        if (now != before)
            untouched = false;
        if (i < begun - 1) {
            if (now != write.bytes)
                return Standing::Changed;
            expectedSize = std::max(expectedSize, write.offset + length);
        } else if (i == begun - 1) {
            // Cut off in its middle: what it wrote, then what was there.
            qint64 done = 0;
            while (done < now.size() && now.at(done) == write.bytes.at(done))
                ++done;
            if (now.mid(done) != before.mid(done, now.size() - done))
                return Standing::Changed;
            expectedSize = std::max(expectedSize, write.offset + done);
            if (now.size() < std::min<qint64>(length, std::max<qint64>(before.size(), done)))
                return Standing::Changed;
        } else if (now != before) {
            return Standing::Changed;
        }
    }
    if (size != expectedSize)
        return Standing::Changed;
    if (!roomMade)
        return untouched ? Standing::Untouched : Standing::AsLeft;

    // The room outside the writes holds what the way it was made leaves there.
    const QByteArray room = readRange(fd, 0, shift);
    if (room.size() != shift)
        return Standing::Changed;
    for (qint64 at = 0; at < shift; ++at) {
        bool written = false;
        for (const EditWrite& write : record.writes)
            written = written || (at >= write.offset && at < write.offset + write.bytes.size());
        if (!written && room.at(at) != *byteBeforeWrites(record, 0, at))
            return Standing::Changed;
    }
    // The old content, with what the writes lie over, gives the fingerprint taken before the
    // room was made.
    {
        QList<qsizetype> order(record.writes.size());
        for (qsizetype i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
            [&](qsizetype a, qsizetype b) { return record.writes.at(a).offset < record.writes.at(b).offset; });
        Fingerprint fingerprint;
        qint64 at = shift;
        for (const qsizetype i : order) {
            const qint64 from = std::max(record.writes.at(i).offset, shift);
            if (record.under.at(i).isEmpty())
                continue;
            if (!addRange(fd, at, from, fingerprint))
                return Standing::Changed;
            fingerprint.add(record.under.at(i));
            at = from + record.under.at(i).size();
        }
        if (!addRange(fd, at, shift + record.oldSize, fingerprint) || fingerprint.value() != record.fingerprint)
            return Standing::Changed;
    }
    return Standing::AsLeft;
}

// A move up that was killed: the bytes not yet moved, then the room's place, then the bytes
// moved; the piece that was being moved may have been written in part.
Standing moveStanding(int fd, const Record& record, qint64 size)
{
    const qint64 end = record.oldSize - record.moved;
    const qint64 full = record.oldSize + record.grow;
    if (record.moved > 0 ? size != full : (size <= record.oldSize || size > full))
        return Standing::Changed;
    Fingerprint fingerprint;
    if (!addRange(fd, 0, end, fingerprint) || !addRange(fd, end + record.grow, full, fingerprint)
        || fingerprint.value() != record.fingerprint)
        return Standing::Changed;
    const qint64 piece = std::min(std::min(record.grow, kMaxMovePiece), end);
    const qint64 pieceTo = end - piece + record.grow;
    const qint64 count = std::min(end + record.grow, size) - end;
    const QByteArray place = readRange(fd, end, count);
    const QByteArray above = readRange(fd, end + record.grow, count);
    const qint64 belowFrom = std::max<qint64>(pieceTo - record.grow, 0);
    const QByteArray below = readRange(fd, belowFrom, end - belowFrom);
    if (place.size() != count || below.size() != end - belowFrom)
        return Standing::Changed;
    for (qint64 t = 0; t < count; ++t) {
        const qint64 at = end + t;
        // Left from before the move (the old byte, moved up since, or nothing past the old
        // end), or already taken by the piece that was being moved.
        const char left = at < record.oldSize ? above.at(t) : '\0';
        const bool moved = at >= pieceTo && place.at(t) == below.at(at - record.grow - belowFrom);
        if (place.at(t) != left && !moved)
            return Standing::Changed;
    }
    return Standing::AsLeft;
}

Standing standing(int fd, const Record& record, qint64 size)
{
    if (!record.growing())
        return writesStanding(fd, record, size, false);
    // The room is made by a write past the old end or by the file system's insert; the file
    // has no other size before either.
    if (size == record.oldSize)
        return record.method == MoveUp && record.moved > 0 ? Standing::Changed : Standing::Untouched;
    if (record.method == MoveUp && record.moved < record.oldSize)
        return record.writesStarted == 0 ? moveStanding(fd, record, size) : Standing::Changed;
    if (record.method == NotStarted)
        return Standing::Changed;
    return writesStanding(fd, record, size, true);
}

// Runs the edit of `record` on the open file from where the record says it stands; `journal`
// takes the progress.
bool carryOut(
    int fd, Record& record, int journal, bool allowInsertRange, FileWriter& file, qint64& notWhole, QString& reason)
{
    auto note = [&](qint64 method, qint64 moved, qint64 writesStarted) {
        QByteArray bytes(24, '\0');
        putNumber(bytes, 0, quint64(method));
        putNumber(bytes, 8, quint64(moved));
        putNumber(bytes, 16, quint64(writesStarted));
        return writeAll(journal, bytes.constData(), bytes.size(), kMethodAt);
    };
    auto failed = [&](const QString& what) {
        reason = systemReason(what, errno);
        return false;
    };
    QElapsedTimer clock;
    // The first write comes right after the room is made, its start already noted.
    bool firstWriteNoted = false;
    if (record.growing()) {
        if (record.method == NotStarted) {
            // What the old content is recognised by, should the edit be killed once it has begun
            // to move it: taken while the file is still whole, so that the time it is not whole
            // stays as short as the file system allows.
            Fingerprint fingerprint;
            if (!addRange(fd, 0, record.oldSize, fingerprint))
                return failed(QStringLiteral("Cannot read the file"));
            record.fingerprint = fingerprint.value();
            QByteArray bytes(8, '\0');
            putNumber(bytes, 0, record.fingerprint);
            if (!writeAll(journal, bytes.constData(), 8, kFingerprintAt))
                return failed(QStringLiteral("Cannot note the edit's progress"));
            record.method = MoveUp;
            if (allowInsertRange && record.grow % kInsertUnit == 0) {
                if (!note(InsertRange, 0, 1))
                    return failed(QStringLiteral("Cannot note the edit's progress"));
                if (::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, record.grow) == 0) {
                    clock.start();
                    record.method = InsertRange;
                    record.writesStarted = 1;
                    firstWriteNoted = true;
                } else if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) {
                    const int error = errno;
                    record.method = NotStarted;
                    note(NotStarted, 0, 0);
                    errno = error;
                    return failed(QStringLiteral("Cannot make room at the start of the file"));
                }
            }
            if (record.method == MoveUp && !note(MoveUp, 0, 0))
                return failed(QStringLiteral("Cannot note the edit's progress"));
        }
        if (record.method == MoveUp && record.moved < record.oldSize) {
            // From the end down, each piece to its place `grow` bytes higher.
            const qint64 piece = std::min(record.grow, kMaxMovePiece);
            QByteArray buffer(piece, Qt::Uninitialized);
            clock.start();
            while (record.moved < record.oldSize) {
                const qint64 end = record.oldSize - record.moved;
                const qint64 count = std::min(piece, end);
                const qint64 from = end - count;
                if (!readAll(fd, buffer.data(), count, from))
                    return failed(QStringLiteral("Cannot read the file"));
                if (!file.write(buffer.constData(), count, from + record.grow)) {
                    const int error = errno;
                    // Nothing moved yet: the file gets its old length back and stays as it was.
                    if (record.moved == 0 && ::ftruncate(fd, record.oldSize) == 0)
                        record.method = NotStarted;
                    errno = error;
                    return failed(QStringLiteral("Cannot write the file"));
                }
                record.moved += count;
                if (!note(MoveUp, record.moved, 0))
                    return failed(QStringLiteral("Cannot note the edit's progress"));
            }
        }
    }
    for (qsizetype i = 0; i < record.writes.size(); ++i) {
        const EditWrite& write = record.writes.at(i);
        if (!(i == 0 && firstWriteNoted)) {
            record.writesStarted = i + 1;
            if (!note(record.method, record.moved, record.writesStarted))
                return failed(QStringLiteral("Cannot note the edit's progress"));
        }
        if (!file.write(write.bytes.constData(), write.bytes.size(), write.offset))
            return failed(QStringLiteral("Cannot write the file"));
        if (i == 0 && clock.isValid())
            notWhole = clock.nsecsElapsed();
    }
    return true;
}

bool writeRecord(const QString& folder, const Record& record, QString& recordPath, QString& reason)
{
    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("Cannot make the folder %1").arg(folder);
        return false;
    }
    recordPath = QDir(folder).filePath(recordName(record.device, record.inode));
    const QString unfinished = recordPath.left(recordPath.size() - kRecordSuffix.size()) + kUnfinishedSuffix;
    QFile file(unfinished);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reason = file.errorString();
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = serialised(record);
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reason = file.errorString();
        file.remove();
        return false;
    }
    file.close();
    if (::rename(QFile::encodeName(unfinished).constData(), QFile::encodeName(recordPath).constData()) != 0) {
        reason = systemReason(QStringLiteral("Cannot put the edit's record in place"), errno);
        QFile::remove(unfinished);
        return false;
    }
    return true;
}

// Says on stderr why an interrupted edit of `path` is given up.
void tellGivenUp(const QString& path, const char* why)
{
    std::fprintf(stderr, "orvalen: an interrupted save into \"%s\" is given up: %s; the file is left as it is\n",
        qPrintable(path), why);
}

// Completes the edit of one record; false when it is still there to be completed later.
bool finishRecord(const QString& recordPath)
{
    QFile recordFile(recordPath);
    if (!recordFile.open(QIODevice::ReadOnly)) {
        QFile::remove(recordPath);
        return false;
    }
    const QByteArray bytes = recordFile.readAll();
    std::optional<Record> record = parsed(bytes);
    recordFile.close();
    if (!record) {
        // Of an earlier kind, or not whole: nothing in it can be trusted to recognise the file.
        if (bytes.startsWith("ORVEDIT"))
            std::fprintf(stderr, "orvalen: the record of an interrupted save \"%s\" cannot be used and is dropped\n",
                qPrintable(recordPath));
        QFile::remove(recordPath);
        return false;
    }
    // Only the very file the edit was made on.
    const QByteArray name = QFile::encodeName(record->path);
    struct stat st { };
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_dev) != record->device
        || quint64(st.st_ino) != record->inode) {
        tellGivenUp(record->path, "the file is no longer the one it was made on");
        QFile::remove(recordPath);
        return false;
    }
    const Descriptor reader(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat seen { };
    if (reader.get() < 0 || ::fstat(reader.get(), &seen) != 0 || seen.st_ino != st.st_ino)
        return false;
    const Standing now = standing(reader.get(), *record, seen.st_size);
    if (now == Standing::Changed) {
        tellGivenUp(record->path, "the file has changed since");
        QFile::remove(recordPath);
        return false;
    }
    // A process killed while the file was writable for its opening gave it that mode.
    if ((seen.st_mode & 07777) == (record->mode | S_IWUSR) && (seen.st_mode & 07777) != record->mode)
        ::fchmod(reader.get(), mode_t(record->mode));
    if (now == Standing::Untouched) {
        // Nothing to complete: the file has its old content whole.
        tellGivenUp(record->path, "none of it is in the file");
        QFile::remove(recordPath);
        return false;
    }
    int error = 0;
    const Descriptor fd(openForWriting(name, seen, mode_t(record->mode), error));
    struct stat opened { };
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != seen.st_ino
        || opened.st_size != seen.st_size)
        return false;
    const Descriptor journal(::open(QFile::encodeName(recordPath).constData(), O_RDWR | O_CLOEXEC));
    if (journal.get() < 0)
        return false;
    FileWriter writer {fd.get()};
    qint64 notWhole = 0;
    QString reason;
    if (!carryOut(fd.get(), *record, journal.get(), true, writer, notWhole, reason))
        return false;
    QFile::remove(recordPath);
    return true;
}

} // namespace

InPlaceEditResult editInPlace(const QString& path, const InPlaceEdit& edit, const InPlaceEditOptions& options)
{
    InPlaceEditResult result;
    auto fail = [&](const QString& reason, int error) {
        result.reason = reason;
        result.error = error;
        return result;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st { };
    if (::stat(name.constData(), &st) != 0)
        return fail(systemReason(QStringLiteral("Cannot find the file"), errno), errno);
    // Only regular files: opening a pipe under the file's name would wait for a writer.
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("Not a regular file"), EINVAL);
    // What a killed edit of this file left is completed first, so that this one starts from it.
    if (finishInterruptedEdits(options.journalFolder, path) > 0 && ::stat(name.constData(), &st) != 0)
        return fail(systemReason(QStringLiteral("Cannot find the file"), errno), errno);
    if (edit.expectedSize >= 0 && st.st_size != edit.expectedSize)
        return fail(QStringLiteral("The file changed meanwhile"), EAGAIN);
    if (edit.growAtStart < 0)
        return fail(QStringLiteral("A file cannot shrink at its start"), EINVAL);
    qint64 end = st.st_size + edit.growAtStart;
    for (const EditWrite& write : edit.writes) {
        if (write.offset < 0 || write.offset > end)
            return fail(QStringLiteral("A write would leave a gap in the file"), EINVAL);
        end = std::max(end, write.offset + qint64(write.bytes.size()));
    }
    // Each byte has one write at most, so that a killed edit's record tells from the file which
    // writes were made.
    QList<EditWrite> sorted = edit.writes;
    std::sort(sorted.begin(), sorted.end(), [](const EditWrite& a, const EditWrite& b) { return a.offset < b.offset; });
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        if (sorted.at(i - 1).offset + sorted.at(i - 1).bytes.size() > sorted.at(i).offset)
            return fail(QStringLiteral("Two writes overlap"), EINVAL);
    }

    Record record;
    record.device = st.st_dev;
    record.inode = st.st_ino;
    record.oldSize = st.st_size;
    record.grow = edit.growAtStart;
    record.mode = st.st_mode & 07777;
    record.path = path;
    record.writes = edit.writes;
    {
        const Descriptor reader(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        struct stat seen { };
        if (reader.get() < 0)
            return fail(systemReason(QStringLiteral("Cannot read the file"), errno), errno);
        if (::fstat(reader.get(), &seen) != 0 || seen.st_dev != st.st_dev || seen.st_ino != st.st_ino
            || seen.st_size != st.st_size || !takeOldBytes(reader.get(), record))
            return fail(QStringLiteral("The file changed meanwhile"), EAGAIN);
    }
    QString recordPath;
    QString reason;
    if (!writeRecord(options.journalFolder, record, recordPath, reason))
        return fail(reason, EIO);

    int error = 0;
    const Descriptor fd(openForWriting(name, st, mode_t(record.mode), error));
    struct stat opened { };
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino
        || opened.st_size != st.st_size) {
        QFile::remove(recordPath);
        if (fd.get() < 0)
            return fail(systemReason(QStringLiteral("Cannot open the file for writing"), error), error);
        return fail(QStringLiteral("The file changed meanwhile"), EAGAIN);
    }
    const Descriptor journal(::open(QFile::encodeName(recordPath).constData(), O_RDWR | O_CLOEXEC));
    if (journal.get() < 0) {
        QFile::remove(recordPath);
        return fail(systemReason(QStringLiteral("Cannot open the edit's record"), errno), errno);
    }
    FileWriter writer {fd.get(), options.killAfterBytes};
    const bool done = carryOut(
        fd.get(), record, journal.get(), options.allowInsertRange, writer, result.notWholeNanoseconds, reason);
    result.bytesWritten = writer.written;
    if (!done) {
        // Where nothing was changed the record goes; otherwise it stays for the next start.
        if (record.method == NotStarted && record.grow > 0) {
            struct stat now { };
            if (::fstat(fd.get(), &now) == 0 && now.st_size == record.oldSize)
                QFile::remove(recordPath);
        }
        return fail(reason, EIO);
    }
    QFile::remove(recordPath);
    result.ok = true;
    return result;
}

int finishInterruptedEdits(const QString& journalFolder, const QString& path)
{
    if (journalFolder.isEmpty())
        return 0;
    const QDir folder(journalFolder);
    if (!path.isEmpty()) {
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return 0;
        const QString recordPath = folder.filePath(recordName(st.st_dev, st.st_ino));
        return QFile::exists(recordPath) && finishRecord(recordPath) ? 1 : 0;
    }
    if (!folder.exists())
        return 0;
    for (const QString& unfinished : folder.entryList({u'*' + kUnfinishedSuffix}, QDir::Files))
        QFile::remove(folder.filePath(unfinished));
    int finished = 0;
    for (const QString& record : folder.entryList({u'*' + kRecordSuffix}, QDir::Files)) {
        if (finishRecord(folder.filePath(record)))
            ++finished;
    }
    return finished;
}

} // namespace platform::files
