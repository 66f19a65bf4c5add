#include "InPlaceEdit.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "WholeTransfer.h"

namespace platform::files {

namespace {

// The record of an edit in progress: a fixed head whose method and progress are updated in
// place while the edit runs, then the edit itself with a checksum. A record is renamed into
// place only once it is whole, so one that is there can be trusted as far as its checksum goes.
constexpr char kMagic[8] = {'O', 'R', 'V', 'E', 'D', 'I', 'T', '1'};
constexpr qint64 kMethodAt = 8;
constexpr qint64 kMovedAt = 16;
constexpr qint64 kBodyLengthAt = 24;
constexpr qint64 kChecksumAt = 32;
constexpr qint64 kBodyAt = 40;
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

struct Record {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 oldSize = 0;
    qint64 grow = 0;
    quint32 mode = 0;
    QString path;
    QList<EditWrite> writes;
    // Updated while the edit runs.
    qint64 method = NotStarted;
    qint64 moved = 0;

    qint64 largestSize() const
    {
        qint64 size = oldSize + grow;
        for (const EditWrite& write : writes)
            size = std::max(size, write.offset + qint64(write.bytes.size()));
        return size;
    }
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
        for (const EditWrite& write : record.writes)
            out << write.offset << write.bytes;
    }
    QByteArray bytes(kBodyAt, '\0');
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    putNumber(bytes, kMethodAt, quint64(record.method));
    putNumber(bytes, kMovedAt, quint64(record.moved));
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
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    qint32 count = 0;
    in >> record.device >> record.inode >> record.oldSize >> record.grow >> record.mode >> record.path >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        EditWrite write;
        in >> write.offset >> write.bytes;
        record.writes.append(write);
    }
    if (in.status() != QDataStream::Ok || record.oldSize < 0 || record.grow < 0 || record.moved < 0
        || record.moved > record.oldSize)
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

// Runs the edit of `record` on the open file from where the record says it stands; `journal`
// takes the progress. Counts the bytes written into the file.
bool carryOut(int fd, Record& record, int journal, bool allowInsertRange, qint64& written, QString& reason)
{
    auto note = [&](qint64 at, qint64 value) {
        QByteArray bytes(8, '\0');
        putNumber(bytes, 0, quint64(value));
        return writeAll(journal, bytes.constData(), 8, at);
    };
    auto failed = [&](const QString& what) {
        reason = systemReason(what, errno);
        return false;
    };
    if (record.grow > 0 && record.oldSize > 0) {
        struct stat st { };
        if (::fstat(fd, &st) != 0)
            return failed(QStringLiteral("Cannot look at the file"));
        if (record.method == InsertRange && st.st_size == record.oldSize)
            record.method = NotStarted; // killed before the room was made
        if (record.method == NotStarted) {
            record.method = MoveUp;
            if (allowInsertRange && record.grow % kInsertUnit == 0) {
                if (!note(kMethodAt, InsertRange))
                    return failed(QStringLiteral("Cannot note the edit's progress"));
                if (::fallocate(fd, FALLOC_FL_INSERT_RANGE, 0, record.grow) == 0) {
                    record.method = InsertRange;
                } else if (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS) {
                    const int error = errno;
                    record.method = NotStarted;
                    note(kMethodAt, NotStarted);
                    errno = error;
                    return failed(QStringLiteral("Cannot make room at the start of the file"));
                }
            }
            if (!note(kMethodAt, record.method))
                return failed(QStringLiteral("Cannot note the edit's progress"));
        }
        if (record.method == MoveUp) {
            // From the end down, each piece to its place `grow` bytes higher.
            const qint64 piece = std::min(record.grow, kMaxMovePiece);
            QByteArray buffer(piece, Qt::Uninitialized);
            while (record.moved < record.oldSize) {
                const qint64 end = record.oldSize - record.moved;
                const qint64 count = std::min(piece, end);
                const qint64 from = end - count;
                if (!readAll(fd, buffer.data(), count, from))
                    return failed(QStringLiteral("Cannot read the file"));
                if (!writeAll(fd, buffer.constData(), count, from + record.grow)) {
                    const int error = errno;
                    // Nothing moved yet: the file gets its old length back and stays as it was.
                    if (record.moved == 0 && ::ftruncate(fd, record.oldSize) == 0)
                        record.method = NotStarted;
                    errno = error;
                    return failed(QStringLiteral("Cannot write the file"));
                }
                written += count;
                record.moved += count;
                if (!note(kMovedAt, record.moved))
                    return failed(QStringLiteral("Cannot note the edit's progress"));
            }
        }
    }
    for (const EditWrite& write : record.writes) {
        if (!writeAll(fd, write.bytes.constData(), write.bytes.size(), write.offset))
            return failed(QStringLiteral("Cannot write the file"));
        written += write.bytes.size();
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

// Completes the edit of one record; false when it is still there to be completed later.
bool finishRecord(const QString& recordPath)
{
    QFile recordFile(recordPath);
    if (!recordFile.open(QIODevice::ReadOnly)) {
        QFile::remove(recordPath);
        return false;
    }
    std::optional<Record> record = parsed(recordFile.readAll());
    recordFile.close();
    if (!record) {
        QFile::remove(recordPath);
        return false;
    }
    // Only the very file the edit was made on, at a size the edit can have left it at.
    const QByteArray name = QFile::encodeName(record->path);
    struct stat st { };
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_dev) != record->device
        || quint64(st.st_ino) != record->inode || st.st_size < record->oldSize || st.st_size > record->largestSize()) {
        QFile::remove(recordPath);
        return false;
    }
    int error = 0;
    const Descriptor fd(openForWriting(name, st, mode_t(record->mode), error));
    struct stat opened { };
    if (fd.get() < 0 || ::fstat(fd.get(), &opened) != 0 || opened.st_ino != st.st_ino)
        return false;
    // A process killed while the file was writable for its opening gave it that mode.
    if ((opened.st_mode & 07777) == (record->mode | S_IWUSR) && (opened.st_mode & 07777) != record->mode)
        ::fchmod(fd.get(), mode_t(record->mode));
    const Descriptor journal(::open(QFile::encodeName(recordPath).constData(), O_RDWR | O_CLOEXEC));
    if (journal.get() < 0)
        return false;
    qint64 written = 0;
    QString reason;
    if (!carryOut(fd.get(), *record, journal.get(), true, written, reason))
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

    Record record;
    record.device = st.st_dev;
    record.inode = st.st_ino;
    record.oldSize = st.st_size;
    record.grow = edit.growAtStart;
    record.mode = st.st_mode & 07777;
    record.path = path;
    record.writes = edit.writes;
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
    if (!carryOut(fd.get(), record, journal.get(), options.allowInsertRange, result.bytesWritten, reason)) {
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
