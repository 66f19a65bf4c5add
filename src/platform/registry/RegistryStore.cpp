#include "RegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RegistryFormat.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/UserFolders.h"

namespace platform {

using regformat::hiveFileName;
using regformat::KeyData;
using regformat::KeyMap;
using regformat::NamedValue;
using regformat::normalisePath;
using regformat::ParseReport;
using regformat::splitPath;

namespace {

int hiveIndex(Hive hive)
{
    return static_cast<int>(hive);
}

// One version of a hive file: a replaced or edited file is read again.
using FileId = platform::files::FileIdentity;

std::atomic<bool (*)()> g_interrupted {nullptr};

bool interruptRequested()
{
    bool (*const check)() = g_interrupted.load();
    return check && check();
}

QString keyOf(const QString& normalisedPath)
{
    return normalisedPath.toLower();
}

QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

// The lock that keeps writers of one settings folder apart, one per process and folder. An
// flock() is held by an open file, not by a process: a second open of the lock file by the
// process that holds it would wait for itself for ever. So the process opens and locks the
// file once, on the first acquire(), and closes it on the last release(); other threads of
// the process wait on the mutex, other processes on the flock().
class FolderLock {
public:
    static FolderLock& forFolder(const QString& folder)
    {
        static std::mutex tableMutex;
        static std::map<QString, std::unique_ptr<FolderLock>> table;
        const std::lock_guard<std::mutex> guard(tableMutex);
        std::unique_ptr<FolderLock>& slot = table[QDir::cleanPath(folder)];
        if (!slot)
            slot = std::make_unique<FolderLock>(QFile::encodeName(folder + QStringLiteral("/.registry.lock")));
        return *slot;
    }

    explicit FolderLock(QByteArray path)
        : m_path(std::move(path))
    {
    }

    bool acquire()
    {
        m_mutex.lock();
        if (m_depth == 0) {
            m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_fd < 0) {
                m_mutex.unlock();
                return false;
            }
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
        }
        ++m_depth;
        return true;
    }

    void release()
    {
        if (--m_depth == 0) {
            ::close(m_fd); // closing drops the lock
            m_fd = -1;
        }
        m_mutex.unlock();
    }

private:
    QByteArray m_path;
    std::recursive_mutex m_mutex;
    int m_depth = 0;
    int m_fd = -1;
};

} // namespace

// --- values ----------------------------------------------------------------------------

RegistryValue RegistryValue::fromString(const QString& s, ValueType t)
{
    RegistryValue v;
    v.type = t;
    v.text = s;
    return v;
}

RegistryValue RegistryValue::fromDWord(quint32 n)
{
    RegistryValue v;
    v.type = ValueType::DWord;
    v.dword = n;
    return v;
}

RegistryValue RegistryValue::fromBinary(const QByteArray& b)
{
    RegistryValue v;
    v.type = ValueType::Binary;
    v.bytes = b;
    return v;
}

bool RegistryValue::operator==(const RegistryValue& o) const
{
    return type == o.type && text == o.text && dword == o.dword && bytes == o.bytes;
}

// --- the store -------------------------------------------------------------------------

struct RegistryStore::Impl {
    QString folder;
    struct HiveState {
        KeyMap keys;
        FileId id;
        bool loaded = false;
        // The file exists but could not be read: writing it would replace settings never seen.
        bool unreadable = false;
        // Its reading was given up for the program's end: it is not read again.
        bool interrupted = false;
        // Where the key of the last change made in place lies in the file that change left:
        // the next change of that key reads only its lines.
        FileId placeOf;
        QString placedKey;
        regformat::SectionPlace place;
    };
    HiveState hives[3];
    int parses = 0;
    bool tempsChecked = false;
    QMutex mutex;

    QString path(Hive h) const { return folder + QLatin1Char('/') + QLatin1String(hiveFileName(h)); }

    void setEmpty(HiveState& hs)
    {
        hs.keys.clear();
        hs.keys.insert(QString(), KeyData {});
        hs.loaded = true;
        hs.unreadable = false;
    }

    // Brings the hive up to date with its file. Costs one stat when the file is unchanged.
    void refresh(Hive h)
    {
        removeStaleTempsOnce();
        HiveState& hs = hives[hiveIndex(h)];
        if (hs.interrupted)
            return;
        const QByteArray file = QFile::encodeName(path(h));
        struct stat st { };
        if (::stat(file.constData(), &st) != 0) {
            if (!hs.loaded || hs.id.exists || hs.unreadable) {
                setEmpty(hs);
                hs.id = FileId {};
            }
            return;
        }
        if (hs.loaded && hs.id == FileId::of(st))
            return;
        load(h);
    }

