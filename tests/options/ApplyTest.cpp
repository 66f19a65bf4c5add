// Apply, the Hotkeys page and the CDDB page on the offscreen platform, with the settings in a
// temporary folder: the three checks, what is written and in which form, a write that fails,
// the hotkey rows, their scrolling and duplicate check, and the CDDB page's rules.

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ReferenceImage.h"
#include "TestSupport.h"
#include "XdgFixture.h"
#include "controls/input/NewComboBox.h"
#include "controls/input/NumberBox.h"
#include "controls/input/UpDown.h"
#include "options/OptionsEntry.h"
#include "platform/registry/RegistryStore.h"
#include "services/CommonRoutines.h"
#include "services/RegistryModule.h"
#include "services/Settings.h"
#include "uiservices/MsgDefs.h"
#include "uiservices/StartupTables.h"
#include "widgets/PushButton.h"

namespace {

// Members are built before SetUp runs and destroyed after TearDown, so the temporary folders
// already exist when SetUp writes its first setting and are still there when TearDown closes the
// window. The hooks in OptionsEntry::services() write into marks, hotkeyCalls and messages, which
// lets a test read back what Apply did outside the settings files.
class ApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OrvalenModule::FillHotkeyLetters();
        // The copy must be taken before the hooks below replace the members. Those hooks capture
        // this fixture, so TearDown has to put the copy back before the fixture goes away.
        saved = OptionsEntry::services();
        // An entry that was not set yet reads as ticked, so a freshly opened window starts with
        // its tray-backed boxes on. Once setTrayMark has stored a value, that value wins.
        OptionsEntry::services().trayMark = [this](const QString& entry) { return marks.value(entry, true); };
        OptionsEntry::services().setTrayMark = [this](const QString& entry, bool on) { marks[entry] = on; };
        OptionsEntry::services().stopHotkeys = [this] { hotkeyCalls << QStringLiteral("stop"); };
        OptionsEntry::services().startHotkeys = [this] { hotkeyCalls << QStringLiteral("start"); };
        OptionsEntry::services().defaultCddbServer = [] { return QStringLiteral("cddb.example.org"); };
        // A message box would block the test, so each one is recorded as "prompt|flags|title" and
        // answered with 7, which is No. Closing a window with pending changes therefore discards
        // them.
        MsgDefs::SetTestResponder([this](const QString& prompt, int flags, const QString& title) {
            messages << QStringLiteral("%1|%2|%3").arg(prompt).arg(flags).arg(title);
            return 7;
        });
        // With "No" the first activation enables Apply by itself. Starting from "Yes" means that
        // an enabled Apply button in a test comes from a change the test made.
        Settings::Write(Settings::OptionsSaved, QStringLiteral("Yes"));
        // The order here is popups, players, other; TearDown restores by index and relies on it.
        savedTranslucency
            = {CommonRoutines::TranslucentPopups, CommonRoutines::TranslucentPlayers, CommonRoutines::TranslucentOther};
        savedLevel = CommonRoutines::TranslucentLevel;
        savedPopupHelp = CommonRoutines::ShowPopupHelp;
    }
    void TearDown() override
    {
        // The window is closed while the hooks and the responder are still in place: closing may
        // ask about pending changes, and that question needs its answer.
        if (OptionsEntry* w = OptionsEntry::existing()) {
            w->close();
        }
        // No event loop runs between tests, so a deferred delete would stay queued. Sending it
        // here destroys the window before the services it uses are swapped back.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MsgDefs::SetTestResponder(nullptr);
        OptionsEntry::services() = saved;
        CommonRoutines::TranslucentPopups = savedTranslucency[0];
        CommonRoutines::TranslucentPlayers = savedTranslucency[1];
        CommonRoutines::TranslucentOther = savedTranslucency[2];
        // Apply sets the program's globals; the next test starts from the same ones.
        CommonRoutines::TranslucentLevel = savedLevel;
        // Alpha is derived from the level, so it is computed again from the restored level instead
        // of being saved separately.
        CommonRoutines::TranslucentAlpha = CommonRoutines::TranslucentAlphaFor(savedLevel);
        CommonRoutines::ShowPopupHelp = savedPopupHelp;
    }
    OptionsEntry* open()
    {
        OptionsEntry* w = OptionsEntry::instance();
        w->show();
        // Several tests ask for hasFocus() or focusWidget(), and Qt reports focus only inside the
        // active window. The activation handler is then called directly, so the tests do not
        // depend on an activation event arriving.
        QApplication::setActiveWindow(w);
        w->Form_Activate();
        return w;
    }
    // Every settings file's name and digest.
    QStringList settingsFiles() const
    {
        // Comparing two of these lists shows a changed, added or removed file alike, since path
        // and content digest are both part of each entry. A file that cannot be opened is left
        // out.
        QStringList files;
        QDirIterator it(config.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                files << path + QLatin1Char(' ')
                        + QString::fromLatin1(
                            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        }
        // QDirIterator promises no order, so without sorting two equal folders could compare as
        // different.
        files.sort();
        return files;
    }

    testsupport::ScopedConfigDir config;
    testsupport::ScopedXdgDirs xdg;
    OptionsServices saved;
    QHash<QString, bool> marks;
    QStringList hotkeyCalls;
    QStringList messages;
    std::array<bool, 3> savedTranslucency {};
    int savedLevel = 75;
    bool savedPopupHelp = false;
};

