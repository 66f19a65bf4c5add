#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <optional>

#include "TestSupport.h"

namespace testsupport {

// Fresh desktop folders for one test: the user's config and data homes, two system-wide config
// folders, a system data folder ahead of /usr/share (which keeps the MIME database) and a
// desktop folder. The variables are put back when the object goes. The desktop's own name is
// cleared so outside tools take the generic paths.
class ScopedXdgDirs {
public:
    ScopedXdgDirs()
    {
        set("XDG_CONFIG_HOME", path(QStringLiteral("config")));
        set("XDG_CONFIG_DIRS", path(QStringLiteral("sys1")) + u':' + path(QStringLiteral("sys2")));
        set("XDG_DATA_HOME", path(QStringLiteral("data")));
        set("XDG_DATA_DIRS", path(QStringLiteral("sysdata")) + QStringLiteral(":/usr/share"));
        for (const char* name :
            {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            set(name, std::nullopt);
        for (const QString& sub : {QStringLiteral("config"), QStringLiteral("sys1/autostart"),
                 QStringLiteral("sys2/autostart"), QStringLiteral("data"), QStringLiteral("desktop")})
            QDir().mkpath(path(sub));
        QFile dirs(path(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DESKTOP_DIR=\"" + path(QStringLiteral("desktop")).toUtf8() + "\"\n");
    }
    ~ScopedXdgDirs()
    {
        for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    QString path(const QString& sub = QString()) const { return sub.isEmpty() ? m_dir.path() : m_dir.filePath(sub); }

private:
    void set(const char* name, std::optional<QString> value)
    {
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }

    QTemporaryDir m_dir;
    QHash<QByteArray, QByteArray> m_saved;
};

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace testsupport
