#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The user's list of default handlers ($XDG_CONFIG_HOME/mimeapps.list) held as its bytes, with
// edits to single keys of one group. Every byte outside the edited keys' lines stays as it was:
// comments, other groups, other keys, line ends and a missing final newline.
class MimeAppsList {
public:
    inline static const QString kDefaultGroup = QStringLiteral("Default Applications");

    // Takes the file's bytes; false when they are not a key file (a line that is neither
    // blank, a comment, a group header nor a key, or a key before the first group).
    bool parse(const QByteArray& bytes);

    // The key's value in the group, when the key is there.
    std::optional<QString> value(const QString& group, const QString& key) const;
    void setValue(const QString& group, const QString& key, const QString& value);
    void remove(const QString& group, const QString& key);

    const QByteArray& bytes() const { return m_bytes; }
    bool changed() const { return m_changed; }

    // The file's path: $XDG_CONFIG_HOME/mimeapps.list.
    static QString userPath();

private:
    struct Line {
        qsizetype begin = -1; // start of the line
        qsizetype valueBegin = -1;
        qsizetype end = -1; // before the line end
        qsizetype next = -1; // after the line end
    };
    // The key's line in the group; begin == -1 when absent. `insertAt` gets where a new key of
    // the group goes (after its last key, or after its header), -1 when the group is missing.
    Line find(const QString& group, const QString& key, qsizetype* insertAt) const;

    QByteArray m_bytes;
    bool m_changed = false;
};
