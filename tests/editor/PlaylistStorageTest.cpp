// The editor's saves and loads against the real data file, read back with the sqlite3 program.

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EditorFixture.h"
#include "TestSupport.h"
#include "editor/EditorList.h"
#include "widgets/PushButton.h"

namespace editortest {
namespace {

// Types a name into the name box as a user would.
void typeName(PlayListEditor* editor, const QString& name)
{
    // Setting text from code does not emit Qt's textEdited signal, so the change handler is called
    // by hand, once the box already holds the new text.
    editor->PlaylistName()->lineEdit()->setText(name);
    editor->PlaylistName_Change(name);
}

// Hands the editor's drop handler a payload of local file URLs without any real drag event.
// Whether the paths exist is not checked here, which lets a test drop a file that is gone. The
// payload lives on the stack, so it is valid only for the length of the call.
void dropFiles(PlayListEditor* editor, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    editor->PlayList_OLEDragDrop(&data);
}

// TEST_F takes the suite's name from its fixture class, so this empty subclass keeps these tests
// in a suite of their own while all the setup stays in EditorTest.
class PlaylistStorageTest : public EditorTest { };

// Makes a file, and the folders above it, under `root` from a name's bytes as they are, whether or
// not they are UTF-8 text.
void makeRawFile(const QString& root, const QByteArray& relative)
{
    // The path is joined as bytes, because a name that is not UTF-8 would not survive a trip
    // through QString. Only the root is encoded.
    const QByteArray path = QFile::encodeName(root) + '/' + relative;
    // Each slash after the leading one ends a folder to make: for root "/tmp/m" and "A/b.mp3" the
    // calls are for "/tmp", "/tmp/m" and "/tmp/m/A". EEXIST is accepted because the root is
    // already there and several names share a folder.
    for (qsizetype at = path.indexOf('/', 1); at >= 0; at = path.indexOf('/', at + 1)) {
        const QByteArray folder = path.left(at);
        ASSERT_TRUE(::mkdir(folder.constData(), 0700) == 0 || errno == EEXIST) << folder.toStdString();
    }
    // The file is left empty, and one that already exists is opened as it is, since neither O_EXCL
    // nor O_TRUNC is given.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

// Songs and folders named in Latin-1 or in bytes that are no UTF-8 at all, beside songs named in
// UTF-8: every path the editor lists and saves names a file that is there, and the user is told
// once of what the search passed over and why, in the command line's words.
TEST_F(PlaylistStorageTest, NamesThatAreNotUtf8AreToldOfAndNoSavedRowNamesNoFile)
{
    struct Case {
        QByteArray name;
        bool text;
    };
    // In UTF-8, 0xff and 0xfe do not occur, and 0xe9 or 0xc3 must be followed by continuation
    // bytes, which '.', '/' and '(' are not. Three bad names are files at the top level, and the
    // other three songs lie under two badly named folders. The message therefore counts 3 files
    // and 2 folders: songs inside a folder passed over are not counted one by one, nor is the
    // folder "Deeper".
    const Case cases[] = {
        {"plain.mp3", true},
        {"Zo\xc3\xab \xc3\x89t\xc3\xa9.mp3", true},
        {"\xc3\x89t\xc3\xa9/song.wav", true},
        {"caf\xe9.mp3", false},
        {"bad\xff\xfe.mp3", false},
        {"cut\xc3.mid", false},
        {"Beyonc\xe9/Halo.mp3", false},
        {"Beyonc\xe9/Deeper/more.mp3", false},
        {"\xc3(/inside.mp3", false},
    };
    // The names that are no text are beyond the temporary folder's own clean-up.
    const auto removeMusic = qScopeGuard([this] { testsupport::removeTree(QFile::encodeName(musicDir())); });
    // A failed ASSERT inside the helper returns from the helper only, so the wrapper is what stops
    // the test. The clean-up guard is set before the first file is made, so an early return here
    // still removes what was created.
    for (const Case& c : cases)
        ASSERT_NO_FATAL_FAILURE(makeRawFile(musicDir(), c.name));
    // With this setting on, the copy below takes the search results without any row being picked
    // by hand.
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    PlayListEditor* editor = openEditor();
    editor->copyButton_Click();
    typeName(editor, QStringLiteral("Names"));
    ASSERT_TRUE(editor->replaceButton_Click());

    // SkipEmptyParts makes an empty answer count as zero rows, not as one empty path. Splitting at
    // line breaks works because none of the names in this test contains one.
    const QStringList saved = sql(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles ORDER BY PlaylistRow"))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(saved.size(), 3) << saved.join(QLatin1Char('\n')).toStdString();
    for (const QString& path : saved) {
        // The word "struct" is needed because the function stat hides the type of the same name.
        // Encoding the saved text back to bytes is the point of the check: a name stored with
        // replacement characters would lead to no file, and stat would fail.
        struct stat status { };
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << "no file at " << path.toStdString();
    }
    // Told once, after the search: three songs and two folders, the first of them named.
    std::vector<Message> told;
    // Only the message about names is counted, so other prompts do not disturb the test. The count
    // is then asserted, not just expected, because told[0] is read next.
    for (const Message& m : messages) {
        if (m.prompt.contains(QStringLiteral("not UTF-8")))
            told.push_back(m);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].prompt.startsWith(QStringLiteral("3 files and 2 folders were passed over: their names are not "
                                                         "UTF-8 text, as \"")))
        << told[0].prompt.toStdString();
    EXPECT_TRUE(told[0].prompt.contains(QStringLiteral("\\x"))) << "the name's bytes written out";
    EXPECT_TRUE(told[0].prompt.endsWith(QStringLiteral("Rename them to play them."))) << told[0].prompt.toStdString();
}

TEST_F(PlaylistStorageTest, NewPlaylistSavesHeaderRowsAndCurrentChoiceOnce)
{
    const QString a = makeFile(QStringLiteral("a.mp3"));
    const QString b = makeFile(QStringLiteral("b.mp3"));
    const QString c = makeFile(QStringLiteral("c.mp3"));
    Settings::Write(Settings::SelectAll, QStringLiteral("True"));
    PlayListEditor* editor = openEditor();
    ASSERT_EQ(editor->ResultPaths(), (QStringList {a, b, c}));
    // The choice in Check5 is offered for a playlist not stored yet, and deleting is not;
    // LoadKeepsTicksOfUnchangedPaths expects the reverse for a stored one.
    EXPECT_TRUE(editor->Check5()->isVisibleTo(editor));
    EXPECT_FALSE(editor->deleteButton()->isVisibleTo(editor));

    editor->copyButton_Click();
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {a, b, c}));
    EXPECT_EQ(editor->Label12()->text(), QStringLiteral("3 record(s) included"));
    typeName(editor, QStringLiteral("  Road Trip "));
    // This tick is what makes the save write the new playlist's id to AudioPlaylistSelected in
    // ControlRecord, checked below.
    editor->Check5()->setChecked(true);
    ASSERT_TRUE(editor->replaceButton_Click());