    void load(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray file = QFile::encodeName(path(h));
        setEmpty(hs);
        hs.id = FileId {};
        struct stat st { };
        // Non-blocking: a FIFO put in the file's place must not hang the program.
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT)
            return;
        int error = errno;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            return markUnreadable(h, error);
        }
        if (fd < 0)
            return markUnreadable(h, error);
        const auto source = regformat::fileSource(fd);
        ++parses;
        KeyMap parsed;
        const ParseReport report = regformat::parse(h, source, parsed, &interruptRequested);
        if (report.interrupted) {
            hs.unreadable = true;
            hs.interrupted = true;
            return;
        }
        if (report.readFailed)
            return markUnreadable(h, EIO);
        if (report.unusable()) {
            moveAside(h, FileId::of(st));
            return;
        }
        hs.keys = std::move(parsed);
        hs.id = FileId::of(st);
        if (report.badLines > 0 || !report.headerFound)
            keepDamagedCopy(h, FileId::of(st), *source, report);
    }

    // A file that exists but cannot be read is reported once (its identity is kept, so the
    // next call does not try again until it changes), and is never written over.
    void markUnreadable(Hive h, int error)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray file = QFile::encodeName(path(h));
        setEmpty(hs);
        hs.unreadable = true;
        struct stat st { };
        if (::stat(file.constData(), &st) == 0)
            hs.id = FileId::of(st);
        std::fprintf(stderr, "orvalen: settings file %s cannot be read (%s); settings are not saved until it can\n",
            file.constData(), std::strerror(error));
    }

    // Keeps a file that cannot be parsed for the user to look at, and starts the hive empty.
    // Done under the lock and only when the file is still the one that failed, so a good
    // file written meanwhile by another process is never moved.
    void moveAside(Hive h, const FileId& badId)
    {
        const bool locked = lockFile();
        const QByteArray file = QFile::encodeName(path(h));
        struct stat st { };
        if (::stat(file.constData(), &st) == 0 && FileId::of(st) == badId) {
            const QString aside = path(h) + QStringLiteral(".corrupt-") + nowStamp();
            if (::rename(file.constData(), QFile::encodeName(aside).constData()) == 0)
                std::fprintf(stderr, "orvalen: settings file %s could not be read; it was moved to %s\n",
                    file.constData(), QFile::encodeName(aside).constData());
        }
        if (locked)
            unlock();
        hives[hiveIndex(h)].id = FileId {};
    }

    // A file with some damaged lines stays in use with what could be read; the next write
    // leaves the damaged lines out, so the original is first kept beside it, once for each
    // damaged version however many processes read it.
    void keepDamagedCopy(Hive h, const FileId& id, const regformat::SourceText& source, const ParseReport& report)
    {
        const bool locked = lockFile();
        const QByteArray file = QFile::encodeName(path(h));
        QString copy = existingCopy(h, source, report.size);
        struct stat st { };
        if (copy.isEmpty() && ::stat(file.constData(), &st) == 0 && FileId::of(st) == id)
            copy = writeCopy(h, source);
        if (locked)
            unlock();
        QByteArray what;
        if (report.badLines > 0)
            what = QByteArray::number(report.badLines)
                + " line(s) could not be read and were skipped (the first is line "
                + QByteArray::number(report.firstBadLine) + ")";
        if (!report.headerFound)
            what += QByteArray(what.isEmpty() ? "" : "; ") + "its header line is missing";
        std::fprintf(stderr, "orvalen: settings file %s: %s; %s %s\n", file.constData(), what.constData(),
            copy.isEmpty() ? "no copy of the original could be kept" : "the original is kept as",
            QFile::encodeName(copy).constData());
    }

    static constexpr qsizetype kCopyPiece = 1 << 20;

    QString existingCopy(Hive h, const regformat::SourceText& source, qint64 size) const
    {
        const QString prefix = QLatin1String(hiveFileName(h)) + QStringLiteral(".corrupt-");
        const QFileInfoList found = QDir(folder).entryInfoList({prefix + u'*'}, QDir::Files);
        QByteArray mine(kCopyPiece, Qt::Uninitialized);
        for (const QFileInfo& info : found) {
            QFile f(info.filePath());
            if (info.size() != size || !f.open(QIODevice::ReadOnly))
                continue;
            bool same = true;
            for (qint64 at = 0; same && at < size; at += kCopyPiece) {
                const qsizetype n = source.read(at, mine.data(), std::min<qint64>(kCopyPiece, size - at));
                same = n > 0 && f.read(n) == QByteArrayView(mine.constData(), n);
            }
            if (same)
                return info.filePath();
        }
        return QString();
    }

    QString writeCopy(Hive h, const regformat::SourceText& source) const
    {
        const QString base = path(h) + QStringLiteral(".corrupt-") + nowStamp();
        for (int n = 1; n < 100; ++n) {
            QString name = n == 1 ? base : base + u'-' + QString::number(n);
            const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return QString();
            }
            QByteArray piece(kCopyPiece, Qt::Uninitialized);
            bool ok = true;
            for (qint64 at = 0; ok;) {
                const qsizetype got = source.read(at, piece.data(), piece.size());
                if (got == 0)
                    break;
                ok = got > 0 && writeAllTo(fd, piece.constData(), got);
                at += got;
            }
            ok = ok && ::fsync(fd) == 0;
            ::close(fd);
            if (ok)
                return name;
            ::unlink(QFile::encodeName(name).constData());
            return QString();
        }
        return QString();
    }

    static bool writeAllTo(int fd, const char* data, qsizetype size)
    {
        qsizetype done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size_t(size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    // The folder's lock across processes, taken again freely by the thread that holds it (a
    // change that finds the file damaged keeps its copy under the same lock); false when the
    // lock file cannot be made. Every lockFile() that succeeds is paired with an unlock().
    bool lockFile()
    {
        QDir().mkpath(folder);
        return FolderLock::forFolder(folder).acquire();
    }

    void unlock() { FolderLock::forFolder(folder).release(); }

    // A writer killed between creating its temporary file and renaming it leaves the file
    // behind. Writers hold the lock while their file exists, so under the lock a temporary
    // file whose process is gone (or is this one) belongs to no write in progress.
    // With `remove` off, only tells whether there is such a file (no lock is needed to look).
    bool removeStaleTemps(bool remove = true)
    {
        DIR* dir = ::opendir(QFile::encodeName(folder).constData());
        if (!dir)
            return false;
        const pid_t self = ::getpid();
        bool found = false;
        while (const dirent* entry = ::readdir(dir)) {
            const pid_t pid = tempOwner(entry->d_name);
            if (pid <= 0 || (pid != self && (::kill(pid, 0) == 0 || errno != ESRCH)))
                continue;
            found = true;
            if (!remove)
                break;
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
        }
        ::closedir(dir);
        return found;
    }

    // A start that only reads settings cleans up after a writer that was killed as well; the
    // lock is taken (and its file made) only when there is something to remove.
    void removeStaleTempsOnce()
    {
        if (tempsChecked)
            return;
        tempsChecked = true;
        if (!removeStaleTemps(false))
            return;
        if (!lockFile())
            return;
        removeStaleTemps();
        unlock();
    }

    // The writer's process id in "<hive file>.tmp-<pid>", or 0 for any other name.
    static pid_t tempOwner(const char* name)
    {
        for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot}) {
            const QByteArray prefix = QByteArray(hiveFileName(h)) + ".tmp-";
            if (std::strncmp(name, prefix.constData(), size_t(prefix.size())) != 0)
                continue;
            const char* digits = name + prefix.size();
            if (!*digits || std::strlen(digits) > 9 || std::strspn(digits, "0123456789") != std::strlen(digits))
                return 0;
            return pid_t(std::atol(digits));
        }
        return 0;
    }

    // The temporary file's name carries our process id, so removeStaleTemps() can tell a writer
    // that died from one still at work; the lock keeps two writers of one process apart. The
    // file is ours alone: 0600 whatever the old file had.
    files::AtomicWriteOptions writeOptions(Hive h) const
    {
        files::AtomicWriteOptions options;
        options.newFileMode = 0600;
        options.keepPermissions = false;
        options.followLinks = false;
        options.temporaryPath = path(h) + QStringLiteral(".tmp-") + QString::number(::getpid());
        return options;
    }

    bool writeFile(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const files::AtomicWriteOptions options = writeOptions(h);
        // A write of a large file gives up between its pieces when asked to: the temporary file
        // goes, the old file stays.
        const files::AtomicWriteResult written = files::writeAtomically(
            path(h),
            [h, &hs](const files::WritePiece& write, QString& reason) {
                int pieces = 0;
                const auto givenUp = [&] {
                    if (pieces == 0 || !interruptRequested())
                        return false;
                    reason = QStringLiteral("given up as the program ends");
                    return true;
                };
                const auto piece = [&](const char* data, qsizetype size) {
                    if (givenUp())
                        return false;
                    ++pieces;
                    return write(data, size);
                };
                // The last piece is asked about too: a file of two pieces or more is large.
                return regformat::serialise(h, hs.keys, piece) && (pieces < 2 || !givenUp());
            },
            options);
        if (!written) {
            std::fprintf(stderr, "orvalen: settings file %s not saved: %s\n", QFile::encodeName(path(h)).constData(),
                written.reason.toLocal8Bit().constData());
            return false;
        }
        hs.id = FileId::of(written.written);
        return true;
    }

    // Runs a change under the lock on the newest content and writes the hive when the change
    // says it changed something. A failed write leaves memory as the file is.
    template <typename Change>
    bool mutate(Hive h, Change change)
    {
        if (!lockFile())
            return false;
        removeStaleTemps();
        tempsChecked = true; // done now, under the lock held here
        refresh(h);
        HiveState& hs = hives[hiveIndex(h)];
        if (hs.unreadable) {
            unlock();
            return false;
        }
        bool changed = false;
        const bool ok = change(hs.keys, changed);
        bool result = ok;
        // Memory follows the file again by reading it anew: a copy kept to put back would cost
        // a large file's whole map at every change, for a failure that is rare.
        if (ok && changed && !writeFile(h)) {
            hs.loaded = false;
            result = false;
        }
        unlock();
        return result;
    }

    KeyMap& keys(Hive h)
    {
        refresh(h);
        return hives[hiveIndex(h)].keys;
    }

    // From this size on, one value is changed in the file as it is: its line replaced or added,
    // every other byte copied. Read whole into keys and written whole again, a file of 50 MB
    // costs seconds of a loaded machine's processor for every value, and the program's end,
    // which writes a few, gave them up; a start that hands its command over waited as long.
    static constexpr qint64 kInPlaceFrom = 1 << 20;

    // The large file of the hive, opened for reading; null when it is not one (or not there).
    std::shared_ptr<const regformat::SourceText> openLarge(Hive h, FileId& id) const
    {
        const int fd = ::open(QFile::encodeName(path(h)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kInPlaceFrom) {
            ::close(fd);
            return nullptr;
        }
        id = FileId::of(st);
        return regformat::fileSource(fd);
    }

    // Whether memory holds the hive's file as it is now: then reading it costs nothing.
    bool current(Hive h) const
    {
        const HiveState& hs = hives[hiveIndex(h)];
        struct stat st { };
        return hs.loaded && !hs.unreadable && ::stat(QFile::encodeName(path(h)).constData(), &st) == 0
            && hs.id == FileId::of(st);
    }

    // A key line of a large file that memory does not hold names the key.
    bool namedInLargeFile(Hive h, const QString& norm)
    {
        HiveState& hs = hives[hiveIndex(h)];
        if ((hs.unreadable && !hs.interrupted) || current(h))
            return false;
        FileId id;
        const auto source = openLarge(h, id);
        if (!source)
            return false;
        if (hs.placeOf == id && hs.placedKey == keyOf(norm))
            return true;
        regformat::SectionPlace place;
        const int lines = regformat::keyLines(h, *source, norm, &place);
        // The key's place serves the change of its value that follows.
        if (lines == 1) {
            hs.placeOf = id;
            hs.placedKey = keyOf(norm);
            hs.place = place;
        }
        return lines > 0;
    }

    // Sets one value of a large file in place, under the lock; nothing when it cannot be done so
    // for certain, and the whole file is then read and written as before.
    std::optional<bool> setValueInPlace(Hive h, const QString& norm, const regformat::NamedValue& nv)
    {
        HiveState& hs = hives[hiveIndex(h)];
        // A file that exists but cannot be read is never written over.
        if (hs.unreadable && !hs.interrupted)
            return std::nullopt;
        // A small file is not worth the lock here: it is read and written whole.
        struct stat st { };
        if (::stat(QFile::encodeName(path(h)).constData(), &st) != 0 || st.st_size < kInPlaceFrom)
            return std::nullopt;
        if (!lockFile())
            return std::nullopt;
        removeStaleTemps();
        tempsChecked = true;
        FileId id;
        const auto source = openLarge(h, id);
        const bool placed = source && hs.placeOf == id && hs.placedKey == keyOf(norm);
        const std::optional<regformat::ValueSplice> splice
            = source ? regformat::spliceValue(h, *source, norm, nv, placed ? &hs.place : nullptr) : std::nullopt;
        if (!splice) {
            unlock();
            return std::nullopt;
        }
        hs.placeOf = id;
        hs.placedKey = keyOf(norm);
        hs.place = splice->section;
        if (splice->unchanged) {
            unlock();
            return true;
        }
        files::AtomicWriteOptions options = writeOptions(h);
        const files::AtomicWriteResult written = files::writeAtomically(
            path(h),
            [&](const files::WritePiece& write, QString& reason) {
                if (!copyRange(*source, 0, splice->from, write)
                    || !write(splice->replacement.constData(), splice->replacement.size())
                    || !copyRange(*source, splice->to, -1, write)) {
                    if (reason.isEmpty())
                        reason = QStringLiteral("the settings file could not be read");
                    return false;
                }
                return true;
            },
            options);
        bool ok = bool(written);
        hs.placeOf = ok ? FileId::of(written.written) : FileId {};
        if (!ok) {
            std::fprintf(stderr, "orvalen: settings file %s not saved: %s\n", QFile::encodeName(path(h)).constData(),
                written.reason.toLocal8Bit().constData());
        } else if (hs.loaded && !hs.unreadable && hs.id == id) {
            // Memory held the file as it was: it takes the same change and the new file's identity,
            // so the next read costs no reading of the file.
            const auto key = hs.keys.find(keyOf(norm));
            if (key != hs.keys.end()) {
                key->values.insert(nv);
                hs.id = FileId::of(written.written);
            } else {
                hs.loaded = false;
            }
        } else if (!hs.interrupted) {
            hs.loaded = false;
        }
        unlock();
        return ok;
    }

    // Bytes [from, to) of the source (to -1: to its end) handed on in pieces.
    static bool copyRange(const regformat::SourceText& source, qint64 from, qint64 to, const files::WritePiece& write)
    {
        QByteArray piece(kCopyPiece, Qt::Uninitialized);
        for (qint64 at = from; to < 0 || at < to;) {
            const qsizetype want = to < 0 ? piece.size() : qsizetype(std::min<qint64>(piece.size(), to - at));
            const qsizetype got = source.read(at, piece.data(), want);
            if (got == 0 && to < 0)
                return true;
            if (got <= 0 || !write(piece.constData(), got))
                return false;
            at += got;
        }
        return true;
    }
};

