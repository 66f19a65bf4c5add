#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "MediaFixtures.h"
#include "PlayerDisplaySupport.h"
#include "PrivateDisplayServer.h"
#include "ReferenceImage.h"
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

namespace {

// The video layout draws the picture through the X11 video sink straight into the panel, which
// a grab of the widget cannot see: the window is read back from the X server, in a child process
// on the test display (the suite itself runs offscreen).
TEST_F(PictureTest, VideoLayoutShowsTheFirstPictureChild)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "runs as the child of VideoLayoutShowsTheFirstPicture, on the test display";
    mci::resetDeviceTypes(); // the real file devices
    mci::setAudioSink(QStringLiteral("fakesink sync=true"));
    mci::setVideoSink(QString());
    AudioVideoPlayer& p = makePlayer(1);
    // Out of the way of the windows other tests show on the same display at the same time: the
    // capture reads whatever the screen shows there.
    p.move(1060, 820);
    p.show();
    p.setFileName(testsupport::MediaFixtures::instance().avi());
    ASSERT_TRUE(p.PicturePresent());
    EXPECT_EQ(controlTwips(), QSize(3000, 2235));
    EXPECT_EQ(twips(child("FrameVideo")), QRect(300, 0, 2400, 1800));
    auto wait = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // The picture prepared at the open is scaled to the panel's size before the load gave the
    // panel the picture's own size; playing takes the new size. Back at the start, the device
    // shows the first picture again.
    p.Play();
    QElapsedTimer played;
    played.start();
    QString position;
    while (played.elapsed() < 5000 && position.toLongLong() < 5) { // frames
        wait(50);
        mci::sendString(QStringLiteral("status 0movie position"), &position);
    }
    p.StopPlay();
    ASSERT_EQ(mci::sendString(QStringLiteral("seek 0movie to start")), mci::kOk);
    wait(600);
    p.raise();
    wait(100);
    const QString shot = qEnvironmentVariable("ORVALEN_VIDEO_SHOT");
    ASSERT_EQ(testsupport::runProgram("import", {"-window", QString::number(p.winId()), shot}), 0);
    p.setFileName(QString());
    mci::setAudioSink(QString());
}

TEST_F(PictureTest, VideoLayoutShowsTheFirstPicture)
{
    if (qEnvironmentVariable("ORVALEN_TEST_DISPLAY").isEmpty())
        GTEST_SKIP() << "no test display";
    if (!testsupport::MediaFixtures::toolsPresent())
        GTEST_SKIP() << "sox, lame or ffmpeg missing";
    testsupport::MediaFixtures::instance().avi();
    const QString shot = folder.filePath("video.png");
    // A display of its own: windows of tests running in parallel would cover the picture.
    testsupport::expectChildPassesOnPrivateDisplay(QStringLiteral("PictureTest.VideoLayoutShowsTheFirstPictureChild"),
        testsupport::wallBound(60000), QStringLiteral("1280x1024x24"), {{QStringLiteral("ORVALEN_VIDEO_SHOT"), shot}});
    if (IsSkipped() || HasFailure())
        return;

    const QImage actual(shot);
    ASSERT_FALSE(actual.isNull());
    const QString reference = testsupport::sourceDir() + QStringLiteral("/tests/engine/reference/player-video.png");
    if (qEnvironmentVariableIntValue("ORVALEN_UPDATE_REFERENCES") == 1) {
        ASSERT_TRUE(actual.save(reference));
        return;
    }
    const QImage expected(reference);
    ASSERT_FALSE(expected.isNull()) << reference.toStdString();
    const testsupport::ImageDifference d = testsupport::compareImages(actual, expected, 24);
    EXPECT_TRUE(d.sizeMatches);
    if (d.pixelsOverTolerance > 60) {
        const QString saved = QDir::tempPath() + QStringLiteral("/orvalen-actual-player-video.png");
        actual.save(saved);
        ADD_FAILURE() << "differs from its reference in " << d.pixelsOverTolerance << " pixels (largest difference "
                      << d.largestChannelDifference << "); captured: " << saved.toStdString();
    }
}

} // namespace
