#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace platform {

// The hives the program uses. Each one is a text file of its own in the config folder.
enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

// Value types, numbered as the registry numbers them.
enum class ValueType : int { String = 1, ExpandString = 2, Binary = 3, DWord = 4, MultiString = 7 };

struct RegistryValue {
    ValueType type = ValueType::String;
    QString text; // String, ExpandString, MultiString (entries joined by NUL)
    quint32 dword = 0; // DWord
    QByteArray bytes; // Binary

    static RegistryValue fromString(const QString& s, ValueType t = ValueType::String);
    static RegistryValue fromDWord(quint32 v);
    static RegistryValue fromBinary(const QByteArray& b);
    bool operator==(const RegistryValue& other) const;
};

// A registry of keys and typed values kept in one file per hive, in the registry editor's
// export text format. Key paths use "\" between keys and compare without regard to case, as
// the registry does.
//
// Every call sees what another process wrote last: the file is parsed again only when its
// identity (inode, size, modification time) changed, so an unchanged file costs one stat.
// Changes are written whole to a new file that replaces the old one, under a lock file, so
// two processes writing at once lose neither change; temporary files of writers that died
// mid-write are removed by the next writer. A change of one value of a large file is appended
// to a journal beside it instead ("user.reg.changes"), which readers apply on top of the file
// and read on from where they left it when it grew. A journal names the file it was written
// against by what a copy of the file keeps (the stamp the last whole write put into it, its size,
// its modification time to the second) and applies to that file only, wherever it was copied or
// moved with its folder: beside a file put back from an older copy, another machine's, written
// over in place, or gone, it is set aside under a new name ("user.reg.changes.unmatched-<time>")
// and said on stderr, and the file is read as it is. Anything but a regular file at the journal's
// name (a folder, a FIFO, a link) is no journal: said once, left alone, and changes are then
// written to the whole file.
//
// Damage costs only what is damaged: lines that cannot be read are skipped and reported once
// on stderr, and the original is kept beside the file ("user.reg.corrupt-<time>") before a
// write leaves them out. Only a file with nothing usable in it is moved aside as a whole, and
// the hive starts empty. A file that exists but cannot be read is never written over. Bytes
// that are not UTF-8 are written back as they were found; a file in the older "REGEDIT4"
// format is read in the 8-bit code page (Windows-1252) and written in the current format.
class RegistryStore {
public:
    // The store under the folder that ORVALEN_CONFIG_DIR names, else $XDG_CONFIG_HOME/orvalen.
    static RegistryStore& instance();
    static QString defaultFolder();
    // Points instance() at another folder (tests); the old instance is dropped.
    static void resetInstance(const QString& folder = QString());

    explicit RegistryStore(const QString& folder);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    QString folder() const;
    QString fileName(Hive hive) const;

    bool keyExists(Hive hive, const QString& path);
    // Creates the key and every missing parent. An existing key is a success.
    bool createKey(Hive hive, const QString& path);
    // Deletes the key `subKey` below `path`. Fails when `path` or the sub-key does not exist,
    // or when the sub-key has sub-keys of its own (as the registry refuses it).
    bool deleteKey(Hive hive, const QString& path, const QString& subKey);
    // Deletes the key and everything below it.
    bool deleteTree(Hive hive, const QString& path);
    QStringList subKeys(Hive hive, const QString& path);
    QStringList valueNames(Hive hive, const QString& path);

    std::optional<RegistryValue> value(Hive hive, const QString& path, const QString& name);
    // Writes a value into an existing key; fails when the key does not exist.
    bool setValue(Hive hive, const QString& path, const QString& name, const RegistryValue& value);
    bool deleteValue(Hive hive, const QString& path, const QString& name);

    // Number of times a hive file was parsed (for tests and benchmarks of the cache).
    int parseCount() const;

    // Asked between the pieces of a long read or write of a hive file (one of more than a
    // megabyte): true gives the step up, so that the end of the program never waits for the
    // size of a file. A read given up leaves the hive empty and unwritable for the rest of the
    // run; a write given up leaves the file as it was, with no temporary file beside it. A
    // smaller file is read and written whole, whatever the answer.
    static void setInterruptCheck(bool (*interrupted)());

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace platform
