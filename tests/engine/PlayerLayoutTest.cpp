#include <QApplication>

#include <gtest/gtest.h>

#include "PlayerDisplaySupport.h"

using namespace displaytest;

namespace {

class LayoutTest : public DisplayTest {
protected:
    // The audio player window's instance: audio type, 4080 by 1425, shown. Like that window,
    // the test sets the layout again after resizing the control.
    AudioVideoPlayer& makeAudioPlayer()
    {
        AudioVideoPlayer& p = makePlayer(0);
        p.show();
        p.resize(platform::ui::TwipsToPixels(4080), platform::ui::TwipsToPixels(1425));
        p.setShowSmall(false);
        return p;
    }
    QStringList visibleLines() const
    {
        QStringList names;
        for (int i = 1; i <= 10; ++i) {
            const QByteArray name = "Line" + QByteArray::number(i);
            if (line(name)->isVisibleTo(player.get()))
                names << QString::fromLatin1(name);
        }
        return names;
    }
};

TEST_F(LayoutTest, LargeAudioLayoutOfTheAudioPlayerWindow)
{
    AudioVideoPlayer& p = makeAudioPlayer();
    EXPECT_EQ(controlTwips(), QSize(4080, 1425));
    EXPECT_EQ(twips(child("StatusDisplay")), QRect(30, 900, 3945, 525));
    EXPECT_EQ(twips(child("FrameVideo")), QRect(0, 0, 4080, 1485));
    // Four tag rows: title, artist, album and the style row moved up into the year's place.
    EXPECT_EQ(twips(label("Label1")).top(), 45);
    EXPECT_EQ(twips(label("Label2")).top(), 240);
    EXPECT_EQ(twips(label("Label4")).top(), 435);
    EXPECT_EQ(twips(label("Label3")).top(), 630);
    EXPECT_EQ(twips(label("CategoryLabel")).top(), 630);
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "TitleLabel", "AuthorLabel", "AlbumLabel",
             "CategoryLabel", "TrackLabel", "TimeLabel", "LyricLabel", "Status"})
        EXPECT_TRUE(label(name)->isVisibleTo(&p)) << name;
    for (const char* name : {"Label6", "YearLabel", "TitleLabel2", "cTimeLabel", "tTimeLabel"})
        EXPECT_FALSE(label(name)->isVisibleTo(&p)) << name;
    EXPECT_EQ(twips(label("LyricLabel")).topLeft(), QPoint(30, 240));
    EXPECT_EQ(twips(label("Status")).topLeft(), QPoint(30, 30));

    // The frame: a double bevel that follows the right edge; Line4 and Line10 stay hidden.
    EXPECT_EQ(visibleLines(), QStringList({"Line1", "Line2", "Line3", "Line5", "Line6", "Line7", "Line8", "Line9"}));
    const struct {
        const char* name;
        double x1, y1, x2, y2;
    } ends[] = {{"Line1", 0, 0, 0, 1335}, {"Line3", 0, 1335, 4005, 1335}, {"Line4", 15, 1320, 4005, 1320},
        {"Line5", 0, 1350, 4005, 1350}, {"Line6", 0, 0, 4005, 0}, {"Line7", 15, 15, 3990, 15},
        {"Line8", 4005, 0, 4005, 1410}, {"Line9", 3990, 15, 3990, 1410}, {"Line10", 3975, 15, 3975, 1320}};
    for (const auto& e : ends) {
        PanelLine* l = line(e.name);
        EXPECT_EQ(QRectF(QPointF(l->X1(), l->Y1()), QPointF(l->X2(), l->Y2())),
            QRectF(QPointF(e.x1, e.y1), QPointF(e.x2, e.y2)))
            << e.name;
    }
    EXPECT_EQ(line("Line8")->x(), 267); // 4005 twips
    EXPECT_EQ(line("SeparatorLine")->X2(), 3945);
    EXPECT_TRUE(line("SeparatorLine")->isVisibleTo(&p));
    // The strip lies above the panel.
    EXPECT_GT(p.children().indexOf(child("StatusDisplay")), p.children().indexOf(child("FrameVideo")));
}

TEST_F(LayoutTest, CompactAudioLayoutAndBack)
{
    AudioVideoPlayer& p = makeAudioPlayer();
    p.setShowSmall(true);
    EXPECT_EQ(controlTwips(), QSize(4080, 585));
    EXPECT_EQ(twips(child("StatusDisplay")), QRect(30, 240, 3945, 225));
    EXPECT_EQ(twips(label("TitleLabel2")).topLeft(), QPoint(60, 45));
    EXPECT_TRUE(label("TitleLabel2")->isVisibleTo(&p));
    for (const char* name :
        {"Label1", "Label2", "Label3", "Label4", "TitleLabel", "AuthorLabel", "AlbumLabel", "CategoryLabel"})
        EXPECT_FALSE(label(name)->isVisibleTo(&p)) << name;
    EXPECT_FALSE(line("SeparatorLine")->isVisibleTo(&p));
    EXPECT_EQ(line("Line3")->Y1(), 495);
    EXPECT_EQ(line("Line4")->Y2(), 480);
    EXPECT_EQ(line("Line5")->Y1(), 510);
    EXPECT_EQ(line("Line5")->y(), 34); // 510 twips

    p.setShowSmall(false);
    EXPECT_EQ(controlTwips(), QSize(4080, 1425));
    EXPECT_EQ(line("Line3")->Y2(), 1335);
    EXPECT_TRUE(label("TitleLabel")->isVisibleTo(&p));
    EXPECT_FALSE(label("TitleLabel2")->isVisibleTo(&p));
}

