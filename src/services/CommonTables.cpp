#include "CommonTables.h"

#include <iterator>
#include <utility>

namespace CommonRoutines {

namespace {

QStringList audioExtensions()
{
    return {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("mp1"), QStringLiteral("mpa"),
        QStringLiteral("wav"), QStringLiteral("wma"), QStringLiteral("asf"), QStringLiteral("mid"),
        QStringLiteral("midi"), QStringLiteral("rmi"), QStringLiteral("cda")};
}

// 0..79 follow the numbering of the ID3v1 list (with our own wording at 14 and 78); 80..125 are
// the program's own extension. Spellings such as "Poweer Ballad" are what existing tags and
// stored genre numbers were written against, so they stay as they are.
const char* const kGenreNames[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", // 0
    "New Age", "Oldies", "Other", "Pop", "Rhythm and Blues", "Rap", "Reggae", "Rock", "Techno", // 10
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", // 19
    "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", // 27
    "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", // 36
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", // 46
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", // 52
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", // 61
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", // 69
    "Rock and Roll", "Hard Rock", // 78
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic", // 80
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", // 89
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", // 95
    "Chamber Music", "Sonata", "Symphony", "Booty Brass", "Primus", "Porn Groove", "Satire", "Slow Jam", // 104
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Poweer Ballad", "Rhytmic Soul", "Freestyle", "Duet", // 112
    "Punk Rock", "Drum Solo", "A Capela", "Euro-House", "Dance Hall", // 121
};

static_assert(std::size(kGenreNames) == GenreCount);

// Index 0 is unused so that the identifiers keep the numbers 1..17 the tag readers use.
const char* const kFrameIds[] = {
    "",
    "TIT2",
    "TPE1",
    "TALB",
    "TRCK",
    "TYER",
    "TCON",
    "TPUB",
    "PRIV",
    "MCDI",
    "UFID",
    "GI2",
    "TSSE",
    "GEOB",
    "COMM",
    "TT",
    ".mp",
    ".MP",
};
static_assert(std::size(kFrameIds) == 18);

// A frame's size, flags and encoding bytes and the start of its text all lie in this many
// characters after the identifier.
constexpr int kFrameWindow = 50;

enum class Letters { AsWritten, Lower };

// The names as the table has them, or in lower case. The table is plain ASCII, so its capitals
// are lowered by their codes, without the Unicode case tables a QString's lowering consults (that
// was most of what the program's static objects cost at every start).
QStringList genreNames(Letters letters)
{
    QStringList names;
    names.reserve(GenreCount);
    for (const char* name : kGenreNames) {
        QString text = QString::fromLatin1(name);
        if (letters == Letters::Lower) {
            for (QChar& c : text) {
                if (c >= u'A' && c <= u'Z')
                    c = QChar(c.unicode() + (u'a' - u'A'));
            }
        }
        names.append(text);
    }
    return names;
}

QStringList frameIds()
{
    QStringList ids;
    for (const char* id : kFrameIds)
        ids.append(QString::fromLatin1(id));
    return ids;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// Blanks only, as the tag texts are padded with them; other white space is gone already.
QString trimBlanks(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

} // namespace

QStringList SupportedExtensions = audioExtensions();
QStringList GenreNames = genreNames(Letters::AsWritten);
QStringList GenreNamesLower = genreNames(Letters::Lower);
QStringList Id3FrameIds = frameIds();

void LoadAudioExtensions()
{
    SupportedExtensions = audioExtensions();
}

void LoadGenreNames()
{
    GenreNames = genreNames(Letters::AsWritten);
    GenreNamesLower = genreNames(Letters::Lower);
    Id3FrameIds = frameIds();
}

int GetGenreName(const QString& name)
{
    if (name.isEmpty())
        return OtherGenre;
    const int index = int(GenreNamesLower.indexOf(name.toLower()));
    return index >= 0 ? index : OtherGenre;
}

QString ParseTrackText(const QString& rawText, QString& frameId, int& maxLength)
{
    // An empty identifier would "occur" at the start of every text; it names no frame.
    if (frameId.isEmpty())
        return {};
    const qsizetype at = rawText.indexOf(frameId, 0, Qt::CaseSensitive);
    if (at < 0)
        return {};
    QString text = rawText.mid(at + frameId.size(), kFrameWindow);
    text = trimBlanks(KeepPrintableChars(text));
    text = CutAtFrameMarker(SkipLeadingNonLetter(text));
    if (maxLength >= 0 && text.size() > maxLength)
        text.truncate(maxLength);
    return text;
}

QString KeepPrintableChars(QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (QChar c : std::as_const(text)) {
        if (c.unicode() >= 32 && c.unicode() <= 126)
            kept.append(c);
    }
    return kept;
}

QString SkipLeadingNonLetter(const QString& text)
{
    if (text.isEmpty() || isAsciiLetter(text.at(0)))
        return text;
    return text.mid(1);
}

QString CutAtFrameMarker(const QString& text)
{
    qsizetype cut = text.size();
    for (const QString& marker : std::as_const(Id3FrameIds)) {
        if (marker.isEmpty())
            continue;
        const qsizetype at = text.indexOf(marker, 0, Qt::CaseSensitive);
        if (at >= 0 && at < cut)
            cut = at;
    }
    return text.left(cut);
}

} // namespace CommonRoutines
