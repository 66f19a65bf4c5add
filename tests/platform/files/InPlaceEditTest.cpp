#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace
