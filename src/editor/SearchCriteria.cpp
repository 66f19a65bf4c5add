/*
 * Turns the search pane's choices into what a file search needs: a pattern list, a cleaned name
 * pattern and a starting folder. The functions keep no state. The position of a name in
 * FileTypeNames is the number that ExtensionList switches on, so the two must be changed together.
 */
#include "SearchCriteria.h"

#include <QDir>
#include <QDirIterator>

#include <array>

#include "services/FolderSearch.h"

namespace SearchCriteria {

namespace {

// These arrays decide what is searched, while the texts in FileTypeNames repeat the extensions by
// hand; a new one has to go into both.
constexpr std::array<const char*, 4> kMp3 = {".mp3", ".mp1", ".mp2", ".mpa"};
constexpr std::array<const char*, 1> kWav = {".wav"};
constexpr std::array<const char*, 2> kWma = {".wma", ".asf"};
constexpr std::array<const char*, 3> kMidi = {".mid", ".midi", ".rmi"};

// Puts the name pattern before each extension and ends each item with a semicolon: "a*" with kWav
// adds "a*.wav;". N lets arrays of different lengths share the code.
template <size_t N>
void addExtensions(QString& list, const QString& pattern, const std::array<const char*, N>& exts)
{
    for (const char* ext : exts)
        list += pattern + QLatin1String(ext) + QLatin1Char(';');
}

} // namespace

QStringList FileTypeNames()
{
    return {QStringLiteral("All audios"), QStringLiteral("MP3 files (*.mp3;*.mp1;*.mp2;*.mpa)"),
        QStringLiteral("WAV files (*.wav)"), QStringLiteral("Windows audio files (*.wma;*.asf)"),
        QStringLiteral("MIDI files (*.mid;*.midi;*.rmi)")};
}

QString ExtensionList(int typeIndex, const QString& namePattern)
{
    const QString pattern = namePattern.isEmpty() ? QStringLiteral("*") : namePattern;
    QString list;
    switch (typeIndex) {
    case 1:
        addExtensions(list, pattern, kMp3);
        break;
    case 2:
        addExtensions(list, pattern, kWav);
        break;
    case 3:
        addExtensions(list, pattern, kWma);
        break;
    case 4:
        addExtensions(list, pattern, kMidi);
        break;
    // Index 0 lands here, and so does any index outside 1 to 4, such as the -1 of a list with no
    // selection.
    default:
        addExtensions(list, pattern, kMp3);
        addExtensions(list, pattern, kWav);
        addExtensions(list, pattern, kWma);
        addExtensions(list, pattern, kMidi);
        break;
    }
    return list;
}

bool IsRefusedNameCharacter(QChar c)
{
    switch (c.unicode()) {
    case 34:
    case 46:
    case 47:
    case 58:
    case 60:
    case 62:
    case 63:
    case 92:
    case 124:
        return true;
    default:
        return false;
    }
}

QString WithoutRefusedCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!IsRefusedNameCharacter(c))
            kept.append(c);
    }
    return kept;
}

QString UsableSearchFolder(const QString& folder)
{
    if (!folder.isEmpty()) {
        // "*.*" meant any file, with or without an extension.
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System);
        if (files.hasNext())
            return folder;
        // One that is there but cannot be read stays, and its search says why: another folder
        // in its place would be searched without the user having chosen it.
        if (!CommonRoutines::UnreadableFolderMessage(folder).isEmpty())
            return folder;
    }
    // An empty `folder` comes straight here, past both checks.
    return QDir::homePath();
}

} // namespace SearchCriteria
