// The data folder's one owner: who holds it, what another copy learns about the holder, and
// that the folder is free again once the holder is gone.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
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

// A lock file that is not the user's is another account's claim, whether this process could
// open and lock it or not: the folder is reported taken, with the reason, and the file is not
// written.
TEST(DataFolderLock, ALockFileOfAnotherAccountIsTaken)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QLatin1String(DataFolderLock::kFileName));
    for (const int mode : {0600, 0644}) {
        SCOPED_TRACE(mode);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("runtime /run/user/65534\nkey /home/other/.config/orvalen\n");
        f.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode_t(mode)), 0);
        if (::chown(QFile::encodeName(file).constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "only a privileged test can give a file to another account";
        DataFolderLock lock;
        EXPECT_EQ(lock.take(dir.path(), {QStringLiteral("/tmp/me"), QStringLiteral("/home/me")}), State::Taken);
        EXPECT_TRUE(lock.errorString().contains(QStringLiteral("another account"))) << lock.errorString().toStdString();
        EXPECT_EQ(DataFolderLock::owner(dir.path(), 0)->key, QStringLiteral("/home/other/.config/orvalen"));
    }
}