QString RegistryValueOf(const QString& name)
{
    // Hotkey values have numbered names, built by Settings::HotkeyName and HotkeySelectedName, so
    // they are read by name here and not through a Settings constant.
    return RegistryModule::GetRegistrySetting(
        QStringLiteral("Orvalen"), QStringLiteral("Settings"), name, QString(), false);
}

// Same "prompt|flags|title" layout as the responder in SetUp produces, so it can be compared with
// an entry of messages directly.
const QString kDuplicate = QStringLiteral("The same character cannot be used for more than one hotkey.|48|Orvalen");

} // namespace

// Pins the 18 rows as they load when no hotkey is stored: caption, default letter and tick. The
// loop runs to kHotkeyRows, so both the table and the letter string need an entry for every row; a
// new row has to be added to both.
TEST_F(ApplyTest, HotkeyRowsFromFreshSettings)
{
    OptionsEntry* w = open();
    struct Row {
        const char* caption;
        int length;
    };
    // The length covers the caption with its dot leader. "Play" has 4 characters and a length of
    // 84, so 80 characters of blanks and dots follow it. The checks below also require the leader
    // to end in ". ." and to hold no two dots side by side.
    const Row rows[] = {{"Open/minimize audio playlist", 70}, {"Open/minimize CD player", 70}, {"Play", 84},
        {"Pause (and restart after pausing)", 68}, {"Stop", 83}, {"Skip to next song in playlist", 73},
        {"Rewind to beginning/skip to previous song in playlist", 57}, {"Jump forward in the current song", 67},
        {"Jump backward in the current song", 64}, {"Search for songs in the current playlist", 67},
        {"Display song-information \"popup window\"", 60}, {"Mute/unmute speaker volume", 65},
        {"Decrease speaker volume", 68}, {"Increase speaker volume", 70}, {"Turn alarm clock on/off", 72},
        {"Turn sleep timer on/off", 74}, {"Switch \"on top\" status of players", 68}, {"Show Orvalen options", 66}};
    // Position in the string is the row index: row 0 gets L, row 14 gets A. The 18 letters all
    // differ, so the defaults pass the duplicate check.
    const QString letters = QStringLiteral("LCYPSNRFBHWMDIAZTO");
    for (int r = 0; r < OptionsEntry::kHotkeyRows; ++r) {
        SCOPED_TRACE(r + 1);
        const QString caption = w->hkeyDesc1(r)->text();
        EXPECT_TRUE(caption.startsWith(QString::fromUtf8(rows[r].caption) + QLatin1Char(' ')));
        EXPECT_EQ(caption.size(), rows[r].length);
        EXPECT_TRUE(caption.endsWith(QStringLiteral(". .")));
        EXPECT_FALSE(caption.contains(QStringLiteral("..")));
        EXPECT_EQ(w->hkeyDesc2(r)->text(), QStringLiteral("Ctrl+Alt+"));
        EXPECT_EQ(w->Hotkey(r)->Text(), letters.mid(r, 1));
        EXPECT_EQ(w->Hotkey(r)->ItemCount(), 36);
        EXPECT_TRUE(w->hkeyCheck(r)->isChecked());
    }
    EXPECT_FALSE(w->saveButton()->isEnabled()) << "the build's own settings leave nothing pending";
}