    const QString id = sql(QStringLiteral("SELECT PlaylistID FROM PlaylistHeader"));
    // The sqlite3 program puts '|' between columns. The name comes back without the blanks typed
    // around it, and the 0, 1 and 0 at the end are the play order, duplicate and sorting values of
    // a new playlist whose boxes were not touched.
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistID, PlaylistName, PlaylistType, PlaylistSequence, "
                                 "PlaylistPreventDuplicates, PlaylistSortAlphabetically FROM PlaylistHeader")),
        id + QStringLiteral("|Road Trip|A|0|1|0"));
    // Rows are numbered from 1 and start unticked. The arg() call with three strings fills all the
    // places in one pass, so a path that itself contained "%2" would not be altered.
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistRow, PlaylistSelected, PlaylistFile FROM PlaylistFiles "
                                 "WHERE PlaylistID = ")
                  + id + QStringLiteral(" ORDER BY PlaylistRow")),
        QStringLiteral("1|0|%1\n2|0|%2\n3|0|%3").arg(a, b, c));
    EXPECT_EQ(sql(QStringLiteral("SELECT AudioPlaylistSelected FROM ControlRecord")), id);
    EXPECT_FALSE(editor->replaceButton()->isEnabled());
    EXPECT_TRUE(editor->PlaylistSaved());
    EXPECT_EQ(editor->PlaylistName()->currentText(), QStringLiteral("Road Trip"));

    // The second save of the same window treats the playlist as a stored one.
    typeName(editor, QStringLiteral("Road Trip"));
    ASSERT_TRUE(editor->replaceButton_Click());
    // A save that inserted again instead of updating would leave 2 headers and, with its rows, 6
    // files.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistHeader")), QStringLiteral("1"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistFiles")), QStringLiteral("3"));
}

