// A tag save from the song window, and from the same window opened over the player as its tag
// editor on the song that plays, keeps the user's file the same file: its inode, owner, group,
// mode, extended attributes and second hard link, in a folder the saver cannot write; only the
// tag changes, the audio after it stays byte for byte, and an outside reader reads the new title.
// As root on a file of another account, and as an ordinary account (run through setpriv) on its
// own read-only file and on another account's file that its group may write.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "../library/TagFixtures.h"
#include "FakeSongPlayer.h"
#include "Slowdown.h"
#include "controls/input/NewTextbox.h"
#include "library/TagFileIo.h"
#include "library/cMP3ID3v2.h"
#include "services/CommonTables.h"
#include "songinfo/ChangeMP3.h"
#include "uiservices/MsgBoxEnhanced.h"

namespace songtest {
namespace {

constexpr uid_t kOtherUid = 4321;
constexpr gid_t kOtherGid = 4321;
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
const char* const kChildVariable = "ORVALEN_TAG_SAVE_CHILD";
const char* const kXattrName = "user.orvalen.keep";
const QByteArray kXattrValue = "kept as it was";

enum class Route { SongWindow, TagEditor };

const char* routeName(Route route)
{
    return route == Route::SongWindow ? "song window" : "tag editor";
}

// Saves `title` through the window: over a player playing another song, or, as the player's tag
// editor, the song it plays (the player closes for the write). Returns the messages shown.
QStringList saveThroughWindow(const QString& path, const QString& title, Route route)
{
    CommonRoutines::LoadGenreNames();
    QStringList shown;
    MsgDefs::SetTestResponder([&shown](const QString& prompt, int, const QString&) {
        shown << prompt;
        return 1;
    });
    const QString other = QFileInfo(path).dir().filePath(QStringLiteral("Other.mp3"));
    FakeSongPlayer player({{QStringLiteral("Song"), path}, {QStringLiteral("Other"), other}});
    player.playing = route == Route::TagEditor ? path : other;
    player.Grid()->setRow(route == Route::TagEditor ? 1 : 2);
    ChangeMP3* window = ChangeMP3::Load();
    window->FileName = path;
    window->show();
    window->Form_Activate();
    window->TitleLabel()->setText(title);
    Q_EMIT window->TitleLabel()->Change();
    window->saveButton_Click();
    if (ChangeMP3* left = ChangeMP3::existing())
        left->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MsgDefs::SetTestResponder(nullptr);
    return shown;
}

// The bytes after the ID3v2 tag and before the ID3v1 trailer.
QByteArray audioOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 start = cMP3ID3v2::KnownTagExtent(file).end;
    const QByteArray all = fx::readFile(path);
    const qint64 end = all.size() >= 128 && all.right(128).startsWith("TAG") ? all.size() - 128 : all.size();
    return all.mid(start, end - start);
}

QByteArray xattrOf(const QString& path)
{
    char value[256] = {};
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), kXattrName, value, sizeof value);
    return n < 0 ? QByteArray("(none)") : QByteArray(value, int(n));
}

// The two kinds of tagged files: one whose tag this program wrote, one of ffmpeg's.
QString makeOrigin(const QTemporaryDir& dir, bool ffmpegTag)
{
    QString path = dir.filePath(ffmpegTag ? QStringLiteral("ffmpeg.mp3") : QStringLiteral("own.mp3"));
    if (ffmpegTag) {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=2"),
                QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                QStringLiteral("-id3v2_version"), QStringLiteral("3"), QStringLiteral("-write_id3v1"),
                QStringLiteral("1"), QStringLiteral("-metadata"), QStringLiteral("title=Old Title"),
                QStringLiteral("-metadata"), QStringLiteral("artist=Band"), path});
        if (!ffmpeg.waitForFinished(120000 * testsupport::slowdown()) || ffmpeg.exitCode() != 0)
            return {};
        return path;
    }
    QString plain = fx::makeMp3(dir, QStringLiteral("own.mp3"), 2.0);
    if (plain.isEmpty())
        return {};
    cMP3ID3v2 tag;
    tag.setMP3File(plain);
    tag.setTitle(QStringLiteral("Old Title"));
    tag.setArtist(QStringLiteral("Band"));
    tag.Update();
    return plain;
}

struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    // Saved by this process (root), or by a child running as `nobody` with `childGroup`.
    bool asNobody;
    gid_t childGroup;
};

struct Identity {
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    QByteArray xattr;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_ino, st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), st.st_nlink, xattrOf(path)};
}

std::ostream& operator<<(std::ostream& out, const Identity& id)
{
    return out << "inode " << id.inode << " owner " << id.owner << ':' << id.group << " mode 0" << std::oct << id.mode
               << std::dec << " links " << id.links << " xattr \"" << id.xattr.constData() << '"';
}