TEST_F(ApplyTest, StoredHotkeyValues)
{
    // Each case stores a raw letter and a raw tick for hotkey 1, then looks at row 0, because
    // hotkey numbers start at 1 and rows at 0.
    struct Case {
        const char* name;
        const char* letter;
        const char* selected;
        QString shown;
        bool ticked;
    };
    // Only the first character of a stored letter counts, so "Y2" shows Y, and an empty one falls
    // back to the row's default L. For the tick, "False" and "0" read as off, while "true", "-1"
    // and "1" read as on.
    const Case cases[] = {{"two characters", "Y2", "False", QStringLiteral("Y"), false},
        {"a digit", "7", "0", QStringLiteral("7"), false}, {"empty", "", "true", QStringLiteral("L"), true},
        {"minus one", "Q", "-1", QStringLiteral("Q"), true}, {"one", "Q", "1", QStringLiteral("Q"), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::TryWriteName(Settings::HotkeyName(1), QLatin1String(c.letter), false);
        Settings::TryWriteName(Settings::HotkeySelectedName(1), QLatin1String(c.selected), false);
        OptionsEntry* w = open();
        EXPECT_EQ(w->Hotkey(0)->Text(), c.shown);
        EXPECT_EQ(w->hkeyCheck(0)->isChecked(), c.ticked);
        // The window loads its settings when it is created, so it has to be closed and destroyed
        // before the next case; otherwise open() would not show the newly stored values.
        w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ApplyTest, ScrollingAndTheDuplicateCheck)
{
    OptionsEntry* w = open();
    w->TabControl()->setCurrentIndex(1);
    // The positions before scrolling are kept so that scrolling down and back can be checked to be
    // an exact round trip for every row, not only for the first.
    std::array<QPoint, OptionsEntry::kHotkeyRows> tops {};
    for (int r = 0; r < OptionsEntry::kHotkeyRows; ++r)
        tops[size_t(r)] = w->Hotkey(r)->pos();
    EXPECT_TRUE(w->Hotkey(0)->hasFocus());
    // The scroll bar has two positions used here: 0 shows the rows from 0 on, 1 puts row 14 at the
    // top. Focus moves to the first row shown, and row 0, now out of view, gives up its strong
    // focus policy so that keyboard focus does not land on a hidden box.
    w->HotkeysScroll()->setValue(1);
    EXPECT_TRUE(w->Hotkey(14)->hasFocus());
    EXPECT_EQ(w->Hotkey(14)->y(), 0);
    EXPECT_EQ(w->Hotkey(14)->focusPolicy(), Qt::StrongFocus);
    EXPECT_NE(w->Hotkey(0)->focusPolicy(), Qt::StrongFocus);
    w->HotkeysScroll()->setValue(0);
    for (int r = 0; r < OptionsEntry::kHotkeyRows; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(w->Hotkey(r)->pos(), tops[size_t(r)]);
    }
    EXPECT_TRUE(w->Hotkey(0)->hasFocus());

    // Letters are (row, letter) pairs laid over the defaults, with rows counted from 0. The
    // expected row is what DuplicateRow holds afterwards, or -1 when nothing is found.
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> letters;
        bool found;
        int row;
    };
    const QString defaults = QStringLiteral("LCYPSNRFBHWMDIAZTO");
    // The reported row is the first one, from the top, that repeats a letter above it. With "2" in
    // rows 2 and 10 and "3" in rows 5 and 6, row 6 is reported: its repeat is reached before the
    // one in row 10. With three alike in rows 1, 4 and 8, the answer is 4.
    const Case cases[]
        = {{"all distinct", {}, false, -1}, {"rows 2, 5 and 9 alike", {{1, "1"}, {4, "1"}, {8, "1"}}, true, 4},
            {"two pairs: the first lower row", {{2, "2"}, {10, "2"}, {5, "3"}, {6, "3"}}, true, 6},
            {"a cleared box still counts", {{3, "L"}}, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int r = 0; r < OptionsEntry::kHotkeyRows; ++r)
            w->Hotkey(r)->setText(defaults.mid(r, 1));
        // Row 3 is unticked in every round, but it matters only in the last case, where row 3
        // takes the L of row 0 and is still reported.
        w->hkeyCheck(3)->setChecked(false);
        for (const auto& [row, letter] : c.letters)
            w->Hotkey(row)->setText(QLatin1String(letter));
        // Cleared so that a row left over from the case before cannot pass for this one's result.
        w->DuplicateRow = -1;
        EXPECT_EQ(w->FindDuplicateHotkey(), c.found);
        EXPECT_EQ(w->DuplicateRow, c.row);
    }
    // A disabled row ("Activate hotkeys?" cleared) counts too.
    w->GenSelection(8)->setChecked(false);
    EXPECT_FALSE(w->Hotkey(3)->isEnabled());
    EXPECT_FALSE(w->TabControl()->isTabEnabled(1));
    // Row 3 still holds the L from the last case, so the duplicate exists although the whole page
    // is now disabled.
    EXPECT_TRUE(w->FindDuplicateHotkey());
}

// Row 15 can be seen only after scrolling, and the test starts on another tab. A refusal therefore
// has to switch to the Hotkeys tab, scroll down and focus the offending row before the user can
// correct it.
TEST_F(ApplyTest, DuplicateInTheLowerRowsRefusesAndWritesNothing)
{
    OptionsEntry* w = open();
    w->Hotkey(15)->setText(QStringLiteral("L"));
    w->TabControl()->setCurrentIndex(2);
    // Taken after open() and the edit, so that only writes made by the Apply attempt itself can
    // make the lists differ.
    const QStringList before = settingsFiles();
    EXPECT_FALSE(w->saveButton_Click());
    EXPECT_EQ(messages, QStringList({kDuplicate}));
    EXPECT_EQ(w->TabControl()->tabText(w->TabControl()->currentIndex()), QStringLiteral("Hotkeys"));
    EXPECT_EQ(w->HotkeysScroll()->value(), 1);
    EXPECT_TRUE(w->Hotkey(15)->hasFocus());
    EXPECT_TRUE(w->saveButton()->isEnabled());
    EXPECT_EQ(settingsFiles(), before);
}

TEST_F(ApplyTest, AddressChecksComeFirstAndOnlyTheFirstIsShown)
{
    struct Case {
        const char* name;
        bool lookUp;
        const char* address;
        bool proxy;
        const char* proxyAddress;
        QStringList messages;
        QString focus;
    };
    // The server address is checked before the proxy address, so with both empty only the first
    // message appears. An address is needed only while its box is ticked, and only a truly empty
    // one is refused: a single blank passes because the text is not trimmed.
    const Case cases[] = {
        {"both empty", true, "", true, "", {QStringLiteral("A CDDB server address must be entered.|48|Orvalen")},
            QStringLiteral("Address1")},
        {"proxy empty", true, "host", true, "",
            {QStringLiteral("A CDDB proxy server address must be entered.|48|Orvalen")}, QStringLiteral("Address2")},
        {"proxy off, empty", true, "host", false, "", {}, QString()},
        {"blanks count as an address", true, " ", false, "", {}, QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Closing a refused window in the round before asks about its pending changes, and that
        // question is recorded in messages as well. Without this the comparison below would see
        // it.
        messages.clear();
        OptionsEntry* w = open();
        w->cdSelection(1)->setChecked(c.lookUp);
        w->Address1()->setText(QLatin1String(c.address));
        w->cdSelection(2)->setChecked(c.proxy);
        w->Address2()->setText(QLatin1String(c.proxyAddress));
        const bool applied = w->saveButton_Click();
        EXPECT_EQ(applied, c.messages.isEmpty());
        EXPECT_EQ(messages, c.messages);
        if (!c.focus.isEmpty()) {
            EXPECT_EQ(w->TabControl()->currentIndex(), 4);
            // An assertion, not an expectation, because the next line dereferences the widget.
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
        }
        if (OptionsEntry::existing())
            w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ApplyTest, ApplyWritesTheStoredForms)
{
    // Character n of the string belongs to box n, so the 1 in sixth place ticks box 6. Ticking
    // boxes 1 and 3 as well must give "10100100000000000000", which is checked after Apply.
    Settings::Write(Settings::AudioOptions, QStringLiteral("00000100000000000000"));
    // Set to "No" so that the "Yes" read after Apply can only have been written by it.
    Settings::Write(Settings::OptionsSaved, QStringLiteral("No"));
    OptionsEntry* w = open();
    EXPECT_TRUE(w->AudSelection(6)->isChecked()) << "seeded";
    w->AudSelection(1)->setChecked(true);
    w->AudSelection(3)->setChecked(true);
    w->TransCheck(2)->setChecked(false);
    w->UpDown3()->setValue(50);
    w->GenSelection(1)->setChecked(true);
    w->GenSelection(8)->setChecked(false);
    w->Hotkey(0)->setText(QStringLiteral("K"));
    w->hkeyCheck(1)->setChecked(false);
    // The limit is enforced by the box when the value is set, so Apply already gets 65535 and
    // stores that.
    w->Port1()->setValue(70000);
    EXPECT_EQ(w->Port1()->Value(), 65535);
    // CDDB look-up is on by default with no address stored, and Apply refuses an empty one. The
    // address is needed here to get as far as writing.
    w->Address1()->setText(QStringLiteral("cddb.example.org"));
    w->TabControl()->setCurrentIndex(4);
    ASSERT_TRUE(w->saveButton_Click());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Settings::Read(Settings::AudioOptions), QStringLiteral("10100100000000000000"));
    EXPECT_EQ(Settings::Read(Settings::OptionsSaved), QStringLiteral("Yes"));
    // Stored forms differ by setting: translucency and the hotkey ticks are written as "True" or
    // "False", EnableHotkeys as "0", and levels and ports as plain decimal text.
    EXPECT_EQ(Settings::Read(Settings::TranslucentPlayers), QStringLiteral("False"));
    EXPECT_EQ(Settings::Read(Settings::TranslucentPopups), QStringLiteral("True"));
    EXPECT_FALSE(CommonRoutines::TranslucentPlayers);
    EXPECT_EQ(CommonRoutines::TranslucentAlpha, 128);
    EXPECT_EQ(Settings::Read(Settings::TranslucentLevel), QStringLiteral("50"));
    EXPECT_EQ(Settings::Read(Settings::EnableHotkeys), QStringLiteral("0"));
    EXPECT_EQ(Settings::Read(Settings::CddbServerPort), QStringLiteral("65535"));
    // Row 0 is hotkey 1 and row 1 is hotkey 2, but row 14 is hotkey 17. The stored number is thus
    // not simply the row plus one, and code that writes rows must map it.
    EXPECT_EQ(RegistryValueOf(Settings::HotkeyName(1)), QStringLiteral("K"));
    EXPECT_EQ(RegistryValueOf(Settings::HotkeySelectedName(2)), QStringLiteral("False"));
    EXPECT_EQ(RegistryValueOf(Settings::HotkeySelectedName(17)), QStringLiteral("True"));
    EXPECT_EQ(RegistryValueOf(Settings::HotkeyName(17)), QStringLiteral("A")) << "row 15 is hotkey 17";
    EXPECT_TRUE(QFile::exists(xdg.path(QStringLiteral("config/autostart/Orvalen.desktop"))));
    EXPECT_FALSE(marks.value(QStringLiteral("mnuHotkeys")));
    EXPECT_EQ(hotkeyCalls, QStringList({QStringLiteral("stop")})) << "switched off: stopped, not started";
    EXPECT_FALSE(w->saveButton()->isEnabled());
    EXPECT_EQ(w->cancelButton()->Caption(), QStringLiteral("Close"));
    EXPECT_EQ(w->DefaultButton(), w->cancelButton()) << "on the last tab";

    // The second Apply on the same window reverses both switches, which shows that the autostart
    // entry is removed again and that hotkeys are stopped before they are started.
    w->GenSelection(1)->setChecked(false);
    w->GenSelection(8)->setChecked(true);
    w->TabControl()->setCurrentIndex(0);
    // Emptied so that the list below holds only the calls of the second Apply.
    hotkeyCalls.clear();
    ASSERT_TRUE(w->saveButton_Click());
    EXPECT_FALSE(QFile::exists(xdg.path(QStringLiteral("config/autostart/Orvalen.desktop"))));
    EXPECT_EQ(hotkeyCalls, QStringList({QStringLiteral("stop"), QStringLiteral("start")}));
    EXPECT_EQ(w->DefaultButton(), w->nextTab(0));
}

TEST_F(ApplyTest, AFailedWriteIsNamedAndNothingIsClaimedSaved)
{
    // Written before the hive is blocked, so the value to compare with at the end is in place.
    Settings::Write(Settings::OptionsSaved, QStringLiteral("No"));
    // The machine hive cannot be replaced: a folder stands where its file goes.
    const QString machine = platform::RegistryStore::instance().fileName(platform::Hive::LocalMachine);
    QFile::remove(machine);
    ASSERT_TRUE(QDir().mkpath(machine));
    OptionsEntry* w = open();
    w->Address1()->setText(QStringLiteral("cddb.example.org"));
    // Only one of the three translucency boxes is changed, yet the message lists all three names,
    // so Apply writes the group as a whole.
    w->TransCheck(2)->setChecked(false);
    EXPECT_FALSE(w->saveButton_Click());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Some options could not be saved:\r\nTranslucentPopups, "
                                                      "TranslucentPlayers, TranslucentOther|48|")))
        << messages[0].toStdString();
    // The saved mark is not set when any write fails. Apply also stays enabled, so the user can
    // try again.
    EXPECT_EQ(Settings::Read(Settings::OptionsSaved), QStringLiteral("No"));
    EXPECT_TRUE(w->saveButton()->isEnabled());
    EXPECT_EQ(Settings::Read(Settings::CddbServerAddress), QStringLiteral("cddb.example.org")) << "the rest is saved";
    QDir(machine).removeRecursively();
}