TEST_F(PlaylistStorageTest, DropAddsOnlyExistingAudioFiles)
{
    const QString cda = makeFile(QStringLiteral("x.cda"));
    const QString text = makeFile(QStringLiteral("notes.txt"));
    const QString folder = musicDir() + QStringLiteral("/sub.mp3");
    QDir().mkpath(folder);
    const QString z = makeFile(QStringLiteral("z.mp3"));
    const QString w = makeFile(QStringLiteral("w.wav"));
    const QString quoted = makeFile(QStringLiteral("it's \"Ünïcode\"\nline.mp3"));
    PlayListEditor* editor = openEditor();
    ASSERT_FALSE(editor->replaceButton()->isEnabled());

    // Of the six paths, the .cda, the .txt, the folder whose name ends in .mp3 and the missing
    // file are passed over without stopping the rest. The two kept stay in the order of the drop,
    // z before w, not in alphabetical order.
    dropFiles(editor, {cda, text, folder, z, w, musicDir() + QStringLiteral("/gone.mp3")});
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {z, w}));
    EXPECT_EQ(editor->PlayList()->count(), 2);
    EXPECT_TRUE(editor->replaceButton()->isEnabled());
    EXPECT_TRUE(editor->clearButton()->isEnabled());

    // A name with quotes, a line break and letters beyond ASCII is stored as it is.
    dropFiles(editor, {quoted});
    typeName(editor, QStringLiteral("Odd names"));
    ASSERT_TRUE(editor->replaceButton_Click());
    // z and w hold rows 1 and 2, so the odd name is row 3. Reading a single value keeps the line
    // break inside the name from being mistaken for the end of a row.
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistRow = 3")), quoted);
}

TEST_F(PlaylistStorageTest, DropsThatAreNotFilesAreRefused)
{
    const QString song = makeFile(QStringLiteral("song.mp3"));
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
    };
    // The song in the first case really exists, so that drop is refused for being plain text and
    // not for a missing file.
    const Case cases[] = {
        {"plain text naming a file", [&](QMimeData& d) { d.setText(song); }},
        {"a web link", [](QMimeData& d) { d.setUrls({QUrl(QStringLiteral("https://example.org/a.mp3"))}); }},
        {"nothing at all", [](QMimeData&) {}},
    };
    PlayListEditor* editor = openEditor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        c.fill(data);
        EXPECT_FALSE(EditorList::IsAcceptable(&data));
        // The handler is called even though IsAcceptable has just said no, so it has to refuse
        // such data by itself. All cases share one editor, so an entry let in by one case would
        // also fail the cases after it.
        editor->PlayList_OLEDragDrop(&data);
        EXPECT_EQ(editor->Playlist().EntryCount(), 0);
        EXPECT_FALSE(editor->replaceButton()->isEnabled());
    }
}

TEST_F(PlaylistStorageTest, HeaderDeletedMeanwhileSavesAsNewPlaylist)
{
    const QString a = makeFile(QStringLiteral("a.mp3"));
    PlayListEditor* editor = openEditor();
    dropFiles(editor, {a});
    typeName(editor, QStringLiteral("Kept"));
    ASSERT_TRUE(editor->replaceButton_Click());
    const qint64 first = editor->EditedPlaylistID();

    // Deleted through the tray menu while the editor still shows it.
    for (const char* table : {"PlaylistFiles", "PlaylistHeader"}) {
        // SQLite cannot bind a table name as a parameter, so it is put into the text, while the id
        // is bound.
        ASSERT_TRUE(DatabaseOperations::DbConnection.execute(
            QStringLiteral("DELETE FROM %1 WHERE PlaylistID = ?").arg(QLatin1String(table)), {first}));
    }
    OrvalenModule::LoadPlaylistsHook();
    dropFiles(editor, {makeFile(QStringLiteral("b.mp3"))});
    ASSERT_TRUE(editor->replaceButton_Click());

    // This holds only if the id of a deleted header is not given out again: a plain SQLite rowid
    // would start from 1 once the table is empty, and the new playlist would get the old id.
    EXPECT_NE(editor->EditedPlaylistID(), first);
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistName FROM PlaylistHeader")), QStringLiteral("Kept"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistFiles WHERE PlaylistID = %1").arg(first)),
        QStringLiteral("0"));
    // Both files are stored under the new id, the one saved before the delete and the one dropped
    // after it, so the save writes the whole list and not just the addition.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistFiles WHERE PlaylistID = %1").arg(editor->EditedPlaylistID())),
        QStringLiteral("2"));
}

