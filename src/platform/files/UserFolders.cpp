#include "UserFolders.h"

#include <QDir>

namespace platform::files {

namespace {

// The base directory variables hold absolute paths only; a relative one is ignored, as the
// desktop's base directory rules say, so the folder never depends on the working folder.
QString folderFrom(const char* override, const char* xdgVariable, const QString& homeFallback)
{
    QString over = qEnvironmentVariable(override);
    if (!over.isEmpty())
        return over;
    QString base = qEnvironmentVariable(xdgVariable);
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + homeFallback;
    return base + QStringLiteral("/orvalen");
}

} // namespace

QString settingsFolder()
{
    return folderFrom("ORVALEN_CONFIG_DIR", "XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

QString dataFolder()
{
    return folderFrom("ORVALEN_DATA_DIR", "XDG_DATA_HOME", QStringLiteral("/.local/share"));
}

} // namespace platform::files