// The user name and the password are stored together and reported together when the store fails. A
// server and a proxy address are filled in first, since an empty one would end Apply before
// anything is written.
TEST_F(ApplyTest, APasswordThatCannotBeStoredIsNamed)
{
    Settings::Write(Settings::OptionsSaved, QStringLiteral("No"));
    OptionsEntry* w = open();
    w->Address1()->setText(QStringLiteral("cddb.example.org"));
    w->cdSelection(2)->setChecked(true);
    w->Address2()->setText(QStringLiteral("proxy.example.org"));
    w->Password()->setText(QStringLiteral("pw"));
    // No keyring answers (the test main has no session bus), and the user's settings file
    // cannot be replaced: a folder stands where it goes.
    const QString user = platform::RegistryStore::instance().fileName(platform::Hive::CurrentUser);
    QFile::remove(user);
    ASSERT_TRUE(QDir().mkpath(user));
    EXPECT_FALSE(w->saveButton_Click());
    // The folder is removed before the ASSERT below, which would leave the test at once if it
    // failed.
    QDir(user).removeRecursively();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Some options could not be saved:\r\n")));
    // Other settings that go to the blocked file may be listed too, so the pair is looked for
    // anywhere in the text.
    EXPECT_TRUE(messages[0].contains(QStringLiteral("CddbUserName, CddbPassword"))) << messages[0].toStdString();
    EXPECT_TRUE(w->saveButton()->isEnabled());
    // The user's file was removed above with whatever it held, so the test asks only that nothing
    // claims a successful save.
    EXPECT_NE(Settings::Read(Settings::OptionsSaved), QStringLiteral("Yes"));
}

