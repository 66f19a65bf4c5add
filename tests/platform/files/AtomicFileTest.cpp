// Files replaced in one step: what is on the disk after a write that worked and after one
// that did not.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/UserFolders.h"

using platform::files::AtomicWriteOptions;
using platform::files::AtomicWriteResult;
using platform::files::Producer;
using platform::files::writeAtomically;
using platform::files::WritePiece;

namespace {

// A file that cannot be opened gives a marker text, so a missing target never compares equal to an
// empty or expected one.
QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The return type has to stay void, because the ASSERT_ macros leave by a plain return. The mode
// is set with chmod after closing, since the mode a file is created with is cut by the umask and
// chmod's is not.
void put(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// lstat reports a link itself, not what it points at. The mask drops the file type bits: 0100644
// becomes 0644. A path that cannot be looked up gives 0.
mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whatever a writer left in the folder besides the files the test put there.
QStringList leftOvers(const QString& folder, const QStringList& expected)
{
    // Hidden brings in names that start with a dot, and System brings in dangling links and pipes,
    // so a temporary of either kind would show up.
    QStringList found = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : expected)
        found.removeAll(name);
    return found;
}

// The umask belongs to the whole process, so the old one is put back when the scope ends, also
// when an ASSERT_ returns early. Copies are barred because each would restore it again.
class Umask022 {
public:
    // umask() sets the new mask and returns the previous one, so this one call also saves what the
    // destructor needs.
    Umask022()
        : m_old(::umask(022))
    {
    }
    ~Umask022() { ::umask(m_old); }
    Umask022(const Umask022&) = delete;
    Umask022& operator=(const Umask022&) = delete;

private:
    mode_t m_old;
};

} // namespace

TEST(AtomicFile, WritesThatWorkLeaveTheNewContentsAndNothingElse)
{
    struct Case {
        const char* name;
        std::optional<mode_t> oldMode; // none: no file there before
        AtomicWriteOptions options;
        mode_t expectedMode;
    };
    AtomicWriteOptions privateNew;
    privateNew.newFileMode = 0600;
    AtomicWriteOptions forced = privateNew;
    forced.keepPermissions = false;
    // The third row asks for 0600 but expects the old file's 0640, which is neither the asked mode
    // nor 0644, so it can only have come from the replaced file. The last row differs from it in
    // having keepPermissions off, and there the 0600 copied from privateNew wins.
    const Case cases[] = {
        {"a new file gets the default mode less the umask", std::nullopt, {}, 0644},
        {"a new file gets the mode asked for", std::nullopt, privateNew, 0600},
        {"a replaced file keeps its own mode", 0640, privateNew, 0640},
        {"a replaced file gets the asked mode when told not to keep its own", 0644, forced, 0600},
    };
    // The first row depends on this mask: under 077, for example, a new file could not end up as
    // 0644.
    const Umask022 umaskGuard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("target.txt"));
        // The old text is longer on purpose: writing over it without cutting the file would leave
        // its tail behind "new\n".
        if (c.oldMode)
            put(file, "old contents that are longer than the new ones\n", *c.oldMode);
        const AtomicWriteResult result = writeAtomically(file, QByteArrayView("new\n"), c.options);
        ASSERT_TRUE(result.ok) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.isEmpty());
        EXPECT_EQ(contentsOf(file), QByteArray("new\n"));
        EXPECT_EQ(modeOf(file), c.expectedMode);
        struct stat st { };
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The inode ties the returned stat data to the file now found under the name, rather than
        // to the one it replaced.
        EXPECT_EQ(result.written.st_ino, st.st_ino) << "the result names the file now in place";
        EXPECT_EQ(result.written.st_size, st.st_size);
        EXPECT_EQ(leftOvers(dir.path(), {QStringLiteral("target.txt")}), QStringList {});
    }
}

TEST(AtomicFile, AWriteThatFailsKeepsTheOldFileAndSaysWhy)
{
    struct Case {
        const char* name;
        std::function<QString(const QString& folder)> prepare; // gives the path to write
        Producer produce;
        const char* reasonHas;
    };
    // Succeeds whenever the write does, so in the rows that use it the failure has to come from
    // the path.
    const Producer good = [](const WritePiece& write, QString&) { return write("new", 3); };
    const Case cases[] = {
        {"the producer gives up with its own reason",
            [](const QString& folder) { return folder + QStringLiteral("/target.txt"); },
            [](const WritePiece& write, QString& reason) {
                // Hands over all 10 bytes before giving up, so the failure comes after data has
                // already been passed on. The reason set next must reach the result.
                write("half of it", 10);
                reason = QStringLiteral("the source went away");
                return false;
            },
            "the source went away"},
        {"the producer gives up without a reason",
            [](const QString& folder) { return folder + QStringLiteral("/target.txt"); },
            [](const WritePiece&, QString&) { return false; }, "could not be made"},
        {"the folder does not exist",
            [](const QString& folder) { return folder + QStringLiteral("/missing/target.txt"); }, good,
            "No such file or directory"},
        {"a folder is in the file's place",
            [](const QString& folder) {
                QDir(folder).mkdir(QStringLiteral("target.txt"));
                return folder + QStringLiteral("/target.txt");
            },
            good, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = c.prepare(dir.path());
        // Only the two producer rows get an old file. In the others put() would fail, as the
        // parent folder is missing or a folder holds the name.
        if (!QFileInfo(path).isDir() && QFileInfo(path).absoluteDir().exists())
            put(path, "old\n");
        // Taken after the setup, so the old file or the folder in its place counts as expected and
        // only what the write adds is reported.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const AtomicWriteResult result = writeAtomically(path, c.produce);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(bool(result));
        EXPECT_TRUE(result.reason.contains(QLatin1String(c.reasonHas))) << result.reason.toStdString();
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(contentsOf(path), QByteArray("old\n"));
        }
        EXPECT_EQ(leftOvers(dir.path(), before), QStringList {}) << "no temporary file stays behind";
    }
}

