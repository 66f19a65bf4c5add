#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "TagFixtures.h"
#include "library/FindSongTags.h"

namespace {

class SearchTags : public ::testing::Test {
protected:
    FindSongTags read(const QString& name, const QByteArray& bytes)
    {
        FindSongTags tags;
        tags.AlbumCriterion = QStringLiteral("Any Album");
        tags.YearCriterion = 1984;
        tags.StyleCriterion = 5;
        EXPECT_TRUE(tags.ReadSongInfo(fx::writeFile(m_dir, name, bytes)));
        return tags;
    }
    QTemporaryDir m_dir;
};

// A MIDI file with one track holding the given meta events (type, text).
QByteArray midi(const std::vector<std::pair<int, QByteArray>>& events)
{
    QByteArray track;
    for (const auto& [type, text] : events)
        track += QByteArray(1, '\0') + '\xFF' + char(type) + char(text.size()) + text;
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    return "MThd" + fx::be32(6) + QByteArray("\x00\x01\x00\x01\x01\xE0", 6) + "MTrk" + fx::be32(track.size()) + track;
}

QByteArray wide(const QString& text, bool terminated)
{
    QByteArray bytes;
    for (QChar c : text)
        bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    if (terminated)
        bytes.append(2, '\0');
    return bytes;
}

QByteArray le16(int value)
{
    return QByteArray(1, char(value & 0xFF)) + char((value >> 8) & 0xFF);
}

// An ASF header whose first object is the content description (title at offset 64), followed
// by the extended content description with the given attributes.
QByteArray wma(const QString& title, const QString& artist, const std::vector<std::pair<QString, QString>>& attributes)
{
    const QByteArray t = wide(title, true), a = wide(artist, true);
    QByteArray description = QByteArray::fromHex("3326B2758E66CF11A6D900AA0062CE6C") + QByteArray(8, '\0')
        + le16(t.size()) + le16(a.size()) + le16(0) + le16(0) + le16(0) + t + a;
    QByteArray extended
        = QByteArray::fromHex("40A4D0D207E3D21197F000A0C95EA850") + QByteArray(8, '\0') + le16(int(attributes.size()));
    for (const auto& [name, value] : attributes) {
        const QByteArray n = wide(name, true), v = wide(value, true);
        extended += le16(n.size()) + n + le16(0) + le16(v.size()) + v;
    }
    const QByteArray body = description + extended;
    QByteArray size(8, '\0');
    qToLittleEndian<quint64>(quint64(30 + body.size()), size.data());
    return QByteArray::fromHex("3026B2758E66CF11A6D900AA0062CE6C") + size + QByteArray("\x02\x00\x00\x00\x01\x02", 6)
        + body + QByteArray(5000, '\x11');
}

TEST_F(SearchTags, Mp3TrailerWithFallBackToTheHead)
{
    const QByteArray head = fx::tag(3, fx::be32(300),
        fx::textFrame("TIT2", "Head Title") + fx::textFrame("TPE1", "Head Artist") + fx::textFrame("TCON", "Jazz")
            + QByteArray(200, '\0'));
    const FindSongTags tags = read(
        QStringLiteral("a.mp3"), head + fx::audio(2000) + fx::trailer("   ", "Trailer Artist", "", "2001", 3, 255));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("head title"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("trailer artist"));
    EXPECT_EQ(tags.TagAlbum, QString());
    EXPECT_EQ(tags.TagYear, 2001);
    EXPECT_EQ(tags.TagGenre, 9);
}

TEST_F(SearchTags, Mp3WithoutTrailerHasNoTags)
{
    const FindSongTags tags = read(QStringLiteral("b.mp3"), fx::ownTag(fx::textFrame("TIT2", "Song")) + fx::audio(500));
    EXPECT_EQ(tags.TagTitle, QString());
    EXPECT_EQ(tags.TagYear, 0);
    EXPECT_EQ(tags.TagGenre, 0);
    EXPECT_EQ(read(QStringLiteral("c.mp3"), fx::trailer("T", "", "", "", 0, 0).left(127)).TagTitle, QString());
}

TEST_F(SearchTags, Mp3YearAndGenreBytes)
{
    struct Case {
        const char* year;
        int genre;
        int expectedYear;
        int expectedGenre;
    };
    const Case cases[] = {
        {"1899", 17, 0, 18},
        {"    ", 255, 0, 13},
        {"1901", 0, 1901, 1},
        {"2001", 125, 2001, 126},
        {"19x5", 126, 0, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const FindSongTags tags
            = read(QStringLiteral("d.mp3"), fx::audio(500) + fx::trailer("T", "", "", c.year, 0, c.genre));
        EXPECT_EQ(tags.TagYear, c.expectedYear);
        EXPECT_EQ(tags.TagGenre, c.expectedGenre);
    }
}

TEST_F(SearchTags, MidiTrackNameAndTextEvents)
{
    const FindSongTags tags
        = read(QStringLiteral("e.mid"), midi({{0x03, "Intro"}, {0x01, "  Band"}, {0x03, "Second"}, {0x01, "Other"}}));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("intro"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("band"));
    // Album, year and style are whatever the search asks for.
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("any album"));
    EXPECT_EQ(tags.TagYear, 1984);
    EXPECT_EQ(tags.TagGenre, 5);

    const FindSongTags fallBack = read(QStringLiteral("f.MIDI"), midi({{0x03, ""}, {0x03, "Later"}}));
    EXPECT_EQ(fallBack.TagTitle, QStringLiteral("later"));

    // The scan ends after five events.
    const FindSongTags limited = read(QStringLiteral("g.rmi"),
        midi({{0x01, "a"}, {0x01, "b"}, {0x01, "c"}, {0x01, "d"}, {0x01, "e"}, {0x03, "Too late"}}));
    EXPECT_EQ(limited.TagTitle, QString());
    EXPECT_EQ(limited.TagArtist, QStringLiteral("a"));
}

TEST_F(SearchTags, WmaHeaderStrings)
{
    const FindSongTags tags = read(QStringLiteral("h.wma"),
        wma(QStringLiteral("Song"), QStringLiteral("Band"),
            {{QStringLiteral("WM/AlbumTitle"), QStringLiteral("Album")},
                {QStringLiteral("WM/Year"), QStringLiteral("2001")},
                {QStringLiteral("WM/Genre"), QStringLiteral("Rock")}}));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("song"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("band"));
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("album"));
    EXPECT_EQ(tags.TagYear, 2001);
    EXPECT_EQ(tags.TagGenre, 18);

