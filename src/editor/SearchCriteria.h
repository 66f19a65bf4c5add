#pragma once

#include <QString>
#include <QStringList>

// What the editor's search pane searches for: the file types and their name patterns, the
// characters a name pattern may not hold, and the folder a search starts in.
namespace SearchCriteria {

// The entries of the file-type list, in order; index 0 searches every type.
QStringList FileTypeNames();

// The ";"-terminated pattern list for the file type at `typeIndex` and the name pattern typed
// ("*" when empty): "All audios" joins the MP3, WAV, Windows-audio and MIDI patterns.
QString ExtensionList(int typeIndex, const QString& namePattern);

// A name pattern holds no extension and nothing a file name cannot hold: the double quote,
// full stop, slash, colon, less and greater than, question mark, backslash and vertical bar
// are refused, while "*" is allowed.
bool IsRefusedNameCharacter(QChar c);
// The text without the refused characters (for a paste, which types no keys).
QString WithoutRefusedCharacters(const QString& text);

// The folder a search starts in: `folder` when it exists and holds at least one plain file
// (subfolders do not count) or cannot be read, else the home folder.
QString UsableSearchFolder(const QString& folder);

} // namespace SearchCriteria