class TagSaveIdentity : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to give the files other owners";
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            GTEST_SKIP() << "ffmpeg or ffprobe missing";
        // A folder every account can reach: the private test folders are closed to others.
        m_root = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/orvalen-identity-XXXXXX"));
        ASSERT_TRUE(m_root->isValid());
        ::chmod(QFile::encodeName(m_root->path()).constData(), 0755);
    }
    void TearDown() override
    {
        if (m_root)
            QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("u+w"), m_root->path()});
    }

    // Runs the save as `nobody` in a child of this test program; false when it cannot be run.
    bool saveAsNobody(const QString& path, const QString& title, Route route, gid_t group, QString* output)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            return false;
        const QString home = m_root->filePath(QStringLiteral("nobody-home"));
        for (const char* sub : {"", "/runtime", "/config", "/data"}) {
            const QByteArray folder = QFile::encodeName(home) + sub;
            ::mkdir(folder.constData(), 0700);
            if (::chown(folder.constData(), kNobody, kNogroup) != 0)
                return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), path + u'\n' + title + u'\n' + QString::number(int(route)));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("ORVALEN_CONFIG_DIR"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("ORVALEN_DATA_DIR"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(kNobody), QStringLiteral("--regid=%1").arg(kNogroup),
                QStringLiteral("--groups=%1").arg(group), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                QStringLiteral("--gtest_filter=TagSaveChild.*")});
        const bool finished = child.waitForFinished(120000 * testsupport::slowdown());
        *output = QString::fromLocal8Bit(child.readAll());
        return finished && child.exitCode() == 0 && output->contains(QStringLiteral("[  PASSED  ] 1 test"));
    }

    std::unique_ptr<QTemporaryDir> m_root;
};

TEST_F(TagSaveIdentity, ASaveKeepsTheFileItsOwnerModeLinksAndAudio)
{
    const Case cases[] = {
        {"root, another account's 0444 file", 0444, kOtherUid, kOtherGid, false, 0},
        {"root, another account's 0600 file", 0600, kOtherUid, kOtherGid, false, 0},
        {"root, another account's 0644 file", 0644, kOtherUid, kOtherGid, false, 0},
        {"root, another account's 0664 file", 0664, kOtherUid, kOtherGid, false, 0},
        {"user, own 0444 file", 0444, kNobody, kNogroup, true, kNogroup},
        {"user, own 0644 file", 0644, kNobody, kNogroup, true, kNogroup},
        {"user, another account's 0664 file, group member", 0664, kOtherUid, kOtherGid, true, kOtherGid},
    };
    QTemporaryDir origins;
    ASSERT_TRUE(origins.isValid());
    int made = 0;
    int asUser = 0;
    for (bool ffmpegTag : {false, true}) {
        const QString origin = makeOrigin(origins, ffmpegTag);
        ASSERT_FALSE(origin.isEmpty());
        const QByteArray originBytes = fx::readFile(origin);
        for (Route route : {Route::SongWindow, Route::TagEditor}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(
                    QStringLiteral("%1, %2 file, %3")
                        .arg(QLatin1String(c.name), ffmpegTag ? QStringLiteral("ffmpeg's") : QStringLiteral("own"),
                            QLatin1String(routeName(route)))
                        .toStdString());
                // The song in a folder its saver cannot write, with a second link in another.
                const QString folder = m_root->filePath(QStringLiteral("case%1").arg(++made));
                const QString links = folder + QStringLiteral("-links");
                ASSERT_TRUE(QDir().mkpath(folder));
                ASSERT_TRUE(QDir().mkpath(links));
                const QString song = folder + QStringLiteral("/Song.mp3");
                const QString second = links + QStringLiteral("/Second name.mp3");
                {
                    QFile file(song);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    file.write(originBytes);
                }
                const QByteArray name = QFile::encodeName(song);
                ASSERT_EQ(::setxattr(name.constData(), kXattrName, kXattrValue.constData(), kXattrValue.size(), 0), 0);
                ASSERT_EQ(::chown(name.constData(), c.owner, c.group), 0);
                ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
                ASSERT_EQ(::link(name.constData(), QFile::encodeName(second).constData()), 0);
                ::chmod(QFile::encodeName(folder).constData(), 0555);
                const Identity before = identityOf(song);
                const QByteArray audioBefore = audioOf(song);
                ASSERT_FALSE(audioBefore.isEmpty());

                const QString title = QStringLiteral("New %1").arg(made);
                if (c.asNobody) {
                    QString output;
                    if (!saveAsNobody(song, title, route, c.childGroup, &output)) {
                        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                            continue; // no way to be an ordinary account here
                        ADD_FAILURE() << "the save as an ordinary account failed:\n" << output.toStdString();
                        continue;
                    }
                    ++asUser;
                } else {
                    EXPECT_EQ(saveThroughWindow(song, title, route), QStringList());
                }

                EXPECT_EQ(identityOf(song), before);
                EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                    QStringList {QStringLiteral("Song.mp3")});
                EXPECT_EQ(fx::readFile(second), fx::readFile(song));
                EXPECT_EQ(audioOf(song), audioBefore);
                EXPECT_EQ(fx::ffprobeTitle(song), title);
                cMP3ID3v2 tag;
                tag.setMP3File(song);
                EXPECT_EQ(tag.Title(), title);
                EXPECT_EQ(tag.Artist(), QStringLiteral("Band"));
            }
        }
    }
    std::cout << made << " saves checked, " << asUser << " of them as an ordinary account" << std::endl;
}

// Run by the test above as an ordinary account; does nothing in a normal run.
TEST(TagSaveChild, SavesAsTold)
{
    const QStringList order = qEnvironmentVariable(kChildVariable).split(u'\n');
    if (order.size() != 3)
        GTEST_SKIP() << "runs only as a child of TagSaveIdentity";
    const QStringList shown = saveThroughWindow(order.at(0), order.at(1), Route(order.at(2).toInt()));
    EXPECT_EQ(shown, QStringList());
}

} // namespace
} // namespace songtest