TEST_F(ApplyTest, CddbPageRules)
{
    // Look-up is switched off before loading, so both groups of the page start disabled. Box 1
    // then controls the server address and the reset button, box 2 the proxy address, user name
    // and password, and neither touches the other's fields.
    Settings::Write(Settings::CddbAccess, QStringLiteral("0"));
    OptionsEntry* w = open();
    w->TabControl()->setCurrentIndex(4);
    EXPECT_FALSE(w->Address1()->isEnabled());
    EXPECT_FALSE(w->resetButton()->isEnabled());
    EXPECT_FALSE(w->Address2()->isEnabled());
    w->cdSelection(2)->setChecked(true);
    EXPECT_TRUE(w->Address2()->isEnabled());
    EXPECT_TRUE(w->Password()->isEnabled());
    EXPECT_FALSE(w->Address1()->isEnabled()) << "the boxes act independently";
    w->cdSelection(1)->setChecked(true);
    w->cdSelection(2)->setChecked(false);
    EXPECT_TRUE(w->Address1()->isEnabled());
    EXPECT_FALSE(w->UserName()->isEnabled());

    struct Port {
        int typed;
        int kept;
    };
    for (const Port& p : {Port {70000, 65535}, Port {65535, 65535}, Port {8080, 8080}}) {
        SCOPED_TRACE(p.typed);
        w->Port2()->setValue(p.typed);
        EXPECT_EQ(w->Port2()->Value(), p.kept);
    }

    struct Reset {
        const char* name;
        const char* address;
        int port;
        QString addressAfter;
        bool marks;
    };
    // The default host comes from the defaultCddbServer hook in SetUp. It is compared without
    // regard to case, so "CDDB.Example.org" keeps its spelling and only port 8080 goes back to 80.
    // Apply is marked only when the address or the port really changes.
    const Reset resets[]
        = {{"case only: address kept, port reset", "CDDB.Example.org", 8080, QStringLiteral("CDDB.Example.org"), true},
            {"both default: nothing marked", "cddb.example.org", 80, QStringLiteral("cddb.example.org"), false},
            {"other host", "other.example.org", 80, QStringLiteral("cddb.example.org"), true}};
    for (const Reset& r : resets) {
        SCOPED_TRACE(r.name);
        w->Address1()->setText(QLatin1String(r.address));
        w->Port1()->setValue(r.port);
        // Filling in the address and port above may already have enabled Apply. Turning it off
        // here makes the check below depend on the reset alone.
        w->saveButton()->setEnabled(false);
        w->resetButton_Click();
        EXPECT_EQ(w->Address1()->text(), r.addressAfter);
        EXPECT_EQ(w->Port1()->Value(), 80);
        EXPECT_EQ(w->saveButton()->isEnabled(), r.marks);
    }
}

TEST_F(ApplyTest, PagesLookAsDrawn)
{
    OptionsEntry* w = open();
    w->TabControl()->setCurrentIndex(1);
    testsupport::expectMatchesReference(w, QStringLiteral("tests/options"), QStringLiteral("options-hotkeys-top"));
    w->HotkeysScroll()->setValue(1);
    testsupport::expectMatchesReference(w, QStringLiteral("tests/options"), QStringLiteral("options-hotkeys-bottom"));
    // Ticked so that the proxy fields are enabled in the picture; the fields are filled before the
    // page is brought to the front.
    w->cdSelection(2)->setChecked(true);
    w->Address1()->setText(QStringLiteral("cddb.example.org"));
    w->Password()->setText(QStringLiteral("secret"));
    w->TabControl()->setCurrentIndex(4);
    testsupport::expectMatchesReference(w, QStringLiteral("tests/options"), QStringLiteral("options-cddb"));
}
