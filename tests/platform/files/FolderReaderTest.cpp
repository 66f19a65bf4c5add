// A folder's entries read one folder after another into one buffer: every entry once, with its
// type, however many buffers' worth the folder holds.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>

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