TEST_F(PlaylistStorageTest, FailedSaveRollsBackAndKeepsChanges)
{
    const QString a = makeFile(QStringLiteral("a.mp3"));
    const QString b = makeFile(QStringLiteral("b.mp3"));
    PlayListEditor* editor = openEditor();
    dropFiles(editor, {a, b});
    typeName(editor, QStringLiteral("Never stored"));
    // The second row is refused by the data file, after the header and the first row went in.
    ASSERT_TRUE(DatabaseOperations::DbConnection.execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON PlaylistFiles WHEN NEW.PlaylistRow = 2 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // Clears what was said so far, so that the count of one and messages[0] belong to the failed
    // save.
    messages.clear();

    EXPECT_FALSE(editor->replaceButton_Click());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].flags, 16);
    EXPECT_TRUE(messages[0].prompt.startsWith(QStringLiteral("The playlist could not be saved")));
    // RAISE(ABORT) undoes only the insert it interrupts and leaves the transaction open. The
    // header and the first row therefore vanish only if the save itself rolls back.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistHeader")), QStringLiteral("0"));
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistFiles")), QStringLiteral("0"));
    EXPECT_TRUE(editor->replaceButton()->isEnabled());
    EXPECT_FALSE(editor->PlaylistSaved());
    // An id of 0 marks a list not stored yet. Keeping the id of the header that was rolled back
    // would point the editor at a row that does not exist.
    EXPECT_EQ(editor->EditedPlaylistID(), 0);

    // Yes at the close prompt with the save failing keeps the window, as Cancel does.
    answers = {MsgBoxEnhanced::IDYES};
    // The trigger is still in place, so the save that Yes asks for fails again, and the close has
    // to be called off.
    editor->close();
    EXPECT_EQ(PlayListEditor::existing(), editor);
    EXPECT_TRUE(CommonRoutines::UnloadCancelled);
    EXPECT_TRUE(editor->replaceButton()->isEnabled());
}

