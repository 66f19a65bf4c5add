#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../controls/ReferenceImage.h"
#include "MediaFixtures.h"
#include "PlayerDisplaySupport.h"
#include "library/PlayerTagReader.h"

using namespace displaytest;

namespace {

// The audio player window's control showing a tagged MP3 with a lyric line at its start.
class PictureTest : public DisplayTest {
protected:
    void TearDown() override
    {
        DisplayTest::TearDown();
        CreateMp3TagReader = nullptr;
    }
    AudioVideoPlayer& showTaggedSong()
    {
        const QString path = folder.filePath("Blue Sky.mp3");
        QByteArray bytes = QByteArray::fromHex("fffb9064").repeated(500);
        QByteArray trailer = "TAG";
        for (const QByteArray& field : {QByteArray("Blue Sky"), QByteArray("The Clear Days"), QByteArray("Open Air")})
            trailer += field + QByteArray(30 - field.size(), '\0');
        trailer += "2003" + QByteArray(29, '\0') + char(5) + char(17);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes + trailer);
        f.close();
        QFile lyrics(folder.filePath("Blue Sky.lrc"));
        EXPECT_TRUE(lyrics.open(QIODevice::WriteOnly));
        lyrics.write("[ti:Blue Sky]\n[00:00.50]Under the blue sky we go\n[00:09]and on\n");
        lyrics.close();

        ScriptedDevice::script.lengthMs = 215000;
        PlayerTagReader::Install();
        AudioVideoPlayer& p = makePlayer(0);
        p.show();
        p.resize(platform::ui::TwipsToPixels(4080), platform::ui::TwipsToPixels(1425));
        p.setFileName(path);
        return p;
    }
    QTemporaryDir folder;
};

TEST_F(PictureTest, LargeLayoutWithTagsAndLyric)
{
    AudioVideoPlayer& p = showTaggedSong();
    p.setShowSmall(false);
    EXPECT_EQ(p.LyricText(), "Under the blue sky we go");
    EXPECT_EQ(text("AlbumLabel"), "Open Air  (2003)");
    testsupport::expectMatchesReference(&p, QStringLiteral("tests/engine"), QStringLiteral("player-large"));
}

TEST_F(PictureTest, CompactLayoutWithTagsAndLyric)
{
    AudioVideoPlayer& p = showTaggedSong();
    p.setShowSmall(true);
    EXPECT_EQ(text("TitleLabel2"), "Blue Sky");
    testsupport::expectMatchesReference(&p, QStringLiteral("tests/engine"), QStringLiteral("player-compact"));
}

} // namespace
