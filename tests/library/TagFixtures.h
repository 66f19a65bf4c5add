#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "TestSupport.h"

// Byte builders for tag fixtures: every number is written out so that a test shows the exact
// bytes it expects.
namespace fx {

QByteArray be32(quint32 value);
// The four bytes of a synch-safe number: seven bits per byte, the top bit clear.
QByteArray synchSafe(quint32 value);
// A version 2.3/2.4 frame: id, plain big-endian size, two zero flag bytes, data.
QByteArray frame(const QByteArray& id, const QByteArray& data);
// A version 2.2 frame: 3-character id and 3-byte size.
QByteArray frame22(const QByteArray& id, const QByteArray& data);
// A text frame as most tools write it: encoding byte 0, then the text.
QByteArray textFrame(const QByteArray& id, const QByteArray& text);
// "ID3", version, revision 0, flags, the four size bytes given, then the body.
QByteArray tag(int version, const QByteArray& sizeBytes, const QByteArray& body, int flags = 0);
// A tag in the layout earlier versions of this program wrote: a plain size that counts the
// header, zero padding.
QByteArray ownTag(const QByteArray& frames, quint32 size = 2048);
// A 128-byte ID3v1 trailer; texts padded with spaces as given (pad = ' ' or '\0').
QByteArray trailer(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
    int track, int genre, char pad = ' ');
// A 99-byte WAV title block.
QByteArray wavBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
    int track, int genre);
// Bytes that look like MPEG audio frames (sync FF FB), `count` bytes.
QByteArray audio(int count);

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A real MP3 made by ffmpeg without tags (empty when ffmpeg is missing).
QString makeMp3(const QTemporaryDir& dir, const QString& name, double seconds = 1.0);
// The shared corpus of other tools' test files: $ORVALEN_CORPUS_DIR, or ../shared/corpus beside
// the source tree; empty when it is not there.
QString corpusDir();

// The title ffprobe reads from a file's tags; empty when it reads none.
QString ffprobeTitle(const QString& path);

// Runs /usr/bin/python3 with a script and arguments; the exit code, stdout in `out`.
int python(const QString& script, const QStringList& args, QByteArray* out = nullptr);
bool hasMutagen();

} // namespace fx
