// Over the shared corpus of other programs' test files, our tag readers agree with an outside
// reader (python3-mutagen's readings, stored beside the corpus) on the fields each is meant to
// read, and no field of any reader holds a control character. Every disagreement left is listed
// below with the reason it is right.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>

#include "TagFixtures.h"
#include "engine/TagDisplay.h"
#include "library/ChangeMP3Tags.h"
#include "library/FindSongTags.h"
#include "library/PlayerTagReader.h"
#include "library/cMP3ID3v2.h"
#include "services/CommonTables.h"

namespace {

enum Field { Title, Artist, Album, Year, Track, Genre, FieldCount };
const char* const kFieldNames[FieldCount] = {"title", "artist", "album", "year", "track", "genre"};

struct Reading {
    QString dir, file, tagVersion, error;
    QString values[FieldCount];
};

// "\xNN", "\t", "\n" and "\r" as the readings file escapes them.
QString unescaped(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\\' || i + 1 >= text.size()) {
            out.append(text.at(i));
            continue;
        }
        const QChar next = text.at(i + 1);
        if (next == u'x' && i + 3 < text.size()) {
            out.append(QChar(text.mid(i + 2, 2).toUShort(nullptr, 16)));
            i += 3;
        } else if (next == u't' || next == u'n' || next == u'r') {
            out.append(next == u't' ? u'\t' : next == u'n' ? u'\n' : u'\r');
            ++i;
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

std::vector<Reading> readings(const QString& corpus)
{
    std::vector<Reading> rows;
    QFile file(corpus + QStringLiteral("/mutagen-readings.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    bool header = true;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        if (header) {
            header = false;
            continue;
        }
        const QStringList cells = QString::fromUtf8(line).split(u'\t');
        if (cells.size() < 11)
            continue;
        Reading r {cells[0], cells[1], cells[3], cells[10], {}};
        for (int f = 0; f < FieldCount; ++f)
            r.values[f] = unescaped(cells[4 + f]);
        rows.push_back(r);
    }
    return rows;
}

bool hasControl(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A value as both sides are compared: without control characters and surrounding blanks; a year
// by its number, a track by the number before "/", a genre by its name in any letter case.
QString normalised(Field field, const QString& value)
{
    QString text = value;
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    text = text.trimmed();
    if (field == Year || field == Track) {
        const QRegularExpressionMatch number = QRegularExpression(QStringLiteral("^\\s*(\\d+)")).match(text);
        const qint64 n = number.hasMatch() ? number.captured(1).toLongLong() : 0;
        return n > 0 ? QString::number(n) : QString();
    }
    if (field == Genre)
        return text.toLower();
    return text;
}

// One reader's values for a file; `meant[f]` false where the reader is not meant to read field f.
struct Ours {
    QString values[FieldCount];
    bool meant[FieldCount] = {true, true, true, true, true, true};
};

struct Tally {
    int compared = 0;
    int agreed = 0;
    QStringList disagreements; // "dir/file field: ours | theirs"
    QStringList controls;
};

// The disagreements that are right, by reader, file and field.
struct Known {
    const char* reader;
    const char* file;
    const char* field;
    const char* why;
};
// The year of a version 2.4 tag that holds a "TYER" frame: the outside reader drops that frame
// (it is not one of version 2.4) and takes the ID3v1 trailer's year; we show the tag's own.
constexpr const char* kTyerIn24 = "the tag's own TYER frame, which the outside reader drops in a 2.4 tag";
// A frame whose size runs past the tag's end: the walk ends there (the outside reader reads what
// is left of the file as its data).
constexpr const char* kFramePastTag = "a frame larger than the tag is not read";
// Invalid UTF-8: the readable letters are shown, the invalid byte as a replacement character; the
// outside reader drops the whole text.
constexpr const char* kInvalidUtf8 = "invalid UTF-8 shows its readable letters";
// Arabic-Indic digits are no year of the year field, which holds ASCII digits.
constexpr const char* kArabicDigits = "a year in Arabic-Indic digits is not a number here";
// A trailer's year up to 1900 is none.
constexpr const char* kTrailerRules = "a trailer year up to 1900 is none";
const Known kKnown[] = {
    {"tag object", "mutagen/id3v1v2-combined.mp3", "year", kTyerIn24},
    {"panel", "mutagen/id3v1v2-combined.mp3", "year", kTyerIn24},
    {"search", "mutagen/id3v1v2-combined.mp3", "year", kTyerIn24},
    {"tag object", "taglib/itunes10.mp3", "genre", R"(the genre rule reads "Heavy Metal" as the table's "Metal")"},
    {"tag object", "hsaudiotag/newlines.tag", "genre",
        "the genre text without its line breaks; the outside reader splits it at them"},
    {"tag object", "rust-id3/github-issue-60.id3", "genre",
        R"x("(255)" names no genre of the table, so the genre rule keeps the text)x"},
    {"tag object", "jaudiotagger/Issue92-2.id3", "genre",
        R"x("(255)" names no genre of the table, so the genre rule keeps the text)x"},
    {"tag object", "atldotnet/id3v2.4_TDRC_arabic.mp3", "year", kArabicDigits},
    {"panel", "atldotnet/id3v2.4_TDRC_arabic.mp3", "year", kArabicDigits},
    {"search", "atldotnet/id3v2.4_TDRC_arabic.mp3", "year", kArabicDigits},
    {"tag object", "tinytag/id3_broken_frame_size.mp3", "title", kFramePastTag},
    {"panel", "tinytag/id3_broken_frame_size.mp3", "title", kFramePastTag},
    {"search", "tinytag/id3_broken_frame_size.mp3", "title", kFramePastTag},
    {"tag object", "tinytag/utf-8-id3v2-invalid-string.mp3", "title", kInvalidUtf8},
    {"panel", "tinytag/utf-8-id3v2-invalid-string.mp3", "title", kInvalidUtf8},
    {"search", "tinytag/utf-8-id3v2-invalid-string.mp3", "title", kInvalidUtf8},
    {"panel", "taglib/unsynch24.id3", "title", "a file shorter than a trailer keeps the panel's defaults"},
    {"panel", "hsaudiotag/id3v1_newlines.mp3", "year", kTrailerRules},
    {"search", "hsaudiotag/id3v1_newlines.mp3", "year", kTrailerRules},
};

bool isKnown(const QString& reader, const QString& file, const QString& field)
{
    return std::any_of(std::cbegin(kKnown), std::cend(kKnown), [&](const Known& k) {
        return reader == QLatin1String(k.reader) && file == QLatin1String(k.file) && field == QLatin1String(k.field);
    });
}

void compare(Tally& tally, const QString& reader, const Reading& r, const Ours& ours)
{
    const QString name = r.dir + u'/' + r.file;
    for (int f = 0; f < FieldCount; ++f) {
        if (hasControl(ours.values[f]))
            tally.controls << QStringLiteral("%1 %2").arg(name, QLatin1String(kFieldNames[f]));
        if (!ours.meant[f])
            continue;
        // Where the outside reader gives several values (several frames of one kind, or one
        // frame with several texts), a reader that shows one of them agrees.
        const QString mine = normalised(Field(f), ours.values[f]);
        QStringList values;
        for (const QString& value : r.values[f].split(QStringLiteral(" | ")))
            values << normalised(Field(f), value);
        const QString theirs = values.join(QStringLiteral(" | "));
        if (mine.isEmpty() && theirs.isEmpty())
            continue;
        ++tally.compared;
        if (values.contains(mine)) {
            ++tally.agreed;
        } else {
            const QString line = QStringLiteral("%1 %2: ours \"%3\" | mutagen \"%4\"")
                                     .arg(name, QLatin1String(kFieldNames[f]), mine, theirs);
            tally.disagreements << (isKnown(reader, name, QLatin1String(kFieldNames[f])) ? QStringLiteral("known ")
                                                                                         : QStringLiteral("NEW "))
                    + line;
        }
    }
}

bool hasTrailer(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 128 || !file.seek(file.size() - 128))
        return false;
    return file.read(3).toUpper() == "TAG";
}

QString genreName(int index)
{
    return CommonRoutines::GenreNames.value(index);
}

// The panel's album line carries the year in brackets when it came with a trailer.
QString panelAlbum(const TagDisplay::PanelTexts& t)
{
    QString album = t.album.value_or(QString());
    if (t.year && !t.year->isEmpty())
        album.remove(QStringLiteral("  (") + *t.year + u')');
    return album == u"Unknown" ? QString() : album;
}

// The panel and the search know a genre by its place in the genre table: a genre of free text is
// "Other" to them, and so is a song without a genre.
void panelGenre(Ours& ours, const Reading& r)
{
    const QString theirs = normalised(Genre, r.values[Genre].section(QStringLiteral(" | "), 0, 0));
    const bool inTable = std::any_of(CommonRoutines::GenreNames.cbegin(), CommonRoutines::GenreNames.cend(),
        [&](const QString& name) { return name.toLower() == theirs; });
    if (!theirs.isEmpty() && !inTable)
        ours.meant[Genre] = false;
    if (ours.values[Genre] == u"Other" && theirs.isEmpty())
        ours.values[Genre].clear();
}

void report(const char* reader, const Tally& tally)
{
    std::cout << reader << ": " << tally.agreed << " of " << tally.compared << " fields agree\n";
    for (const QString& line : tally.disagreements)
        std::cout << "  " << line.toStdString() << "\n";
    EXPECT_GE(tally.agreed * 100, tally.compared * 98) << reader;
    EXPECT_TRUE(tally.controls.isEmpty()) << reader << ": " << tally.controls.join(u", ").toStdString();
    for (const QString& line : tally.disagreements)
        EXPECT_TRUE(line.startsWith(u"known")) << reader << ": " << line.toStdString();
}

TEST(TagCorpusAgreement, ReadersAgreeWithAnOutsideReader)
{
    const QString corpus = fx::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no shared corpus";
    const std::vector<Reading> rows = readings(corpus);
    ASSERT_GT(rows.size(), 300u);
    CommonRoutines::LoadGenreNames();

    Tally tagObject, panel, search;
    for (const Reading& r : rows) {
        const QString path = corpus + u'/' + r.dir + u'/' + r.file;
        const QString extension = QFileInfo(r.file).suffix().toLower();
        // mutagen could not read the file: it has no opinion to compare with.
        const bool theirs = r.error.isEmpty() && !r.tagVersion.isEmpty() && !r.tagVersion.startsWith(u'(');
        const bool mpeg = extension == u"mp3" || extension == u"id3" || extension == u"tag";

        if (mpeg) {
            cMP3ID3v2 tag;
            try {
                tag.setMP3File(path);
            } catch (const TagError&) {
            }
            Ours ours;
            ours.values[Title] = tag.Title();
            ours.values[Artist] = tag.Artist();
            ours.values[Album] = tag.Album();
            ours.values[Year] = tag.Year();
            ours.values[Track] = tag.Track();
            // The genre's name: of the table, or its free text.
            ours.values[Genre] = tag.Genre() < CommonRoutines::GenreCount && tag.Genre() != CommonRoutines::OtherGenre
                ? genreName(tag.Genre())
                : tag.OtherGenreName();
            // The tag object reads the ID3v2 tag; mutagen fills a missing frame from the ID3v1
            // trailer.
            const bool trailer = hasTrailer(path);
            for (int f = 0; f < FieldCount; ++f)
                ours.meant[f] = !r.tagVersion.startsWith(u"ID3v1") && !(trailer && ours.values[f].isEmpty());
            if (theirs)
                compare(tagObject, QStringLiteral("tag object"), r, ours);
        }

        if (mpeg || extension == u"wma" || extension == u"asf") {
            TagDisplay::PanelTexts t;
            if (mpeg) {
                PlayerTagReader reader;
                t = TagDisplay::ReadMp3(path, reader);
            } else {
                t = TagDisplay::ReadWma(path);
            }
            Ours ours;
            ours.values[Title] = t.title.value_or(QString());
            ours.values[Artist] = t.author.value_or(QString());
            ours.values[Album] = panelAlbum(t);
            ours.values[Year] = t.year.value_or(QString());
            ours.values[Track] = t.track.value_or(QString()).mid(6);
            ours.values[Genre] = t.category.value_or(QString());
            panelGenre(ours, r);
            if (theirs)
                compare(panel, QStringLiteral("panel"), r, ours);
        }

        if (mpeg || extension == u"wma") {
            FindSongTags tags;
            const QString searched = path.endsWith(u".mp3") || extension == u"wma" ? path : QString();
            if (searched.isEmpty())
                continue; // the search reads only files it knows by their extension
            tags.ReadSongInfo(searched);
            Ours ours;
            ours.values[Title] = tags.TagTitle;
            ours.values[Artist] = tags.TagArtist;
            ours.values[Album] = tags.TagAlbum;
            ours.values[Year] = tags.TagYear > 0 ? QString::number(tags.TagYear) : QString();
            ours.values[Genre] = tags.TagGenre > 0 ? genreName(tags.TagGenre - 1) : QString();
            panelGenre(ours, r);
            // The search has no track; its texts are in lower case.
            ours.meant[Track] = false;
            Reading lower = r;
            for (int f : {Title, Artist, Album})
                lower.values[f] = r.values[f].toLower();
            if (theirs)
                compare(search, QStringLiteral("search"), lower, ours);
        }
    }
    report("tag object", tagObject);
    report("panel", panel);
    report("search", search);
}

} // namespace

namespace {

// Every field of every reader, over every file of the corpus whatever its kind: the panel, the
// song window, the song search and the tag object give no control character.
TEST(TagCorpusAgreement, NoReaderGivesAControlCharacter)
{
    const QString corpus = fx::corpusDir();
    if (corpus.isEmpty())
        GTEST_SKIP() << "no shared corpus";
    CommonRoutines::LoadGenreNames();
    QStringList found;
    int files = 0;
    QDirIterator walk(corpus, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString extension = QFileInfo(path).suffix().toLower();
        ++files;
        auto check = [&](const char* reader, const char* field, const QString& value) {
            if (hasControl(value))
                found << QStringLiteral("%1: %2 %3")
                             .arg(path.mid(corpus.size() + 1), QLatin1String(reader), QLatin1String(field));
        };
        TagDisplay::PanelTexts panel;
        if (extension == u"mid" || extension == u"midi" || extension == u"rmi") {
            panel = TagDisplay::ReadMidi(path);
        } else if (extension == u"wav") {
            panel = TagDisplay::ReadWav(path);
        } else if (extension == u"wma" || extension == u"asf") {
            panel = TagDisplay::ReadWma(path);
        } else {
            PlayerTagReader reader;
            panel = TagDisplay::ReadMp3(path, reader);
        }
        for (const auto& [field, value] : {std::pair {"title", panel.title}, {"artist", panel.author},
                 {"album", panel.album}, {"year", panel.year}, {"track", panel.track}, {"genre", panel.category}})
            check("panel", field, value.value_or(QString()));

        ChangeMP3Tags window;
        window.LoadSongInfo(path);
        check("song window", "title", window.Song.Title);
        check("song window", "artist", window.Song.Artist);
        check("song window", "album", window.Song.Album);

        FindSongTags search;
        search.ReadSongInfo(path);
        check("song search", "title", search.TagTitle);
        check("song search", "artist", search.TagArtist);
        check("song search", "album", search.TagAlbum);

        cMP3ID3v2 tag;
        try {
            tag.setMP3File(path);
        } catch (const TagError&) {
        }
        for (const auto& [field, value] : {std::pair {"title", tag.Title()}, {"artist", tag.Artist()},
                 {"album", tag.Album()}, {"year", tag.Year()}, {"track", tag.Track()}, {"genre", tag.OtherGenreName()}})
            check("tag object", field, value);
    }
    std::cout << files << " files read by every reader\n";
    EXPECT_GT(files, 300);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

} // namespace
