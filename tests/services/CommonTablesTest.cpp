/*
 * Checks the lookup tables for audio extensions, genre names and frame identifiers, and the
 * functions that work on genre names and raw tag text. The tables are shared globals: the
 * extension test loads its own list, while the genre and frame tests expect tables that are
 * already filled, and one test empties and reloads them, leaving them full for whatever runs next.
 * The genre look-up is run over the whole table as well as on single spellings. Tag text is
 * followed from raw bytes to the finished title, then the two trimming helpers are tested alone,
 * so that a failure can be placed.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "services/CommonTables.h"

using namespace CommonRoutines;

namespace {

// The size is passed so that zero bytes inside a literal are kept; reading up to the first zero
// would end a raw frame right after its identifier.
QString latin1(const char* bytes, int size)
{
    return QString::fromLatin1(bytes, size);
}

QString parse(const QString& raw, const char* id, int maxLength)
{
    QString frameId = QString::fromLatin1(id);
    return ParseTrackText(raw, frameId, maxLength);
}

} // namespace

TEST(CommonTables, ExtensionsInTheirOrder)
{
    LoadAudioExtensions();
    const QStringList expected {"mp3", "mp2", "mp1", "mpa", "wav", "wma", "asf", "mid", "midi", "rmi", "cda"};
    EXPECT_EQ(SupportedExtensions, expected);
    EXPECT_EQ(SupportedExtensions.size(), SupportedExtensionCount);
}

TEST(CommonTables, GenreNamesKeepTheirNumbersAndSpellings)
{
    // Asserted rather than expected: the checks below index both lists up to GenreCount - 1, and
    // at() must stay in range.
    ASSERT_EQ(GenreNames.size(), GenreCount);
    ASSERT_EQ(GenreNamesLower.size(), GenreCount);
    const struct {
        int index;
        const char* name;
    } cases[] = {
        {0, "Blues"},
        {12, "Other"},
        {14, "Rhythm and Blues"},
        {17, "Rock"},
        {40, "AlternRock"},
        {60, "Top 40"},
        {62, "Pop/Funk"},
        {67, "Psychadelic"},
        {78, "Rock and Roll"},
        {79, "Hard Rock"},
        {80, "Folk"},
        {85, "Bebob"},
        {100, "Humour"},
        {117, "Poweer Ballad"},
        {118, "Rhytmic Soul"},
        {123, "A Capela"},
        {125, "Dance Hall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GenreNames.at(c.index), QString::fromLatin1(c.name)) << c.index;
    }
    // The round trip also shows that no two names are equal when case is ignored, since one of
    // such a pair would come back with the other's number.
    for (int i = 0; i < GenreCount; ++i) {
        EXPECT_FALSE(GenreNames.at(i).isEmpty()) << i;
        EXPECT_EQ(GenreNamesLower.at(i), GenreNames.at(i).toLower()) << i;
        // Each name must be found at its own number, or the look-up would give a wrong genre.
        EXPECT_EQ(GetGenreName(GenreNames.at(i)), i) << GenreNames.at(i).toStdString();
    }
}

TEST(CommonTables, LoadingAgainGivesTheSameTables)
{
    const QStringList genres = GenreNames;
    // LoadGenreNames fills all three lists. The first call has to build them from nothing and the
    // second meets them full, so a loader that only appended would leave 36 frame identifiers
    // instead of 18.
    GenreNames.clear();
    GenreNamesLower.clear();
    Id3FrameIds.clear();
    LoadGenreNames();
    LoadGenreNames();
    EXPECT_EQ(GenreNames, genres);
    EXPECT_EQ(GenreNamesLower.size(), GenreCount);
    EXPECT_EQ(Id3FrameIds.size(), 18);
}

TEST(CommonTables, FrameIdsNumberedFromOne)
{
    // The empty entry at 0 makes TIT2 number 1 and COMM number 14. The short entries at the end
    // also act as cut marks in the ParseTrackText tests below.
    const QStringList expected {"", "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "TPUB", "PRIV", "MCDI", "UFID",
        "GI2", "TSSE", "GEOB", "COMM", "TT", ".mp", ".MP"};
    EXPECT_EQ(Id3FrameIds, expected);
}

TEST(GetGenreName, IgnoresCaseAndNothingElse)
{
    // A name that is not in the table gives 12, the number of "Other", so a caller cannot tell the
    // two apart. The table's own spelling counts: "Poweer Ballad" is 117, "Power Ballad" falls to
    // 12.
    const struct {
        const char* name;
        int number;
    } cases[] = {
        {"rock", 17},
        {"ROCK", 17},
        {"Rock", 17},
        {"R&B", 12},
        {"Rock & Roll", 12},
        {"rock and roll", 78},
        {"Power Ballad", 12},
        {"Poweer Ballad", 117},
        {"", 12},
        {" Rock", 12},
        {"Rock ", 12},
        {"RHYTHM AND BLUES", 14},
        {"dance hall", 125},
        {"Blues", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetGenreName(QString::fromLatin1(c.name)), c.number) << c.name;
    }
}

TEST(KeepPrintableChars, KeepsCodes32To126Only)
{
    // Both edges are tested from either side: of the codes 31, 32, 127, 128 and 126 in the fourth
    // case, only 32 and 126 stay. Nothing is put in place of a dropped character.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString(), QString()},
        {latin1("a\tb\0c", 5), "abc"},
        {QString::fromLatin1("Caf\xe9 ~ end"), "Caf ~ end"},
        {latin1("\x1f \x7f\x80~", 5), " ~"},
        {QString::fromUtf8("日本 x"), " x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.in.toStdString());
        QString text = c.in;
        EXPECT_EQ(KeepPrintableChars(text), c.out) << c.in.toStdString();
        EXPECT_EQ(text, c.in) << "the argument is left as it was";
    }
}

TEST(ParseTrackText, CutsOneFrameOutOfRawTagBytes)
{
    // "TIT2", four size bytes, two flag bytes, encoding byte 0, the text, then the next frame.
    const QString title = latin1("xxTIT2\0\0\0\x0b\0\0\0Song TitleTPE1\0\0\0\x07\0\0\0Artist", 40);
    // The size byte says 7, yet the lower-case twin below yields all ten characters of its text:
    // the end is found by markers and limits, not by the frame's size field.
    const QString pretty = latin1("TIT2\0\0\0\x07\0\0\0PRETTY boy", 21);
    const QString prettyLower = latin1("TIT2\0\0\0\x07\0\0\0pretty boy", 21);
    // The literal is split because \0 directly before "1999" would be read as the octal escape \01
    // and swallow the first digit.
    const QString year = latin1("TYER\0\0\0\x05\0\0\0"
                                "1999TCON",
        19);
    const QString printableSize = latin1("TALB\0\0\0!\0\0\0Album", 16);
    const QString spaced = latin1("TIT2\0\0\0\x09\0\0\0   Padded   ", 23);
    const QString nextFile = latin1("TIT2\0\0\0\x09\0\0\0Intro.mp3 more", 25);
    // With no control bytes and a maximum of 100 in its case, nothing but the parser's own window
    // of 50 characters can shorten these 60.
    const QString longText = QStringLiteral("TIT2") + QString(60, u'a');

    const struct {
        QString raw;
        const char* id;
        int maxLength;
        QString expected;
    } cases[] = {
        {title, "TIT2", 30, "Song Title"},
        {title, "TPE1", 30, "Artist"},
        {title, "TALB", 30, ""}, // identifier missing
        {title, "tit2", 30, ""}, // the identifier is case-sensitive
        {title, "TIT2", 4, "Song"}, // cut to the maximum length
        {pretty, "TIT2", 30, "PRE"}, // "TT" is a marker: cut before it
        {prettyLower, "TIT2", 30, "pretty boy"},
        {year, "TYER", 4, "999"}, // a leading digit is dropped like a stray size byte
        {printableSize, "TALB", 30, "Album"}, // a printable size byte "!" is dropped
        {spaced, "TIT2", 30, "Padded"},
        {nextFile, "TIT2", 30, "Intro"},
        {longText, "TIT2", 100, QString(50, u'a')}, // only 50 characters follow the identifier
        {QString(), "TIT2", 30, ""},
        {title, "", 30, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.id);
        EXPECT_EQ(parse(c.raw, c.id, c.maxLength), c.expected) << c.id << " in " << c.raw.toStdString();
    }
}

TEST(ParseTrackText, HelpersOnTheirOwn)
{
    EXPECT_EQ(SkipLeadingNonLetter(""), "");
    EXPECT_EQ(SkipLeadingNonLetter("1abc"), "abc");
    EXPECT_EQ(SkipLeadingNonLetter("  a"), " a"); // one character only
    EXPECT_EQ(SkipLeadingNonLetter("abc"), "abc");
    // What counts is the earliest marker in the text, not in the table: cutting at TIT2 (number 1)
    // alone would leave "Song COMM ". The blank before the marker stays here, while ParseTrackText
    // trims its result.
    EXPECT_EQ(CutAtFrameMarker("Song COMM TIT2"), "Song ");
    EXPECT_EQ(CutAtFrameMarker("abc.MPxTT"), "abc");
    EXPECT_EQ(CutAtFrameMarker("plain"), "plain");
    EXPECT_EQ(CutAtFrameMarker(""), "");
}
