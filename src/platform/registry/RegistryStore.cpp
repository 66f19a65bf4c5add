#include "RegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <utility>

#include <cctype>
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
#include <optional>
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

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Nanoseconds since the epoch to whole seconds, rounded down as a file system rounds a time it
// cannot keep whole.
qint64 wholeSeconds(qint64 ns)
{
    constexpr qint64 kSecond = 1000000000LL;
    return ns >= 0 ? ns / kSecond : -((-ns + kSecond - 1) / kSecond);
}

// The version of the settings file that memory holds. Anything done to the file, to its mode,
// links or extended attributes as well, gives it a new status-change time, and memory then reads
// it again: it cannot tell what else changed with it.
struct FileVersion {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    static FileVersion of(const struct stat& st)
    {
        return {qint64(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    }
    bool operator==(const FileVersion&) const = default;
};

// Every whole write of a settings file puts a stamp of its own into it, a comment line after the
// header: a copy keeps it, the next write replaces it, and another machine's file has its own.
// So two files the program wrote within one second, at one size, are still told apart.
constexpr char kStampPrefix[] = "; stamp ";
constexpr qsizetype kStampDigits = 16;

QByteArray newStamp()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(kStampDigits, '0');
}

bool isStamp(QByteArrayView word)
{
    return !word.isEmpty() && word.size() <= 2 * kStampDigits
        && std::all_of(word.begin(), word.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// What a journal names of the settings file it was written against: what every copy of that file
// keeps (cp -a, rsync -a, tar, a move, a hard link) and what a file written anew does not: the
// stamp of the whole write that made it, its size, and its modification time to the second (an
// archive keeps whole seconds). Not its status-change time, device or inode: a copy, a backup put
// back with its folder, or a change of the file's mode, links or extended attributes change them,
// while the file stays the one the journal's changes were made to. A file touched or written over
// in place gets a new modification time and is taken for a new file: nothing tells an edit from a
// touch but its bytes.
struct JournalBase {
    // The file's stamp; empty for a file that carries none (another program's, an earlier
    // version's). Not named at all by a journal of the version before this one (`namesStamp`).
    QByteArray stamp;
    bool namesStamp = true;
    qint64 size = 0;
    qint64 modifiedSecond = 0;

    QByteArray text() const
    {
        return "stamp=" + (stamp.isEmpty() ? QByteArray("-") : stamp) + " size=" + QByteArray::number(size)
            + " modified-second=" + QByteArray::number(modifiedSecond);
    }

    // What a journal's naming text says; nothing when it cannot be read. The version before this
    // one named the file by its size and its modification and status-change times in nanoseconds,
    // and no stamp (its files carried none): its size and modification time still tell the file.
    static std::optional<JournalBase> parse(QByteArrayView text)
    {
        const QList<QByteArray> words = text.toByteArray().split(' ');
        if (words.size() != 3)
            return std::nullopt;
        const auto number = [&words](int i, const char* name) -> std::optional<qint64> {
            const QByteArray& word = words[i];
            const qsizetype length = qsizetype(std::strlen(name));
            bool ok = false;
            const qint64 n = word.startsWith(name) ? word.mid(length).toLongLong(&ok) : 0;
            return ok ? std::optional<qint64>(n) : std::nullopt;
        };
        JournalBase base;
        if (words[0].startsWith("stamp=")) {
            base.stamp = words[0].mid(6);
            const std::optional<qint64> size = number(1, "size=");
            const std::optional<qint64> second = number(2, "modified-second=");
            if (!size || !second || (base.stamp != "-" && !isStamp(base.stamp)))
                return std::nullopt;
            if (base.stamp == "-")
                base.stamp.clear();
            base.size = *size;
            base.modifiedSecond = *second;
            return base;
        }
        const std::optional<qint64> size = number(0, "size=");
        const std::optional<qint64> modified = number(1, "modified=");
        if (!size || !modified || !number(2, "changed="))
            return std::nullopt;
        base.namesStamp = false;
        base.size = *size;
        base.modifiedSecond = wholeSeconds(*modified);
        return base;
    }
};

// A journal's second line names the file it was written against. A comment to every reader of
// the format, so an earlier version of the program reads such a journal as before.
constexpr char kJournalFor[] = "; changes to the settings file of ";
// A fold's mark, a comment line after the header of the file it writes: the file holds every line
// of a journal of up to that many bytes that named its file so, so a fold cut short before it
// removed its journal is told from a journal that belongs to no file there.
constexpr char kHoldsPrefix[] = "; holds ";
constexpr char kHoldsMiddle[] = " bytes of changes to the settings file of ";
// Enough of a file's start for its header and the comment lines after it.
constexpr qsizetype kHeadBytes = 512;

// The second line of a text that begins with the format's header; empty when there is none.
QByteArrayView secondLine(QByteArrayView text)
{
    const QByteArray header = regformat::headerLine();
    if (!text.startsWith(header))
        return {};
    const QByteArrayView rest = text.sliced(header.size());
    const qsizetype end = rest.indexOf('\n');
    return end < 0 ? QByteArrayView() : rest.first(end);
}

// The text of a journal's naming line, as its file's fold mark repeats it; nothing when the
// journal's second line is no naming line.
std::optional<QByteArrayView> namingOf(QByteArrayView journalHead)
{
    const QByteArrayView line = secondLine(journalHead);
    if (!line.startsWith(kJournalFor))
        return std::nullopt;
    return line.sliced(qsizetype(std::strlen(kJournalFor)));
}

// The settings file as a journal is judged against it.
struct FileFacts {
    bool exists = false; // a regular file is there
    FileVersion version;
    QByteArray stamp; // the stamp its last whole write put into it; empty when there is none
    // The journal a fold put into it: up to `heldBytes` bytes of the journal that named its file
    // with `heldFor`.
    std::optional<QByteArray> heldFor;
    qint64 heldBytes = 0;

    static FileFacts of(const regformat::SourceText& source, const struct stat& st)
    {
        FileFacts facts;
        facts.exists = true;
        facts.version = FileVersion::of(st);
        char head[kHeadBytes];
        const qsizetype n = source.read(0, head, kHeadBytes);
        const QByteArrayView text(head, std::max<qsizetype>(n, 0));
        const QByteArray header = regformat::headerLine();
        if (!text.startsWith(header))
            return facts;
        // The comment lines right after the header, as far as they are whole.
        for (QByteArrayView rest = text.sliced(header.size()); rest.startsWith(';');) {
            const qsizetype end = rest.indexOf('\n');
            if (end < 0)
                break;
            facts.take(rest.first(end));
            rest = rest.sliced(end + 1);
        }
        return facts;
    }

    void take(QByteArrayView line)
    {
        if (line.startsWith(kStampPrefix)) {
            const QByteArrayView word = line.sliced(qsizetype(std::strlen(kStampPrefix)));
            if (isStamp(word))
                stamp = word.toByteArray();
            return;
        }
        if (!line.startsWith(kHoldsPrefix))
            return;
        const QByteArrayView rest = line.sliced(qsizetype(std::strlen(kHoldsPrefix)));
        const qsizetype space = rest.indexOf(' ');
        bool ok = false;
        const qint64 bytes = space > 0 ? rest.first(space).toLongLong(&ok) : 0;
        if (ok && rest.sliced(space).startsWith(kHoldsMiddle)) {
            heldFor = rest.sliced(space + qsizetype(std::strlen(kHoldsMiddle))).toByteArray();
            heldBytes = bytes;
        }
    }

    // What a journal begun against this file names of it.
    JournalBase base() const { return {stamp, true, version.size, wholeSeconds(version.modifiedNs)}; }

    bool isNamedBy(const JournalBase& base) const
    {
        return base.size == version.size && base.modifiedSecond == wholeSeconds(version.modifiedNs)
            && (!base.namesStamp || base.stamp == stamp);
    }

    // The comment lines of a whole write: its stamp, and the mark of a fold of the journal of
    // `bytes` bytes that named its file with `naming`.
    static QByteArray headLines(const QByteArray& stamp, qint64 bytes, const std::optional<QByteArray>& naming)
    {
        QByteArray lines = kStampPrefix + stamp + '\n';
        if (naming)
            lines += kHoldsPrefix + QByteArray::number(bytes) + kHoldsMiddle + *naming + '\n';
        return lines;
    }
};

// What the name beside a settings file holds.
enum class JournalFate {
    NotAFile, // a folder, FIFO, link or device: no journal, and left as it is
    Applies, // written against the file as it is
    Folded, // the file holds it already: what is left of a fold cut short
    Foreign, // written against another file, or its file is gone
};

// `head` is the start of a regular journal, with its second line whole.
JournalFate judgeJournal(const struct stat& js, QByteArrayView head, const FileFacts& file)
{
    if (!S_ISREG(js.st_mode))
        return JournalFate::NotAFile;
    if (!file.exists)
        return JournalFate::Foreign;
    const std::optional<QByteArrayView> naming = namingOf(head);
    const std::optional<JournalBase> base = naming ? JournalBase::parse(*naming) : std::nullopt;
    if (!base) {
        // An earlier version's journal names no file. It was written against the file as it was at
        // its last line, and that is most likely this one: it applies unless the file changed
        // after that line, so applying it keeps the user's last changes. A file put back since
        // (restored, replaced, copied) has a newer status-change time.
        return file.version.changedNs <= nanoseconds(js.st_mtim) ? JournalFate::Applies : JournalFate::Foreign;
    }
    if (file.heldFor && *file.heldFor == *naming && qint64(js.st_size) <= file.heldBytes)
        return JournalFate::Folded;
    return file.isNamedBy(*base) ? JournalFate::Applies : JournalFate::Foreign;
}

// The name of a journal as it is now, opened when it is a regular file: never through a link,
// and never waiting for a writer of a FIFO.
struct JournalEntry {
    int fd = -1;
    bool exists = false;
    struct stat st { };

    JournalEntry() = default;
    JournalEntry(const JournalEntry&) = delete;
    JournalEntry& operator=(const JournalEntry&) = delete;
    JournalEntry(JournalEntry&& other) noexcept
        : fd(std::exchange(other.fd, -1))
        , exists(other.exists)
        , st(other.st)
    {
    }
    JournalEntry& operator=(JournalEntry&& other) noexcept
    {
        std::swap(fd, other.fd);
        exists = other.exists;
        st = other.st;
        return *this;
    }
    ~JournalEntry()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool isFile() const { return exists && S_ISREG(st.st_mode); }

    static JournalEntry open(const QByteArray& name, int access)
    {
        JournalEntry entry;
        if (::lstat(name.constData(), &entry.st) != 0)
            return entry;
        entry.exists = true;
        if (!S_ISREG(entry.st.st_mode))
            return entry;
        // Replaced by a link or a FIFO since the look, it is neither followed nor waited for.
        entry.fd = ::open(name.constData(), access | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (entry.fd >= 0 && ::fstat(entry.fd, &entry.st) != 0) {
            ::close(entry.fd);
            entry.fd = -1;
        }
        return entry;
    }

    // The name's identity as lstat() tells it: a link is judged as itself.
    static FileId idOf(const QByteArray& name)
    {
        struct stat st { };
        return ::lstat(name.constData(), &st) == 0 ? FileId::of(st) : FileId {};
    }
};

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
        // The file memory holds, as its journal is judged against it.
        FileFacts facts;
        // The change journal's name as memory last took it: its identity then (as lstat() tells
        // it), whether its lines are in memory, and how many of its bytes (whole lines) are. A
        // journal that only grew is read from there on; anything else at the name is judged
        // again, and a name that holds no journal costs one lstat() per call.
        FileId journalId;
        bool journalApplied = false;
        qint64 journalRead = 0;
        std::optional<QByteArray> journalBase; // its naming text, when it names its file
        bool notAFileSaid = false;
    };
    HiveState hives[3];
    int parses = 0;
    bool tempsChecked = false;
    QMutex mutex;

    QString path(Hive h) const { return folder + QLatin1Char('/') + QLatin1String(hiveFileName(h)); }
    // Changes of single values of a large file, appended beside it ("user.reg.changes") in the
    // file's own text: a durable change then costs a small write and the flush of a small file,
    // not a copy of the whole file. Readers apply it on top of the file; it is folded into the
    // file (written whole, then the journal removed) when it grows or a change needs the whole
    // file written anyway. It names the version of the file it was written against and applies
    // to that one only: a file put back by the user is read as it is.
    QString journalPath(Hive h) const { return path(h) + QStringLiteral(".changes"); }
    QByteArray journalName(Hive h) const { return QFile::encodeName(journalPath(h)); }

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
                hs.facts = FileFacts {};
                // A journal left without its file applies to nothing: it is set aside.
                JournalEntry journal = JournalEntry::open(journalName(h), O_RDONLY);
                takeJournal(h, journal);
            }
            return;
        }
        if (hs.loaded && sameVersion(hs, st)) {
            if (!hs.unreadable && !catchUpJournal(h))
                load(h);
            return;
        }
        load(h);
    }

    // Whether `st` is the version of the file that memory holds.
    static bool sameVersion(const HiveState& hs, const struct stat& st)
    {
        return hs.id == FileId::of(st) && (hs.unreadable || hs.facts.version == FileVersion::of(st));
    }

    void load(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        forgetJournal(hs);
        // The journal is opened before the file: a fold between the two puts a file in place
        // whose mark says it holds the journal already.
        JournalEntry journal = JournalEntry::open(journalName(h), O_RDONLY);
        if (loadFile(h))
            takeJournal(h, journal);
    }

    static void forgetJournal(HiveState& hs)
    {
        hs.journalId = FileId {};
        hs.journalApplied = false;
        hs.journalRead = 0;
        hs.journalBase.reset();
    }

    // Judges what is at the journal's name against the file memory holds, which holds nothing of
    // a journal yet, and applies it when it was written against that file. A journal written
    // against another file is set aside; anything but a regular file is left where it is.
    void takeJournal(Hive h, const JournalEntry& journal)
    {
        HiveState& hs = hives[hiveIndex(h)];
        forgetJournal(hs);
        if (!journal.exists)
            return;
        hs.journalId = FileId::of(journal.st);
        if (!journal.isFile()) {
            sayNotAFile(h);
            return;
        }
        if (journal.fd < 0)
            return;
        const QByteArray head = readRange(journal.fd, 0, kHeadBytes).value_or(QByteArray());
        if (judgeJournal(journal.st, head, hs.facts) == JournalFate::Applies) {
            const std::optional<QByteArrayView> naming = namingOf(head);
            if (naming && JournalBase::parse(*naming))
                hs.journalBase = naming->toByteArray();
            applyJournal(h, journal.fd, 0);
            return;
        }
        settleJournal(h, hs.journalId, head);
    }

    // A journal that does not apply to the file there now, judged again under the lock: a fold's
    // leftover is removed, as the fold would have done; one written against another file (or
    // beside no file) is set aside under a new name, never removed, and said on stderr. Nothing
    // is done when the name changed since it was judged (it is judged again at the next call)
    // or when the journal turns out to apply to the file there now (memory's file is older, and
    // is read again at the next call).
    void settleJournal(Hive h, const FileId& judged, const QByteArray& head)
    {
        if (!lockFile())
            return;
        const auto unlockAtEnd = qScopeGuard([this] { unlock(); });
        const QByteArray journal = journalName(h);
        struct stat js { };
        if (::lstat(journal.constData(), &js) != 0 || FileId::of(js) != judged)
            return;
        const std::optional<FileFacts> file = factsOnDisk(h);
        if (!file)
            return;
        const JournalFate fate = judgeJournal(js, head, *file);
        if (fate == JournalFate::Folded) {
            ::unlink(journal.constData());
        } else if (fate == JournalFate::Foreign) {
            setAside(h);
        }
    }

    // The hive's file as it is on disk; nothing when it cannot be told (there but not readable).
    std::optional<FileFacts> factsOnDisk(Hive h) const
    {
        const int fd = ::open(QFile::encodeName(path(h)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return errno == ENOENT ? std::optional<FileFacts>(FileFacts {}) : std::nullopt;
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        return FileFacts::of(*regformat::fileSource(fd), st);
    }

    // Under the lock.
    void setAside(Hive h) const
    {
        const QByteArray journal = journalName(h);
        const QByteArray file = QFile::encodeName(path(h));
        const QString base = journalPath(h) + QStringLiteral(".unmatched-") + nowStamp();
        int error = EEXIST;
        for (int n = 1; n < 100 && error == EEXIST; ++n) {
            const QByteArray aside = QFile::encodeName(n == 1 ? base : base + u'-' + QString::number(n));
            error = renameWithoutReplacing(journal, aside);
            if (error == 0) {
                std::fprintf(stderr,
                    "orvalen: settings change journal %s was not written against settings file %s as it is now "
                    "(the file was restored, replaced or removed since); the journal was set aside as %s, and the "
                    "file's own values are read\n",
                    journal.constData(), file.constData(), aside.constData());
                return;
            }
        }
        std::fprintf(stderr,
            "orvalen: settings change journal %s was not written against settings file %s as it is now; it is not "
            "used, and it could not be set aside (%s)\n",
            journal.constData(), file.constData(), std::strerror(error));
    }

    // 0, or the error: EEXIST when `to` is there already.
    static int renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
    {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system that cannot refuse to replace: the lock keeps this program's writers away
        // between the look and the rename.
        struct stat st { };
        if (::lstat(to.constData(), &st) == 0)
            return EEXIST;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }

    void sayNotAFile(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        if (hs.notAFileSaid)
            return;
        hs.notAFileSaid = true;
        std::fprintf(stderr,
            "orvalen: %s is not a regular file, so it is no change journal of settings file %s; it is left as it "
            "is, and changes are written to the whole file\n",
            journalName(h).constData(), QFile::encodeName(path(h)).constData());
    }

    // Memory takes what was added to the journal since it last looked, when the journal only
    // grew; false when it cannot tell (the journal replaced or cut), and the hive is then read
    // whole again. Costs one lstat when nothing changed. A name that held no journal memory
    // took is judged afresh, which never needs the file read again.
    bool catchUpJournal(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray name = journalName(h);
        const FileId now = JournalEntry::idOf(name);
        if (now == hs.journalId)
            return true;
        if (!hs.journalApplied) {
            takeJournal(h, JournalEntry::open(name, O_RDONLY));
            return true;
        }
        if (!now.exists || now.size < hs.journalRead || !sameFile(now, hs.journalId))
            return false;
        const JournalEntry journal = JournalEntry::open(name, O_RDONLY);
        return journal.fd >= 0 && sameFile(FileId::of(journal.st), hs.journalId)
            && applyJournal(h, journal.fd, hs.journalRead);
    }

    static bool sameFile(const FileId& a, const FileId& b) { return a.device == b.device && a.inode == b.inode; }

    // Bytes [from, to) of an open file; fewer when it ends first, nothing on an error.
    static std::optional<QByteArray> readRange(int fd, qint64 from, qint64 to)
    {
        QByteArray out(qsizetype(std::max<qint64>(0, to - from)), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                break;
            done += n;
        }
        out.truncate(done);
        return out;
    }

    // Only whole lines of a journal count: a writer killed in the middle of its lines leaves a
    // last line without its line break, which the next writer cuts off.
    static qsizetype wholeLinesOf(const QByteArray& bytes) { return bytes.lastIndexOf('\n') + 1; }

    // The keys and values that the journal's lines [from, from + text's size) set, read as the
    // file is; `text` holds whole lines, the header's included when from is 0.
    static KeyMap journalKeys(Hive h, QByteArray text, qint64 from, ParseReport* report = nullptr)
    {
        if (from > 0)
            text.prepend(regformat::headerLine());
        KeyMap keys;
        const ParseReport read = regformat::parse(h, text, keys);
        if (report)
            *report = read;
        return keys;
    }

    // Sets the values of the journal's whole lines from `from` on in memory. A value of a key
    // that the file no longer holds is left out, as a change of a key that is gone fails. A
    // line that cannot be read counts as one of the file's: a copy is kept and it is reported.
    bool applyJournal(Hive h, int fd, qint64 from)
    {
        HiveState& hs = hives[hiveIndex(h)];
        struct stat st { };
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        const std::optional<QByteArray> bytes = readRange(fd, from, st.st_size);
        if (!bytes)
            return false;
        const qsizetype whole = wholeLinesOf(*bytes);
        if (whole > 0) {
            ParseReport report;
            const KeyMap changes = journalKeys(h, bytes->left(whole), from, &report);
            for (auto key = changes.cbegin(); key != changes.cend(); ++key) {
                const auto target = hs.keys.find(key.key());
                if (target == hs.keys.end())
                    continue;
                for (const NamedValue& nv : key->values)
                    target->values.insert(nv);
            }
            if (report.badLines > 0 || !report.headerFound) {
                if (const auto all = readRange(fd, 0, st.st_size)) {
                    report.firstBadLine += from > 0 ? std::count(all->cbegin(), all->cbegin() + from, '\n') - 1 : 0;
                    keepDamagedCopy(
                        journalPath(h), FileId::of(st), *regformat::memorySource(*all), report, all->size());
                }
            }
        }
        hs.journalId = FileId::of(st);
        hs.journalApplied = true;
        hs.journalRead = from + whole;
        return true;
    }

    // Reads the hive's file into memory; true when memory holds what it could read of it.
    bool loadFile(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray file = QFile::encodeName(path(h));
        setEmpty(hs);
        hs.id = FileId {};
        struct stat st { };
        // Non-blocking: a FIFO put in the file's place must not hang the program.
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT)
            return false;
        int error = errno;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            ::close(fd);
            markUnreadable(h, error);
            return false;
        }
        if (fd < 0) {
            markUnreadable(h, error);
            return false;
        }
        const auto source = regformat::fileSource(fd);
        ++parses;
        KeyMap parsed;
        const ParseReport report = regformat::parse(h, source, parsed, &interruptRequested);
        if (report.interrupted) {
            hs.unreadable = true;
            hs.interrupted = true;
            return false;
        }
        if (report.readFailed) {
            markUnreadable(h, EIO);
            return false;
        }
        if (report.unusable()) {
            moveAside(h, FileId::of(st));
            return false;
        }
        hs.keys = std::move(parsed);
        hs.id = FileId::of(st);
        hs.facts = FileFacts::of(*source, st);
        if (report.badLines > 0 || !report.headerFound)
            keepDamagedCopy(path(h), FileId::of(st), *source, report, report.size);
        return true;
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
            if (::rename(file.constData(), QFile::encodeName(aside).constData()) == 0) {
                std::fprintf(stderr, "orvalen: settings file %s could not be read; it was moved to %s\n",
                    file.constData(), QFile::encodeName(aside).constData());
                // Its journal goes with it: applied to the empty hive that follows, its values would
                // be left out and then dropped with it at the next write.
                ::rename(QFile::encodeName(journalPath(h)).constData(),
                    QFile::encodeName(aside + QStringLiteral(".changes")).constData());
            }
        }
        if (locked)
            unlock();
        hives[hiveIndex(h)].id = FileId {};
    }

    // A file with some damaged lines stays in use with what could be read; the next write
    // leaves the damaged lines out, so the original is first kept beside it, once for each
    // damaged version however many processes read it.
    void keepDamagedCopy(const QString& filePath, const FileId& id, const regformat::SourceText& source,
        const ParseReport& report, qint64 size)
    {
        const bool locked = lockFile();
        const QByteArray file = QFile::encodeName(filePath);
        QString copy = existingCopy(filePath, source, size);
        struct stat st { };
        if (copy.isEmpty() && ::stat(file.constData(), &st) == 0 && FileId::of(st) == id)
            copy = writeCopy(filePath, source);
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

    QString existingCopy(const QString& filePath, const regformat::SourceText& source, qint64 size) const
    {
        const QString prefix = QFileInfo(filePath).fileName() + QStringLiteral(".corrupt-");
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

    QString writeCopy(const QString& filePath, const regformat::SourceText& source) const
    {
        const QString base = filePath + QStringLiteral(".corrupt-") + nowStamp();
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

    // `folding`: the change is in the journal already, and a failure only leaves it there.
    bool writeFile(Hive h, bool folding = false)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const files::AtomicWriteOptions options = writeOptions(h);
        // The file carries a stamp of this write, which a journal begun against it names. A file
        // that takes a journal's lines in says so too, for the case that the journal's removal
        // never comes.
        const QByteArray stamp = newStamp();
        const std::optional<QByteArray> held
            = hs.journalApplied && hs.journalBase ? hs.journalBase : std::optional<QByteArray>();
        const QByteArray mark = FileFacts::headLines(stamp, hs.journalId.size, held);
        // A write of a large file gives up between its pieces when asked to: the temporary file
        // goes, the old file stays.
        const files::AtomicWriteResult written = files::writeAtomically(
            path(h),
            [h, &hs, &mark](const files::WritePiece& write, QString& reason) {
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
                return regformat::serialise(h, hs.keys, piece, mark) && (pieces < 2 || !givenUp());
            },
            options);
        if (!written) {
            std::fprintf(stderr, "orvalen: settings file %s %s: %s\n", QFile::encodeName(path(h)).constData(),
                folding ? "keeps its journal of changes beside it, not folded in" : "not saved",
                written.reason.toLocal8Bit().constData());
            return false;
        }
        // Its status-change time is the one after the rename, which moved it into place.
        struct stat placed = written.written;
        struct stat now { };
        if (::stat(QFile::encodeName(path(h)).constData(), &now) == 0 && now.st_dev == placed.st_dev
            && now.st_ino == placed.st_ino)
            placed = now;
        hs.id = FileId::of(placed);
        hs.facts = FileFacts {true, FileVersion::of(placed), stamp, held, held ? hs.journalId.size : 0};
        dropJournal(h);
        return true;
    }

    // Memory held the file and the journal's whole lines, all written into the new file now: the
    // journal goes, after the new file's name is on the disk (else a power cut could keep the
    // old file without the journal's changes). Under the lock, so no change is added meanwhile.
    // Anything else at its name (no journal, or one memory did not take) is left to be judged
    // against the new file.
    void dropJournal(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray journal = journalName(h);
        if (hs.journalApplied && JournalEntry::idOf(journal) == hs.journalId) {
            syncFolder();
            ::unlink(journal.constData());
        }
        forgetJournal(hs);
    }

    void syncFolder() const
    {
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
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
    std::shared_ptr<const regformat::SourceText> openLarge(Hive h, FileId& id, FileFacts* facts = nullptr) const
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
        auto source = regformat::fileSource(fd);
        if (facts)
            *facts = FileFacts::of(*source, st);
        return source;
    }

    // Whether memory holds the hive's file and its journal as they are now: then reading them
    // costs nothing.
    bool current(Hive h) const
    {
        return holdsFile(h) && JournalEntry::idOf(journalName(h)) == hives[hiveIndex(h)].journalId;
    }

    // Whether memory holds the hive's file as it is now, whatever the journal holds.
    bool holdsFile(Hive h) const
    {
        const HiveState& hs = hives[hiveIndex(h)];
        struct stat st { };
        return hs.loaded && !hs.unreadable && ::stat(QFile::encodeName(path(h)).constData(), &st) == 0
            && sameVersion(hs, st);
    }

    // The journal's whole lines as they are now, when it applies to `file`; else empty.
    QByteArray journalText(Hive h, const FileFacts& file) const
    {
        const JournalEntry journal = JournalEntry::open(journalName(h), O_RDONLY);
        if (journal.fd < 0)
            return QByteArray();
        const std::optional<QByteArray> bytes = readRange(journal.fd, 0, journal.st.st_size);
        if (!bytes || judgeJournal(journal.st, *bytes, file) != JournalFate::Applies)
            return QByteArray();
        return bytes->left(wholeLinesOf(*bytes));
    }

    // A key line of a large file that memory does not hold names the key.
    bool namedInLargeFile(Hive h, const QString& norm)
    {
        HiveState& hs = hives[hiveIndex(h)];
        // Memory that holds the file takes the journal's new lines at little cost.
        if ((hs.unreadable && !hs.interrupted) || holdsFile(h))
            return false;
        FileId id;
        FileFacts facts;
        const auto source = openLarge(h, id, &facts);
        if (!source)
            return false;
        // A key the journal sets a value of was in the file when it was set.
        const QByteArray journal = journalText(h, facts);
        if (!journal.isEmpty() && journalKeys(h, journal, 0).contains(keyOf(norm)))
            return true;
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

    // From this size on, the journal is folded into the file by a process that holds both in
    // memory (the file is then written, not read) and is not ending; a process that does not
    // hold them (a second start) never folds. From the limit on, any change folds it, so that it
    // cannot grow for ever, unless the program is ending: the journal is then still written.
    static constexpr qint64 kFoldFrom = 256 * 1024;
    static constexpr qint64 kJournalLimit = 4 * 1024 * 1024;

    // Sets one value of a large file by a line in its journal, under the lock; nothing when it
    // cannot be done so for certain, and the whole file is then read and written as before.
    std::optional<bool> setValueInJournal(Hive h, const QString& norm, const regformat::NamedValue& nv)
    {
        const HiveState& hs = hives[hiveIndex(h)];
        // A file that exists but cannot be read is never written over.
        if (hs.unreadable && !hs.interrupted)
            return std::nullopt;
        // A small file is not worth the lock here: it is read and written whole.
        struct stat st { };
        if (::stat(QFile::encodeName(path(h)).constData(), &st) != 0 || st.st_size < kInPlaceFrom)
            return std::nullopt;
        if (JournalEntry::idOf(journalName(h)).size >= kJournalLimit && !interruptRequested())
            return std::nullopt;
        if (!lockFile())
            return std::nullopt;
        removeStaleTemps();
        tempsChecked = true;
        const std::optional<bool> done = appendChange(h, norm, nv);
        unlock();
        return done;
    }

    std::optional<bool> appendChange(Hive h, const QString& norm, const regformat::NamedValue& nv)
    {
        HiveState& hs = hives[hiveIndex(h)];
        FileId id;
        FileFacts facts;
        const auto source = openLarge(h, id, &facts);
        if (!source)
            return std::nullopt;
        // Memory that holds this very file takes what other processes added to the journal
        // first, so that it can take this change too and stay current.
        const bool holds = hs.loaded && !hs.unreadable && hs.id == id && hs.facts.version == facts.version;
        if (holds && !catchUpJournal(h))
            hs.loaded = false;
        const QByteArray journal = journalName(h);
        JournalEntry entry = JournalEntry::open(journal, O_RDWR);
        QByteArray before;
        if (entry.fd >= 0) {
            std::optional<QByteArray> read = readRange(entry.fd, 0, entry.st.st_size);
            if (!read)
                return std::nullopt;
            before = *std::move(read);
            // A journal written against another file is set aside (a fold's leftover removed), and
            // this change begins a journal of its own.
            if (judgeJournal(entry.st, before, facts) != JournalFate::Applies) {
                settleJournal(h, FileId::of(entry.st), before.left(kHeadBytes));
                entry = JournalEntry::open(journal, O_RDWR);
                if (entry.exists)
                    return std::nullopt;
                before.clear();
            }
        }
        // Anything else at the name (a folder, a FIFO, a link, a file this process cannot open) is
        // left as it is: the whole file is written instead.
        if (entry.exists && entry.fd < 0)
            return std::nullopt;
        const qsizetype whole = wholeLinesOf(before);
        // The lines of a writer that died in the middle of them are cut before this one's.
        if (whole < before.size() && ::ftruncate(entry.fd, whole) != 0)
            return std::nullopt;
        const bool matched = holds && hs.loaded && hs.journalRead == whole
            && (whole == 0 || (hs.journalApplied && sameFile(hs.journalId, FileId::of(entry.st))));

        // Whether the key is there and the value is set already: memory that holds the file and
        // the journal tells at once; else the journal's lines of the key, else the file's lines.
        const KeyMap changes = !matched && whole > 0 ? journalKeys(h, before.left(whole), 0) : KeyMap();
        const auto changed = changes.constFind(keyOf(norm));
        const NamedValue* now = nullptr;
        if (matched) {
            const auto held = hs.keys.constFind(keyOf(norm));
            if (held == hs.keys.cend())
                return std::nullopt;
            now = held->values.find(nv.name);
        } else if (changed != changes.cend()) {
            // A key the journal sets a value of was in the file when it was set.
            now = changed->values.find(nv.name);
        } else {
            // Only a file that tells for certain which line the reader takes (its key named by
            // one key line, the value's name once in it) has a value set on top of it.
            const bool placed = hs.placeOf == id && hs.placedKey == keyOf(norm);
            const std::optional<regformat::ValueSplice> splice
                = regformat::spliceValue(h, *source, norm, nv, placed ? &hs.place : nullptr);
            if (!splice)
                return std::nullopt;
            // The file stays as it is: the key's place in it serves the next change of the key.
            hs.placeOf = id;
            hs.placedKey = keyOf(norm);
            hs.place = splice->found;
            if (splice->unchanged)
                return true;
        }
        if (now && now->name == nv.name && now->value == nv.value)
            return true;
        std::optional<QByteArray> lines = regformat::changeLines(h, norm, nv, false);
        if (!lines)
            return std::nullopt;
        // A journal begun names the version of the file it is written against.
        if (whole == 0)
            lines->prepend(regformat::headerLine() + kJournalFor + facts.base().text() + '\n');
        int& fd = entry.fd;
        if (fd < 0) {
            fd = ::open(journal.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
            if (fd < 0)
                return std::nullopt;
        }
        // The journal made new (or emptied) has its name put on the disk with its first lines.
        if (whole == 0)
            syncFolder();
        if (!writeAllAt(fd, whole, *lines) || ::fdatasync(fd) != 0) {
            const int error = errno;
            (void)::ftruncate(fd, whole);
            std::fprintf(
                stderr, "orvalen: settings file %s not saved: %s\n", journal.constData(), std::strerror(error));
            return false;
        }
        struct stat after { };
        ::fstat(fd, &after);
        if (matched) {
            const auto key = hs.keys.find(keyOf(norm));
            if (key != hs.keys.end()) {
                key->values.insert(nv);
                hs.journalId = FileId::of(after);
                hs.journalApplied = true;
                hs.journalRead = whole + lines->size();
                if (whole == 0)
                    hs.journalBase = facts.base().text();
            } else {
                hs.loaded = false;
            }
        }
        // Memory that does not hold the change reads it with the journal's other new lines later.
        if (matched && hs.loaded && hs.journalRead >= kFoldFrom && !interruptRequested())
            writeFile(h, true);
        return true;
    }

    static bool writeAllAt(int fd, qint64 at, const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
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
// Never destroyed: at the program's end, freeing a large file's keys one by one took most of a
// second of a busy processor after the closing steps, for memory the system takes back at once.
std::unique_ptr<RegistryStore>& instanceSlot()
{
    static auto* const store = new std::unique_ptr<RegistryStore>;
    return *store;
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
        if (const std::optional<bool> done = d->setValueInJournal(hive, norm, NamedValue {name, value}))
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
    if (const std::optional<bool> done = d->setValueInJournal(hive, norm, NamedValue {name, value}))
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