TEST_F(PlaylistStorageTest, CloseAnswers)
{
    // The answers are given in the order the questions come: the close prompt first, then whatever
    // the save asks. With an empty list, {yes, no} agrees to save but declines to store a list
    // without files, so the window closes with no header written; {yes, yes} stores one.
    struct Case {
        const char* name;
        QString typedName;
        bool withFile;
        std::deque<int> answers;
        bool closes;
        int headers;
    };
    const int yes = MsgBoxEnhanced::IDYES;
    const int no = MsgBoxEnhanced::IDNO;
    const int cancel = MsgBoxEnhanced::IDCANCEL;
    const Case cases[] = {
        {"No closes without saving", QStringLiteral("One"), true, {no}, true, 0},
        {"Cancel stays open", QStringLiteral("One"), true, {cancel}, false, 0},
        {"Yes saves and closes", QStringLiteral("One"), true, {yes}, true, 1},
        {"Yes with no name stays open", QString(), true, {yes, 1}, false, 0},
        {"Yes with a blank name stays open", QStringLiteral("   "), true, {yes, 1}, false, 0},
        {"declining the empty list still closes", QStringLiteral("Empty"), false, {yes, no}, true, 0},
        {"accepting the empty list saves a header", QStringLiteral("Empty"), false, {yes, yes}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The header count below covers the whole table, so a header saved by an earlier case must
        // go first. UnloadCancelled is shared by the whole program and would otherwise still be
        // true after a case that stayed open.
        ASSERT_TRUE(DatabaseOperations::DbConnection.execute(QStringLiteral("DELETE FROM PlaylistHeader")));
        CommonRoutines::UnloadCancelled = false;
        PlayListEditor* editor = openEditor();
        if (c.withFile)
            dropFiles(editor, {makeFile(QStringLiteral("a.mp3"))});
        typeName(editor, c.typedName);
        answers = c.answers;
        editor->close();
        // Qt handles a deferred delete only from an event loop, and none runs here, so any such
        // delete is carried out by hand before asking whether the editor still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(PlayListEditor::existing() == nullptr, c.closes);
        EXPECT_EQ(CommonRoutines::UnloadCancelled, !c.closes);
        EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistHeader")), QString::number(c.headers));
        // Some cases leave the window open on purpose; it has to go before the next case opens its
        // own.
        closeEditor();
    }
}

TEST_F(PlaylistStorageTest, LoadKeepsTicksOfUnchangedPaths)
{
    const QString a = makeFile(QStringLiteral("a.mp3"));
    const QString b = makeFile(QStringLiteral("b.mp3"));
    auto& db = DatabaseOperations::DbConnection;
    // The last two values, 0 and 1, are the opposite of what a new playlist saves, so Check3 and
    // Check4 can only match below if they were read from this row.
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType, PlaylistSequence, "
                                          "PlaylistPreventDuplicates, PlaylistSortAlphabetically) "
                                          "VALUES ('Stored', 'A', 2, 0, 1)")));
    // The id has to be read before the rows go in, because a later insert would change what
    // lastInsertId() returns.
    const qint64 id = db.lastInsertId();
    // Differs from b only in the case of one letter, to show that ticks are looked up by the exact
    // path.
    const QString upper = musicDir() + QStringLiteral("/B.mp3");
    for (const auto& [row, selected, path] :
        {std::tuple {1, 1, a}, std::tuple {2, 0, QString()}, std::tuple {3, 1, b}}) {
        // The null path of row 2 is stored as SQL NULL. The load skips that row, so the editor
        // lists two entries although the data file has three.
        ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistFiles VALUES (?, ?, ?, ?)"),
            {id, row, selected, path.isEmpty() ? QVariant() : QVariant(path)}));
    }
    loadPlaylists();

    PlayListEditor* editor = openEditor(id);
    EXPECT_EQ(editor->Playlist().PlaylistPaths(), (QStringList {a, b}));
    EXPECT_FALSE(editor->Check3()->isChecked());
    EXPECT_TRUE(editor->Check4()->isChecked());
    EXPECT_FALSE(editor->replaceButton()->isEnabled()) << "the load leaves no change behind";
    EXPECT_TRUE(editor->deleteButton()->isVisibleTo(editor));
    EXPECT_FALSE(editor->Check5()->isVisibleTo(editor));
    EXPECT_TRUE(editor->WasSelected(b));
    EXPECT_FALSE(editor->WasSelected(upper));

    // A renamed playlist keeps its id and play order; the empty row is gone; ticks follow paths.
    dropFiles(editor, {makeFile(QStringLiteral("c.mp3"))});
    typeName(editor, QStringLiteral("Renamed"));
    ASSERT_TRUE(editor->replaceButton_Click());
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistID, PlaylistName, PlaylistSequence FROM PlaylistHeader")),
        QStringLiteral("%1|Renamed|2").arg(id));
    // b moves up from row 3 to row 2 and keeps its tick, while c is new and has none. If ticks
    // stayed with row numbers, row 2 would read 0 and row 3 would read 1.
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistRow, PlaylistSelected FROM PlaylistFiles ORDER BY PlaylistRow")),
        QStringLiteral("1|1\n2|1\n3|0"));
}

TEST_F(PlaylistStorageTest, NameListFollowsChangesElsewhere)
{
    auto& db = DatabaseOperations::DbConnection;
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName) VALUES ('Mango')")));
    const qint64 mango = db.lastInsertId();
    loadPlaylists();
    PlayListEditor* editor = openEditor(mango);
    dropFiles(editor, {makeFile(QStringLiteral("a.mp3"))});
    // The editor must have an unsaved change before the list is refilled, since the test checks
    // that the refill neither clears that change nor alters the name shown.
    ASSERT_TRUE(editor->replaceButton()->isEnabled());

    // Another window adds a playlist that sorts before the one being edited.
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName) VALUES ('Apple')")));
    const qint64 apple = db.lastInsertId();
    OrvalenModule::LoadPlaylistsHook();

    QComboBox* names = editor->PlaylistName();
    EXPECT_EQ(names->currentText(), QStringLiteral("Mango"));
    EXPECT_TRUE(editor->replaceButton()->isEnabled());
    ASSERT_EQ(names->count(), 3);
    // Each entry carries its playlist's id as item data, so an entry is still matched to its
    // playlist after Apple has pushed Mango from index 0 to 1.
    EXPECT_EQ(names->itemData(0).toLongLong(), apple);
    EXPECT_EQ(names->itemData(1).toLongLong(), mango);

    // Picking the new entry loads that playlist, after the save the prompt asked for.
    answers = {MsgBoxEnhanced::IDYES};
    // Changing the index from code does not emit the activated signal that a user's pick does, so
    // the click handler is called separately.
    names->setCurrentIndex(0);
    editor->PlaylistName_Click();
    EXPECT_EQ(editor->EditedPlaylistID(), apple);
    EXPECT_EQ(editor->Playlist().EntryCount(), 0);
    // One row under Mango shows that its pending file was saved before Apple replaced it in the
    // editor.
    EXPECT_EQ(sql(QStringLiteral("SELECT COUNT(*) FROM PlaylistFiles WHERE PlaylistID = %1").arg(mango)),
        QStringLiteral("1"));
}

