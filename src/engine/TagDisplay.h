#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

class Mp3TagReader;

// The readers behind the media player control's tag panel: each looks at a few bounded blocks
// of one file and says which panel texts it found. A field left empty keeps what the panel
// shows ("Unknown", or an empty track).
namespace TagDisplay {

struct PanelTexts {
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> album;
    std::optional<QString> year;
    std::optional<QString> track;
    std::optional<QString> category;
};

// MPEG audio: the ID3v2 tag object's decoded frames first, then the ID3v1 trailer, field by
// field.
PanelTexts ReadMp3(const QString& path, Mp3TagReader& reader);
// WMA: the content description strings and four extended descriptors of the header object.
PanelTexts ReadWma(const QString& path);

// The texts of an ASF (WMA) header object: title and author of its content description object;
// the "WM/AlbumTitle", "WM/Year", "WM/Genre" and "WM/TrackNumber" descriptors of its extended
// content description object (numbers in decimal). Empty where the header has none.
struct AsfTags {
    QString title;
    QString author;
    QString album;
    QString year;
    QString genre;
    QString track;
};
AsfTags ReadAsfTags(const QByteArray& header);
// ReadAsfTags of a file's header object; nothing for a file that cannot be read.
std::optional<AsfTags> ReadAsfFile(const QString& path);
// MIDI: the text and sequence-name events among the first 512 bytes.
PanelTexts ReadMidi(const QString& path);
// WAV: the 99-byte title block the tag editor appends.
PanelTexts ReadWav(const QString& path);

// A text field of the ID3v1 trailer or the WAV title block: its Latin-1 bytes up to the first
// zero byte (what follows is padding, or left over from a longer text), without control
// characters, trailing blanks removed.
QString BlockText(const QByteArray& block, int at, int size);
// The field a MIDI text or name event gives: its Latin-1 bytes up to the first line break or zero
// byte, without control characters.
QString MidiEventText(const QByteArray& bytes);
// "Track " and the number with at least two digits.
QString TrackText(qint64 number);
// The value of the digits at the start of a text (after blanks); 0 when there are none.
qint64 LeadingNumber(const QString& text);
// A year as shown: the value of its leading digits in decimal, empty for 0.
QString YearText(const QString& text);

// Opens a file for reading only when it is a regular file: opening a named pipe would wait for a
// writer for ever.
bool openRegularFile(QFile& file);

// How much of a WMA file is searched at most: its header object, which holds every string the
// panel shows, and never more than this.
inline constexpr qint64 kWmaHeaderLimit = 16 * 1024 * 1024;

} // namespace TagDisplay
