#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "RegistryStore.h"

// The registry editor's export text, read and written for one hive.
//
// Reading takes every line it can make sense of and counts the ones it cannot, so that one
// damaged line costs that line only. Values whose key line is damaged are skipped with it:
// they cannot be placed without guessing their key.
//
// Bytes: a file with the header "Windows Registry Editor Version 5.00" is UTF-8; one with the
// older header "REGEDIT4" is in the 8-bit code page (Windows-1252), its hex(1), hex(2) and
// hex(7) data included. A byte of a UTF-8 file that does not decode is kept as the character
// U+DC80 + byte (as Python's "surrogateescape" does) and written back as that same byte, so
// rewriting a file never changes what it held.
namespace platform::regformat {

struct NamedValue {
    QString name;
    RegistryValue value;
};

// Where the text of a hive is read from, in pieces: the whole text is never held at once, as
// a large file would cost its size in fresh memory before any of it is used.
class SourceText {
public:
    virtual ~SourceText() = default;
    // Reads up to `size` bytes at `from`; the count read (0 at the end), or -1 on an error.
    virtual qsizetype read(qint64 from, char* out, qsizetype size) const = 0;
    // The size expected, to read a small text in one small piece; -1 when not known.
    virtual qint64 sizeHint() const { return -1; }
};

std::shared_ptr<const SourceText> memorySource(const QByteArray& text);
// Reads an open file by its descriptor, which it closes at the end. A file replaced meanwhile
// (renamed over) stays readable through it as the version that was opened.
std::shared_ptr<const SourceText> fileSource(int fd);

// Receives the written text in pieces; false stops the writing.
using Sink = std::function<bool(const char* data, qsizetype size)>;

// The values of one key in the order of their names without regard to case; names compare
// without regard to case, as the registry's do. A list rather than a map: a large file holds
// hundreds of thousands of values, and one allocation per key instead of one per value is
// much of the time it takes to read.
//
// Reading a file only checks the value lines and notes where each key's lines are; a key's
// values are made from its lines when the key is first used, as most keys of a large file
// never are. A write passes lines not yet used on as they are.
class ValueList {
public:
    const NamedValue* find(const QString& name) const;
    // Adds the value, or replaces the one of the same name (its name's spelling too).
    void insert(const NamedValue& nv);
    bool remove(const QString& name);
    qsizetype size() const;
    QList<NamedValue>::const_iterator begin() const;
    QList<NamedValue>::const_iterator end() const;

    // For the reader: checked value lines [from, to) of `source`, made into values on first use.
    void addLines(const std::shared_ptr<const SourceText>& source, qint64 from, qint64 to, bool codePage);
    // Appends the lines not made into values yet as they are, when they can be (UTF-8): 1 when
    // done, 0 when there are none or they need converting, -1 when they could not be read.
    int passLinesOn(QByteArray& out, const std::function<bool()>& flush) const;

private:
    QList<NamedValue>::const_iterator lowerBound(const QString& name) const;
    void decode() const;

    mutable QList<NamedValue> m_values;
    mutable std::shared_ptr<const SourceText> m_source; // while lines of it are not yet values
    mutable QList<qint64> m_lines; // pairs of offsets into m_source
    bool m_codePage = false;
};

struct KeyData {
    QString path; // as first created
    ValueList values;
};

using KeyMap = QMap<QString, KeyData>; // by lower-case path; "" is the hive's root

struct ParseReport {
    bool headerFound = false;
    bool oldFormat = false; // "REGEDIT4": 8-bit code page
    qint64 keyLines = 0; // key lines taken
    qint64 badLines = 0; // lines skipped, the missing header counted as one
    qint64 firstBadLine = 0; // 1-based
    qint64 size = 0; // bytes read
    bool readFailed = false; // the text could not be read to its end: nothing of it is used
    bool interrupted = false; // given up on the caller's request: nothing of it is used
    // Nothing of the file could be used: not one key line, and it is not a plain valid file.
    bool unusable() const { return keyLines == 0 && (badLines > 0 || !headerFound); }
};

QStringList splitPath(const QString& path);
QString normalisePath(const QString& path);

// Fills `keys` with what the text holds; the root key "" is always present. `interrupted`, when
// given, is asked before each piece of a text larger than one piece, and true gives up.
ParseReport parse(Hive hive, const std::shared_ptr<const SourceText>& source, KeyMap& keys,
    const std::function<bool()>& interrupted = {});
ParseReport parse(Hive hive, const QByteArray& text, KeyMap& keys);

// A change of one value made in the text as it is, without reading all of it into keys: the
// bytes [0, from) stay, `replacement` takes the place of [from, to), and the rest stays. Every
// other byte of the text is kept as it was, lines that cannot be read included.
// Where the lines of one key lie in a text: from the line after its key line to the end of its
// last line that is not blank.
struct SectionPlace {
    qint64 from = -1;
    qint64 end = -1;
    bool endHasBreak = true; // its last line ends in a line break (a text's last line may not)
};

struct ValueSplice {
    qint64 from = 0;
    qint64 to = 0;
    QByteArray replacement;
    bool unchanged = false; // the value is there already, as it is to be set
    SectionPlace section; // the key's lines in the text after the splice
    SectionPlace found; // the key's lines in the text as it is
};

// The splice that sets `nv` in the key `path`: its line replaced, or a new line after the key's
// last one. Nothing when the text does not tell it for certain (another format or no header, the
// key named by no key line or by more than one, two lines of the value's name in the key, a value
// that cannot be written so that it reads back the same): the whole text is then read and written.
// `known`, when given, is where the key's lines are in this very text (as an earlier splice of it
// told), and only they are read.
std::optional<ValueSplice> spliceValue(Hive hive, const SourceText& source, const QString& path, const NamedValue& nv,
    const SectionPlace* known = nullptr);

// How many key lines of the text name the key `path` (its parents named only as parents are not
// counted), with where the first one's lines are; -1 when the text cannot be read or is not in the
// current format.
int keyLines(Hive hive, const SourceText& source, const QString& path, SectionPlace* first = nullptr);

// The lines that set one value of the key `path` on top of a text: a blank line, the key line and
// the value's one line (a value never needs continuation lines here), with the current format's
// header line first when `withHeader`. Nothing when the key path or the value cannot be written so
// that it reads back the same.
std::optional<QByteArray> changeLines(Hive hive, const QString& path, const NamedValue& nv, bool withHeader);
// The current format's header line, with its line break.
QByteArray headerLine();

// Writes the whole file in the current format to `sink`. False when the sink failed, when the
// lines passed on could not be read, or when a key path or value name cannot be written so
// that it reads back the same (a line break in it, or a lone UTF-16 surrogate). `afterHeader`
// (whole comment lines) goes right after the header line.
bool serialise(Hive hive, const KeyMap& keys, const Sink& sink, QByteArrayView afterHeader = {});
std::optional<QByteArray> serialise(Hive hive, const KeyMap& keys);

const char* hiveRootName(Hive hive);
const char* hiveFileName(Hive hive);

} // namespace platform::regformat
