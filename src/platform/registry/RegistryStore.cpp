#include "RegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
constexpr char kOldHeader[] = "REGEDIT4";

const char* hiveRootName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case Hive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_CURRENT_USER";
}

const char* hiveFileName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return "user.reg";
    case Hive::LocalMachine:
        return "machine.reg";
    case Hive::ClassesRoot:
        return "classes.reg";
    }
    return "user.reg";
}

int hiveIndex(Hive hive)
{
    return static_cast<int>(hive);
}

// What identifies one version of a hive file: a replaced file has a new inode, an edited
// one a new size or time.
struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;

    static FileId of(const struct stat& st)
    {
        FileId id;
        id.exists = true;
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        id.size = st.st_size;
        id.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        return id;
    }
    bool operator==(const FileId& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

struct NamedValue {
    QString name;
    RegistryValue value;
};

struct KeyData {
    QString path; // as first created
    QMap<QString, NamedValue> values; // by lower-case name
};

using KeyMap = QMap<QString, KeyData>; // by lower-case path; "" is the hive's root

QStringList splitPath(const QString& path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString normalisePath(const QString& path)
{
    return splitPath(path).join(QLatin1Char('\\'));
}

QString keyOf(const QString& normalisedPath)
{
    return normalisedPath.toLower();
}

// --- text format -----------------------------------------------------------------------

QString quote(const QString& s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

bool hasControlChars(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() < 0x20)
            return true;
    }
    return false;
}

QString hexList(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < bytes.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    }
    return out;
}

QByteArray utf16WithTerminator(const QString& s)
{
    QByteArray out;
    out.reserve((s.size() + 1) * 2);
    for (QChar c : s) {
        out += char(c.unicode() & 0xff);
        out += char(c.unicode() >> 8);
    }
    out += '\0';
    out += '\0';
    return out;
}

