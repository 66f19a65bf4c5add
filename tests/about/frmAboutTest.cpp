// The about box on the offscreen platform: its texts, the links through a fake desktop opener,
// and how it closes.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "TestSupport.h"
#include "about/frmAbout.h"
#include "services/CommonRoutines.h"
#include "uiservices/MsgDefs.h"
#include "widgets/PushButton.h"

namespace {

// An xdg-open first on PATH that logs its arguments and exits with the code in a file.
class FakeOpener {
public:
    // The script appends its arguments to the log, one to a line, and reads its exit code from the
    // file anew on each run, so setExitCode works without rewriting the script.
    FakeOpener()
    {
        m_savedPath = qgetenv("PATH");
        QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + log().toUtf8() + "'\nexit $(cat '"
            + m_dir.filePath(QStringLiteral("code")).toUtf8() + "')\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setExitCode(0);
        // The old PATH stays behind the new directory, because the script itself still needs cat
        // from it.
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_savedPath);
    }
    // PATH is put back before m_dir is destroyed and removes the directory, since members go after
    // the destructor's body.
    ~FakeOpener() { qputenv("PATH", m_savedPath); }

    void setExitCode(int code)
    {
        QFile f(m_dir.filePath(QStringLiteral("code")));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(code));
    }
    QString log() const { return m_dir.filePath(QStringLiteral("log")); }
    // Before the first run there is no log, which reads as an empty list. The entries are
    // arguments, so their number equals the number of runs as long as the opener is given one
    // argument at a time.
    QStringList calls() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    // Waits until the opener has run `count` times and a little longer for its exit to arrive.
    bool waitForCalls(int count) const
    {
        // Polls for up to 200 x 50 ms, that is 10 seconds; qWait keeps the event loop running
        // meanwhile.
        for (int i = 0; i < 200 && calls().size() < count; ++i)
            QTest::qWait(50);
        QTest::qWait(300);
        // Equality rather than "at least", so a link that starts the opener twice fails.
        return calls().size() == count;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
};

// Records the prompt, flags and title of the messages that reach the responder, and leaves no box,
// responder or exit flag behind for the next test.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The responder captures the fixture, so TearDown has to take it off before the fixture is
        // gone.
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages << QStringLiteral("%1|%2|%3").arg(prompt).arg(flags).arg(title);
            return 1;
        });
    }
    void TearDown() override
    {
        frmAbout::Unload();
        // Deferred deletes wait for a running event loop; sending them by hand finishes them
        // before the next test.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MsgDefs::SetTestResponder(nullptr);
        // The update check test sets this flag, and left on it would keep a later ShowModeless
        // from making a box.
        CommonRoutines::ExitInProgress = false;
    }
    QStringList messages;
};

} // namespace

