/*
 * Reads and edits INI files as lists of lines, going back to the disk at each call and keeping
 * nothing in between. readLines() splits the text, sectionOf() and splitEntry() classify each
 * line, and readString() returns the first match. writeString() walks the lines the same way,
 * replaces or adds one entry, and hands the whole text to files::writeAtomically().
 */
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "platform/files/AtomicFile.h"
#include "platform/registry/RegistryStore.h"

namespace platform::profile {

namespace {

// The section name of a "[Name]" line, or a null string when the line is no header.
QString sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype end = t.indexOf(QLatin1Char(']'));
    if (end < 0)
        return QString();
    // Text after the bracket is ignored: "[boot] x" has its "]" at 5, so four characters from 1
    // give "boot".
    return t.mid(1, end - 1).trimmed();
}

// Splits "key=value"; false for lines without "=" and comments.
bool splitEntry(const QString& line, QString& key, QString& value)
{
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')))
        return false;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // Refuses a line without "=" (-1) and one with an empty key (0). The first "=" splits, so
    // "a=b=c" gives the key "a" and the value "b=c".
    if (eq <= 0)
        return false;
    key = t.left(eq).trimmed();
    value = t.mid(eq + 1).trimmed();
    return true;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QStringList readLines(const QString& file, bool* endsWithNewline = nullptr)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    if (endsWithNewline)
        *endsWithNewline = text.endsWith(QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text ending in a line break splits into one empty string too many. writeString() adds the
    // final break itself, so keeping that string would grow the file by a blank line at each
    // write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString systemIniPath()
{
    return RegistryStore::defaultFolder() + QStringLiteral("/system.ini");
}

QString readString(
    const QString& file, const QString& section, const QString& key, const QString& defaultValue, int maxLength)
{
    bool inSection = false;
    for (const QString& line : readLines(file)) {
        const QString name = sectionOf(line);
        if (!name.isNull()) {
            // Set anew at every header, so a section that appears twice is searched in both
            // places; writeString() edits only the first.
            inSection = sameName(name, section);
            continue;
        }
        QString k, v;
        if (inSection && splitEntry(line, k, v) && sameName(k, key))
            return v.left(maxLength);
    }
    return defaultValue.left(maxLength);
}

bool writeString(const QString& file, const QString& section, const QString& key, const QString& value)
{
    QStringList lines = readLines(file);
    // Keep the line ending style of the file (system.ini files often come with CR LF).
    const bool crlf = !lines.isEmpty() && lines.first().endsWith(QLatin1Char('\r'));
    // Only the CR is added here, since the join below supplies the LF.
    const QString eol = crlf ? QStringLiteral("\r") : QString();
    const QString entry = key + QLatin1Char('=') + value + eol;

    qsizetype sectionLine = -1;
    qsizetype lastEntryLine = -1;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        const QString name = sectionOf(lines[i]);
        if (!name.isNull()) {
            if (sectionLine >= 0)
                break; // past the end of our section
            if (sameName(name, section)) {
                sectionLine = i;
                // Starting at the header lets an empty section take its first entry directly below
                // it.
                lastEntryLine = i;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        QString k, v;
        if (splitEntry(lines[i], k, v)) {
            lastEntryLine = i;
            if (sameName(k, key)) {
                lines[i] = entry;
                done = true;
            }
        }
    }
    if (!done) {
        if (sectionLine < 0) {
            lines.append(QLatin1Char('[') + section + QLatin1Char(']') + eol);
            lines.append(entry);
        } else {
            // Goes after the last entry, ahead of trailing blank lines: for "[a]", "x=1", "",
            // "[b]" the last entry is 1, so the new line lands at 2.
            lines.insert(lastEntryLine + 1, entry);
        }
    }

    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return files::writeAtomically(file, bytes).ok;
}

} // namespace platform::profile