QString fromUtf16Bytes(const QByteArray& bytes)
{
    QString s;
    const int n = bytes.size() / 2;
    s.reserve(n);
    for (int i = 0; i < n; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        s += QChar(char16_t(lo | (hi << 8)));
    }
    if (s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

QString formatValue(const NamedValue& nv)
{
    QString line = nv.name.isEmpty() ? QStringLiteral("@") : quote(nv.name);
    line += QLatin1Char('=');
    const RegistryValue& v = nv.value;
    switch (v.type) {
    case ValueType::String:
        if (hasControlChars(v.text))
            line += QStringLiteral("hex(1):") + hexList(utf16WithTerminator(v.text));
        else
            line += quote(v.text);
        break;
    case ValueType::ExpandString:
        line += QStringLiteral("hex(2):") + hexList(utf16WithTerminator(v.text));
        break;
    case ValueType::MultiString:
        line += QStringLiteral("hex(7):") + hexList(utf16WithTerminator(v.text));
        break;
    case ValueType::DWord:
        line += QStringLiteral("dword:") + QStringLiteral("%1").arg(v.dword, 8, 16, QLatin1Char('0'));
        break;
    case ValueType::Binary:
        line += QStringLiteral("hex:") + hexList(v.bytes);
        break;
    }
    return line;
}

QByteArray serialise(Hive hive, const KeyMap& keys)
{
    QString out = QLatin1String(kHeader);
    out += QStringLiteral("\n");
    const QString root = QLatin1String(hiveRootName(hive));
    for (const KeyData& key : keys) {
        out += QStringLiteral("\n[") + root;
        if (!key.path.isEmpty())
            out += QLatin1Char('\\') + key.path;
        out += QStringLiteral("]\n");
        for (const NamedValue& nv : key.values) {
            out += formatValue(nv);
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

// Reads a quoted text at `pos` (which holds the opening quote); on success `pos` is past the
// closing quote.
bool parseQuoted(const QString& line, int& pos, QString& out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        QChar c = line[pos++];
        if (c == QLatin1Char('"'))
            return true;
        if (c == QLatin1Char('\\')) {
            if (pos >= line.size())
                return false;
            c = line[pos++];
        }
        out += c;
    }
    return false;
}

bool parseHexList(const QString& text, QByteArray& out)
{
    out.clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QStringList parts = trimmed.split(QLatin1Char(','));
    out.reserve(parts.size());
    for (const QString& part : parts) {
        bool ok = false;
        const QString p = part.trimmed();
        if (p.isEmpty() || p.size() > 2)
            return false;
        const uint b = p.toUInt(&ok, 16);
        if (!ok)
            return false;
        out += char(b);
    }
    return true;
}

bool parseData(const QString& data, RegistryValue& v)
{
    if (data.startsWith(QLatin1Char('"'))) {
        int pos = 0;
        QString text;
        if (!parseQuoted(data, pos, text) || pos != data.size())
            return false;
        v = RegistryValue::fromString(text);
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"))) {
        const QString hex = data.mid(6);
        if (hex.isEmpty() || hex.size() > 8)
            return false;
        bool ok = false;
        const uint n = hex.toUInt(&ok, 16);
        if (!ok)
            return false;
        v = RegistryValue::fromDWord(n);
        return true;
    }
    if (data.startsWith(QLatin1String("hex:"))) {
        QByteArray bytes;
        if (!parseHexList(data.mid(4), bytes))
            return false;
        v = RegistryValue::fromBinary(bytes);
        return true;
    }
    if (data.startsWith(QLatin1String("hex("))) {
        const int close = data.indexOf(QLatin1String("):"));
        if (close < 0)
            return false;
        bool ok = false;
        const int type = data.mid(4, close - 4).toInt(&ok, 16);
        QByteArray bytes;
        if (!ok || !parseHexList(data.mid(close + 2), bytes))
            return false;
        switch (type) {
        case 1:
        case 2:
        case 7:
            v = RegistryValue::fromString(fromUtf16Bytes(bytes), static_cast<ValueType>(type));
            return true;
        case 3:
            v = RegistryValue::fromBinary(bytes);
            return true;
        case 4:
            if (bytes.size() != 4)
                return false;
            v = RegistryValue::fromDWord(quint32(quint8(bytes[0])) | quint32(quint8(bytes[1])) << 8
                                         | quint32(quint8(bytes[2])) << 16 | quint32(quint8(bytes[3])) << 24);
            return true;
        default:
            // Types the program never reads are kept as binary data.
            v = RegistryValue::fromBinary(bytes);
            return true;
        }
    }
    return false;
}

bool parse(Hive hive, const QByteArray& raw, KeyMap& keys)
{
    keys.clear();
    QString text = QString::fromUtf8(raw);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    int i = 0;
    auto nextLine = [&]() -> QString {
        QString l = lines[i++];
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        return l;
    };
    // The header comes first, before anything but blank lines.
    bool headerSeen = false;
    while (i < lines.size()) {
        const QString l = nextLine().trimmed();
        if (l.isEmpty())
            continue;
        if (l != QLatin1String(kHeader) && l != QLatin1String(kOldHeader))
            return false;
        headerSeen = true;
        break;
    }
    if (!headerSeen)
        return false;

    const QString root = QLatin1String(hiveRootName(hive));
    KeyData* current = nullptr;
    keys.insert(QString(), KeyData{});
    while (i < lines.size()) {
        QString line = nextLine();
        // Long hex lists continue on the next line after a trailing backslash.
        while (line.endsWith(QLatin1Char('\\')) && i < lines.size() && !line.trimmed().startsWith(QLatin1Char('[')))
            line = line.left(line.size() - 1) + nextLine().trimmed();
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')))
                return false;
            const QString full = trimmed.mid(1, trimmed.size() - 2);
            QString path;
            if (full.compare(root, Qt::CaseInsensitive) == 0)
                path.clear();
            else if (full.startsWith(root + QLatin1Char('\\'), Qt::CaseInsensitive))
                path = normalisePath(full.mid(root.size() + 1));
            else
                return false;
            // Parents of a key exist with it.
            QStringList parts = splitPath(path);
            QString sofar;
            for (const QString& part : parts) {
                sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('\\') + part;
                auto it = keys.find(keyOf(sofar));
                if (it == keys.end())
                    keys.insert(keyOf(sofar), KeyData{sofar, {}});
            }
            current = &keys[keyOf(path)];
            continue;
        }
        if (!current)
            return false;
        QString name;
        int pos = 0;
        if (trimmed.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (!parseQuoted(trimmed, pos, name)) {
            return false;
        }
        if (pos >= trimmed.size() || trimmed[pos] != QLatin1Char('='))
            return false;
        RegistryValue v;
        if (!parseData(trimmed.mid(pos + 1).trimmed(), v))
            return false;
        current->values.insert(name.toLower(), NamedValue{name, v});
    }
    return true;
}

QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
}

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
    };
    HiveState hives[3];
    int parses = 0;
    QMutex mutex;

    QString path(Hive h) const { return folder + QLatin1Char('/') + QLatin1String(hiveFileName(h)); }

    // Brings the hive up to date with its file. Costs one stat when the file is unchanged.
    void refresh(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray file = QFile::encodeName(path(h));
        struct stat st {};
        if (::stat(file.constData(), &st) != 0) {
            if (!hs.loaded || hs.id.exists) {
                hs.keys.clear();
                hs.keys.insert(QString(), KeyData{});
                hs.id = FileId{};
                hs.loaded = true;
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
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        hs.keys.clear();
        hs.keys.insert(QString(), KeyData{});
        hs.loaded = true;
        hs.id = FileId{};
        if (fd < 0)
            return;
        struct stat st {};
        QByteArray raw;
        bool ok = ::fstat(fd, &st) == 0;
        if (ok) {
            QFile f;
            ok = f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
            if (ok)
                raw = f.readAll();
        }
        ::close(fd);
        if (!ok)
            return;
        ++parses;
        KeyMap parsed;
        if (parse(h, raw, parsed)) {
            hs.keys = std::move(parsed);
            hs.id = FileId::of(st);
            return;
        }
        moveAside(h, FileId::of(st));
    }

    // Keeps a file that cannot be parsed for the user to look at, and starts the hive empty.
    // Done under the lock and only when the file is still the one that failed, so a good
    // file written meanwhile by another process is never moved.
    void moveAside(Hive h, const FileId& badId)
    {
        const int lock = lockFile();
        const QByteArray file = QFile::encodeName(path(h));
        struct stat st {};
        if (::stat(file.constData(), &st) == 0 && FileId::of(st) == badId) {
            const QString aside = path(h) + QStringLiteral(".corrupt-") + nowStamp();
            if (::rename(file.constData(), QFile::encodeName(aside).constData()) == 0)
                std::fprintf(stderr, "orvalen: settings file %s could not be read; it was moved to %s\n",
                             file.constData(), QFile::encodeName(aside).constData());
        }
        unlock(lock);
        hives[hiveIndex(h)].id = FileId{};
    }

    int lockFile()
    {
        QDir().mkpath(folder);
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/.registry.lock"));
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        return fd;
    }

    static void unlock(int fd)
    {
        if (fd >= 0)
            ::close(fd); // closing drops the lock
    }

    bool writeFile(Hive h)
    {
        HiveState& hs = hives[hiveIndex(h)];
        const QByteArray data = serialise(h, hs.keys);
        const QByteArray target = QFile::encodeName(path(h));
        const QByteArray temp = target + ".tmp-" + QByteArray::number(::getpid());
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        qint64 done = 0;
        bool ok = true;
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += n;
        }
        struct stat st {};
        ok = ok && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
        ::close(fd);
        if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
            ::unlink(temp.constData());
            return false;
        }
        hs.id = FileId::of(st);
        return true;
    }

    // Runs a change under the lock on the newest content and writes the hive when the change
    // says it changed something. A failed write leaves memory as the file is.
    template <typename Change>
    bool mutate(Hive h, Change change)
    {
        const int lock = lockFile();
        if (lock < 0)
            return false;
        refresh(h);
        HiveState& hs = hives[hiveIndex(h)];
        const KeyMap before = hs.keys;
        bool changed = false;
        const bool ok = change(hs.keys, changed);
        bool result = ok;
        if (ok && changed && !writeFile(h)) {
            hs.keys = before;
            result = false;
        }
        unlock(lock);
        return result;
    }

    KeyMap& keys(Hive h)
    {
        refresh(h);
        return hives[hiveIndex(h)].keys;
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
    const QString over = qEnvironmentVariable("ORVALEN_CONFIG_DIR");
    if (!over.isEmpty())
        return over;
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/orvalen");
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

bool RegistryStore::keyExists(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    return d->keys(hive).contains(keyOf(normalisePath(path)));
}

bool RegistryStore::createKey(Hive hive, const QString& path)
{
    QMutexLocker locker(&d->mutex);
    const QString norm = normalisePath(path);
    if (d->keys(hive).contains(keyOf(norm)))
        return true;
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        QString sofar;
        for (const QString& part : splitPath(norm)) {
            sofar = sofar.isEmpty() ? part : sofar + QLatin1Char('\\') + part;
            if (!keys.contains(keyOf(sofar))) {
                keys.insert(keyOf(sofar), KeyData{sofar, {}});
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
    auto v = key->values.constFind(name.toLower());
    if (v == key->values.constEnd())
        return std::nullopt;
    return v->value;
}

bool RegistryStore::setValue(Hive hive, const QString& path, const QString& name, const RegistryValue& value)
{
    QMutexLocker locker(&d->mutex);
    const QString lower = keyOf(normalisePath(path));
    {
        // Writing what is already stored changes nothing and costs no file write.
        const KeyMap& keys = d->keys(hive);
        auto key = keys.constFind(lower);
        if (key == keys.constEnd())
            return false;
        auto v = key->values.constFind(name.toLower());
        if (v != key->values.constEnd() && v->value == value && v->name == name)
            return true;
    }
    return d->mutate(hive, [&](KeyMap& keys, bool& changed) {
        auto key = keys.find(lower);
        if (key == keys.end())
            return false;
        key->values.insert(name.toLower(), NamedValue{name, value});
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
        if (key == keys.end() || !key->values.contains(name.toLower()))
            return false;
        key->values.remove(name.toLower());
        changed = true;
        return true;
    });
}

} // namespace platform