RegistryStore::RegistryStore(const QString& folder)
    : d(std::make_unique<Impl>())
{
    d->folder = folder;
}

RegistryStore::~RegistryStore() = default;

namespace {
std::unique_ptr<RegistryStore>& instanceSlot()
{
    static std::unique_ptr<RegistryStore> store;
    return store;
}
} // namespace

QString RegistryStore::defaultFolder()
{
    return files::settingsFolder();
}

RegistryStore& RegistryStore::instance()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<RegistryStore>(defaultFolder());
    return *slot;
}

void RegistryStore::resetInstance(const QString& folder)
{
    instanceSlot() = std::make_unique<RegistryStore>(folder.isEmpty() ? defaultFolder() : folder);
}

QString RegistryStore::folder() const
{
    return d->folder;
}

QString RegistryStore::fileName(Hive hive) const
{
    return d->path(hive);
}

int RegistryStore::parseCount() const
{
    return d->parses;
}

void RegistryStore::setInterruptCheck(bool (*interrupted)())
{
    g_interrupted = interrupted;
}

bool RegistryStore::keyExists(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    return d->keys(hive).contains(keyOf(normalisePath(path)));
}

bool RegistryStore::createKey(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    const QString norm = normalisePath(path);
    if (d->namedInLargeFile(hive, norm) || d->keys(hive).contains(keyOf(norm)))
        return true;
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        QString sofar;
        for (const QString& part : splitPath(norm)) {
            sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('\\') + part;
            if (!keys.contains(keyOf(sofar))) {
                keys.insert(keyOf(sofar), KeyData {sofar, {}});
                changed = true;
            }
        }
        return true;
    });
}

