/*
 * Runs the MP3 tag window against real files in a temporary folder and a player double, and judges
 * it by the bytes left on disk, the player's call log and the message boxes raised. A typical test
 * opens the window on a file, changes a field, raises Change and presses Save. Saving the file
 * that is playing must stop and unload the player, write the tag and then bring the player back,
 * while saving another file must not touch playback. The window lives outside the fixture and is
 * found through ChangeMP3::existing(), so a test that leaves it open relies on TearDown to close
 * it.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include "../library/TagFixtures.h"
#include "FakeSongPlayer.h"
#include "ReferenceImage.h"
#include "controls/input/MusicStyleList.h"
#include "controls/input/NewNumberBox.h"
#include "controls/input/NewTextbox.h"
#include "services/CommonTables.h"
#include "songinfo/ChangeMP3.h"
#include "uiservices/ColorThemes.h"
#include "uiservices/MsgBoxEnhanced.h"
#include "widgets/PushButton.h"

namespace songtest {
namespace {

// One message box as the code under test asked for it; an empty list of these means the user was
// told nothing.
struct Shown {
    QString prompt;
    QString title;
};

// A tagged MP3 in a private folder, the player double on three rows playing it, and a message
// box that records what it was asked.
class ChangeMP3Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The category is checked by its index in the genre list, so the names are loaded before a
        // window is opened.
        CommonRoutines::LoadGenreNames();
        // Answers at once with 1, so no real box waits for a click. The lambda holds this, which
        // is why TearDown removes it before the fixture goes.
        MsgDefs::SetTestResponder([this](const QString& prompt, int, const QString& title) {
            shown.push_back({prompt, title});
            return 1;
        });
        // The tag sits in the last 128 bytes, after 4000 bytes made by fx::audio; 4 is the track
        // and 17 the genre.
        song = fx::writeFile(dir, QStringLiteral("Song.mp3"),
            fx::audio(4000) + fx::trailer("Old Title", "Band", "Album", "2001", 4, 17));
        player = std::make_unique<FakeSongPlayer>(QList<FakeSongPlayer::Row> {
            {QStringLiteral("One"), dir.filePath(QStringLiteral("One.mp3"))},
            {QStringLiteral("Song"), song},
            {QStringLiteral("Three"), dir.filePath(QStringLiteral("Three.mp3"))},
        });
        player->playing = song;
        // Grid rows count from 1, so row 2 is the entry for Song.mp3. Moving there can log a "row
        // 2", which the clear below drops.
        player->Grid()->setRow(2);
        player->log.clear();
    }
    void TearDown() override
    {
        // The window calls showMiddle and show on the player while it unloads, so it must go while
        // the player still exists.
        if (ChangeMP3* window = ChangeMP3::existing())
            window->Unload();
        // Deferred deletes run when the event loop does, and no loop runs here; this carries them
        // out before the player is destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        player.reset();
        MsgDefs::SetTestResponder(nullptr);
    }
    // FileName has to be set before the activation, which fills the fields from it. Form_Activate
    // is called directly, so the filling does not hang on the window system giving the window
    // focus.
    ChangeMP3* open(const QString& file)
    {
        ChangeMP3* window = ChangeMP3::Load();
        window->FileName = file;
        window->show();
        window->Form_Activate();
        return window;
    }
    // Reads the title straight from the file, not through the window: the trailer is the last 128
    // bytes, its first 3 are the marker, and the next 30 hold the title.
    QString trailerTitle(const QString& path) const
    {
        const QByteArray bytes = fx::readFile(path);
        return QString::fromLatin1(bytes.right(128).mid(3, 30)).trimmed();
    }

    QTemporaryDir dir;
    QString song;
    std::unique_ptr<FakeSongPlayer> player;
    std::vector<Shown> shown;
};

TEST_F(ChangeMP3Test, FirstActivationFillsTheFieldsThenSetsTheButtons)
{
    ChangeMP3* window = open(song);
    EXPECT_EQ(window->TitleLabel()->Text(), QStringLiteral("Old Title"));
    EXPECT_EQ(window->AuthorLabel()->Text(), QStringLiteral("Band"));
    EXPECT_EQ(window->AlbumLabel()->Text(), QStringLiteral("Album"));
    EXPECT_EQ(window->CategoryLabel()->ListIndex(), 17);
    EXPECT_EQ(window->YearLabel()->Value(), 2001);
    EXPECT_EQ(window->TrackLabel()->Value(), 4);
    // The filling raised changes; they do not count as edits.
    EXPECT_FALSE(window->saveButton()->isEnabled());
    EXPECT_EQ(window->cancelButton()->Caption(), QStringLiteral("Close"));
    EXPECT_TRUE(window->cancelButton()->Default());
    // A trailer has 30 bytes for the title, so a longer text could not be stored there.
    EXPECT_EQ(window->TitleLabel()->MaxLength(), 30);
    EXPECT_EQ(player->log, QStringList {QStringLiteral("hideMiddle")});

    // Change is raised by hand after setText, so the edit is reported whatever setText does by
    // itself. Save then takes over as the default button from Close, whose caption turns to
    // Cancel.
    window->TitleLabel()->setText(QStringLiteral("New"));
    Q_EMIT window->TitleLabel()->Change();
    EXPECT_TRUE(window->saveButton()->isEnabled());
    EXPECT_TRUE(window->saveButton()->Default());
    EXPECT_EQ(window->cancelButton()->Caption(), QStringLiteral("Cancel"));
}

TEST_F(ChangeMP3Test, CloseWithoutEditLeavesTheFileUntouched)
{
    const QByteArray before = fx::readFile(song);
    ChangeMP3* window = open(song);
    window->saveButton_Click(); // disabled: only closes
    EXPECT_EQ(ChangeMP3::existing(), nullptr);
    EXPECT_EQ(fx::readFile(song), before);
    EXPECT_TRUE(player->log.contains(QStringLiteral("showMiddle")));
    // The file is the one playing, yet without an edit there is no reason to interrupt it.
    EXPECT_FALSE(player->log.contains(QStringLiteral("stop")));
}

TEST_F(ChangeMP3Test, DeactivationClosesUnlessATagUpdateHoldsIt)
{
    ChangeMP3* window = open(song);
    // The flag spares the window from one loss of focus. The next activation clears it, so the
    // second Form_Deactivate closes the window.
    window->setUpdatingTag(true); // the genre list took the activation
    window->Form_Deactivate();
    ASSERT_EQ(ChangeMP3::existing(), window);
    window->Form_Activate();
    EXPECT_FALSE(window->UpdatingTag());
    window->Form_Deactivate();
    EXPECT_EQ(ChangeMP3::existing(), nullptr);
}

// Saving the playing file brings the player back by its layout, on the same row, at the same
// position and in the same play state.
TEST_F(ChangeMP3Test, SavingThePlayingFileRestartsThePlayerAsItWas)
{
    // One player layout and play state to save in. By the case names, playState is 0 stopped, 1
    // paused and 2 playing; restart lists the calls expected between the unload and the window's
    // own closing calls.
    struct Case {
        const char* name;
        int largeSize;
        int playState;
        QStringList restart;
    };
    const QString command = QStringLiteral("processCommand ") + song;
    // The order inside restart matters: a restarted player is at position 0 and playing, so the
    // slider is set after the start and pause comes last. A stopped player gets no slider call,
    // and a single file is started by its path with no row to choose.
    const Case cases[] = {
        {"large, paused", 3, 1,
            {QStringLiteral("startAudioPlaylist"), QStringLiteral("row 2"), QStringLiteral("slider 42"),
                QStringLiteral("pause")}},
        {"large, stopped", 3, 0,
            {QStringLiteral("startAudioPlaylist"), QStringLiteral("row 2"), QStringLiteral("pressedStop 1"),
                QStringLiteral("stop"), QStringLiteral("pressedStop 0")}},
        {"large, playing", 3, 2,
            {QStringLiteral("startAudioPlaylist"), QStringLiteral("row 2"), QStringLiteral("slider 42")}},
        {"small over a playlist, paused", 1, 1,
            {QStringLiteral("startAudioPlaylist"), QStringLiteral("row 2"), QStringLiteral("setSmall 1 0"),
                QStringLiteral("slider 42"), QStringLiteral("pause")}},
        {"single file, paused", 2, 1, {command, QStringLiteral("slider 42"), QStringLiteral("pause")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player->size = c.largeSize;
        // Set afresh in each pass because the previous save stopped and restarted the double. The
        // save must also read these values before it stops the player, since stopPlay() sets the
        // state to 0.
        player->state = c.playState;
        player->slider = 42;
        player->isActive = true;
        // Grid() would be null below if the previous pass had ended without a window.
        if (!player->window())
            player->load();
        player->playing = song;
        player->Grid()->setRow(2);
        ChangeMP3* window = open(song);
        // Drops the hideMiddle from opening the window and the row change above, so the log starts
        // at the edit.
        player->log.clear();
        // Differs in each pass, so a title left by an earlier save cannot satisfy the check.
        // "Title small over a playlist, paused" has 35 characters and is cut to "Title small over
        // a playlist, p", the 30 that fit the trailer.
        const QString title = QStringLiteral("Title %1").arg(QString::fromLatin1(c.name)).left(30);
        window->TitleLabel()->setText(title);
        Q_EMIT window->TitleLabel()->Change();
        window->saveButton_Click();

        // These five calls come first in every case, even when the player was already stopped. The
        // stop is wrapped in pressedStop 1 and 0.
        QStringList expected {QStringLiteral("pressedStop 1"), QStringLiteral("stop"), QStringLiteral("pressedStop 0"),
            QStringLiteral("updatingTag 1"), QStringLiteral("unload")};
        expected += c.restart;
        // The window's unload shows the player's middle again and brings the player up.
        expected += {QStringLiteral("showMiddle"), QStringLiteral("show")};
        // Comparing the whole list checks the order and also that no further call was made.
        EXPECT_EQ(player->log, expected);
        EXPECT_EQ(trailerTitle(song), title);
        EXPECT_EQ(ChangeMP3::existing(), nullptr);
        EXPECT_TRUE(shown.empty());
        // Destroys this pass's window now, before the next pass opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ChangeMP3Test, SavingAnotherFileLeavesThePlayerAlone)
{
    // This file has no trailer, and its extension is in capitals.
    const QString other = fx::writeFile(dir, QStringLiteral("other.MP3"), fx::audio(2000));
    ChangeMP3* window = open(other);
    player->log.clear();
    window->AlbumLabel()->setText(QStringLiteral("Fresh"));
    Q_EMIT window->AlbumLabel()->Change();
    window->saveButton_Click();
    EXPECT_EQ(player->log, (QStringList {QStringLiteral("showMiddle"), QStringLiteral("show")}));
    // The same path in other letters is another file here.
    const QString upper = fx::writeFile(dir, QStringLiteral("SONG.mp3"), fx::audio(2000));
    // The double still plays Song.mp3. The folder must tell letter case apart, or writing SONG.mp3
    // would have replaced that file.
    window = open(upper);
    player->log.clear();
    window->AlbumLabel()->setText(QStringLiteral("Fresh"));
    Q_EMIT window->AlbumLabel()->Change();
    window->saveButton_Click();
    EXPECT_FALSE(player->log.contains(QStringLiteral("unload")));
}

// A save that fails (a tag whose frame size cannot be used stops it before anything is written)
// leaves the file's bytes, tells the user, and the player still comes back.
TEST_F(ChangeMP3Test, AFileThatCannotBeWrittenKeepsItsBytesAndThePlayerStillComesBack)
{
    // The second frame claims 0x80000010 bytes, which is 2147483664, in a tag that declares 400.
    // The length 5 is given explicitly because a QByteArray built from the literal alone would end
    // at its first zero byte.
    const QByteArray badTag = fx::tag(3, fx::synchSafe(400),
        fx::textFrame("TIT2", "Kept") + "TPE1" + fx::be32(0x80000010) + QByteArray("\0\0abc", 5)
            + QByteArray(370, '\0'));
    const QString broken = fx::writeFile(
        dir, QStringLiteral("Broken.mp3"), badTag + fx::audio(3000) + fx::trailer("Old Title", "Band", "", "", 0, 17));
    const QByteArray before = QCryptographicHash::hash(fx::readFile(broken), QCryptographicHash::Sha256);
    // Makes the broken file the playing one, so the player is already unloaded when the write
    // fails.
    player->playing = broken;
    player->state = 1;
    player->slider = 42;
    ChangeMP3* window = open(broken);
    window->TitleLabel()->setText(QStringLiteral("New"));
    Q_EMIT window->TitleLabel()->Change();
    window->saveButton_Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].prompt, QStringLiteral("The file is busy now and cannot be updated"));
    EXPECT_EQ(shown[0].title, QStringLiteral("Change MP3 Title"));
    EXPECT_EQ(QCryptographicHash::hash(fx::readFile(broken), QCryptographicHash::Sha256), before);
    // Size 3 is the double's default, so the return goes through the playlist, and the pause
    // restores state 1.
    EXPECT_TRUE(player->log.contains(QStringLiteral("startAudioPlaylist")));
    EXPECT_TRUE(player->log.contains(QStringLiteral("pause")));
}

// The letters of a Latin-1 trailer reach the window's fields, and a save of another field keeps
// them in the file.
TEST_F(ChangeMP3Test, Latin1LettersOfATrailerAreShownAndKept)
{
    // The album literal is split after \xE9 because a hex escape takes in every hex digit that
    // follows, and the b of "but" is one.
    const QString latin1 = fx::writeFile(dir, QStringLiteral("Latin1.mp3"),
        fx::audio(3000)
            + fx::trailer("J\xF3ga", "Bj\xF6rk",
                "D\xE9"
                "but",
                "", 0, 126));
    ChangeMP3* window = open(latin1);
    EXPECT_EQ(window->TitleLabel()->Text(), QStringLiteral("J\u00F3ga"));
    EXPECT_EQ(window->AuthorLabel()->Text(), QStringLiteral("Bj\u00F6rk"));
    EXPECT_EQ(window->AlbumLabel()->Text(), QStringLiteral("D\u00E9but"));
    // No Change is raised by hand here; the year found in the file below shows that setValue alone
    // counts as an edit.
    window->YearLabel()->setValue(1993);
    window->saveButton_Click();
    // Fields follow the 3 marker bytes: title at 3, artist at 3 + 30 = 33, album at 63 and year at
    // 93. Comparing raw bytes shows that the letters stayed one byte each and were not turned into
    // UTF-8.
    const QByteArray trailer = fx::readFile(latin1).right(128);
    EXPECT_EQ(trailer.mid(3, 4), QByteArray("J\xF3ga"));
    EXPECT_EQ(trailer.mid(33, 5), QByteArray("Bj\xF6rk"));
    EXPECT_EQ(trailer.mid(63, 5),
        QByteArray("D\xE9"
                   "but"));
    EXPECT_EQ(trailer.mid(93, 4), QByteArray("1993"));
    EXPECT_TRUE(shown.empty());
}

TEST_F(ChangeMP3Test, UnreadableFileLeavesThePresetsWithoutAMessage)
{
    // The file was never created, so the read finds nothing and the window opens with empty
    // fields.
    ChangeMP3* window = open(dir.filePath(QStringLiteral("gone.mp3")));
    EXPECT_EQ(window->AlbumLabel()->Text(), QString());
    EXPECT_EQ(window->YearLabel()->Value(), 0);
    EXPECT_FALSE(window->saveButton()->isEnabled());
    EXPECT_TRUE(shown.empty());
}

TEST_F(ChangeMP3Test, ThePlayerClosingTheWindowWaitsForTheSave)
{
    ChangeMP3* window = open(song);
    window->TitleLabel()->setText(QStringLiteral("Held"));
    Q_EMIT window->TitleLabel()->Change();
    // The timer can fire only when events are processed, and the test itself processes none before
    // the check. So refused turns true only if the save runs events and UnloadExisting() returns
    // false during them.
    bool refused = false;
    // While the save lets events run, the player asks the window to go (an exit).
    QTimer::singleShot(0, [&refused] { refused = !ChangeMP3::UnloadExisting(); });
    player->state = 1;
    window->saveButton_Click();
    EXPECT_TRUE(refused);
    EXPECT_EQ(trailerTitle(song), QStringLiteral("Held"));
    // The refusal holds only during the save, which closes the window itself at the end.
    EXPECT_EQ(ChangeMP3::existing(), nullptr);
}

TEST_F(ChangeMP3Test, LooksAsReference)
{
    // The markup and the ampersand in the title must show as plain characters.
    const QString tagged = fx::writeFile(dir, QStringLiteral("Look.mp3"),
        fx::audio(2000) + fx::trailer("Song of <b>Love</b> & Co", "Band", "Album", "1999", 7, 17));
    ChangeMP3* window = open(tagged);
    OrvalenModule::ApplyDialogColors(window);
    window->MakeBorderVisible();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->TitleLabel()->Text(), QStringLiteral("Song of <b>Love</b> & Co"));
    // Done after the events have run, as a focus change among them could bring the caret back.
    settleFocus(window);
    testsupport::expectMatchesReference(window, QStringLiteral("tests/songinfo"), QStringLiteral("changemp3"));
}

} // namespace
} // namespace songtest
