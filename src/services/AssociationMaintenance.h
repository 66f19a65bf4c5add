#pragma once

#include <QString>
#include <QStringList>

#include "Settings.h"

// Makes the desktop's default handlers follow the user's choice of audio file types
// (`AudioOptions`): our desktop entry is made known, then each group of types is either taken
// over, remembering the earlier default in its Prior setting, or given back.
namespace AssociationMaintenance {

// One file type we may take: the extension (empty for the audio CD), its MIME type and the
// setting that remembers the earlier default.
struct FileType {
    QString extension;
    QString mimeType;
    const Settings::Setting* prior;
};

// The types of a group (1..5) in table order; an extension the system MIME database gives no
// type is left out.
QList<FileType> GroupTypes(int group);
// Every MIME type of the five groups, in order, without repeats.
QStringList AllMimeTypes();

// Our desktop id; the installed entry when $XDG_DATA_DIRS has one, else the one kept in
// $XDG_DATA_HOME/applications/.
QString DesktopId();
// Where our entry is written when no installed one is found.
QString UserEntryPath();

// Brings the desktop entry and the defaults in line with `AudioOptions`. False when the
// defaults could not be read or written (reported on stderr once, nothing changed).
bool ResetFileAssociations();

} // namespace AssociationMaintenance