namespace {
bool hasChildren(const KeyMap& keys, const QString& lowerPath)
{
    const QString prefix = lowerPath.isEmpty() ? QString() : lowerPath + QLatin1Char('\\');
    auto it = keys.lowerBound(prefix);
    if (it != keys.end() && it.key() == lowerPath)
        ++it;
    return it != keys.end() && it.key().startsWith(prefix) && it.key() != lowerPath;
}
} // namespace

bool RegistryStore::deleteKey(Hive hive, const QString& path, const QString& subKey)
{
    QMutexLocker locker(&d->mutex);
    const QString parent = normalisePath(path);
    const QString sub = normalisePath(subKey);
    if (sub.isEmpty())
        return false;
    const QString full = parent.isEmpty() ? sub : parent + QLatin1Char('\\') + sub;
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        if (!keys.contains(keyOf(parent)) || !keys.contains(keyOf(full)))
            return false;
        if (hasChildren(keys, keyOf(full)))
            return false;
        keys.remove(keyOf(full));
        changed = true;
        return true;
    });
}

bool RegistryStore::deleteTree(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    const QString norm = normalisePath(path);
    if (norm.isEmpty())
        return false;
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        const QString lower = keyOf(norm);
        if (!keys.contains(lower))
            return false;
        const QString prefix = lower + QLatin1Char('\\');
        for (auto it = keys.begin(); it != keys.end();) {
            if (it.key() == lower || it.key().startsWith(prefix))
                it = keys.erase(it);
            else
                ++it;
        }
        changed = true;
        return true;
    });
}