// The real file lies in a subfolder and the link above it, so the two names can be checked apart
// after one write through the link.
TEST(AtomicFile, LinksAreFollowedUnlessTheCallerSaysNo)
{
    struct Case {
        const char* name;
        bool followLinks;
        bool linkStays;
    };
    const Case cases[] = {
        {"followed: the file the link names is replaced, the link stays", true, true},
        {"not followed: the link itself is replaced by the new file", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QStringLiteral("real"));
        const QString real = dir.filePath(QStringLiteral("real/settings.txt"));
        const QString link = dir.filePath(QStringLiteral("settings.txt"));
        put(real, "old\n");
        ASSERT_TRUE(QFile::link(real, link));
        AtomicWriteOptions options;
        options.followLinks = c.followLinks;
        const AtomicWriteResult result = writeAtomically(link, QByteArrayView("new\n"), options);
        ASSERT_TRUE(result.ok) << result.reason.toStdString();
        EXPECT_EQ(QFileInfo(link).isSymLink(), c.linkStays);
        EXPECT_EQ(contentsOf(link), QByteArray("new\n"));
        // Reading through the link gives the new bytes in both rows. The real file tells them
        // apart: new when the link was followed, still old when the link itself was replaced.
        EXPECT_EQ(contentsOf(real), c.linkStays ? QByteArray("new\n") : QByteArray("old\n"));
        EXPECT_EQ(leftOvers(dir.path(), {QStringLiteral("real"), QStringLiteral("settings.txt")}), QStringList {});
    }
}

TEST(AtomicFile, AGivenTemporaryNameIsUsedAndGoneAfterwards)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("user.reg"));
    AtomicWriteOptions options;
    options.temporaryPath = file + QStringLiteral(".tmp-mine");
    // Starts false, so a producer that is never called fails the test too. The temporary can only
    // be seen from inside the producer, as it must be gone once the call returns.
    bool sawTemporary = false;
    const AtomicWriteResult result = writeAtomically(
        file,
        [&](const WritePiece& write, QString&) {
            sawTemporary = QFileInfo::exists(options.temporaryPath);
            return write("x", 1);
        },
        options);
    ASSERT_TRUE(result.ok) << result.reason.toStdString();
    EXPECT_TRUE(sawTemporary);
    EXPECT_FALSE(QFileInfo::exists(options.temporaryPath));
    EXPECT_EQ(contentsOf(file), QByteArray("x"));
}

// Runs each row for both folders, setting the two variables before asking. The answer has to
// follow the environment at the time of each call: one remembered from the first row would fail
// the second.
TEST(UserFolders, OverridesThenAbsoluteBaseFoldersThenTheHomeFolder)
{
    struct Case {
        const char* name;
        const char* overrideValue; // nullptr: unset
        const char* xdgValue;
        QString expected; // empty: the default under the home folder
    };
    // The override is taken as it stands, while a base folder gets the program's name added:
    // "/x/base" becomes "/x/base/orvalen". The first row sets both, to show which one wins.
    const Case cases[] = {
        {"the override wins", "/srv/orvalen-here", "/x/base", QStringLiteral("/srv/orvalen-here")},
        {"an absolute base folder", nullptr, "/x/base", QStringLiteral("/x/base/orvalen")},
        {"an empty base folder means the default", nullptr, "", QString()},
        {"a relative base folder is ignored", nullptr, "relative/base", QString()},
        {"nothing set", nullptr, nullptr, QString()},
    };
    struct Folder {
        const char* name;
        const char* overrideVariable;
        const char* xdgVariable;
        QString homeDefault;
        std::function<QString()> ask;
    };
    const Folder folders[] = {
        {"settings", "ORVALEN_CONFIG_DIR", "XDG_CONFIG_HOME", QStringLiteral("/.config/orvalen"),
            platform::files::settingsFolder},
        {"data", "ORVALEN_DATA_DIR", "XDG_DATA_HOME", QStringLiteral("/.local/share/orvalen"),
            platform::files::dataFolder},
    };
    for (const Folder& folder : folders) {
        const QByteArray savedOverride = qgetenv(folder.overrideVariable);
        const QByteArray savedXdg = qgetenv(folder.xdgVariable);
        // qgetenv gives an empty array both for an unset variable and for an empty one, so whether
        // it was set is kept separately for the restore.
        const bool hadOverride = qEnvironmentVariableIsSet(folder.overrideVariable);
        const bool hadXdg = qEnvironmentVariableIsSet(folder.xdgVariable);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(folder.name) + ": " + c.name);
            // A null value removes the variable, while "" leaves it set but empty. The third row
            // needs that difference.
            auto set = [](const char* variable, const char* value) {
                if (value)
                    qputenv(variable, value);
                else
                    qunsetenv(variable);
            };
            set(folder.overrideVariable, c.overrideValue);
            set(folder.xdgVariable, c.xdgValue);
            const QString expected = c.expected.isEmpty() ? QDir::homePath() + folder.homeDefault : c.expected;
            EXPECT_EQ(folder.ask(), expected);
        }
        // Reached on every pass because the rows above use EXPECT_, which does not return. An
        // ASSERT_ there could skip this and leave changed variables to later tests.
        if (hadOverride)
            qputenv(folder.overrideVariable, savedOverride);
        else
            qunsetenv(folder.overrideVariable);
        if (hadXdg)
            qputenv(folder.xdgVariable, savedXdg);
        else
            qunsetenv(folder.xdgVariable);
    }
}
