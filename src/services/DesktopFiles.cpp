#include "DesktopFiles.h"

#include <QFile>

#include <algorithm>
#include <cstdio>

#include "platform/files/AtomicFile.h"

namespace DesktopFiles {

namespace {

bool isReserved(QChar c)
{
    // Characters that make an argument need quotes in an Exec line.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The general escapes of a string value: a backslash and the control characters a value
// cannot hold literally.
QString escapeValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString ExecArgument(const QString& argument)
{
    QString arg;
    const bool quote = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), isReserved);
    if (quote) {
        arg += u'"';
        for (const QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                arg += u'\\';
            arg += c;
        }
        arg += u'"';
    } else {
        arg = argument;
    }
    arg.replace(u'%', QStringLiteral("%%"));
    return escapeValue(arg);
}

QString ExecLine(const QString& program, const QStringList& argumentsOrCodes)
{
    QStringList parts {ExecArgument(program)};
    parts += argumentsOrCodes;
    return parts.join(u' ');
}

bool ReplaceFile(const QString& path, const QByteArray& contents, bool executable, QString* error)
{
    // Our own launchers: a left-over file of another owner is replaced, never written into.
    const platform::files::AtomicWriteResult written = platform::files::writeAtomically(path, contents);
    if (!written) {
        if (error)
            *error = written.reason;
        return false;
    }
    if (executable) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    return true;
}

void Report(const QString& line)
{
    std::fprintf(stderr, "orvalen: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace DesktopFiles