QStringList RegistryStore::subKeys(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    const QString norm = normalisePath(path);
    const KeyMap& keys = d->keys(hive);
    QStringList out;
    const QString prefix = norm.isEmpty() ? QString() : keyOf(norm) + QLatin1Char('\\');
    for (auto it = keys.lowerBound(prefix); it != keys.end() && it.key().startsWith(prefix); ++it) {
        const QString rest = it.key().mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('\\')))
            out << it->path.mid(it->path.size() - rest.size());
    }
    return out;
}

QStringList RegistryStore::valueNames(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    const KeyMap& keys = d->keys(hive);
    auto it = keys.constFind(keyOf(normalisePath(path)));
    QStringList out;
    if (it != keys.constEnd()) {
        for (const NamedValue& nv : it->values)
            out << nv.name;
    }
    return out;
}

std::optional<RegistryValue> RegistryStore::value(Hive hive, const QString& path, const QString& name)
{
    QMutexLocker locker(&d->mutex);
    const KeyMap& keys = d->keys(hive);
    auto key = keys.constFind(keyOf(normalisePath(path)));
    if (key == keys.constEnd())
        return std::nullopt;
    const NamedValue* v = key->values.find(name);
    if (!v)
        return std::nullopt;
    return v->value;
}

bool RegistryStore::setValue(Hive hive, const QString& path, const QString& name, const RegistryValue& value)
{
    QMutexLocker locker(&d->mutex);
    const QString norm = normalisePath(path);
    const QString lower = keyOf(norm);
    if (!d->current(hive)) {
        if (const std::optional<bool> done = d->setValueInPlace(hive, norm, NamedValue {name, value}))
            return *done;
    }
    {
        // Writing what is already stored changes nothing and costs no file write.
        const KeyMap& keys = d->keys(hive);
        auto key = keys.constFind(lower);
        if (key == keys.constEnd())
            return false;
        const NamedValue* v = key->values.find(name);
        if (v && v->value == value && v->name == name)
            return true;
    }
    if (const std::optional<bool> done = d->setValueInPlace(hive, norm, NamedValue {name, value}))
        return *done;
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        auto key = keys.find(lower);
        if (key == keys.end())
            return false;
        key->values.insert(NamedValue {name, value});
        changed = true;
        return true;
    });
}

bool RegistryStore::deleteValue(Hive hive, const QString& path, const QString& name)
{
    QMutexLocker locker(&d->mutex);
    const QString lower = keyOf(normalisePath(path));
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        auto key = keys.find(lower);
        if (key == keys.end() || !key->values.remove(name))
            return false;
        changed = true;
        return true;
    });
}

} // namespace platform