TEST_F(PlaylistStorageTest, AdditionsStopAtTheRowLimitWithOneMessage)
{
    auto& db = DatabaseOperations::DbConnection;
    ASSERT_TRUE(db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName) VALUES ('Full')")));
    const qint64 id = db.lastInsertId();
    {
        // One transaction around all the inserts spares a separate commit for each of the 32,767
        // rows. The block ends it before the playlists are loaded.
        DbAccess::Transaction transaction(db);
        DbAccess::Statement insert = db.prepare(QStringLiteral("INSERT INTO PlaylistFiles VALUES (?, ?, 0, ?)"));
        for (int row = 1; row <= EditorPlaylist::kMaxEntries; ++row)
            ASSERT_TRUE(insert.execute({id, row, QStringLiteral("/m/%1.mp3").arg(row)}));
        ASSERT_TRUE(transaction.commit());
    }
    loadPlaylists();
    PlayListEditor* editor = openEditor(id);
    ASSERT_EQ(editor->Playlist().EntryCount(), EditorPlaylist::kMaxEntries);
    messages.clear();

    // Two files are refused but only one message is expected, so it belongs to the whole drop and
    // not to each file. Both files stay in the music folder, where the search finds them when the
    // editor is opened again below.
    dropFiles(editor, {makeFile(QStringLiteral("over1.mp3")), makeFile(QStringLiteral("over2.mp3"))});
    EXPECT_EQ(editor->Playlist().EntryCount(), EditorPlaylist::kMaxEntries);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].prompt.contains(QStringLiteral("32,767")));

    // Search results copied into a list one short of the limit: one goes in, and the pane shows
    // it, with every row before it, by the time the message tells of the rest.
    closeEditor();
    ASSERT_TRUE(
        db.execute(QStringLiteral("DELETE FROM PlaylistFiles WHERE PlaylistRow = ?"), {EditorPlaylist::kMaxEntries}));
    makeFile(QStringLiteral("over3.mp3"));
    editor = openEditor(id);
    ASSERT_EQ(editor->Playlist().EntryCount(), EditorPlaylist::kMaxEntries - 1);
    // There is room for one more entry, so at least two results are needed for one to go in and
    // another to be left over.
    ASSERT_GE(editor->ResultPaths().size(), 2);
    messages.clear();
    // The responder outlives this body (the close in TearDown asks it too): it holds nothing of
    // this frame by reference.
    const auto rowsShownAtMessage = std::make_shared<int>(-1);
    // The prompt is still passed on to respond(), so messages and answers work as before; the
    // responder only adds a note of the row count at that moment. The starting value of -1 would
    // show that no message came.
    MsgDefs::SetTestResponder(
        [this, editor, rowsShownAtMessage](const QString& prompt, int flags, const QString& title) {
            *rowsShownAtMessage = editor->PlayList()->count();
            return respond(prompt, flags, title);
        });
    editor->FileList()->selectAll();
    editor->copyButton_Click();
    EXPECT_EQ(editor->Playlist().EntryCount(), EditorPlaylist::kMaxEntries);
    EXPECT_EQ(editor->PlayList()->count(), EditorPlaylist::kMaxEntries);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].prompt.contains(QStringLiteral("32,767")));
    EXPECT_EQ(*rowsShownAtMessage, EditorPlaylist::kMaxEntries);
}

