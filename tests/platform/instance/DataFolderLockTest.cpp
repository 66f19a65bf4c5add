// The data folder's one owner: who holds it, what another copy learns about the holder, and
// that the folder is free again once the holder is gone.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance/DataFolderLock.h"

using platform::DataFolderLock;
using State = DataFolderLock::State;

TEST(DataFolderLock, OneHolderAtATimeAndTheOthersLearnWhereItIs)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    // Paths may hold blanks, line breaks and percent signs.
    const DataFolderLock::Owner first {QStringLiteral("/run/user/1000"), QStringLiteral("/home/a b/.config/x%41\ny")};
    const DataFolderLock::Owner second {QStringLiteral("/tmp/other"), QStringLiteral("/home/a/.config/orvalen")};

    auto holder = std::make_unique<DataFolderLock>();
    ASSERT_EQ(holder->take(folder, first), State::Owned) << "a missing folder is made";
    DataFolderLock other;
    EXPECT_EQ(other.take(folder, second), State::Taken);
    const auto found = DataFolderLock::owner(folder, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->runtimeFolder, first.runtimeFolder);
    EXPECT_EQ(found->key, first.key);

    // Another process is kept out as well (the lock is the kernel's, not this process's).
    const pid_t child = ::fork();
    if (child == 0) {
        DataFolderLock mine;
        ::_exit(mine.take(folder, second) == State::Taken ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    holder.reset();
    EXPECT_EQ(other.take(folder, second), State::Owned) << "free once its holder is gone";
    EXPECT_EQ(DataFolderLock::owner(folder, 0)->key, second.key) << "the new holder's record replaces the old one";
}

TEST(DataFolderLock, AHalfWrittenOrForeignRecordNamesNoOwner)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QLatin1String(DataFolderLock::kFileName));
    for (const QByteArray& text : {QByteArray("runtime /run/user/1\nkey /home/a/.conf"), QByteArray("key /a\n"),
             QByteArray(), QByteArray(100000, 'x')}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_FALSE(DataFolderLock::owner(dir.path(), 0)) << text.left(40).toStdString();
    }
}
