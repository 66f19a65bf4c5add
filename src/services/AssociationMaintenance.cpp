/*
 * Makes the program the default handler for groups of audio types, or gives a group back, by
 * editing the user's list of default handlers. ResetFileAssociations first writes the program's
 * desktop entry where needed, then reads the list, changes it in memory group by group, and
 * replaces the file only if something changed. The defaults found before a takeover are kept in
 * the Prior settings, from which a later give-back restores them. Changes to those settings are
 * collected on the way and written last, so a failure on the list leaves them as they were.
 */
#include "AssociationMaintenance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "CommonRoutines.h"
#include "DesktopEntry.h"
#include "DesktopFiles.h"
#include "MimeAppsList.h"

namespace AssociationMaintenance {

namespace {

const QString kAudioCdType = QStringLiteral("x-content/audio-cdda");

struct Extension {
    const char* name;
    const Settings::Setting* prior;
};

// An initializer_list does not own its elements. That works for the constant table below, whose
// elements live as long as it does; a Group copied out of a function that built it would point at
// dead ones.
struct Group {
    std::initializer_list<Extension> extensions;
    bool audioCd;
};

// clang-format off
const Group kGroups[5] = {
    {{{"mp3", &Settings::PriorMP3}, {"mp2", &Settings::PriorMP2}, {"mp1", &Settings::PriorMP1},
      {"mpa", &Settings::PriorMPA}}, false},
    {{{"wav", &Settings::PriorWAV}}, false},
    {{{"wma", &Settings::PriorWMA}, {"asf", &Settings::PriorASF}}, false},
    {{}, true}, // cda files have no counterpart here: the audio CD itself is the type
    {{{"mid", &Settings::PriorMID}, {"rmi", &Settings::PriorRMI}, {"midi", &Settings::PriorMIDI}}, false},
};
// clang-format on

// The type the system MIME database gives the extension's own glob; empty when none does.
// Where the glob names an audio and another type (mp2), the audio one is ours to take.
QString mimeTypeOf(const QString& extension)
{
    static const QMimeDatabase db;
    const QString pattern = QStringLiteral("*.") + extension;
    QString first;
    for (const QMimeType& type : db.mimeTypesForFileName(QStringLiteral("x.") + extension)) {
        // The database may also match "x.mp3" through a broader pattern; a type counts only if it
        // lists "*.mp3" itself, in any case.
        if (!type.globPatterns().contains(pattern, Qt::CaseInsensitive))
            continue;
        if (type.name().startsWith(QLatin1String("audio/")))
            return type.name();
        if (first.isEmpty())
            first = type.name();
    }
    return first;
}

QString firstId(const QString& value)
{
    // A value may list several handlers: "a.desktop;b.desktop;" gives "a.desktop". Only that first
    // one decides whether a default is ours.
    return value.section(u';', 0, 0).trimmed();
}

bool isOurs(const std::optional<QString>& value)
{
    return value && firstId(*value).compare(DesktopId(), Qt::CaseInsensitive) == 0;
}

QString installedEntry()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // The user's own folder is where writeOurEntry puts its file; counting that as an
        // installed entry would stop it from being written anew.
        if (dir == home)
            continue;
        const QString path = dir + QStringLiteral("/applications/") + QLatin1String(DesktopEntry::kDesktopId);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QByteArray ourEntry()
{
    const QString program = CommonRoutines::ExePath;
    const QString exec = DesktopFiles::ExecLine(program, {QStringLiteral("%f")});
    // The three values go in with a single arg() call, so a "%2" inside the program path is not
    // taken for a placeholder, as it would be with chained calls.
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Name=Orvalen\n"
                                  "GenericName=Music Player\n"
                                  "Exec=%1\n"
                                  "Icon=%2\n"
                                  "Terminal=false\n"
                                  "Categories=AudioVideo;Audio;Player;\n"
                                  "MimeType=%3;\n"
                                  "Actions=Open;Play;\n"
                                  "\n"
                                  "[Desktop Action Open]\n"
                                  "Name=Open\n"
                                  "Exec=%1\n"
                                  "\n"
                                  "[Desktop Action Play]\n"
                                  "Name=Play\n"
                                  "Exec=%1\n")
                       .arg(exec, QLatin1String(DesktopEntry::kIconName), AllMimeTypes().join(u';'));
    return text.toUtf8();
}

void writeOurEntry()
{
    // An entry installed for the whole system takes precedence. Otherwise the user's entry is
    // replaced on each reset, so its Exec line follows the present program path. A failure here is
    // reported but does not stop the reset.
    if (CommonRoutines::ExePath.isEmpty() || !installedEntry().isEmpty())
        return;
    const QString path = UserEntryPath();
    QString error;
    if (!QDir().mkpath(QFileInfo(path).path())) {
        DesktopFiles::Report(QStringLiteral("cannot make the folder of %1").arg(path));
        return;
    }
    if (!DesktopFiles::ReplaceFile(path, ourEntry(), false, &error))
        DesktopFiles::Report(QStringLiteral("cannot write %1: %2").arg(path, error));
}

// The Prior settings to write once the defaults are safely on disk: a failed write of the list
// must not lose a remembered default.
using PendingSettings = QList<QPair<const Settings::Setting*, QString>>;

// Remembers the type's default before it is taken over: once, and never our own.
void associateFileType(const MimeAppsList& list, const FileType& type, PendingSettings& pending)
{
    // A setting already filled holds the default from an earlier takeover, so it is left alone.
    // The value is kept whole, not just its first handler, and goes back in that form.
    if (CommonRoutines::ExePath.isEmpty() || !Settings::Read(*type.prior).isEmpty())
        return;
    const auto current = list.value(MimeAppsList::kDefaultGroup, type.mimeType);
    if (current && !current->isEmpty() && !isOurs(current))
        pending.append({type.prior, *current});
}

// Gives the type back while it is still ours; a third program's default stays.
void restoreFileType(MimeAppsList& list, const FileType& type, PendingSettings& pending)
{
    if (isOurs(list.value(MimeAppsList::kDefaultGroup, type.mimeType))) {
        const QString prior = Settings::Read(*type.prior, QString());
        // With nothing remembered, the type had no default to go back to, so the entry is removed
        // rather than left empty.
        if (prior.isEmpty())
            list.remove(MimeAppsList::kDefaultGroup, type.mimeType);
        else
            list.setValue(MimeAppsList::kDefaultGroup, type.mimeType, prior);
    }
    // Queued even when another program holds the type by now: the old memory is dropped, and the
    // next takeover remembers afresh.
    pending.append({type.prior, QString()});
}

} // namespace