// A playlist longer than the editor holds (from an older data file or another program) loses
// no row unless the user agrees: its opening says how many rows it has, and a save asks before it
// drops the rows past the limit; Cancel, also under the close's save, keeps every row and the
// window open.
TEST_F(PlaylistStorageTest, RowsPastTheLimitAreDroppedOnlyWhenTheUserAgrees)
{
    // 40,000 less the editor's limit of 32,767 gives the 7,233 files named in the question below.
    constexpr int kStored = 40000;
    auto& db = DatabaseOperations::DbConnection;
    ASSERT_TRUE(
        db.execute(QStringLiteral("INSERT INTO PlaylistHeader (PlaylistName, PlaylistType) VALUES ('Long', 'A')")));
    const qint64 id = db.lastInsertId();
    {
        DbAccess::Transaction transaction(db);
        DbAccess::Statement insert = db.prepare(QStringLiteral("INSERT INTO PlaylistFiles VALUES (?, ?, 0, ?)"));
        for (int row = 1; row <= kStored; ++row)
            ASSERT_TRUE(insert.execute({id, row, QStringLiteral("/m/%1.mp3").arg(row)}));
        ASSERT_TRUE(transaction.commit());
    }
    loadPlaylists();
    // Gives the row count, the highest row number and the name in one string, as "40000 40000
    // Long". An equal count and highest number show that the numbering has no gaps, and the name
    // shows whether the header was changed along with the rows.
    const auto stored = [this, id] {
        return sql(QStringLiteral("SELECT COUNT(*) || ' ' || MAX(PlaylistRow) || ' ' || "
                                  "(SELECT PlaylistName FROM PlaylistHeader WHERE PlaylistID = %1) "
                                  "FROM PlaylistFiles WHERE PlaylistID = %1")
                       .arg(id));
    };

    PlayListEditor* editor = openEditor(id);
    ASSERT_EQ(editor->Playlist().EntryCount(), EditorPlaylist::kMaxEntries);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt,
        QStringLiteral("This playlist holds 40,000 files.\r\nThe editor shows the first "
                       "32,767 of them."));
    EXPECT_EQ(messages[0].title, QStringLiteral("Playlist Editing"));

    const QString dropQuestion = QStringLiteral("Warning: This playlist holds 40,000 files, of which the editor shows "
                                                "the first 32,767.\r\nSaving it removes the other 7,233 files from "
                                                "the playlist.");
    // Cancel at the Save button, then at the close's save: nothing is written.
    typeName(editor, QStringLiteral("Renamed"));
    messages.clear();
    answers = {MsgBoxEnhanced::IDCANCEL};
    EXPECT_FALSE(editor->replaceButton_Click());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].prompt, dropQuestion);
    EXPECT_EQ(messages[0].flags, 49) << "OK and Cancel, with the exclamation mark";
    EXPECT_TRUE(editor->replaceButton()->isEnabled()) << "the change is still pending";
    EXPECT_EQ(stored(), QStringLiteral("40000 40000 Long"));
    // Yes answers the close prompt, and Cancel answers the question about dropped rows that the
    // save then asks.
    answers = {MsgBoxEnhanced::IDYES, MsgBoxEnhanced::IDCANCEL};
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(PlayListEditor::existing(), editor) << "the window stays open";
    EXPECT_TRUE(editor->replaceButton()->isEnabled()) << "with the change";
    EXPECT_EQ(stored(), QStringLiteral("40000 40000 Long"));
    closeEditor();

    // OK: the playlist keeps the rows the editor showed, renumbered from 1, in their order.
    editor = openEditor(id);
    typeName(editor, QStringLiteral("Renamed"));
    messages.clear();
    answers = {MsgBoxEnhanced::IDOK};
    EXPECT_TRUE(editor->replaceButton_Click());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(stored(), QStringLiteral("32767 32767 Renamed"));
    // Row 32767 still holds the file stored there at first, so the rows cut off were those at the
    // end.
    EXPECT_EQ(sql(QStringLiteral("SELECT PlaylistFile FROM PlaylistFiles WHERE PlaylistID = %1 AND PlaylistRow = 32767")
                      .arg(id)),
        QStringLiteral("/m/32767.mp3"));

    // At the limit nothing more is asked, neither at the opening nor at a save.
    closeEditor();
    messages.clear();
    editor = openEditor(id);
    typeName(editor, QStringLiteral("Renamed again"));
    // The earlier save brought the stored list down to the limit, so there are no hidden rows left
    // to ask about.
    EXPECT_TRUE(editor->replaceButton_Click());
    // GoogleTest evaluates what follows << only when the check fails, so messages[0] is not read
    // from an empty list.
    EXPECT_TRUE(messages.empty()) << messages[0].prompt.toStdString();
    EXPECT_EQ(stored(), QStringLiteral("32767 32767 Renamed again"));
}

} // namespace
} // namespace editortest
