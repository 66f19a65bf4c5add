/*
 * Looks up and edits single keys of a key file by working on its raw bytes instead of rebuilding
 * it from parsed entries. parse checks every line and only then takes the bytes over; value,
 * setValue and remove each call find, which scans those bytes afresh. The offsets find returns
 * hold only until the next edit, so none are kept between calls. An edit that alters the bytes
 * sets the changed flag, and a successful parse clears it.
 */
#include "MimeAppsList.h"

#include <QStandardPaths>

namespace {

// The line from `pos`: its end before "\n" (and a "\r" before it) and the start of the next.
void lineAt(const QByteArray& bytes, qsizetype pos, qsizetype* end, qsizetype* next)
{
    // For "a=1\r\nb=2" from 0 the newline is at 4, so end is 3 and next is 5. The nl > pos test
    // keeps an empty line from looking at the byte before its own start.
    qsizetype nl = bytes.indexOf('\n', pos);
    if (nl < 0) {
        *end = bytes.size();
        *next = bytes.size();
        return;
    }
    *next = nl + 1;
    *end = (nl > pos && bytes.at(nl - 1) == '\r') ? nl - 1 : nl;
}

QByteArray trimmedLine(const QByteArray& bytes, qsizetype begin, qsizetype end)
{
    return bytes.mid(begin, end - begin).trimmed();
}

} // namespace

QString MimeAppsList::userPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}

bool MimeAppsList::parse(const QByteArray& bytes)
{
    bool inGroup = false;
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = 0;
        qsizetype next = 0;
        lineAt(bytes, pos, &end, &next);
        const QByteArray line = trimmedLine(bytes, pos, end);
        if (line.isEmpty() || line.startsWith('#')) {
            // blank or comment
        } else if (line.startsWith('[')) {
            // The size test turns away "[]", a header without a name.
            if (!line.endsWith(']') || line.size() < 3)
                return false;
            inGroup = true;
        } else if (!inGroup || line.indexOf('=') <= 0) {
            // An index of 0 means an empty key, which is refused like a line without "=".
            return false;
        }
        pos = next;
    }
    // Reached only when all lines passed, so a refused file leaves the earlier bytes and flag
    // untouched.
    m_bytes = bytes;
    m_changed = false;
    return true;
}

MimeAppsList::Line MimeAppsList::find(const QString& group, const QString& key, qsizetype* insertAt) const
{
    const QByteArray header = '[' + group.toUtf8() + ']';
    const QByteArray wanted = key.toUtf8();
    Line found;
    *insertAt = -1;
    bool inGroup = false;
    for (qsizetype pos = 0; pos < m_bytes.size();) {
        qsizetype end = 0;
        qsizetype next = 0;
        lineAt(m_bytes, pos, &end, &next);
        const QByteArray line = trimmedLine(m_bytes, pos, end);
        if (line.startsWith('[')) {
            inGroup = line == header;
            // The place after the header serves only until a key line of the group moves it on.
            if (inGroup && *insertAt < 0)
                *insertAt = next;
        } else if (inGroup && !line.isEmpty() && !line.startsWith('#')) {
            // Blank lines and comments don't move the insertion point, so a new key lands directly
            // below the last key and above any trailing comments. parse made sure that "=" is
            // there.
            const qsizetype eq = m_bytes.indexOf('=', pos);
            *insertAt = next;
            // With duplicate keys the first one counts, yet the scan goes on to find the group's
            // last key.
            if (found.begin < 0 && m_bytes.mid(pos, eq - pos).trimmed() == wanted) {
                qsizetype valueBegin = eq + 1;
                while (valueBegin < end && (m_bytes.at(valueBegin) == ' ' || m_bytes.at(valueBegin) == '\t'))
                    ++valueBegin;
                found = Line {pos, valueBegin, end, next};
            }
        }
        pos = next;
    }
    return found;
}

std::optional<QString> MimeAppsList::value(const QString& group, const QString& key) const
{
    qsizetype insertAt = 0;
    const Line line = find(group, key, &insertAt);
    if (line.begin < 0)
        return std::nullopt;
    // A key with nothing after "=" gives an empty string, not nullopt.
    return QString::fromUtf8(m_bytes.mid(line.valueBegin, line.end - line.valueBegin)).trimmed();
}

void MimeAppsList::setValue(const QString& group, const QString& key, const QString& value)
{
    qsizetype insertAt = 0;
    const Line line = find(group, key, &insertAt);
    const QByteArray text = value.toUtf8();
    if (line.begin >= 0) {
        // Writing the value already there leaves the changed flag alone.
        if (m_bytes.mid(line.valueBegin, line.end - line.valueBegin) == text)
            return;
        m_bytes.replace(line.valueBegin, line.end - line.valueBegin, text);
    } else if (insertAt >= 0) {
        // After the group's last key; a last line without its newline gets one first.
        QByteArray add = key.toUtf8() + '=' + text + '\n';
        if (insertAt > 0 && m_bytes.at(insertAt - 1) != '\n')
            add.prepend('\n');
        m_bytes.insert(insertAt, add);
    } else {
        QByteArray add;
        if (!m_bytes.isEmpty() && !m_bytes.endsWith('\n'))
            add += '\n';
        // A blank line sets the new group apart: "[A]\nx=1" becomes "[A]\nx=1\n\n[G]\nk=v\n".
        if (!m_bytes.isEmpty())
            add += '\n';
        add += '[' + group.toUtf8() + "]\n" + key.toUtf8() + '=' + text + '\n';
        m_bytes += add;
    }
    m_changed = true;
}

void MimeAppsList::remove(const QString& group, const QString& key)
{
    qsizetype insertAt = 0;
    const Line line = find(group, key, &insertAt);
    if (line.begin < 0)
        return;
    // Takes the line ending along, so no blank line stays behind; the group header remains even
    // when its last key goes.
    m_bytes.remove(line.begin, line.next - line.begin);
    m_changed = true;
}
