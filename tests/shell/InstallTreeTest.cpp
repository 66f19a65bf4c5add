// `cmake --install` into a private prefix: the program, its desktop entry, its icons and its
// AppStream description where desktops and packagers look for them, checked by the desktop's
// own validators.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "services/CommonTables.h"
#include "services/DesktopEntry.h"
#include "uiservices/TrayIcon.h"

namespace {

// What one program run leaves behind. The -1 stays when the program does not start, runs past the
// time limit or crashes, so a comparison with 0 fails in each of those cases as well as for an
// ordinary error code.
struct ToolRun {
    int exitCode = -1;
    QString output;
};

// Blocks until the program ends or two minutes (120000 ms) have passed. Whatever it printed up to
// then is returned too, so a failed run can still be explained in the test's message.
ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    // Error output joins standard output, so a tool's complaints reach the output whichever
    // channel it writes them to.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun r;
    // A crashed process also counts as finished, and its exit code means nothing, hence the second
    // condition.
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        r.exitCode = p.exitCode();
    r.output = QString::fromUtf8(p.readAll());
    return r;
}

// The keys of the [Desktop Entry] group.
QMap<QString, QString> desktopEntry(const QString& path)
{
    QFile f(path);
    QMap<QString, QString> keys;
    // An unreadable file gives an empty map, so the caller's comparisons fail on empty values
    // instead of the read stopping the test.
    if (!f.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Each group header switches the reading on or off, so a key of the same name in a later
        // group cannot replace the one wanted here. Only the first '=' separates: "A=b=c" gives
        // the key "A" and the value "b=c".
        if (line.startsWith(QLatin1Char('[')))
            inGroup = line == QLatin1String("[Desktop Entry]");
        else if (inGroup && line.contains(QLatin1Char('=')))
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return keys;
}

// The installation runs once for the whole suite and the tests only read the result, so a test
// that changed the tree would affect those after it.
class InstallTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new QTemporaryDir;
        // The result is only stored here; SetUp checks it, so each test reports a failed
        // installation with cmake's own output.
        s_install = run(QStringLiteral("cmake"),
            {QStringLiteral("--install"), QStringLiteral(ORVALEN_BUILD_DIR), QStringLiteral("--prefix"),
                s_prefix->path()});
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the temporary directory and the installed tree in it.
        delete s_prefix;
        s_prefix = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test inspects a tree that
    // was only partly installed.
    void SetUp() override { ASSERT_EQ(s_install.exitCode, 0) << s_install.output.toStdString(); }

    static QString installed(const QString& relative) { return s_prefix->path() + QLatin1Char('/') + relative; }
    static QString desktopFile()
    {
        return installed(QStringLiteral("share/applications/") + QLatin1String(DesktopEntry::kDesktopId));
    }

    static inline QTemporaryDir* s_prefix = nullptr;
    static inline ToolRun s_install;
};

} // namespace

TEST_F(InstallTree, PutsEveryFileWhereTheDesktopLooks)
{
    const QFileInfo program(installed(QStringLiteral("bin/orvalen")));
    EXPECT_TRUE(program.isFile() && program.isExecutable());
    EXPECT_TRUE(QFileInfo::exists(desktopFile()));
    EXPECT_TRUE(QFileInfo::exists(installed(QStringLiteral("share/metainfo/orvalen.metainfo.xml"))));

    const QString theme = installed(QStringLiteral("share/icons/hicolor/"));
    EXPECT_TRUE(QFileInfo::exists(theme + QStringLiteral("scalable/apps/orvalen.svg")));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        // Both %1 markers take the size: 48 gives "48x48/apps/" followed by the icon name and
        // ".png".
        const QImage image(
            theme + QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(QLatin1String(DesktopEntry::kIconName)));
        // A missing or unreadable picture gives a null image; stopping here avoids misleading size
        // and alpha failures for it.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST_F(InstallTree, TheDesktopValidatorsAcceptTheInstalledFiles)
{
    const ToolRun desktop = run(QStringLiteral("desktop-file-validate"), {desktopFile()});
    EXPECT_EQ(desktop.exitCode, 0);
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_EQ(desktop.output, QString()) << desktop.output.toStdString();

    // With --no-net the result does not depend on whether the links in the description can be
    // reached.
    const ToolRun appstream = run(QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"),
            installed(QStringLiteral("share/metainfo/orvalen.metainfo.xml"))});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.output.toStdString();
}

TEST_F(InstallTree, TheEntryStartsTheProgramWithOneFileAndOffersWhatItPlays)
{
    const auto entry = desktopEntry(desktopFile());
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("orvalen %f"));
    // The same constant names the PNG files checked above, so the entry and the installed pictures
    // cannot drift apart.
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QLatin1String(DesktopEntry::kIconName));
    EXPECT_EQ(entry.value(QStringLiteral("Categories")), QStringLiteral("AudioVideo;Audio;Player;"));
    for (const char* key : {"Name", "GenericName", "Comment", "StartupWMClass"})
        EXPECT_FALSE(entry.value(QLatin1String(key)).isEmpty()) << key;

    // Every extension the program plays that the desktop knows a type for is offered.
    const QStringList offered = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QMimeDatabase mime;
    for (const QString& extension : CommonRoutines::SupportedExtensions) {
        // Matching by extension looks at the name alone, so no such file has to exist.
        const QMimeType type = mime.mimeTypeForFile(QStringLiteral("song.") + extension, QMimeDatabase::MatchExtension);
        // The default type means the MIME database does not know the extension, so there is
        // nothing to look for in the entry.
        if (type.isDefault())
            continue;
        SCOPED_TRACE(extension.toStdString());
        // The entry may list a type under its main name or under one of its aliases; either is
        // enough.
        bool listed = offered.contains(type.name());
        for (const QString& alias : type.aliases())
            listed = listed || offered.contains(alias);
        EXPECT_TRUE(listed) << type.name().toStdString();
    }
}

TEST(ProgramIcon, TheTrayTakesThePicturesDrawnForEachSize)
{
    const QIcon icon = TrayIcon::ProgramIcon();
    for (int size : TrayIcon::kIconSizes) {
        SCOPED_TRACE(size);
        // Both pictures are brought to one format, because images of different formats can compare
        // unequal even when they look the same.
        const QImage fromResources
            = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage drawn
            = QImage(testsupport::sourceDir() + QStringLiteral("/src/resources/icons/orvalen-%1.png").arg(size))
                  .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(fromResources, drawn);
    }
}
