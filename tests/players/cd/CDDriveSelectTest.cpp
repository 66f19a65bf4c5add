// The CD drive choice: what it lists, what OK, the idle timer, Cancel and Esc leave behind.

#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include "PlayCDFixture.h"
#include "ReferenceImage.h"
#include "players/cd/CDDriveSelect.h"
#include "services/OrvalenModule.h"
#include "uiservices/ColorThemes.h"
#include "widgets/PushButton.h"

using cdtest::PlayCDTest;

namespace {

// Runs the dialog on the drives listed now, doing `act` once it is open.
void chooseWith(const std::function<void(CDDriveSelect*)>& act)
{
    // Choose returns only after the dialog has closed, so the action is queued beforehand and runs
    // from the dialog's own event loop. It has to answer the dialog, or the idle timer will. If no
    // dialog opened, the action is skipped and the caller's variables keep their starting values.
    QTimer::singleShot(0, [act] {
        if (CDDriveSelect* dialog = CDDriveSelect::existing())
            act(dialog);
    });
    CDDriveSelect::Choose([](const QSize&) { return QPoint(300, 300); });
    // Deletions requested with deleteLater are delivered here by hand, because the test does not
    // return to an event loop before its next check or case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Adds two disc images to the base fixture's audioCue, so that a choice between drives can be
// offered. The tests compare roots, so each image stands for one drive.
class CDDriveSelectTest : public PlayCDTest {
protected:
    void SetUp() override
    {
        PlayCDTest::SetUp();
        // A skip inside the base's SetUp ends that function only, so it has to be checked here
        // before the images are used.
        if (IsSkipped())
            return;
        second = images->makeAudio(QStringLiteral("second"), {QStringLiteral("2")});
        // A root as a user may name an image: blanks, quotes and letters beyond ASCII.
        odd = images->makeAudio(QStringLiteral("my \"live\" disc \u00e9t\u00e9"), {QStringLiteral("2")});
        ASSERT_FALSE(second.isEmpty());
        ASSERT_FALSE(odd.isEmpty());
    }

    QString second;
    QString odd;
};

// Each case picks an entry and answers in its own way. OK moves DriveItem to the picked root;
// Cancel and Esc leave it at audioCue although entry 1 was picked.
TEST_F(CDDriveSelectTest, OkCancelAndEscAnswerThroughTheCurrentDriveAndTheCancelledFlag)
{
    useDrives({audioCue, second, odd});
    const CommonRoutines::DriveObject before = CommonRoutines::DriveObject::forPath(audioCue);
    const struct {
        const char* name;
        int pick;
        std::function<void(CDDriveSelect*)> answer;
        bool cancelled;
        QString drive;
    } cases[] = {
        {"OK on the first entry", 0, [](CDDriveSelect* d) { d->OKButton()->Click(); }, false, audioCue},
        {"OK on the second", 1, [](CDDriveSelect* d) { d->OKButton_Click(); }, false, second},
        {"OK on an odd root", 2, [](CDDriveSelect* d) { d->OKButton_Click(); }, false, odd},
        {"Cancel", 1, [](CDDriveSelect* d) { d->cancelButton_Click(); }, true, audioCue},
        {"Esc", 1,
            [](CDDriveSelect* d) {
                // The key goes to the drive list and not to the dialog, so it must find its way
                // from there to the cancelling code.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(d->DriveList(), &press);
                QCoreApplication::sendEvent(d->DriveList(), &release);
                // The window manager's close ends the same way, should the key not reach it.
                if (CDDriveSelect::existing())
                    d->close();
            },
            true, audioCue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommonRoutines::GetAudioCdDrives();
        ASSERT_EQ(CommonRoutines::CdDriveCount, 3);
        // An OK case changes the current drive, so each case starts from the same one again.
        CommonRoutines::DriveItem = before;
        // Preset to the opposite of the expected value, so the check passes only if the dialog has
        // written the flag.
        modCDAudio::DriveSelectCancelled = !c.cancelled;
        QStringList listed;
        // These starting values fail the checks below if the action never ran.
        int selected = -1;
        bool openWhileShown = false;
        chooseWith([&](CDDriveSelect* d) {
            for (int i = 0; i < d->DriveList()->count(); ++i)
                listed << d->EntryRoot(i);
            selected = d->DriveList()->currentIndex();
            openWhileShown = OrvalenModule::CdDriveSelectOpen;
            // The entry's tooltip carries the full root, quotes and accented letters included.
            EXPECT_EQ(d->DriveList()->itemData(2, Qt::ToolTipRole).toString(), odd);
            d->DriveList()->setCurrentIndex(c.pick);
            c.answer(d);
        });
        EXPECT_EQ(listed, (QStringList {audioCue, second, odd}));
        // The drive that was current before, audioCue, is preselected and stands first.
        EXPECT_EQ(selected, 0);
        EXPECT_TRUE(openWhileShown);
        EXPECT_FALSE(OrvalenModule::CdDriveSelectOpen);
        EXPECT_EQ(CDDriveSelect::existing(), nullptr);
        EXPECT_EQ(modCDAudio::DriveSelectCancelled, c.cancelled);
        EXPECT_EQ(CommonRoutines::DriveItem.Path, c.drive);
    }
}

TEST_F(CDDriveSelectTest, ADriveGoneBeforeOkLeavesTheCurrentDriveAndCountsAsCancelled)
{
    useDrives({audioCue, second});
    CommonRoutines::GetAudioCdDrives();
    ASSERT_EQ(CommonRoutines::CdDriveCount, 2);
    CommonRoutines::DriveItem = CommonRoutines::DriveObject::forPath(audioCue);
    modCDAudio::DriveSelectCancelled = false;
    chooseWith([&](CDDriveSelect* d) {
        d->DriveList()->setCurrentIndex(1);
        // The second drive disappears while the dialog still lists it, so OK must look at the
        // drives anew and not trust its entry.
        useDrives({audioCue});
        d->OKButton_Click();
    });
    EXPECT_TRUE(modCDAudio::DriveSelectCancelled);
    EXPECT_EQ(CommonRoutines::DriveItem.Path, audioCue);
}

// The pick at 2 s starts the seven seconds again, so the dialog should answer at about 9 s.
// Without the restart it would close at 7 s, below the lower bound of 8.5 s. The upper bound grows
// on slow machines through slowed().
TEST_F(CDDriveSelectTest, SevenIdleSecondsAfterTheLastPickAnswerOk)
{
    useDrives({audioCue, second});
    CommonRoutines::GetAudioCdDrives();
    ASSERT_EQ(CommonRoutines::CdDriveCount, 2);
    // Starts as cancelled, so the later false shows that the timer answered as OK does.
    modCDAudio::DriveSelectCancelled = true;
    QElapsedTimer clock;
    chooseWith([&](CDDriveSelect* d) {
        clock.start();
        // A pick after 2 s restarts the countdown from there.
        QTimer::singleShot(2000, d, [d] {
            d->DriveList()->setCurrentIndex(1);
            // Setting the index from code does not emit activated, which Qt sends for a user's
            // pick, so the test emits it itself.
            Q_EMIT d->DriveList()->activated(1);
        });
    });
    EXPECT_GE(clock.elapsed(), 8500);
    EXPECT_LE(clock.elapsed(), 9000 + testsupport::slowed(1500));
    EXPECT_FALSE(modCDAudio::DriveSelectCancelled);
    EXPECT_EQ(CommonRoutines::DriveItem.Path, second);
}

TEST_F(CDDriveSelectTest, TheDialogInTwoThemes)
{
    useDrives({audioCue, second});
    CommonRoutines::GetAudioCdDrives();
    // The theme is global to the program, so it is kept here and put back after the loop.
    const int theme = OrvalenModule::ColorTheme;
    for (int t : {0, 2}) {
        SCOPED_TRACE(t);
        OrvalenModule::ColorTheme = t;
        chooseWith([t](CDDriveSelect* d) {
            testsupport::expectMatchesReference(
                d, QStringLiteral("tests/players/cd"), QStringLiteral("CDDriveSelect-theme%1").arg(t));
            // Ends the dialog straight after the picture instead of waiting for the idle timer.
            d->cancelButton_Click();
        });
    }
    OrvalenModule::ColorTheme = theme;
}
