#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "MediaFixtures.h"
#include "PlayerDisplaySupport.h"
#include "engine/Mp3TagReader.h"
#include "library/PlayerTagReader.h"

using namespace displaytest;

namespace {

// The six texts of the tag panel, in the order title, artist, album, year, track, style.
struct Panel {
    QString title, author, album, year, track, category;
    bool operator==(const Panel&) const = default;
};

void PrintTo(const Panel& p, std::ostream* os)
{
    *os << '[' << p.title.toStdString() << " | " << p.author.toStdString() << " | " << p.album.toStdString() << " | "
        << p.year.toStdString() << " | " << p.track.toStdString() << " | " << p.category.toStdString() << ']';
}

const QString U = QStringLiteral("Unknown");
const Panel kDefaults {U, U, U, U, QString(), U};

// An ID3v2 tag object whose values the test gives.
struct TagValues {
    QString title, artist, album, year, track;
    int genre = Mp3TagReader::NoGenre;
};

class FakeTagReader : public Mp3TagReader {
public:
    explicit FakeTagReader(TagValues v, QStringList* reads)
        : m_values(std::move(v))
        , m_reads(reads)
    {
    }
    void setMP3File(const QString& path) override { *m_reads << path; }
    QString Title() const override { return m_values.title; }
    QString Artist() const override { return m_values.artist; }
    QString Album() const override { return m_values.album; }
    QString Year() const override { return m_values.year; }
    QString Track() const override { return m_values.track; }
    int Genre() const override { return m_values.genre; }

private:
    TagValues m_values;
    QStringList* m_reads;
};

// ---- exact bytes ------------------------------------------------------------------------------

QByteArray padded(const QByteArray& text, int size, char pad)
{
    return text.left(size) + QByteArray(std::max<qsizetype>(0, size - text.size()), pad);
}

// The 128-byte trailer; text fields padded with `pad`.
QByteArray trailer(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
    int track, int genre, char pad = '\0')
{
    QByteArray t = "TAG" + padded(title, 30, pad) + padded(artist, 30, pad) + padded(album, 30, pad)
        + padded(year, 4, pad) + QByteArray(29, '\0');
    t += char(track);
    t += char(genre);
    return t;
}

// An ID3v2.3 tag with text frames (encoding byte 0), as (identifier, text) pairs.
QByteArray id3v2(const QList<QPair<QByteArray, QByteArray>>& frames)
{
    QByteArray body;
    for (const auto& [id, text] : frames) {
        const quint32 size = quint32(text.size() + 1);
        body += id;
        body += char(size >> 24);
        body += char(size >> 16);
        body += char(size >> 8);
        body += char(size);
        body += QByteArray(2, '\0') + '\0' + text;
    }
    const quint32 n = quint32(body.size());
    QByteArray head = "ID3\x03";
    head += '\0';
    head += '\0';
    for (int shift : {21, 14, 7, 0})
        head += char((n >> shift) & 0x7f);
    return head + body;
}

// Audio-like filler between the tag and the trailer.
const QByteArray kFrames = QByteArray::fromHex("fffb9064").repeated(300);

QByteArray utf16(const QByteArray& text)
{
    QByteArray b;
    for (char c : text)
        b.append(c).append('\0');
    return b;
}

QByteArray le16(int v)
{
    QByteArray b;
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
    return b;
}

QByteArray le32(quint32 v)
{
    return le16(int(v & 0xffff)) + le16(int(v >> 16));
}

// A WMA header: the 30-byte header object, its content description object and its extended
// content description object with the descriptors. The header object's size field covers both
// unless `declaredSize` says otherwise; `after` follows the header object.
struct WmaDescriptor {
    QByteArray name;
    int type; // 0 text, 3 32-bit number
    QByteArray value; // raw value bytes
};

QByteArray wmaFile(const QByteArray& title, const QByteArray& author, const QList<WmaDescriptor>& descriptors,
    qint64 declaredSize = -1, const QByteArray& after = QByteArray(64, '\0'))
{
    const QByteArray titleBytes = utf16(title) + QByteArray(2, '\0');
    const QByteArray authorBytes = utf16(author) + QByteArray(2, '\0');
    const QByteArray contentBody = le16(int(titleBytes.size())) + le16(int(authorBytes.size())) + le16(0) + le16(0)
        + le16(0) + titleBytes + authorBytes;
    const QByteArray content = QByteArray::fromHex("3326b2758e66cf11a6d900aa0062ce6c") // content description
        + le32(quint32(24 + contentBody.size())) + le32(0) + contentBody;
    QByteArray extendedBody = le16(int(descriptors.size()));
    for (const WmaDescriptor& d : descriptors) {
        const QByteArray name = utf16(d.name) + QByteArray(2, '\0');
        extendedBody += le16(int(name.size())) + name + le16(d.type) + le16(int(d.value.size())) + d.value;
    }
    const QByteArray extended = QByteArray::fromHex("40a4d0d207e3d21197f000a0c95ea850") // extended description
        + le32(quint32(24 + extendedBody.size())) + le32(0) + extendedBody;
    QByteArray file = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c") + le32(0) + le32(0) + le32(2)
        + QByteArray("\x01\x02", 2) + content + extended;
    const quint64 size = declaredSize >= 0 ? quint64(declaredSize) : quint64(file.size());
    file += after;
    file.replace(16, 8, le32(quint32(size)) + le32(quint32(size >> 32)));
    return file;
}

WmaDescriptor wmaText(const QByteArray& name, const QByteArray& text)
{
    return {name, 0, utf16(text) + QByteArray(2, '\0')};
}

WmaDescriptor wmaNumber(const QByteArray& name, quint32 value)
{
    return {name, 3, le32(value)};
}

// A format-0 MIDI file whose track starts with the given meta events (type, text).
QByteArray midiFile(const QList<QPair<int, QByteArray>>& metaEvents, const QByteArray& tail = {})
{
    QByteArray events;
    for (const auto& [type, text] : metaEvents)
        events += QByteArray("\x00\xff", 2) + char(type) + char(text.size()) + text;
    events += QByteArray::fromHex("00903c64"
                                  "8300803c40"
                                  "00ff2f00")
        + tail;
    QByteArray bytes = QByteArray::fromHex("4d546864000000060000000100604d54726b");
    bytes += char(events.size() >> 24);
    bytes += char(events.size() >> 16);
    bytes += char(events.size() >> 8);
    bytes += char(events.size());
    return bytes + events;
}

// The 99-byte title block the tag editor appends to WAV files, blank-padded.
QByteArray wavBlock(const QByteArray& title, const QByteArray& artist, const QByteArray& album, const QByteArray& year,
    int track, int genre, const QByteArray& id = "TAG")
{
    QByteArray b
        = id + padded(title, 30, ' ') + padded(artist, 30, ' ') + padded(album, 30, ' ') + padded(year, 4, ' ');
    b += char(track);
    b += char(genre);
    return b;
}

const QByteArray kRiff = QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + QByteArray(24, '\x01') + "data" + le32(0);

class TagsTest : public DisplayTest {
protected:
    void TearDown() override
    {
        DisplayTest::TearDown();
        CreateMp3TagReader = nullptr;
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Loads a file into a new audio-type control, with `tags` as what the ID3v2 object reads.
    Panel show(const QString& path, const TagValues& tags = {})
    {
        CreateMp3TagReader = [this, tags] { return std::make_unique<FakeTagReader>(tags, &tagReads); };
        AudioVideoPlayer& p = makePlayer(0);
        p.setFileName(path);
        EXPECT_TRUE(p.Loaded()) << path.toStdString();
        return panel();
    }
    Panel panel() const
    {
        return {text("TitleLabel"), text("AuthorLabel"), text("AlbumLabel"), text("YearLabel"), text("TrackLabel"),
            text("CategoryLabel")};
    }

    QTemporaryDir folder;
    QStringList tagReads;
};

TEST_F(TagsTest, Mp3TagObjectThenTrailer)
{
    const QByteArray noHead = QByteArray(200, '\0');
    // Frame text in the head that the tag object does not read (it lies in padding): not shown.
    const QByteArray head = id3v2({{"TIT2", "Head Title"}, {"TCON", "Jazz"}}) + QByteArray(64, '\0'); // padded
    const TagValues none;
    const TagValues tags {"Tag Title", "Tag Artist", "Tag Album", "1987", "3/12", 17};
    const QByteArray full = noHead + kFrames + trailer("Trail Title", "Trail Artist", "Greatest Hits", "1999", 7, 17);
    const struct {
        const char* what;
        QByteArray bytes;
        TagValues tags;
        Panel shown;
    } cases[] = {
        {"the tag object's values come first", full, tags,
            {"Tag Title", "Tag Artist", "Tag Album  (1987)", "1987", "Track 03", "Rock"}},
        {"the trailer's where the tag object has none", full, none,
            {"Trail Title", "Trail Artist", "Greatest Hits  (1999)", "1999", "Track 07", "Rock"}},
        {"blank-padded fields", noHead + kFrames + trailer("Padded", "Band", "LP", "2001", 12, 0, ' '), none,
            {"Padded", "Band", "LP  (2001)", "2001", "Track 12", "Blues"}},
        {"head bytes outside the tag are no title", head + kFrames + trailer("", "A", "B", "1999", 1, 17), none,
            {"", "A", "B  (1999)", "1999", "Track 01", "Rock"}},
        {"year 1900 is missing", noHead + kFrames + trailer("T", "A", "Album", "1900", 1, 17), none,
            {"T", "A", "Album", "", "Track 01", "Rock"}},
        {"the tag object's year 1900 takes the trailer's", noHead + kFrames + trailer("T", "A", "Album", "1999", 1, 17),
            TagValues {"", "", "", "1900", "", 255}, {"T", "A", "Album  (1999)", "1999", "Track 01", "Rock"}},
        {"year 1901 is shown", noHead + kFrames + trailer("T", "A", "Album", "1901", 1, 17), none,
            {"T", "A", "Album  (1901)", "1901", "Track 01", "Rock"}},
        {"an empty album with a year", noHead + kFrames + trailer("T", "A", "", "1999", 1, 17), none,
            {"T", "A", "Unknown  (1999)", "1999", "Track 01", "Rock"}},
        {"an album that holds its year", noHead + kFrames + trailer("T", "A", "Best of 1999", "1999", 1, 17), none,
            {"T", "A", "Best of 1999", "1999", "Track 01", "Rock"}},
        {"the tag object's track 3/12 is 3", noHead + kFrames + trailer("T", "A", "B", "", 0, 17),
            TagValues {"", "", "", "", "3/12", 255}, {"T", "A", "B", "", "Track 03", "Rock"}},
        {"track byte 65 is no track", noHead + kFrames + trailer("T", "A", "B", "", 65, 17), none,
            {"T", "A", "B", "", "", "Rock"}},
        {"the tag object's genre over the trailer's", noHead + kFrames + trailer("T", "A", "B", "", 2, 1),
            TagValues {"", "", "", "", "", 17}, {"T", "A", "B", "", "Track 02", "Rock"}},
        {"genre byte 255 and none in the tag object", head + kFrames + trailer("T", "A", "B", "", 2, 255), none,
            {"T", "A", "B", "", "Track 02", "Other"}},
        {"no genre anywhere", noHead + kFrames + trailer("T", "A", "B", "", 2, 126), none,
            {"T", "A", "B", "", "Track 02", "Other"}},
        {"control bytes are dropped, Latin-1 letters kept",
            noHead + kFrames + trailer("Tab\there\x01", "Caf\xe9\x85", "B", "", 2, 1), none,
            {"Tabhere", "Caf\u00e9", "B", "", "Track 02", "Classic Rock"}},
        {"a field ends at its first zero byte",
            noHead + kFrames + trailer(QByteArray("Title\0QQ", 8), "A", "B", "", 2, 1), none,
            {"Title", "A", "B", "", "Track 02", "Classic Rock"}},
        {"128 bytes are read whole as a trailer", trailer("Short", "A", "B", "1999", 4, 17), none,
            {"Short", "A", "B  (1999)", "1999", "Track 04", "Rock"}},
        {"127 bytes keep the defaults", trailer("Short", "A", "B", "1999", 4, 17).mid(1), tags, kDefaults},
        {"no trailer: the tag object alone, no year on the album", head + kFrames, tags,
            {"Tag Title", "Tag Artist", "Tag Album", "1987", "Track 03", "Rock"}},
        {"no trailer, no genre in the tag object", head + kFrames, TagValues {"", "", "", "", "", 255},
            {"", "", "", "", "", "Other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.what);
        const QString path = write("song.mp3", c.bytes);
        tagReads.clear();
        EXPECT_EQ(show(path, c.tags), c.shown) << c.what;
        EXPECT_EQ(tagReads, QStringList {path}) << c.what; // the tag object reads every file
    }
}

TEST_F(TagsTest, ReaderChosenByExtension)
{
    const QByteArray bytes = kFrames + trailer("T", "A", "B", "1999", 5, 17);
    const Panel tagged {"T", "A", "B  (1999)", "1999", "Track 05", "Rock"};
    for (const char* name : {"song.mp3", "SONG.MP3", "song.Mp2", "song.mp1"})
        EXPECT_EQ(show(write(QLatin1String(name), bytes)), tagged) << name;
    tagReads.clear();
    for (const char* name : {"song.mpa", "song.asf", "song.ogg"}) {
        EXPECT_EQ(show(write(QLatin1String(name), bytes)), kDefaults) << name;
        EXPECT_EQ(text("TitleLabel2"), "song");
    }
    EXPECT_TRUE(tagReads.isEmpty()); // no reader ran

    // A named pipe under a song's name is not opened (that would wait for a writer).
    for (const char* name : {"pipe.wma", "pipe.mid", "pipe.wav"}) {
        ASSERT_EQ(mkfifo(QFile::encodeName(folder.filePath(QLatin1String(name))).constData(), 0600), 0);
        EXPECT_EQ(show(folder.filePath(QLatin1String(name))), kDefaults) << name;
    }
    // A file that went away reads as the tag object alone.
    EXPECT_EQ(show(folder.filePath("gone.mp3"), TagValues {"Only", "", "", "", "", 255}),
        Panel({"Only", "", "", "", "", "Other"}));
}

TEST_F(TagsTest, PanelRowsComeBackAfterEveryLoad)
{
    AudioVideoPlayer& p = makePlayer(0);
    p.show();
    p.setShowSmall(true);
    p.setFileName(write("My Song.mp3", kFrames + trailer("T", "Band", "B", "", 5, 17)));
    EXPECT_EQ(text("TitleLabel2"), "My Song");
    EXPECT_TRUE(label("TitleLabel")->isVisible());
    EXPECT_TRUE(label("Label1")->isVisible());
    EXPECT_FALSE(label("YearLabel")->isVisible());
    EXPECT_FALSE(label("Label6")->isVisible());
    p.setShowSmall(true); // as the host does after each load
    EXPECT_FALSE(label("TitleLabel")->isVisible());
    EXPECT_TRUE(label("TitleLabel2")->isVisible());
    EXPECT_EQ(p.Title(), "T");
    EXPECT_EQ(p.Artist(), "Band");

    // Labels show data as plain text.
    p.setFileName(write("b.mp3", kFrames + trailer("<b>bold</b>", "", "", "", 0, 0)));
    EXPECT_EQ(label("TitleLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(text("TitleLabel"), "<b>bold</b>");
    p.setFileName(write("c.mpa", kFrames));
    EXPECT_EQ(p.Title(), "");
}

TEST_F(TagsTest, WmaContentDescriptionAndDescriptors)
{
    const QList<WmaDescriptor> all = {wmaText("WM/AlbumTitle", "Album"), wmaText("WM/Year", "2004"),
        wmaText("WM/Genre", "HIP HOP"), wmaNumber("WM/TrackNumber", 7)};
    const struct {
        const char* what;
        QByteArray bytes;
        Panel shown;
    } cases[] = {
        {"every field", wmaFile("Song", "Band", all), {"Song", "Band", "Album", "2004", "Track 07", "Hip hop"}},
        {"accented letters are shown", wmaFile("S\xf3ng", "B\xe4nd", {}), {"S\u00f3ng", "B\u00e4nd", U, U, "", U}},
        {"an empty genre", wmaFile("Song", "Band", {wmaText("WM/Genre", "")}), {"Song", "Band", U, U, "", U}},
        {"genre in small letters", wmaFile("Song", "Band", {wmaText("WM/Genre", "rock")}),
            {"Song", "Band", U, U, "", "Rock"}},
        {"track 40", wmaFile("S", "B", {wmaNumber("WM/TrackNumber", 40)}), {"S", "B", U, U, "", U}},
        {"track as text", wmaFile("S", "B", {wmaText("WM/TrackNumber", "7")}), {"S", "B", U, U, "Track 07", U}},
        // No description objects: nothing of the other bytes is shown as a text.
        {"no description objects",
            QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c") + le32(60) + le32(0) + le32(0)
                + QByteArray("\x01\x02", 2) + utf16("pkJk0Uw") + QByteArray(16, '\0'),
            {U, U, U, U, "", U}},
        {"a year of 0", wmaFile("S", "B", {wmaText("WM/Year", "0000")}), {"S", "B", U, "", "", U}},
        // Strings are looked for in the header object only.
        {"a descriptor after the header object",
            wmaFile("S", "B", {}, wmaFile("S", "B", {}, -1, QByteArray()).size(),
                utf16("WM/AlbumTitl") + QByteArray("e\0\0\0\0\0\0\0", 8) + utf16("Late") + QByteArray(4, '\0')),
            {"S", "B", U, U, "", U}},
        {"a header shorter than its strings", wmaFile("Song", "Band", all, 40), {U, U, U, U, "", U}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.what);
        EXPECT_EQ(show(write("song.wma", c.bytes)), c.shown) << c.what;
    }
}

// The reader never holds more than the header object, nor more than its limit, of a file.
TEST_F(TagsTest, WmaReadIsBounded)
{
    const QString path = folder.filePath("huge.wma");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wmaFile("Song", "Band", {}, qint64(1) << 40).left(200));
        ASSERT_TRUE(f.resize(qint64(4) << 30));
    }
    const qint64 cpu = testsupport::processCpuMs();
    EXPECT_EQ(show(path), Panel({"Song", "Band", U, U, "", U}));
    // Reading the whole file would take many seconds and 4 GB of memory; the header limit takes
    // a fraction of a second.
    EXPECT_LT(testsupport::processCpuMs() - cpu, 2500);
}

TEST_F(TagsTest, MidiTextAndNameEvents)
{
    const struct {
        const char* what;
        QByteArray bytes;
        Panel shown;
    } cases[] = {
        {"a sequence name", midiFile({{3, "Sequence"}, {1, "  By Someone"}}), {"Sequence", "By Someone", U, U, "", U}},
        {"two text events", midiFile({{1, "First"}, {1, "Second"}}), {"Second", "First", U, U, "", U}},
        {"one text event", midiFile({{1, "Only"}}), {U, "Only", U, U, "", U}},
        {"the first name is the title", midiFile({{3, "One"}, {3, "Two"}}), {"One", U, U, U, "", U}},
        {"five events at most", midiFile({{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}, {1, "e"}, {3, "Name"}}),
            {"e", "a", U, U, "", U}},
        {"only the first 512 bytes", midiFile({{1, QByteArray(250, 'x')}, {1, QByteArray(250, 'y')}, {3, "Far"}}),
            {QString(232, u'y'), QString(250, u'x'), U, U, "", U}},
        {"no events", midiFile({}), kDefaults},
        // A text that runs past the end of the file is cut there.
        {"cut short",
            midiFile({}).left(22)
                + QByteArray("\x00\xff\x03\x40"
                             "Cut",
                    7),
            {"Cut", U, U, U, "", U}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.what);
        EXPECT_EQ(show(write("tune.mid", c.bytes)), c.shown) << c.what;
    }
    EXPECT_EQ(show(write("tune.RMI", midiFile({{3, "Rmi"}}))).title, "Rmi");
    EXPECT_EQ(show(write("tune.midi", midiFile({{3, "Midi"}}))).title, "Midi");
}

TEST_F(TagsTest, WavTitleBlock)
{
    const QByteArray audio = kRiff + QByteArray(400, '\x10');
    const struct {
        const char* what;
        QByteArray bytes;
        Panel shown;
    } cases[] = {
        {"every field", audio + wavBlock("Wave Title", "Artist", "Album", "1901", 7, 0),
            {"Wave Title", "Artist", "Album", "1901", "Track 07", "Blues"}},
        {"year 1900, genre 126", audio + wavBlock("T", "A", "B", "1900", 0, 126), {"T", "A", "B", U, "", U}},
        {"track 32, genre 125", audio + wavBlock("T", "A", "B", "", 32, 125), {"T", "A", "B", U, "", "Dance Hall"}},
        {"identifier in small letters", audio + wavBlock("T", "", "", "", 1, 255, "tag"),
            {"T", U, U, U, "Track 01", U}},
        {"no block", audio, kDefaults},
        {"98 bytes", wavBlock("T", "A", "B", "1999", 1, 1).mid(1), kDefaults},
        {"99 bytes", wavBlock("T", "A", "B", "1999", 1, 1), {"T", "A", "B", "1999", "Track 01", "Classic Rock"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.what);
        EXPECT_EQ(show(write("sound.wav", c.bytes)), c.shown) << c.what;
    }
}

} // namespace

namespace {

// Files as other programs write them, read through the library's tag object as the program does.
class RealFilesTest : public TagsTest {
protected:
    void SetUp() override
    {
        TagsTest::SetUp();
        if (!testsupport::MediaFixtures::toolsPresent() || !QFile::exists("/usr/bin/python3"))
            GTEST_SKIP() << "sox, lame, ffmpeg or python3 missing";
    }
    Panel showThroughLibrary(const QString& path)
    {
        PlayerTagReader::Install();
        AudioVideoPlayer& p = makePlayer(0);
        p.setFileName(path);
        EXPECT_TRUE(p.Loaded()) << path.toStdString();
        return panel();
    }
    // Tags an MP3 copy with mutagen: ID3v2.3, and the ID3v1 trailer when `trailer` is set.
    QString mutagenMp3(const QString& name, bool trailer)
    {
        QString path = folder.filePath(name);
        QFile::copy(testsupport::MediaFixtures::instance().mp3(1), path);
        const QString script = QStringLiteral("import sys\n"
                                              "from mutagen.id3 import ID3, TIT2, TPE1, TALB, TYER, TRCK, TCON\n"
                                              "t = ID3()\n"
                                              "t.add(TIT2(encoding=0, text='Mutagen Title'))\n"
                                              "t.add(TPE1(encoding=0, text='Mutagen Artist'))\n"
                                              "t.add(TALB(encoding=0, text='Mutagen Album'))\n"
                                              "t.add(TYER(encoding=0, text='1999'))\n"
                                              "t.add(TRCK(encoding=0, text='4/10'))\n"
                                              "t.add(TCON(encoding=0, text='Jazz'))\n"
                                              "t.save(sys.argv[1], v2_version=3, v1=%1)\n")
                                   .arg(trailer ? 2 : 0);
        EXPECT_EQ(testsupport::runProgram("/usr/bin/python3", {"-c", script, path}), 0);
        return path;
    }
};

TEST_F(RealFilesTest, Mp3TaggedByMutagen)
{
    // ID3v2 alone: the tag object's values, the year not on the album line.
    EXPECT_EQ(showThroughLibrary(mutagenMp3("v2.mp3", false)),
        Panel({"Mutagen Title", "Mutagen Artist", "Mutagen Album", "1999", "Track 04", "Jazz"}));
    // With the trailer, which comes first and puts the year on the album line.
    EXPECT_EQ(showThroughLibrary(mutagenMp3("v1v2.mp3", true)),
        Panel({"Mutagen Title", "Mutagen Artist", "Mutagen Album  (1999)", "1999", "Track 04", "Jazz"}));
    // An untagged file.
    EXPECT_EQ(showThroughLibrary(testsupport::MediaFixtures::instance().mp3(1)), Panel({"", "", "", "", "", "Other"}));
}

// The encoder writes its file properties before the content description; the description objects
// are found wherever they lie among the header's objects. It stores the year as "date", which the
// panel does not read, and the track as text.
TEST_F(RealFilesTest, WmaWrittenByFfmpeg)
{
    const QString path = folder.filePath("song.wma");
    ASSERT_EQ(testsupport::runProgram("ffmpeg",
                  {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=660:duration=1", "-c:a", "wmav2",
                      "-metadata", "title=Wma Title", "-metadata", "artist=Wma Artist", "-metadata", "album=Wma Album",
                      "-metadata", "date=2004", "-metadata", "genre=HIP HOP", "-metadata", "track=7", path}),
        0);
    EXPECT_EQ(showThroughLibrary(path), Panel({"Wma Title", "Wma Artist", "Wma Album", U, "Track 07", "Hip hop"}));
}

} // namespace

namespace {

// Other tools' test files, each read by all four readers whatever its name: nothing may crash,
// hang or take long, and no text may come from beyond the blocks a reader looks at.
TEST(TagDisplayCorpus, EveryReaderOverTheSharedCorpus)
{
    const QString corpus = qEnvironmentVariableIsEmpty("ORVALEN_CORPUS_DIR")
        ? QStringLiteral("/work/shared/corpus")
        : qEnvironmentVariable("ORVALEN_CORPUS_DIR");
    if (!QDir(corpus).exists())
        GTEST_SKIP() << "no corpus at " << corpus.toStdString();
    PlayerTagReader tags;
    int files = 0;
    QDirIterator it(corpus, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        SCOPED_TRACE(file.toStdString());
        // The readers' work is bounded by the processor time they take: on a loaded machine
        // the wall time of one file also holds the time other processes ran (over 600 ms seen
        // for a file that takes 2), and a reader that loops keeps the processor busy.
        const qint64 cpuBefore = testsupport::processCpuMs();
        const TagDisplay::PanelTexts mp3 = TagDisplay::ReadMp3(file, tags);
        const TagDisplay::PanelTexts wma = TagDisplay::ReadWma(file);
        const TagDisplay::PanelTexts midi = TagDisplay::ReadMidi(file);
        const TagDisplay::PanelTexts wav = TagDisplay::ReadWav(file);
        EXPECT_LT(testsupport::processCpuMs() - cpuBefore, 200);
        // The head of a MIDI file is 512 bytes, the WAV block's fields 30 characters.
        EXPECT_LE(midi.title.value_or(QString()).size(), 255);
        EXPECT_LE(midi.author.value_or(QString()).size(), 255);
        EXPECT_LE(wav.title.value_or(QString()).size(), 30);
        EXPECT_LE(wav.album.value_or(QString()).size(), 30);
        if (wav.track) {
            EXPECT_TRUE(wav.track->startsWith("Track "));
        }
        if (wma.category) {
            EXPECT_FALSE(wma.category->isEmpty());
        }
        EXPECT_EQ(mp3.category.has_value(), mp3.title.has_value()); // a panel is filled whole or not at all
        ++files;
    }
    EXPECT_GT(files, 400);
}

} // namespace

namespace {

// Where the WMA reader finds an album or genre, it is the one another reader (mutagen) sees.
TEST(TagDisplayCorpus, WmaDescriptorsAgreeWithMutagen)
{
    const QString corpus = qEnvironmentVariableIsEmpty("ORVALEN_CORPUS_DIR")
        ? QStringLiteral("/work/shared/corpus")
        : qEnvironmentVariable("ORVALEN_CORPUS_DIR");
    QFile readings(corpus + QStringLiteral("/mutagen-readings.tsv"));
    if (!readings.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no corpus readings";
    int compared = 0;
    while (!readings.atEnd()) {
        const QStringList row = QString::fromUtf8(readings.readLine()).chopped(1).split(u'\t');
        if (row.size() < 10 || row[0].startsWith(u'#') || !row[1].toLower().endsWith(QLatin1String(".wma")))
            continue;
        const QString path = corpus + u'/' + row[0] + u'/' + row[1];
        SCOPED_TRACE(path.toStdString());
        const TagDisplay::PanelTexts wma = TagDisplay::ReadWma(path);
        const QString& album = row[6];
        const QString& genre = row[9];
        if (wma.album && !album.isEmpty() && !album.contains(QLatin1String(" | "))) {
            EXPECT_EQ(*wma.album, album);
            ++compared;
        }
        if (wma.category && !genre.isEmpty() && !genre.contains(QLatin1String(" | "))) {
            const QString& g = genre;
            EXPECT_EQ(*wma.category, g.left(1).toUpper() + g.mid(1).toLower());
            ++compared;
        }
    }
    EXPECT_GT(compared, 5);
}

} // namespace
