#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QObject>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/ui/Units.h"
#include "services/CommonPaths.h"
#include "services/CommonTables.h"

using namespace CommonRoutines;

namespace {

// Every character 100 twips wide, so that the expected widths can be counted by hand.
double hundredPerChar(const QString& text)
{
    return 100.0 * double(text.size());
}

} // namespace

TEST(CommonPaths, TakesPathsApart)
{
    const struct {
        const char* path;
        const char* name;
        const char* folder;
        const char* title;
        const char* extension;
    } cases[] = {
        {"/m/Songs/Track.mp3", "Track.mp3", "/m/Songs", "Track", "mp3"},
        {"Track.mp3", "Track.mp3", "Track.mp3", "Track", "mp3"},
        {"/m/Songs/", "", "/m/Songs", "", "/m/Songs/"},
        {"/m/Songs/My.Track.mp3", "My.Track.mp3", "/m/Songs", "My.Track", "mp3"},
        {"/m/Songs.Old/Track", "Track", "/m/Songs.Old", "Track", "old/track"},
        {"/m/Songs/Track.MP3", "Track.MP3", "/m/Songs", "Track", "mp3"},
        {"/m/Songs/Track", "Track", "/m/Songs", "Track", "/m/Songs/Track"},
        {"/m/My.Folder/Track", "Track", "/m/My.Folder", "Track", "folder/track"},
        {"/Track.mp3", "Track.mp3", "", "Track", "mp3"},
        {"/m/.hidden", ".hidden", "/m", "", "hidden"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(GetFileName(path), QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(GetFilePath(path), QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(GetFileTitle(path), QString::fromUtf8(c.title)) << c.path;
        EXPECT_EQ(GetFileExtension(path), QString::fromUtf8(c.extension)) << c.path;
    }
}

TEST(CommonPaths, FileCategoryByExtension)
{
    LoadAudioExtensions();
    const struct {
        const char* path;
        const char* category;
    } cases[] = {
        {"Track.RM", "R"},
        {"a.ra", "R"},
        {"a.Ram", "R"},
        {"Track.Mp3", "A"},
        {"Track01.cda", "A"},
        {"/m/x.MIDI", "A"},
        {"/m/x.rmi", "A"},
        {"Track.ogg", "U"},
        {"/m/Songs/Track", "U"},
        {"Track", "U"},
        {"Track.mp3x", "U"},
        {"/m/mp3", "U"},
        {"", "U"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.path);
        EXPECT_EQ(GetFileCategory(QString::fromUtf8(c.path)), QString::fromUtf8(c.category)) << c.path;
    }
}

TEST(FitPathToWidth, TakesFoldersOutOfTheMiddleThenCutsTheEnd)
{
    const QString path = QStringLiteral("/m/Songs/Artist/Album/Track.mp3"); // 31 characters
    const struct {
        int maxWidth;
        int keep;
        const char* fitted;
        const char* fittedEx;
    } cases[] = {
        {3160, 2, "/m/Songs/Artist/Album/Track.mp3", "/m/Songs/Artist/Album/Track.mp3"}, // fits exactly
        {3159, 2, "/m/ .../Artist/Album/Track.mp3", "/m/ .../Artist/Album/Track.mp3"},
        {3059, 2, "/m/ .../Album/Track.mp3", "/m/ .../Album/Track.mp3"},
        {2359, 2, "/m/ .../Track.mp3", "/m/ .../Track.mp3"}, {1160, 2, "/m/ .../Tra", "/m/ .../Track.mp3"},
        {160, 2, "/", "/m/ .../Track.mp3"}, {60, 2, "", "/m/ .../Track.mp3"}, // only the empty text fits the margin
        {59, 2, "", "/m/ .../Track.mp3"}, // below the margin
        {-5, 2, "", "/m/ .../Track.mp3"},
        // With nothing kept, the first "folder" replaced is the text before the second separator.
        {3159, 0, "/ .../Artist/Album/Track.mp3", "/ .../Artist/Album/Track.mp3"},
        {2359, 0, "/ .../Album/Track.mp3", "/ .../Album/Track.mp3"},
        {100, 40, "", "/m/Songs/Artist/Album/Track.mp3"}, // nothing after the kept part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.maxWidth);
        EXPECT_EQ(FitPathToWidth(hundredPerChar, path, c.maxWidth, c.keep), QString::fromUtf8(c.fitted))
            << c.maxWidth << " keep " << c.keep;
        EXPECT_EQ(FitPathToWidthEx(hundredPerChar, path, c.maxWidth, c.keep), QString::fromUtf8(c.fittedEx))
            << c.maxWidth << " keep " << c.keep;
    }
}

TEST(FitPathToWidth, EdgeShapes)
{
    const struct {
        const char* path;
        int maxWidth;
        int keep;
        const char* fitted;
        const char* fittedEx;
    } cases[] = {
        // A kept part ending in a separator: the doubled separator before the marker is repaired.
        {"/a/bbbbbbbb/cc/dd.mp3", 1900, 3, "/a/ .../cc/dd.mp3", "/a/ .../cc/dd.mp3"},
        {"/a/bbbbbbbb/cc/dd.mp3", 1060, 3, "/a/ .../d", "/a/ .../dd.mp3"},
        // The marker is longer than a short folder: such a path fits only as it is.
        {"/a/bb/cc/dd.mp3", 1560, 3, "/a/bb/cc/dd.mp3", "/a/bb/cc/dd.mp3"},
        // The repair also applies to a path that fitted at once.
        {"ab//cd", 10000, 3, "ab/cd", "ab/cd"},
        // No separator after the kept part: only cut from the end, or left alone.
        {"/m/averylongname.mp3", 1060, 3, "/m/averylo", "/m/averylongname.mp3"},
        {"Track.mp3", 560, 3, "Track", "Track.mp3"},
        // The progress line of the folder search: a blank, then the folder, keeping 3 characters.
        {" /home/me/Music/Rock/Live", 1860, 3, " /h/ .../Rock/Live", " /h/ .../Rock/Live"},
        {"", 0, 3, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.path);
        const QString path = QString::fromUtf8(c.path);
        EXPECT_EQ(FitPathToWidth(hundredPerChar, path, c.maxWidth, c.keep), QString::fromUtf8(c.fitted)) << c.path;
        EXPECT_EQ(FitPathToWidthEx(hundredPerChar, path, c.maxWidth, c.keep), QString::fromUtf8(c.fittedEx)) << c.path;
    }
}

TEST(FitPathToWidth, MeasuresWithTheCallersFontInTwips)
{
    const QFont font = QApplication::font();
    const QFontMetricsF metrics(font);
    const auto twips
        = [&](const QString& text) { return platform::ui::PixelsToTwips(metrics.horizontalAdvance(text)); };
    const QString path = QStringLiteral("/home/listener/Music/Some Artist/Greatest Hits/01 - Opening Song.mp3");
    const int full = int(twips(path) + FitPathMargin + 1);
    EXPECT_EQ(FitPathToWidth(font, path, full, 3), path);

    for (int maxWidth : {full - 30, full / 2, full / 4, 900, 200}) {
        const QString fitted = FitPathToWidth(font, path, maxWidth, 3);
        EXPECT_LE(twips(fitted) + FitPathMargin, maxWidth) << fitted.toStdString();
        EXPECT_EQ(fitted, FitPathToWidth(FontTextWidth(font), path, maxWidth, 3));
    }
    EXPECT_TRUE(FitPathToWidth(font, path, full / 2, 3).startsWith(QStringLiteral("/ho/ .../")));
    // Tighter than the last folder and name together: the Ex form stops at the file name.
    EXPECT_EQ(FitPathToWidthEx(font, path, 200, 3), QStringLiteral("/ho/ .../01 - Opening Song.mp3"));
}

TEST(FitPathToWidth, CharacterAdvancesFitAsMeasuringEveryShorterForm)
{
    // The character-advance measure fits a path from one measuring of it; the same measure
    // behind a plain function is asked for every shorter form in turn. Both must agree at every
    // width, as the widths they compare are the same sums; every whole width is tried, the
    // boundaries included.
    const TextWidthMeasure advances = CharAdvanceTextWidth(QApplication::font());
    const TextWidthMeasure eachForm = [advances](const QString& text) { return advances(text); };
    const char* const paths[] = {
        "/home/listener/Music/Some Artist/Greatest Hits/01 - Opening Song.mp3",
        "/a/bbbbbbbb/cc/dd.mp3", // a kept part ending in a separator
        "/a/bb/cc/dd.mp3", // folders shorter than the marker
        "/m/averylongname.mp3", // nothing to replace
        "//double//separators//x.mp3",
        "/Musique/Célia Ñandú/Été à Zürich/Çà et là.mp3", // accented Latin letters
        "/music/Cafe\u0301/Noe\u0308l/song.mp3", // combining marks: measured whole
        "",
    };
    for (const char* raw : paths) {
        const QString path = QString::fromUtf8(raw);
        const int full = int(advances(path) + FitPathMargin) + 40;
        for (int keep : {0, 2, 3}) {
            for (int maxWidth = 0; maxWidth <= full; ++maxWidth) {
                SCOPED_TRACE(testing::Message() << raw << " keep " << keep << " width " << maxWidth);
                EXPECT_EQ(
                    FitPathToWidthEx(advances, path, maxWidth, keep), FitPathToWidthEx(eachForm, path, maxWidth, keep));
                EXPECT_EQ(
                    FitPathToWidth(advances, path, maxWidth, keep), FitPathToWidth(eachForm, path, maxWidth, keep));
            }
        }
    }
}

TEST(SelectAllText, SelectsThroughPropertiesOrSelectAll)
{
    QLineEdit edit(QStringLiteral("some text"));
    SelectAllText(&edit);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("some text"));

    QObject drawnBox;
    drawnBox.setProperty("Text", QStringLiteral("twelve chars"));
    drawnBox.setProperty("SelStart", 5);
    drawnBox.setProperty("SelLength", 0);
    SelectAllText(&drawnBox);
    EXPECT_EQ(drawnBox.property("SelStart").toInt(), 0);
    EXPECT_EQ(drawnBox.property("SelLength").toInt(), 12);

    QObject plain; // neither: nothing happens, nothing fails
    SelectAllText(&plain);
    SelectAllText(nullptr);
    EXPECT_FALSE(plain.property("SelLength").isValid());
}