    const FindSongTags noAttributes = read(QStringLiteral("i.wma"), wma(QStringLiteral("Only"), QString(), {}));
    EXPECT_EQ(noAttributes.TagTitle, QStringLiteral("only"));
    EXPECT_EQ(noAttributes.TagAlbum, QString());
    EXPECT_EQ(noAttributes.TagGenre, 0);
}

TEST_F(SearchTags, WavTitleBlock)
{
    const FindSongTags tags
        = read(QStringLiteral("j.wav"), QByteArray(500, 'w') + fx::wavBlock("Wave", "Band", "Album", "2001", 3, 200));
    EXPECT_EQ(tags.TagTitle, QStringLiteral("wave"));
    EXPECT_EQ(tags.TagArtist, QStringLiteral("band"));
    EXPECT_EQ(tags.TagAlbum, QStringLiteral("album"));
    EXPECT_EQ(tags.TagYear, 2001);
    EXPECT_EQ(tags.TagGenre, 13);
    EXPECT_EQ(read(QStringLiteral("k.wav"), QByteArray(500, 'w') + fx::wavBlock("W", "", "", "", 0, 17)).TagGenre, 18);

    const QByteArray block = fx::wavBlock("Wave", "", "", "", 0, 1);
    EXPECT_EQ(read(QStringLiteral("l.wav"), block.left(98)).TagTitle, QString());
    EXPECT_EQ(read(QStringLiteral("m.wav"), QByteArray("tag") + block.mid(3)).TagTitle, QStringLiteral("wave"));
    EXPECT_EQ(read(QStringLiteral("n.wav"), block + QByteArray(1, ' ')).TagTitle, QString());
}

TEST_F(SearchTags, ExtensionChoosesTheReader)
{
    const QByteArray mp3 = fx::audio(300) + fx::trailer("Song", "", "", "", 0, 1);
    struct Case {
        const char* name;
        bool read;
    };
    const Case cases[] = {{"x.MP3", true}, {"x.mp2", true}, {"x.mp1", true}, {"x.mpa", false}, {"x.asf", false},
        {"x.ogg", false}, {"x", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(QString::fromLatin1(c.name), mp3).TagTitle, c.read ? QStringLiteral("song") : QString());
    }
}

TEST_F(SearchTags, UnreadableMidiOrWmaEndsTheRead)
{
    FindSongTags tags;
    tags.TagTitle = QStringLiteral("Stale");
    EXPECT_FALSE(tags.ReadSongInfo(m_dir.filePath(QStringLiteral("missing.mid"))));
    EXPECT_FALSE(tags.ReadSongInfo(m_dir.filePath(QStringLiteral("missing.wma"))));
    EXPECT_EQ(tags.TagTitle, QString());
    EXPECT_TRUE(tags.ReadSongInfo(m_dir.filePath(QStringLiteral("missing.mp3"))));
    EXPECT_EQ(FindSongTags::CollectTextChars(QString::fromLatin1("a\x1F}~\xE9"
                                                                 "b")),
        QStringLiteral("a}b"));
}

} // namespace
