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

// MPEG audio: the ID3v1 trailer first, then ID3v2 frames found as text in the head of the file,
// then the ID3v2 tag object, field by field.
PanelTexts ReadMp3(const QString& path, Mp3TagReader& reader);
// WMA: the content description strings and four extended descriptors of the header object.
PanelTexts ReadWma(const QString& path);
// MIDI: the text and sequence-name events among the first 512 bytes.
PanelTexts ReadMidi(const QString& path);
// WAV: the 99-byte title block the tag editor appends.
PanelTexts ReadWav(const QString& path);

// The characters of codes 32 to 125 of bytes taken one character per byte: a UTF-16LE run
// becomes its plain ASCII text.
QString ReadAsfField(const QByteArray& bytes);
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
