#include "CueSheet.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

namespace platform::cdrom {

namespace {

const QSet<QByteArray> kOncePerSheet = {"FILE", "CATALOG", "CDTEXTFILE"};
const QSet<QByteArray> kOncePerTrack = {"ISRC"};

CueSheetCheck refuse(const QString& why)
{
    CueSheetCheck check;
    check.why = why;
    return check;
}

// The words of a line as libcdio splits them: at blanks, tabs and line ends.
QList<QByteArray> wordsOf(const QByteArray& line)
{
    QList<QByteArray> words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool separator = i == line.size() || line[i] == ' ' || line[i] == '\t' || line[i] == '\r';
        if (separator && start >= 0) {
            words.append(line.mid(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return words;
}

// A track number in plain decimal digits; -1 for anything else.
int trackNumber(const QByteArray& word)
{
    if (word.isEmpty() || word.size() > 3)
        return -1;
    int number = 0;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

CueSheetCheck checkCueSheet(const QByteArray& sheet)
{
    if (sheet.size() > kMaxCueSheetBytes)
        return refuse(QStringLiteral("the cue sheet is larger than %1 KB").arg(kMaxCueSheetBytes / 1024));
    if (sheet.contains('\0'))
        return refuse(QStringLiteral("the cue sheet is not text"));
    int tracks = 0;
    int lineNumber = 0;
    // The FILE line and the tracks before it: libcdio gives the name to the track after it and
    // never frees it when no track follows, each time the sheet is read.
    int fileLine = 0;
    int tracksBeforeFile = 0;
    QSet<QByteArray> seen;
    qsizetype start = 0;
    while (start < sheet.size()) {
        qsizetype end = sheet.indexOf('\n', start);
        if (end < 0)
            end = sheet.size();
        ++lineNumber;
        if (end - start > kMaxCueLineBytes)
            return refuse(QStringLiteral("line %1 of the cue sheet is longer than %2 bytes")
                              .arg(lineNumber)
                              .arg(kMaxCueLineBytes));
        const QList<QByteArray> words = wordsOf(sheet.mid(start, end - start));
        start = end + 1;
        if (words.isEmpty())
            continue;
        // libcdio keeps a copy of these values and drops it, unfreed, when the word comes again;
        // a sheet checked each second with many of them would use up the memory.
        if (kOncePerSheet.contains(words[0]) || kOncePerTrack.contains(words[0])) {
            const QByteArray key
                = kOncePerSheet.contains(words[0]) ? words[0] : words[0] + ' ' + QByteArray::number(tracks);
            if (seen.contains(key))
                return refuse(QStringLiteral("line %1 of the cue sheet gives %2 a second time")
                                  .arg(lineNumber)
                                  .arg(QString::fromLatin1(words[0])));
            seen.insert(key);
        }
        if (words[0] == "FILE") {
            fileLine = lineNumber;
            tracksBeforeFile = tracks;
        }
        if (words[0] != "TRACK")
            continue;
        if (tracks == kMaxCueTracks)
            return refuse(QStringLiteral("the cue sheet has more than %1 tracks").arg(kMaxCueTracks));
        if (words.size() < 3 || trackNumber(words[1]) != tracks + 1)
            return refuse(QStringLiteral("line %1 of the cue sheet is not track %2 with its mode")
                              .arg(lineNumber)
                              .arg(tracks + 1));
        ++tracks;
    }
    if (tracks == 0)
        return refuse(QStringLiteral("the cue sheet has no track"));
    if (fileLine > 0 && tracksBeforeFile == tracks)
        return refuse(
            QStringLiteral("line %1 of the cue sheet names the data file after the last track").arg(fileLine));
    CueSheetCheck check;
    check.ok = true;
    check.tracks = tracks;
    return check;
}

CueSheetCheck checkCueImage(const QString& cuePath, const QString& dataPath)
{
    // Only regular files: a pipe or a device would make the reads below wait for ever.
    const QFileInfo cue(cuePath);
    if (!cue.isFile())
        return refuse(QStringLiteral("the cue sheet is not a file"));
    if (cue.size() > kMaxCueSheetBytes)
        return refuse(QStringLiteral("the cue sheet is larger than %1 KB").arg(kMaxCueSheetBytes / 1024));
    if (!QFileInfo(dataPath).isFile())
        return refuse(QStringLiteral("its data file %1 is missing").arg(dataPath));
    QFile file(cuePath);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the cue sheet cannot be read"));
    // One byte more than allowed shows a file that grew since it was measured.
    return checkCueSheet(file.read(kMaxCueSheetBytes + 1));
}

} // namespace platform::cdrom
