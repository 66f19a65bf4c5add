/*
 * Checks the volume notice and the alarm reminder, which differ in how they are brought up. The
 * volume notice comes from instance() and Popup, keeps one width and closes when its timer runs
 * out after the last change. The reminder comes from Load and show, takes its full or short form
 * from a global flag set beforehand, and closes on a click, a key or its own timer.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include "MediaFixtures.h"
#include "NoticeFixture.h"
#include "ReferenceImage.h"
#include "Slowdown.h"

// The suffix needs both the mute and a volume text. The mute action passes the bare word "Muted",
// which must not turn into "Muted (Muted)". TextFor is called on its own, so no window is loaded.
TEST_F(NoticeTest, VolumeTextGetsMutedOnlyForAVolume)
{
    struct Case {
        const char* name;
        const char* text;
        bool muted;
        const char* shown;
    };
    const Case cases[] = {
        {"volume, not muted", "51 Percent", false, "51 Percent"},
        {"volume, muted", "51 Percent", true, "51 Percent (Muted)"},
        {"the mute action's own text", "Muted", true, "Muted"},
        {"zero, muted", "0 Percent", true, "0 Percent (Muted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VolumePopup::TextFor(QString::fromLatin1(c.text), c.muted), QString::fromLatin1(c.shown));
    }
}

TEST_F(NoticeTest, VolumeNoticeKeepsItsWidthWhateverTheText)
{
    // No sound server in this test: the mute switch reads off, so no " (Muted)".
    const char* texts[] = {"5 Percent", "100 Percent (Muted)", "A text far too long for the label to hold"};
    // The notice is not unloaded between texts, so each pass also shows that a new text does not
    // resize a window already on the screen.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        VolumePopup* notice = VolumePopup::instance();
        notice->Popup(QString::fromLatin1(text), -1, -1);
        EXPECT_EQ(notice->VolumeMsg()->text(), QString::fromLatin1(text));
        // 1680 twips at 15 to the pixel are the 112 pixels checked next; unlike the song notice,
        // no part of it depends on the text.
        EXPECT_EQ(notice->OuterWidthTwips(), 1680);
        EXPECT_EQ(notice->width(), 112);
        EXPECT_EQ(notice->height(), (900 + 90) / 15);
        // In pixels the label sits at 18, 30 and measures 70 by 16. The longest text keeps its
        // full string in the label although it does not fit.
        EXPECT_EQ(notice->VolumeMsg()->geometry(), QRect(270 / 15, 450 / 15, 1050 / 15, 240 / 15));
        EXPECT_EQ(notice->windowTitle(), QStringLiteral("Volume"));
        const QRect g = notice->frameGeometry();
        EXPECT_EQ(g.right() + 1, workArea().x() + workArea().width());
        EXPECT_EQ(g.bottom() + 1, workArea().y() + workArea().height());
        EXPECT_TRUE(OrvalenModule::VolumePopupVisible);
    }
}

// Tells a restarted timer from one that ran on: without the restart the notice would close about
// 800 ms after the second press (1500 - 700), well below the lower bound of 1480.
TEST_F(NoticeTest, VolumeNoticeClosesOneAndAHalfSecondsAfterTheLastChange)
{
    VolumePopup* notice = VolumePopup::instance();
    notice->Popup(QStringLiteral("51 Percent"));
    EXPECT_EQ(notice->Timer1()->interval(), 1500);
    QElapsedTimer clock;
    clock.start();
    // A second press while it shows, 700 ms in: the text changes in place and the time starts
    // again. The time passes without the event loop, so that a stalled machine cannot let the
    // first 1.5 s run out (and the notice close) before the press.
    QThread::msleep(700);
    notice->Timer1()->stop();
    notice->VolumeMsg()->setText(QStringLiteral("52 Percent"));
    notice->Timer1()->start();
    // Read just after the timer starts, so the measured time can come out slightly under 1500 ms;
    // the 20 ms in the lower bound allow for that.
    const qint64 lastPress = clock.elapsed();
    ASSERT_TRUE(waitFor([] { return VolumePopup::existing() == nullptr; }, 5000));
    const qint64 closedAfter = clock.elapsed() - lastPress;
    // Never before its time (the restart counts), and late only by what a loaded machine adds.
    EXPECT_GE(closedAfter, 1500 - 20);
    EXPECT_LE(closedAfter, 1500 + testsupport::wallBound(300));
    EXPECT_FALSE(OrvalenModule::VolumePopupVisible);
}

TEST_F(NoticeTest, VolumeNoticeLooksAsDrawn)
{
    VolumePopup* notice = VolumePopup::instance();
    notice->Popup(QStringLiteral("51 Percent"));
    testsupport::expectMatchesReference(
        notice, QStringLiteral("tests/players/notices"), QStringLiteral("volume-notice"));
}

// The flag picks the form and works once: it is set before Load and must read false when the
// reminder shows. With the frame added, the window is 342 pixels wide and 152 high in full, or 90
// high in the tray form.
TEST_F(NoticeTest, ReminderFullOrShortFormCentredAboveTheWorkAreaBottom)
{
    struct Case {
        const char* name;
        bool fromTray;
        int clientHeight;
        bool lowerLines;
    };
    const Case cases[] = {
        {"full form", false, 2190, true},
        {"tray form", true, 1260, false},
        {"full form again: the flag was cleared", false, 2190, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OrvalenModule::VolumeMessageFromTray = c.fromTray;
        VolumeMessage* message = VolumeMessage::Load();
        message->show();
        EXPECT_FALSE(OrvalenModule::VolumeMessageFromTray);
        EXPECT_EQ(message->width(), (5040 + 90) / 15);
        EXPECT_EQ(message->height(), (c.clientHeight + 90) / 15);
        EXPECT_TRUE(message->Label(1)->isVisible());
        EXPECT_TRUE(message->Label(2)->isVisible());
        // The short form drops the last two lines; in the full layout the fourth starts at 1560
        // twips, below the short form's client height of 1260.
        EXPECT_EQ(message->Label(3)->isVisible(), c.lowerLines);
        EXPECT_EQ(message->Label(4)->isVisible(), c.lowerLines);
        const QRect g = message->frameGeometry();
        const QRect area = workArea();
        // 300 twips (20 pixels) above the work area's bottom, centred on it.
        EXPECT_EQ(area.y() + area.height() - (g.bottom() + 1), 20);
        // The margins may differ by one pixel, since an odd remainder cannot be halved: a work
        // area 1025 wide leaves 683 pixels, split into 341 and 342.
        EXPECT_LE(std::abs((g.x() - area.x()) - (area.x() + area.width() - (g.right() + 1))), 1);
        EXPECT_EQ(message->Timer1()->interval(), 7000);
        EXPECT_TRUE(message->Timer1()->isActive());
        message->Unload();
        flushDeletes();
    }
}

// The fixture has cleared the tray flag, so this is the full form, with all four lines in the
// picture.
TEST_F(NoticeTest, ReminderTextsAndLook)
{
    VolumeMessage* message = VolumeMessage::Load();
    const char* texts[] = {"The Orvalen alarm clock", "is currently running.", "Make sure your speaker volume",
        "is loud enough to get your attention."};
    const int tops[] = {150, 600, 1080, 1560};
    // Labels are numbered from 1 while the arrays start at 0, hence the i - 1.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        QLabel* label = message->Label(i);
        EXPECT_EQ(label->text(), QString::fromLatin1(texts[i - 1]));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
        EXPECT_TRUE(label->alignment().testFlag(Qt::AlignHCenter));
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 13.5);
        // The 3 pixels are half of the 90 twip frame, on top of the client position: the second
        // line, at 600 twips, lands on 3 + 40 = 43.
        EXPECT_EQ(label->y(), 3 + tops[i - 1] / 15);
        EXPECT_EQ(label->width(), 5040 / 15);
    }
    message->show();
    testsupport::expectMatchesReference(message, QStringLiteral("tests/players/notices"), QStringLiteral("reminder"));
}

TEST_F(NoticeTest, ReminderClosesOnAClickAKeyOrItsTime)
{
    struct Case {
        const char* name;
        int how; // 0 click on a label, 1 click on the window, 2 key, 3 time
    };
    const Case cases[] = {{"click on a line", 0}, {"click beside the lines", 1}, {"a key", 2}, {"its time", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeMessage* message = VolumeMessage::Load();
        message->show();
        switch (c.how) {
        case 0:
            // A click on a label has to close the whole window, not end at the child. The third
            // line is visible only in the full form, which the fixture's cleared flag ensures.
            QTest::mouseClick(message->Label(3), Qt::LeftButton);
            break;
        case 1:
            // The point (2, 2) lies above the first label, which starts at y 13, so the click
            // reaches the window itself.
            QTest::mouseClick(message, Qt::LeftButton, {}, QPoint(2, 2));
            break;
        case 2:
            QTest::keyClick(message, Qt::Key_Space);
            break;
        default:
            // Its own timer, shortened: the wait only ends early, so a loaded machine that runs the
            // timer late still sees it close.
            message->Timer1()->setInterval(20);
            message->Timer1()->start();
            static_cast<void>(
                QTest::qWaitFor([] { return VolumeMessage::existing() == nullptr; }, int(testsupport::slowed(10000))));
            break;
        }
        // Decides all four ways of closing, which is why the wait's own result is dropped. It
        // stands before the flush because existing() must be null as soon as the reminder closes,
        // not only after its deletion.
        EXPECT_EQ(VolumeMessage::existing(), nullptr);
        flushDeletes();
    }
}
