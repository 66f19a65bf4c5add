// The journal beside a large settings file, after what users and their tools do to the settings
// folder: copies, backups put back, attributes changed, the file replaced. Real tools do it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "RegistryTestFiles.h"
#include "platform/registry/RegistryStore.h"

using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;
namespace reg = registrytest;

namespace {

// About 2 MB, the program's key first with KeepOnTop on; `machine` (four letters) tells two
// such files of one size apart, and `old` adds two values that a later version of it drops.
QByteArray twoMegabytes(const QByteArray& machine, bool old)
{
    QByteArray out = reg::kHeader + "\n" + reg::kKeyLine + "\"KeepOnTop\"=\"1\"\n\"Machine\"=\"" + machine + "\"\n";
    if (old)
        out += "\"Old1\"=\"x\"\n\"Old2\"=\"y\"\n";
    for (int key = 0; out.size() < 2 * 1024 * 1024; ++key) {
        out += "\n[HKEY_CURRENT_USER\\Software\\Other\\List" + QByteArray::number(key) + "]\n";
        for (int i = 0; i < 20; ++i)
            out += "\"Song" + QByteArray::number(i) + "\"=\"/home/user/Music/" + QByteArray::number(key) + " - "
                + QByteArray::number(i) + ".mp3\"\n";
    }
    return out;
}

QStringList setAside(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("user.reg.changes.unmatched-*")}, QDir::Files | QDir::Hidden);
}

// A time with a part of a second, as file systems keep it and a tar archive does not.
struct timespec hoursAgo(int hours)
{
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec - hours * 3600, 123456789};
}

// Runs one of the user's tools to its end; its output is shown when it fails.
void run(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    ASSERT_TRUE(tool.waitForFinished(-1)) << program.toStdString() << " did not run";
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(tool.exitCode(), 0) << (program + u' ' + arguments.join(u' ')).toStdString() << ": "
                                  << tool.readAll().toStdString();
}

struct Paths {
    QString folder; // the settings folder
    QString file, journal;
    QString outside; // beside the folder: backups, archives, another machine's folder
    QString older; // the settings file as it was before its last whole write
};

// How the folder came to be: a large file, then a whole write of it, then a change that went to
// the journal beside it. `modified` is the time the file is left with.
struct Generation {
    const char* what;
    std::function<void(const Paths&, const QByteArray& machine, struct timespec modified)> make;
    // Another machine's file is made the same way at this many hours before this one's.
    int otherHoursBefore;
};

const Generation kGenerations[] = {
    {"as this version leaves it",
        [](const Paths& p, const QByteArray& machine, struct timespec modified) {
            reg::writeAll(p.file, twoMegabytes(machine, true));
            RegistryStore program(p.folder);
            ASSERT_TRUE(program.deleteValue(Hive::CurrentUser, reg::kKey, "Old1"));
            if (!p.older.isEmpty())
                run("cp", {"-a", p.file, p.older});
            ASSERT_TRUE(program.deleteValue(Hive::CurrentUser, reg::kKey, "Old2"));
            // Written earlier than now, so that a copy made now is told by its time as well.
            reg::setModified(p.file, modified);
            ASSERT_TRUE(program.setValue(Hive::CurrentUser, reg::kKey, "KeepOnTop", RegistryValue::fromString("0")));
            ASSERT_TRUE(QFile::exists(p.journal));
        },
        // The same size and time: only what the program wrote into each file tells them apart.
        0},
    {"as the version before this one leaves it",
        [](const Paths& p, const QByteArray& machine, struct timespec modified) {
            reg::writeAll(p.file, twoMegabytes(machine, true));
            reg::setModified(p.file, {modified.tv_sec - 3600, 0});
            if (!p.older.isEmpty())
                run("cp", {"-a", p.file, p.older});
            reg::writeAll(p.file, twoMegabytes(machine, false));
            reg::setModified(p.file, modified);
            reg::writeAll(p.journal, reg::earlierJournalStart(p.file) + "\n" + reg::kKeyLine + "\"KeepOnTop\"=\"0\"\n");
        },
        // Files of that version carry nothing of their own: another machine's has another time.
        1},
};

} // namespace

// A journal belongs to its file by what a copy keeps: a copy of the whole folder, a backup put
// back with its folder, a change of the file's mode, links, extended attributes or place keep the
// journal's values; a file written anew (put back from an older copy, another machine's, copied
// over, touched) or gone sets the journal aside with one line on stderr, and the file's own values
// are read. A running copy that held the folder comes to the same values, and the next change
// reads back from a fresh start.
TEST(RegistryJournal, ACopyOfTheFolderOrAChangeOfTheFilesAttributesKeepsTheJournalAndAFileWrittenAnewSetsItAside)
{
    enum class Journal { Applied, SetAside };
    const auto folderCopy = [](const Paths& p) { return p.outside + QStringLiteral("/copy"); };
    const struct Case {
        const char* what;
        // Does it to the folder; the folder the program then reads.
        std::function<QString(const Paths&)> act;
        Journal journal;
        const char* keepOnTop;
    } cases[] = {
        {"cp -a of the folder",
            [&](const Paths& p) {
                run("cp", {"-a", p.folder, folderCopy(p)});
                return folderCopy(p);
            },
            Journal::Applied, "0"},
        {"rsync -a of the folder",
            [&](const Paths& p) {
                run("rsync", {"-a", p.folder + u'/', folderCopy(p) + u'/'});
                return folderCopy(p);
            },
            Journal::Applied, "0"},
        {"tar of the folder, the folder removed and the archive put back",
            [](const Paths& p) {
                const QString archive = p.outside + QStringLiteral("/settings.tar");
                run("tar", {"-cf", archive, "-C", p.folder, "."});
                EXPECT_TRUE(QDir(p.folder).removeRecursively());
                EXPECT_TRUE(QDir().mkpath(p.folder));
                run("tar", {"-xf", archive, "-C", p.folder});
                EXPECT_EQ(reg::modifiedOf(p.file).tv_nsec, 0) << "the archive kept more than whole seconds";
                return p.folder;
            },
            Journal::Applied, "0"},
        {"chmod 600",
            [](const Paths& p) {
                run("chmod", {"600", p.file});
                return p.folder;
            },
            Journal::Applied, "0"},
        {"a hard link",
            [](const Paths& p) {
                run("ln", {p.file, p.outside + QStringLiteral("/link.reg")});
                return p.folder;
            },
            Journal::Applied, "0"},
        {"an extended attribute set",
            [](const Paths& p) {
                run("setfattr", {"-n", "user.backup", "-v", "done", p.file});
                return p.folder;
            },
            Journal::Applied, "0"},
        {"mv away and back",
            [](const Paths& p) {
                const QString away = p.outside + QStringLiteral("/away.reg");
                run("mv", {p.file, away});
                run("mv", {away, p.file});
                return p.folder;
            },
            Journal::Applied, "0"},
        {"the file put back from an older copy",
            [](const Paths& p) {
                run("cp", {"-a", p.older, p.file});
                return p.folder;
            },
            Journal::SetAside, "1"},
        {"the file replaced by another machine's",
            [](const Paths& p) {
                run("cp", {"-a", p.outside + QStringLiteral("/other/user.reg"), p.file});
                return p.folder;
            },
            Journal::SetAside, "1"},
        {"a plain cp over the file from a copy of it",
            [](const Paths& p) {
                const QString same = p.outside + QStringLiteral("/same.reg");
                run("cp", {"-a", p.file, same});
                run("cp", {same, p.file});
                return p.folder;
            },
            Journal::SetAside, "1"},
        {"touch",
            [](const Paths& p) {
                run("touch", {p.file});
                return p.folder;
            },
            Journal::SetAside, "1"},
        {"the file deleted",
            [](const Paths& p) {
                run("rm", {p.file});
                return p.folder;
            },
            Journal::SetAside, "<missing>"},
    };
    for (const Generation& g : kGenerations) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(g.what) + ", " + c.what);
            QTemporaryDir dir;
            Paths p;
            p.outside = dir.path();
            p.folder = dir.filePath(QStringLiteral("orvalen"));
            p.file = p.folder + QStringLiteral("/user.reg");
            p.journal = p.file + QStringLiteral(".changes");
            p.older = dir.filePath(QStringLiteral("older.reg"));
            ASSERT_TRUE(QDir().mkpath(p.folder));
            const struct timespec modified = hoursAgo(2);
            g.make(p, "this", modified);
            const QString otherFolder = dir.filePath(QStringLiteral("other"));
            ASSERT_TRUE(QDir().mkpath(otherFolder));
            g.make({otherFolder, otherFolder + QStringLiteral("/user.reg"),
                       otherFolder + QStringLiteral("/user.reg.changes"), dir.path(), QString()},
                "that", {modified.tv_sec - g.otherHoursBefore * 3600, modified.tv_nsec});
            if (HasFatalFailure())
                return;
            ASSERT_EQ(QFileInfo(otherFolder + QStringLiteral("/user.reg")).size(), QFileInfo(p.file).size());
            const QByteArray journal = reg::readAll(p.journal);
            RegistryStore running(p.folder);
            ASSERT_EQ(reg::text(running, "KeepOnTop"), QStringLiteral("0"));

            const QString folder = c.act(p);
            if (HasFatalFailure())
                return;
            testing::internal::CaptureStderr();
            RegistryStore program(folder);
            EXPECT_EQ(reg::text(program, "KeepOnTop"), QLatin1String(c.keepOnTop));
            EXPECT_EQ(reg::text(running, "KeepOnTop"), QLatin1String(folder == p.folder ? c.keepOnTop : "0"));
            const std::string err = testing::internal::GetCapturedStderr();
            const QStringList aside = setAside(folder);
            if (c.journal == Journal::Applied) {
                EXPECT_EQ(err, std::string());
                EXPECT_EQ(aside, QStringList());
                EXPECT_EQ(reg::readAll(folder + QStringLiteral("/user.reg.changes")), journal);
            } else {
                ASSERT_EQ(aside.size(), 1);
                EXPECT_EQ(reg::readAll(folder + u'/' + aside.first()), journal);
                EXPECT_FALSE(QFile::exists(p.journal));
                EXPECT_EQ(std::count(err.cbegin(), err.cend(), '\n'), 1) << err;
                EXPECT_NE(err.find("set aside as " + QFile::encodeName(folder + u'/' + aside.first()).toStdString()),
                    std::string::npos)
                    << err;
            }

            // The next change, to the journal or a journal of its own, reads back from a fresh start.
            testing::internal::CaptureStderr();
            ASSERT_TRUE(program.createKey(Hive::CurrentUser, reg::kKey));
            ASSERT_TRUE(program.setValue(Hive::CurrentUser, reg::kKey, "KeepOnTop", RegistryValue::fromString("2")));
            RegistryStore fresh(folder);
            EXPECT_EQ(reg::text(fresh, "KeepOnTop"), QStringLiteral("2"));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string());
            EXPECT_EQ(setAside(folder), aside);
        }
    }
}