// The type's own step widens a narrow control to 2400; a resize by the host then raises it to
// 3705 and puts the large layout's height back, even in the compact layout.
TEST_F(LayoutTest, NarrowAudioControlIsWidened)
{
    AudioVideoPlayer& p = makePlayer(0);
    p.resize(platform::ui::TwipsToPixels(1500), p.height()); // hidden: the resize handler waits for the show
    p.setShowSmall(true);
    EXPECT_EQ(controlTwips(), QSize(2400, 585));
    p.show();
    EXPECT_EQ(controlTwips(), QSize(3705, 1425));
}

TEST_F(LayoutTest, ArrangeOnTheAudioTypeChangesNothing)
{
    AudioVideoPlayer& p = makeAudioPlayer();
    p.setFileName(QStringLiteral("/nowhere/song.mp3"));
    ASSERT_TRUE(p.Loaded());
    const QRect panel = child("FrameVideo")->geometry();
    p.setMinimumWidth(6000); // runs the picture arrangement
    EXPECT_EQ(controlTwips(), QSize(4080, 1425));
    EXPECT_EQ(child("FrameVideo")->geometry(), panel);
    EXPECT_TRUE(resizes.isEmpty());
    p.setMovieSizer(1);
    EXPECT_EQ(p.MovieSizer(), 0);
}

TEST_F(LayoutTest, VideoWithoutPictureParksThePanel)
{
    AudioVideoPlayer& p = makePlayer(1, 4095);
    p.show();
    p.setFileName(QStringLiteral("/nowhere/sound.wav"));
    ASSERT_TRUE(p.Loaded());
    EXPECT_FALSE(p.PicturePresent());
    EXPECT_EQ(controlTwips(), QSize(4095, 1500));
    EXPECT_EQ(twips(child("StatusDisplay")), QRect(0, 1065, 4095, 435));
    EXPECT_EQ(child("FrameVideo")->y(), platform::ui::TwipsToPixels(1500 + 1000));
    EXPECT_EQ(twips(label("Status")).topLeft(), QPoint(60, 45));
    EXPECT_TRUE(visibleLines().isEmpty());
    for (const char* name : {"Label1", "TitleLabel", "TrackLabel", "CategoryLabel"})
        EXPECT_FALSE(label(name)->isVisibleTo(&p)) << name;
    EXPECT_TRUE(resizes.isEmpty()); // no picture: no event
}

// Fit mode keeps the picture's proportions in the space above the strip and centres it.
TEST_F(LayoutTest, FitModeCentresThePicture)
{
    const struct {
        int width, height;
        QRect panel;
    } cases[] = {
        {320, 240, {600, 0, 2400, 1800}}, // taller than the space: full height
        {320, 120, {0, 225, 3600, 1350}}, // wider: full width, centred vertically
        {320, 160, {0, 0, 3600, 1800}}, // the same shape as the space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - &cases[0]) << ": " << c.width);
        ScriptedDevice::script.pictureWidth = c.width;
        ScriptedDevice::script.pictureHeight = c.height;
        AudioVideoPlayer& p = makePlayer(1);
        p.show();
        p.setMovieSizer(1);
        p.setFileName(QStringLiteral("/nowhere/clip.avi"));
        ASSERT_TRUE(p.PicturePresent());
        resizes.clear();
        p.VidSize(3600, 2235);
        EXPECT_EQ(controlTwips(), QSize(3600, 2235)) << c.width << "x" << c.height;
        EXPECT_EQ(twips(child("FrameVideo")), c.panel) << c.width << "x" << c.height;
        EXPECT_EQ(twips(child("StatusDisplay")), QRect(0, 1800, 3600, 435));
        // Fit mode always reports its size.
        EXPECT_EQ(resizes, QStringList {"2235x3600"});
        EXPECT_EQ(p.LastResult(), "Success");
    }
}

// Native size: the control takes the picture's size plus the strip, and reports it only when it
// changed.
TEST_F(LayoutTest, NativeSizeModeReportsOnlyChanges)
{
    ScriptedDevice::script.pictureWidth = 320;
    ScriptedDevice::script.pictureHeight = 240;
    AudioVideoPlayer& p = makePlayer(1);
    p.show();
    p.setFileName(QStringLiteral("/nowhere/clip.avi"));
    EXPECT_EQ(twips(child("FrameVideo")), QRect(0, 0, 4800, 3600));
    EXPECT_EQ(controlTwips(), QSize(4800, 4035));
    EXPECT_EQ(resizes, QStringList {"4035x4800"});

    resizes.clear();
    p.setMovieSizer(0); // already at its native size: nothing to do
    EXPECT_TRUE(resizes.isEmpty());
    p.VidSize(6000, 5000);
    EXPECT_EQ(controlTwips(), QSize(4800, 4035)); // put back
    EXPECT_EQ(resizes, QStringList {"4035x4800"});

    // Fit into the larger control, then back to the native size through the property.
    p.setMovieSizer(1);
    p.VidSize(6000, 5000);
    EXPECT_EQ(twips(child("FrameVideo")), QRect(0, 30, 6000, 4500));
    resizes.clear();
    p.setMovieSizer(0);
    EXPECT_EQ(twips(child("FrameVideo")).size(), QSize(4800, 3600));
    EXPECT_EQ(controlTwips(), QSize(4800, 4035));
    EXPECT_EQ(resizes, QStringList {"4035x4800"});
}

} // namespace
