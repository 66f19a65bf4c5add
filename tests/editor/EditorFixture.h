#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "TestSupport.h"
#include "editor/PlayListEditor.h"
#include "library/CurrentPlaylist.h"
#include "library/DatabaseOperations.h"
#include "services/CommonRoutines.h"
#include "services/OrvalenModule.h"
#include "services/Settings.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace editortest {

struct Message {
    QString prompt;
    int flags = 0;
    QString title;
};

// Fills the playlist lists from the data file as the main form does.
inline void loadPlaylists()
{
    OrvalenModule::PlaylistCount = 0;
    OrvalenModule::PlaylistNames = {QString()};
    OrvalenModule::PlaylistIDs = {0};
    DbAccess::Rows rows = DatabaseOperations::DbConnection.rows(QStringLiteral(
        "SELECT PlaylistID, PlaylistName FROM PlaylistHeader WHERE PlaylistType = 'A' ORDER BY PlaylistName"));
    while (rows.next()) {
        if (rows.text(1).isEmpty())
            continue;
        ++OrvalenModule::PlaylistCount;
        OrvalenModule::PlaylistIDs << rows.int64(0).value_or(0);
        OrvalenModule::PlaylistNames << rows.text(1).trimmed();
    }
}

// A private data file and settings, a folder of songs, and a message box answered from a queue
// (Yes when the queue is empty), recording what it was asked.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousDataDir = qgetenv("ORVALEN_DATA_DIR");
        qputenv("ORVALEN_DATA_DIR", m_data.path().toUtf8());
        MsgDefs::SetTestResponder(
            [this](const QString& prompt, int flags, const QString& title) { return respond(prompt, flags, title); });
        CommonRoutines::ShowSplash = false;
        CommonRoutines::ExitInProgress = false;
        CommonRoutines::UnloadCancelled = false;
        ASSERT_TRUE(DatabaseOperations::OpenDatabase());
        OrvalenModule::LoadPlaylistsHook = [] {
            loadPlaylists();
            if (PlayListEditor* editor = PlayListEditor::existing())
                editor->PlaylistsChanged();
        };
        loadPlaylists();
        // The start-up reads the current playlist, which gives a new data file its control row.
        OrvalenModule::GetSelectedAudioPlaylist();
        QDir().mkpath(musicDir());
    }

    void TearDown() override
    {
        closeEditor();
        DatabaseOperations::DbConnection.close();
        MsgDefs::SetTestResponder(nullptr);
        qputenv("ORVALEN_DATA_DIR", m_previousDataDir);
        OrvalenModule::CurrentPlaylistID = 0;
        OrvalenModule::PlaylistToEdit = 0;
        OrvalenModule::LoadPlaylistsHook = nullptr;
        OrvalenModule::PlaylistNames = {QString()};
        OrvalenModule::PlaylistIDs = {0};
        OrvalenModule::PlaylistCount = 0;
        CommonRoutines::UnloadCancelled = false;
        PlayListEditor::hooks() = PlaylistEditorHooks();
    }

public:
    QString musicDir() const { return m_music.path() + QStringLiteral("/music"); }
    QString dbPath() const { return m_data.path() + QLatin1Char('/') + DatabaseOperations::kDbName; }

    // An empty file (the search and a drop look at names only).
    QString makeFile(const QString& relative) const
    {
        QString path = musicDir() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("x");
        return path;
    }

protected:
    // The editor opened on `playlistId` (0: a new one), searching the music folder, after its
    // first activation.
    PlayListEditor* openEditor(qint64 playlistId = 0)
    {
        Settings::Write(Settings::LastAudioFolder, musicDir());
        OrvalenModule::PlaylistToEdit = playlistId;
        PlayListEditor* editor = PlayListEditor::instance();
        editor->Form_Activate();
        searchEnded(editor);
        return editor;
    }

    static bool searchEnded(PlayListEditor* window) { return testsupport::searchEnded(window); }

    // Search pressed, and its walk let run to its end.
    static void search(PlayListEditor* editor)
    {
        editor->startButton_Click();
        EXPECT_TRUE(searchEnded(editor));
    }

    // The message box's answer: the question is recorded and the next queued answer given.
    int respond(const QString& prompt, int flags, const QString& title)
    {
        messages.push_back({prompt, flags, title});
        if (answers.empty())
            return MsgBoxEnhanced::IDYES;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void closeEditor()
    {
        if (PlayListEditor* editor = PlayListEditor::existing()) {
            answers = {MsgBoxEnhanced::IDNO};
            editor->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // What the sqlite3 program prints for a statement on the data file.
    QString sql(const QString& statement) const
    {
        QByteArray out;
        EXPECT_EQ(testsupport::runProgram(QStringLiteral("sqlite3"), {dbPath(), statement}, &out), 0);
        return QString::fromUtf8(out).trimmed();
    }

    testsupport::ScopedConfigDir m_config;
    QTemporaryDir m_data;
    QTemporaryDir m_music;
    QByteArray m_previousDataDir;
    std::vector<Message> messages;
    std::deque<int> answers;
};

} // namespace editortest
