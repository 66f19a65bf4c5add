/*
 * Tries a short list of full paths in order and hands back the symbol's address from the first
 * library that loads and passes the caller's check, gathering one reason for each place that
 * fails.
 */
#include "ModuleFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <utility>

#include <dlfcn.h>

namespace platform::files {

void* openModuleEntry(const char* fileName, const char* buildFolder, const char* symbol,
    const std::function<bool(void* entry)>& accept, QString* failure)
{
    const QString file = QString::fromLatin1(fileName);
    QStringList places;
    // An empty result means the link could not be resolved; then only the build folder is tried.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty())
        places << QFileInfo(exe).absolutePath() + QStringLiteral("/../lib/orvalen/") + file;
    places << QString::fromLocal8Bit(buildFolder) + QLatin1Char('/') + file;

    QStringList tried;
    for (const QString& place : std::as_const(places)) {
        if (!QFileInfo(place).isFile()) {
            tried << place + QStringLiteral(": not there");
            continue;
        }
        // Never unloaded: the libraries inside keep threads and types for the process's life.
        void* handle = ::dlopen(QFile::encodeName(place).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            tried << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        void* entry = ::dlsym(handle, symbol);
        // accept() is called only with a non-null address, and a library refused here stays loaded
        // while the next place is tried.
        if (!entry || !accept(entry)) {
            tried << place + QStringLiteral(": not a module of this build");
            continue;
        }
        return entry;
    }
    if (failure)
        *failure = tried.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace platform::files