TEST_F(AboutTest, ShowsItsTextsExactly)
{
    frmAbout* box = frmAbout::instance();
    // Taken from the build's version macros, so the expected texts follow the program's version.
    const QString version = frmAbout::VersionText(ORVALEN_VERSION_MAJOR, ORVALEN_VERSION_MINOR);
    struct Case {
        const char* name;
        QString actual;
        QString expected;
    };
    // 2.10 must keep its zero, which a version treated as a decimal number would lose. For that
    // version the mail address would end in Orvalen%2C%20Version%202.10, with the comma and the
    // spaces percent-encoded.
    const Case cases[] = {
        {"caption", box->windowTitle(), QStringLiteral(" About Orvalen")},
        {"title", box->lblTitle()->text(), QStringLiteral("Orvalen")},
        {"version", box->lblVersion()->text(), version},
        {"version 2.5", frmAbout::VersionText(2, 5), QStringLiteral("Version 2.5")},
        {"version 2.10", frmAbout::VersionText(2, 10), QStringLiteral("Version 2.10")},
        {"description", box->lblDescription()->text(),
            QStringLiteral("Orvalen is an easy-to-use program for playing your favorite music CDs and audio files "
                           "(MP3s, WAVs, and other popular formats).  In addition, extremely flexible playlists can "
                           "be created to provide hours of listening enjoyment.  While music is playing, the program "
                           "can reside in the task tray, conveniently out of your way.  Hotkeys allow control of "
                           "music playback with simple keystrokes.\n")},
        {"disclaimer", box->findChild<QLabel*>(QStringLiteral("lblDisclaimer"))->text(),
            QStringLiteral("Please send any comments or suggestions to:")},
        {"web label", box->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Web site:")},
        {"web link", box->WebLink()->text(), QStringLiteral("https://www.example.org/orvalen/")},
        {"web tip", box->WebLink()->toolTip(), QStringLiteral(" Visit the Kestrune web site ")},
        {"mail link", box->EmailLink()->text(), QStringLiteral("orvalen@example.org")},
        {"mail tip", box->EmailLink()->toolTip(), QStringLiteral(" Send an e-mail to Kestrune ")},
        {"OK", box->cmdOK()->Caption(), QStringLiteral("&OK")},
        {"update check", box->cmdSysInfo()->Caption(), QStringLiteral("Update Check")},
        {"mail address", box->MailAddress(),
            QStringLiteral("mailto:orvalen@example.org?subject=Orvalen%2C%20")
                + QString(version).replace(u' ', QStringLiteral("%20"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected);
    }
}

// An opener that fails is reported for the mail link but passes silently for the web link.
TEST_F(AboutTest, LinksGoThroughTheDesktopOpener)
{
    FakeOpener opener;
    frmAbout* box = frmAbout::instance();
    const QString mail = box->MailAddress();
    struct Case {
        const char* name;
        bool mailLink;
        int exitCode;
        QString expectedArgument;
        bool messageShown;
    };
    const Case cases[] = {
        {"web link", false, 0, QStringLiteral("https://www.example.org/orvalen/"), false},
        {"web link, no handler", false, 1, QStringLiteral("https://www.example.org/orvalen/"), false},
        {"mail link", true, 0, mail, false},
        {"mail link, no handler", true, 1, mail, true},
    };
    // The log is not cleared between rows, so the awaited number grows by one per row and the
    // newest argument is the last entry.
    int calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        opener.setExitCode(c.exitCode);
        QTest::mouseClick(c.mailLink ? box->EmailLink() : box->WebLink(), Qt::LeftButton);
        ASSERT_TRUE(opener.waitForCalls(++calls));
        EXPECT_EQ(opener.calls().constLast(), c.expectedArgument);
        if (c.messageShown) {
            EXPECT_EQ(messages,
                QStringList({QStringLiteral("A problem has occurred while trying to send an e-mail.|48|Orvalen")}));
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
    }
}

// After closing, existing() is null at once, yet the box is still asked for isVisible. That works
// because its deletion is deferred until the sendPostedEvents at the end of the row.
TEST_F(AboutTest, ClosesOnOkEscAndDeactivation)
{
    struct Case {
        const char* name;
        std::function<void(frmAbout*)> close;
    };
    const Case cases[] = {
        {"OK", [](frmAbout* box) { box->cmdOK()->Click(); }},
        {"Esc", [](frmAbout* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"deactivation", [](frmAbout* box) { box->Form_Deactivate(); }},
        {"Apply of the options", [](frmAbout*) { frmAbout::Unload(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmAbout::ShowModeless();
        frmAbout* box = frmAbout::existing();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        c.close(box);
        EXPECT_EQ(frmAbout::existing(), nullptr);
        EXPECT_FALSE(box->isVisible());
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Esc closes the box as the key comes up, and only when it went down in the box too: an Esc
// pressed in another window (a list or a message box it closed there) and released over the box
// leaves it open.
TEST_F(AboutTest, EscClosesOnlyWhenItsPressWentToTheBox)
{
    QWidget elsewhere;
    elsewhere.show();
    struct Case {
        const char* name;
        bool pressedInTheBox;
        bool released;
        bool closes;
    };
    const Case cases[] = {
        {"pressed and released on the focused button", true, true, true},
        {"pressed and still held", true, false, false},
        {"pressed in another window, released over the box", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmAbout::ShowModeless();
        frmAbout* box = frmAbout::existing();
        ASSERT_NE(box, nullptr);
        QWidget* focused = box->cmdSysInfo();
        focused->setFocus();
        // sendKeyEvent delivers press and release separately and straight to the given widget,
        // whichever window is active.
        QTest::sendKeyEvent(QTest::Press, c.pressedInTheBox ? focused : &elsewhere, Qt::Key_Escape, QString(), {});
        if (c.released)
            QTest::sendKeyEvent(QTest::Release, focused, Qt::Key_Escape, QString(), {});
        EXPECT_EQ(frmAbout::existing() == nullptr, c.closes);
        EXPECT_EQ(box->isVisible(), !c.closes);
        // Removes a box that stayed open, so the next row starts with a new one that has seen no
        // key press.
        frmAbout::Unload();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AboutTest, UpdateCheckRunsTheVersionEntryAndExitingShowsNothing)
{
    int checks = 0;
    // services() outlives the test and the replacement refers to a local counter, so the saved
    // entry must be back before the test returns.
    const auto saved = frmAbout::services().versionCheck;
    frmAbout::services().versionCheck = [&] { ++checks; };
    frmAbout::instance()->cmdSysInfo()->Click();
    EXPECT_EQ(checks, 1);
    frmAbout::services().versionCheck = saved;
    frmAbout::Unload();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // With the exit flag set, ShowModeless makes no box at all; the earlier one had to be unloaded
    // first for existing() to show this.
    CommonRoutines::ExitInProgress = true;
    frmAbout::ShowModeless();
    EXPECT_EQ(frmAbout::existing(), nullptr);
}

TEST_F(AboutTest, ModalFromTheControlsEndsWithOk)
{
    // Queued before ShowModal, because that call returns only once the box is closed; the timer
    // fires in its event loop and presses OK.
    QTimer::singleShot(0, [] {
        if (frmAbout* box = frmAbout::existing()) {
            EXPECT_TRUE(box->isModal());
            box->cmdOK()->Click();
        }
    });
    frmAbout::ShowModal();
    EXPECT_EQ(frmAbout::existing(), nullptr);
}

TEST_F(AboutTest, LooksAsDrawn)
{
    frmAbout* box = frmAbout::instance();
    // A fixed version keeps the picture the same when the program's version changes.
    box->lblVersion()->setText(frmAbout::VersionText(2, 10));
    testsupport::expectMatchesReference(box, QStringLiteral("tests/about"), QStringLiteral("about-box"));
}
