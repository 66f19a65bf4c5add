// A folder's entries read one folder after another into one buffer: every entry once, with its
// type, however many buffers' worth the folder holds; a walk down a tree opening each folder
// inside the one above it; and what an entry is, asked of the folder it lies in.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FolderReader.h"

using platform::files::FolderReader;

namespace {

std::map<std::string, FolderReader::Type> listed(FolderReader& reader, const QString& folder)
{
    std::map<std::string, FolderReader::Type> entries;
    if (!reader.open(QFile::encodeName(folder).constData()))
        return entries;
    FolderReader::Entry entry;
    while (reader.next(entry))
        EXPECT_TRUE(entries.emplace(entry.name, entry.type).second) << "twice: " << entry.name;
    return entries;
}

} // namespace

TEST(FolderReaderTest, EveryEntryOnceWithItsTypeAcrossManyBuffers)
{
    const QTemporaryDir dir;
    const QString root = dir.path();
    // Some 3,000 long names: many times what one read takes.
    constexpr int kFiles = 3000;
    const QString padding(80, QLatin1Char('x'));
    for (int i = 0; i < kFiles; ++i) {
        QFile file(root + QStringLiteral("/%1 %2.mp3").arg(i).arg(padding));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Sub")));
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral(".hidden")));
    ASSERT_EQ(symlink("Sub", QFile::encodeName(root + QStringLiteral("/link")).constData()), 0);

    FolderReader reader;
    // Twice with the same reader: the second folder starts afresh.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto entries = listed(reader, root);
        EXPECT_EQ(entries.size(), size_t(kFiles + 3));
        EXPECT_EQ(entries.count("."), 0u);
        EXPECT_EQ(entries.count(".."), 0u);
        const auto type = [&](const char* name) {
            const auto it = entries.find(name);
            return it == entries.end() ? FolderReader::Type::Other : it->second;
        };
        EXPECT_EQ(type("Sub"), FolderReader::Type::Folder);
        EXPECT_EQ(type(".hidden"), FolderReader::Type::Folder);
        EXPECT_EQ(type("link"), FolderReader::Type::Link);
        EXPECT_EQ(type(qPrintable(QStringLiteral("2999 %1.mp3").arg(padding))), FolderReader::Type::File);
        EXPECT_TRUE(listed(reader, root + QStringLiteral("/Sub")).empty());
    }
}

TEST(FolderReaderTest, WhatCannotBeListedGivesNothing)
{
    const QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/song.mp3"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FolderReader reader;
    FolderReader::Entry entry;
    for (const QString& path : {dir.path() + QStringLiteral("/missing"), file.fileName()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(reader.open(QFile::encodeName(path).constData()));
        EXPECT_FALSE(reader.next(entry));
    }
}

TEST(FolderReaderTest, AWalkOpensEachFolderInsideTheOneAboveIt)
{
    const QTemporaryDir dir;
    const QString top = dir.path() + QStringLiteral("/top");
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/A/B/C")));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/Other")));
    ASSERT_EQ(symlink("A", QFile::encodeName(top + QStringLiteral("/link")).constData()), 0);
    FolderReader reader;
    FolderReader::Entry entry;
    ASSERT_TRUE(reader.open(QFile::encodeName(top).constData()));
    ASSERT_TRUE(reader.openSub(1, "A", ""));
    // Moved away under the walk: the folders it holds still lead down, where the whole paths
    // it was given lead nowhere any more.
    const QString moved = dir.path() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().rename(top, moved));
    ASSERT_TRUE(reader.openSub(2, "B", QFile::encodeName(top + QStringLiteral("/A/B")).constData()));
    ASSERT_TRUE(reader.next(entry));
    EXPECT_STREQ(entry.name, "C");
    EXPECT_EQ(entry.type, FolderReader::Type::Folder);
    EXPECT_FALSE(reader.next(entry));
    // A sibling higher up is opened in the folder held at its own level.
    EXPECT_TRUE(reader.openSub(1, "Other", ""));
    // A symbolic link is never entered, whatever it points at.
    EXPECT_FALSE(reader.openSub(1, "link", ""));
    EXPECT_FALSE(reader.openSub(1, "missing", ""));
    // Where no folder above is held, the whole path serves.
    EXPECT_TRUE(reader.openSub(3, "C", QFile::encodeName(moved + QStringLiteral("/A/B/C")).constData()));
}

TEST(FolderReaderTest, EntriesAreToldOfTheFolderLastStartedOn)
{
    const QTemporaryDir dir;
    const QString root = dir.path();
    const QByteArray nativeRoot = QFile::encodeName(root);
    QFile song(root + QStringLiteral("/song.mp3"));
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.close();
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("Sub")));
    for (const auto& [target, link] : {std::pair {"song.mp3", "toSong"}, {"Sub", "toSub"}, {"gone", "dangling"}})
        ASSERT_EQ(symlink(target, (nativeRoot + '/' + link).constData()), 0);
    ASSERT_EQ(mkfifo((nativeRoot + "/pipe.mp3").constData(), 0600), 0);

    FolderReader reader;
    ASSERT_TRUE(reader.open(nativeRoot.constData()));
    // Read to its end first: the folder stays open for the questions until the next start.
    FolderReader::Entry entry;
    while (reader.next(entry)) { }
    const struct {
        const char* name;
        FolderReader::Type type;
        bool regularFile;
    } cases[] = {
        {"song.mp3", FolderReader::Type::File, true},
        {"Sub", FolderReader::Type::Folder, false},
        {"toSong", FolderReader::Type::Link, true},
        {"toSub", FolderReader::Type::Link, false},
        {"dangling", FolderReader::Type::Link, false},
        {"pipe.mp3", FolderReader::Type::Other, false},
        {"missing", FolderReader::Type::Unknown, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader.typeOf(c.name), c.type);
        EXPECT_EQ(reader.isRegularFile(c.name), c.regularFile);
    }
    // Of another folder once that is started on.
    ASSERT_TRUE(reader.openSub(1, "Sub", ""));
    EXPECT_EQ(reader.typeOf("song.mp3"), FolderReader::Type::Unknown);
}
