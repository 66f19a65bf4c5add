#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "FileSystemKinds.h"
#include "platform/files/InPlaceEdit.h"

namespace {

using platform::files::EditWrite;
using platform::files::InPlaceEdit;
using platform::files::InPlaceEditOptions;

QByteArray numbered(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every way an edit goes, each checked against the bytes it must give, the same inode, and the
// count of bytes written into the file.
TEST(InPlaceEdit, EditsTheFileWhereItLies)
{
    struct Case {
        const char* name;
        qint64 size;
        InPlaceEdit edit;
        bool insertRange;
        qint64 expectedWritten; // -1: not checked
    };
    const QByteArray head(5000, 'h');
    const Case cases[] = {
        {"a write over the start", 100000, {-1, 0, {{0, QByteArray(3000, 't')}}}, true, 3000},
        {"a write over the end and one appended", 100000,
            {-1, 0, {{100000 - 128, QByteArray(128, 'e')}, {100000, QByteArray(128, 'a')}}}, true, 256},
        {"room inserted by the file system", 3 * 1024 * 1024, {-1, 8192, {{0, head}}}, true, -1},
        {"room made by moving the bytes up", 3 * 1024 * 1024 + 17, {-1, 4096, {{0, head.left(4096)}}}, false,
            3 * 1024 * 1024 + 17 + 4096},
        {"room of an odd size", 70000, {-1, 1000, {{0, QByteArray(1000, 'o')}}}, true, 71000},
        {"an empty file grows", 0, {-1, 4096, {{0, QByteArray(4096, 'z')}}}, true, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QTemporaryDir journal;
        const QString path = dir.filePath(QStringLiteral("song.mp3"));
        const QByteArray old = numbered(c.size);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        struct stat before { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

        QByteArray expected = QByteArray(c.edit.growAtStart, '\0') + old;
        for (const EditWrite& write : c.edit.writes) {
            if (write.offset + write.bytes.size() > expected.size())
                expected.resize(write.offset + write.bytes.size());
            expected.replace(write.offset, write.bytes.size(), write.bytes);
        }
        InPlaceEditOptions options;
        options.journalFolder = journal.path();
        options.allowInsertRange = c.insertRange;
        const platform::files::InPlaceEditResult result = platform::files::editInPlace(path, c.edit, options);
        ASSERT_TRUE(result) << result.reason.toStdString();
        EXPECT_TRUE(contents(path) == expected);
        struct stat after { };
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.expectedWritten >= 0) {
            EXPECT_EQ(result.bytesWritten, c.expectedWritten);
        }
        EXPECT_TRUE(QDir(journal.path()).isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("song.mp3")});
    }
}

TEST(InPlaceEdit, RefusesWhatWouldHarmTheFileAndLeavesItAsItWas)
{
    QTemporaryDir dir;
    QTemporaryDir journal;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray old = numbered(10000);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    InPlaceEditOptions options;
    options.journalFolder = journal.path();
    struct Case {
        const char* name;
        QString path;
        InPlaceEdit edit;
    };
    const Case cases[] = {
        {"a write past the end leaves a gap", path, {-1, 0, {{10001, "x"}}}},
        {"the file changed size since the plan", path, {9999, 0, {{0, "x"}}}},
        {"no such file", dir.filePath(QStringLiteral("missing.mp3")), {-1, 0, {{0, "x"}}}},
        {"a folder", dir.path(), {-1, 0, {{0, "x"}}}},
        {"two writes over the same bytes", path, {-1, 0, {{0, "abc"}, {2, "x"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::files::InPlaceEditResult result = platform::files::editInPlace(c.path, c.edit, options);
        EXPECT_FALSE(result);
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_EQ(contents(path), old);
        EXPECT_TRUE(QDir(journal.path()).isEmpty());
    }
}

// A record that was never finished being written, or is not whole, is removed without touching
// any file.
TEST(InPlaceEdit, BrokenRecordsAreRemovedAtTheNextStart)
{
    QTemporaryDir journal;
    for (const char* name : {"1-2.edit.tmp", "3-4.edit"}) {
        QFile file(journal.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ORVEDIT1 and then nothing whole");
    }
    EXPECT_EQ(platform::files::finishInterruptedEdits(journal.path()), 0);
    EXPECT_TRUE(QDir(journal.path()).isEmpty());
}

const char* const kChildVariable = "ORVALEN_EDIT_KILL_CHILD";
constexpr qint64 kOldSize = 300017;
constexpr qint64 kGrowth = 8192;

// The edit the tests below kill, shaped like a tag save: the room at the start (`growth` bytes
// more than the file had, or none) written whole, and the last bytes rewritten.
InPlaceEdit tagSaveEdit(qint64 growth)
{
    return {kOldSize, growth, {{0, QByteArray(kGrowth, 'n')}, {kOldSize + growth - 128, QByteArray(128, 't')}}};
}

QByteArray afterTheEdit(const QByteArray& old, qint64 growth)
{
    QByteArray bytes = QByteArray(growth, '\0') + old;
    bytes.replace(0, kGrowth, QByteArray(kGrowth, 'n'));
    bytes.replace(bytes.size() - 128, 128, QByteArray(128, 't'));
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

// Run by the test below in a child process, which the edit kills; does nothing in a normal run.
TEST(InPlaceEditChild, EditsUntilKilled)
{
    const QStringList args = qEnvironmentVariable(kChildVariable).split(u'|');
    if (args.size() != 5)
        GTEST_SKIP() << "runs only as a child of InPlaceEdit";
    InPlaceEditOptions options;
    options.journalFolder = args.at(1);
    options.allowInsertRange = args.at(2) == QStringLiteral("1");
    options.killAfterBytes = args.at(3).toLongLong();
    platform::files::editInPlace(args.at(0), tagSaveEdit(args.at(4).toLongLong()), options);
}

// An edit killed at points of its writes, the room inserted by the file system, the bytes moved
// up, or no room made: the next start completes it on the file as the edit left it, and leaves
// alone a file changed meanwhile: put back, cut short, replaced, or changed where the edit
// writes. Where the file grows, also a file changed by one byte the edit never writes; where it
// does not, the edit's own bytes alone are checked (no whole-file fingerprint on every save), and
// the other change stays beside them.
TEST(InPlaceEdit, AKilledEditIsCompletedOnlyOnTheFileAsItLeftIt)
{
    QTemporaryDir dir;
    QTemporaryDir journal;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    const QByteArray old = numbered(kOldSize);
    auto flipByte = [&](qint64 at) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(at);
        const char byte = file.peek(1).at(0);
        file.write(QByteArray(1, char(byte ^ 0x40)));
    };
    constexpr qint64 kNotWritten = kOldSize / 2 + 1;

    struct Meanwhile {
        const char* name;
        std::function<void()> change; // empty: nothing happens
        bool outsideTheWrites = false;
    };
    const Meanwhile meanwhiles[] = {{"nothing", {}}, {"put back from a copy", [&] { writeFile(path, old); }},
        {"one byte the edit never writes changed", [&] { flipByte(kNotWritten); }, true},
        {"the last byte changed", [&] { flipByte(QFileInfo(path).size() - 1); }},
        {"cut short", [&] { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() - 1)); }},
        {"replaced by another file", [&] {
             ASSERT_TRUE(QFile::remove(path));
             writeFile(path, numbered(kOldSize + 5));
         }}};
    struct Way {
        const char* name;
        bool insertRange;
        qint64 growth;
        qint64 total; // bytes the edit writes into the file
    };
    QList<Way> ways
        = {{"bytes moved up", false, kGrowth, kOldSize + kGrowth + 128}, {"no room made", true, 0, kGrowth + 128}};
    if (testsupport::insertsRoom(dir.path())) {
        ways.append({"room inserted", true, kGrowth, kGrowth + 128});
    } else {
        std::cout << "this file system inserts no room: only the way that moves the bytes is tested" << std::endl;
    }
    for (const Way& way : ways) {
        const QByteArray done = afterTheEdit(old, way.growth);
        // Nothing of the edit is in the file before its first byte, unless the file system
        // inserted the room.
        const bool roomInserted = way.insertRange && way.growth > 0;
        const qint64 points[] = {0, 1, way.total / 3, way.total - 128 - kGrowth / 2, way.total - 64, way.total};
        for (const qint64 killAfter : points) {
            for (const Meanwhile& meanwhile : meanwhiles) {
                SCOPED_TRACE(std::string(way.name) + ", killed after " + std::to_string(killAfter) + " bytes, then "
                    + meanwhile.name);
                writeFile(path, old);
                QProcess child;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert(QString::fromLatin1(kChildVariable),
                    QStringList {path, journal.path(), way.insertRange ? QStringLiteral("1") : QStringLiteral("0"),
                        QString::number(killAfter), QString::number(way.growth)}
                        .join(u'|'));
                child.setProcessEnvironment(env);
                child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InPlaceEditChild.EditsUntilKilled")});
                ASSERT_TRUE(child.waitForFinished(120000));
                ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << "the edit was not killed";
                ASSERT_FALSE(QDir(journal.path()).isEmpty()) << "no record of the killed edit";

                if (meanwhile.change)
                    meanwhile.change();
                const QByteArray before = contents(path);
                const int completed = platform::files::finishInterruptedEdits(journal.path());
                EXPECT_TRUE(QDir(journal.path()).isEmpty());
                if (killAfter == 0 && !roomInserted) {
                    // Killed before its first byte: nothing to complete, the file left as it is.
                    EXPECT_EQ(completed, 0);
                    EXPECT_TRUE(contents(path) == before);
                } else if (meanwhile.outsideTheWrites && way.growth == 0) {
                    QByteArray expected = done;
                    expected[kNotWritten] = before.at(kNotWritten);
                    EXPECT_EQ(completed, 1);
                    EXPECT_TRUE(contents(path) == expected) << "the edit was not completed beside the change";
                } else if (meanwhile.change) {
                    EXPECT_EQ(completed, 0);
                    EXPECT_TRUE(contents(path) == before) << "the record wrote into a file it did not leave";
                } else {
                    EXPECT_EQ(completed, 1);
                    EXPECT_TRUE(contents(path) == done) << "the edit was not completed";
                }
            }
        }
    }
}