QList<FileType> GroupTypes(int group)
{
    QList<FileType> types;
    // Groups are numbered from 1 to 5; any other number gives an empty list.
    if (group < 1 || group > 5)
        return types;
    const Group& g = kGroups[group - 1];
    for (const Extension& ext : g.extensions) {
        const QString name = QLatin1String(ext.name);
        const QString mime = mimeTypeOf(name);
        // An extension unknown to the MIME database is left out, so its default and its Prior
        // setting stay untouched.
        if (!mime.isEmpty())
            types.append({name, mime, ext.prior});
    }
    // The disc has no file extension, so its name is empty; its type is fixed and needs no lookup.
    if (g.audioCd)
        types.append({QString(), kAudioCdType, &Settings::PriorAudioCD});
    return types;
}

QStringList AllMimeTypes()
{
    QStringList all;
    for (int group = 1; group <= 5; ++group) {
        for (const FileType& type : GroupTypes(group)) {
            // Extensions can share a MIME type, and the entry's MimeType line should name it once.
            if (!all.contains(type.mimeType))
                all << type.mimeType;
        }
    }
    return all;
}

QString DesktopId()
{
    return QLatin1String(DesktopEntry::kDesktopId);
}

QString UserEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications/")
        + QLatin1String(DesktopEntry::kDesktopId);
}

// Returns false when the list cannot be read, parsed or written, and then no Prior setting has
// been changed. True also covers the case where nothing needed changing.
bool ResetFileAssociations()
{
    writeOurEntry();

    const QString path = MimeAppsList::userPath();
    QByteArray bytes;
    QFile file(path);
    // A user without a list yet is no error: the parser gets an empty array.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            DesktopFiles::Report(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
            return false;
        }
        bytes = file.readAll();
        file.close();
    }
    MimeAppsList list;
    if (!list.parse(bytes)) {
        // Not ours to mend: the defaults and the remembered ones stay as they are.
        DesktopFiles::Report(QStringLiteral("%1 is not a list of default handlers; file types left alone").arg(path));
        return false;
    }

    const QString options = Settings::Read(Settings::AudioOptions);
    const QString ours = DesktopId();
    PendingSettings pending;
    for (int group = 1; group <= 5; ++group) {
        const QList<FileType> types = GroupTypes(group);
        // One character per group, and only '0' gives back. With "101", group 2 is given back, 1
        // and 3 are taken, and so are 4 and 5, which lie past the end of the string.
        const bool giveBack = options.size() >= group && options.at(group - 1) == u'0';
        if (giveBack) {
            for (const FileType& type : types)
                restoreFileType(list, type, pending);
            continue;
        }
        // Every earlier default is remembered before any of the group's is overwritten.
        for (const FileType& type : types)
            associateFileType(list, type, pending);
        for (const FileType& type : types)
            list.setValue(MimeAppsList::kDefaultGroup, type.mimeType, ours);
    }

    if (list.changed()) {
        if (!QDir().mkpath(QFileInfo(path).path())) {
            DesktopFiles::Report(QStringLiteral("cannot make the folder of %1").arg(path));
            return false;
        }
        QString error;
        if (!DesktopFiles::ReplaceFile(path, list.bytes(), false, &error)) {
            DesktopFiles::Report(QStringLiteral("cannot write %1: %2").arg(path, error));
            return false;
        }
    }
    // Reached with an unchanged list too: a group given back whose types others already hold still
    // has its Prior settings emptied.
    for (const auto& [setting, value] : pending)
        Settings::Write(*setting, value);
    return true;
}

} // namespace AssociationMaintenance
