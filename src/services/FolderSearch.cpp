#include "FolderSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QList>
#include <QLocale>
#include <QStringList>

#include <array>
#include <cmath>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

#include "CdDrives.h"
#include "CommonPaths.h"
#include "CommonRoutines.h"
#include "platform/ui/Units.h"

namespace CommonRoutines {

namespace {

constexpr QChar kSeparator = u'/';
// Leading characters of the progress line kept in front of the marker: the blank and the
// first two characters of the folder.
constexpr int kProgressKeep = 3;
// The event loop gets a turn at the first folder or file and then at the next one after this
// much time has passed: the window stays responsive and a click on Cancel is noticed at once,
// without a full event-loop pass for every one of tens of thousands of files.
constexpr qint64 kYieldIntervalNs = 5'000'000;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A folder of a listing: its name as the file system has it and as text.
struct Entry {
    QByteArray nativeName;
    QString name;
};

// A file of a listing: its name as text, its extension in lower case, taken once for all the
// patterns it is held against, and for a symbolic link, whose target must still be checked, the
// name as the file system has it.
struct FileEntry {
    QString name;
    QString extension;
    bool isLink = false;
    QByteArray nativeName;
};

struct Listing {
    QList<Entry> subfolders;
    QList<FileEntry> files;
};

bool isRegularFile(const QByteArray& nativePath)
{
    struct stat info { };
    return stat(nativePath.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Subfolders to enter (never a symbolic link, never a name beginning with ".") and the entries
// that are files, in the order the file system lists them. Only regular files count: a folder
// named like a song, a device or a pipe is no song, and opening a pipe would hang its reader.
// A symbolic link to a file counts as that file.
Listing listFolder(const QByteArray& nativeFolder)
{
    Listing listing;
    DirHandle dir(opendir(nativeFolder.constData()));
    if (!dir)
        return listing;
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info { };
            if (lstat((nativeFolder + name).constData(), &info) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR
                : S_ISREG(info.st_mode)  ? DT_REG
                : S_ISLNK(info.st_mode)  ? DT_LNK
                                         : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            if (name[0] != '.')
                listing.subfolders.append({QByteArray(name), QFile::decodeName(name)});
        } else if (type == DT_REG || type == DT_LNK) {
            const bool isLink = type == DT_LNK;
            QString text = QFile::decodeName(name);
            QString extension = GetFileExtension(text);
            listing.files.append(
                {std::move(text), std::move(extension), isLink, isLink ? QByteArray(name) : QByteArray()});
        }
    }
    return listing;
}

// The platform's wildcard match, without regard to case: "*" any run of characters, "?" one.
bool matchesPattern(QStringView name, QStringView pattern)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QString formatFileCount(int count, const QString& groupSeparator)
{
    QString digits = count == 0 ? QString() : QString::number(count);
    const qsizetype firstDigit = digits.startsWith(u'-') ? 1 : 0;
    for (qsizetype at = digits.size() - 3; at > firstDigit; at -= 3)
        digits.insert(at, groupSeparator);
    return digits + QLatin1Char(' ');
}

// "a;b;c" into its patterns. An empty entry ends the list: ";*.mp3" gives none, and
// "*.mp3;;*.wav" only "*.mp3".
QStringList splitPatternList(QString list)
{
    QStringList patterns;
    while (!list.isEmpty()) {
        const qsizetype at = list.indexOf(u';');
        QString pattern;
        if (at < 0) {
            pattern = list;
            list.clear();
        } else if (at == 0) {
            list.clear();
        } else {
            pattern = list.left(at);
            list = list.mid(at + 1);
        }
        if (!pattern.isEmpty())
            patterns.append(pattern);
    }
    return patterns;
}

class Search {
public:
    Search(const QString& patternList, FolderSearchView& view)
        : m_view(view)
        , m_textWidth(CharAdvanceTextWidth(view.FormFont()))
        , m_groupSeparator(QLocale().groupSeparator())
    {
        for (const QString& pattern : splitPatternList(patternList))
            m_patterns.append(Pattern(pattern));
    }

    // Searches one folder (ending in "/") and, depth first, every folder below it. Walks with a
    // stack of pending folders, so the depth of a tree is limited by nothing but memory.
    void SearchFolderRecursive(const QString& folder)
    {
        QList<Entry> pending {{QFile::encodeName(folder), folder}};
        while (!pending.isEmpty()) {
            const Entry current = pending.takeLast();
            yieldToEvents();
            if (ExitInProgress)
                SearchCancelled = true;
            if (SearchCancelled)
                return;
            showProgress(current.name);
            const Listing listing = listFolder(current.nativeName);
            if (!searchFiles(current, listing.files))
                return;
            // Pushed last to first, so the first subfolder is taken next and is finished before
            // the second one begins.
            for (qsizetype i = listing.subfolders.size() - 1; i >= 0; --i) {
                const Entry& sub = listing.subfolders.at(i);
                pending.append({current.nativeName + sub.nativeName + '/', current.name + sub.name + kSeparator});
            }
        }
    }

    // The files of one folder only, without progress: a single folder is quick.
    void SearchOneFolder(const QString& folder)
    {
        const Entry current {QFile::encodeName(folder), folder};
        searchFiles(current, listFolder(current.nativeName).files);
    }

    // The track files of the disc in a CD drive (`drive` ending in "/"), which exist only for
    // the program: the drive's name is a device or image path, not a folder.
    void SearchDisc(const QString& drive)
    {
        const Entry current {QFile::encodeName(drive), drive};
        QList<FileEntry> files;
        for (const QString& track : GetCdTrackFiles(drive.chopped(1))) {
            const QString name = GetFileName(track);
            files.append({name, GetFileExtension(name), false, {}});
        }
        searchFiles(current, files);
    }

    // The number of files found so far into the count label, when it changed.
    void ShowCount()
    {
        if (m_count == m_shownCount)
            return;
        m_view.SetCountCaption(formatFileCount(m_count, m_groupSeparator));
        m_shownCount = m_count;
    }

private:
    struct Pattern {
        explicit Pattern(const QString& pattern)
            : text(pattern)
            , extension(GetFileExtension(pattern))
        {
            // The usual pattern "*.ext" needs no backtracking: the name need only end with it.
            if (text.size() > 1 && text.front() == u'*' && !QStringView(text).mid(1).contains(u'*')
                && !text.contains(u'?'))
                suffix = text.mid(1);
        }
        bool matches(QStringView name) const
        {
            return suffix.isEmpty() ? matchesPattern(name, text) : name.endsWith(suffix, Qt::CaseInsensitive);
        }
        QString text;
        QString extension;
        QString suffix;
    };

    // Every pattern in list order over the folder's files; false when the search was cancelled.
    bool searchFiles(const Entry& folder, const QList<FileEntry>& files)
    {
        for (const Pattern& pattern : std::as_const(m_patterns)) {
            if (!SearchFolderForFiles(folder, files, pattern))
                return false;
        }
        return true;
    }

    // Adds the files of one folder that match one pattern; false when the search was cancelled.
    bool SearchFolderForFiles(const Entry& folder, const QList<FileEntry>& files, const Pattern& pattern)
    {
        for (const FileEntry& file : files) {
            // The extension must equal the pattern's: "*.*" finds nothing, as no extension is "*".
            // Compared first, as it turns most files away at the cost of a length test.
            if (file.extension != pattern.extension || !pattern.matches(file.name))
                continue;
            yieldToEvents();
            if (SearchCancelled)
                return false;
            if (file.isLink && !isRegularFile(folder.nativeName + file.nativeName))
                continue;
            m_view.AddItem(folder.name + file.name);
            ++m_count;
        }
        return true;
    }

    void showProgress(const QString& folder)
    {
        const QString line = QLatin1Char(' ') + folder.chopped(1);
        const int width = int(std::nearbyint(m_view.ProgressWidth()));
        m_view.ShowProgress(FitPathToWidth(m_textWidth, line, width, kProgressKeep));
    }

    void yieldToEvents()
    {
        if (m_sinceYield.isValid() && m_sinceYield.nsecsElapsed() < kYieldIntervalNs)
            return;
        // The count label can be painted only now: its caption is made for what it shows, not
        // for every file.
        ShowCount();
        QCoreApplication::processEvents();
        m_sinceYield.start();
    }

    FolderSearchView& m_view;
    TextWidthMeasure m_textWidth;
    QString m_groupSeparator;
    QList<Pattern> m_patterns;
    int m_count = 0;
    int m_shownCount = 0;
    QElapsedTimer m_sinceYield;
};

bool searchRunning = false;

} // namespace

bool PacedFolderSearchView::due(QElapsedTimer& shown) const
{
    if (shown.isValid() && shown.elapsed() < m_intervalMs)
        return false;
    shown.start();
    return true;
}

void PacedFolderSearchView::SetCountCaption(const QString& caption)
{
    m_caption = caption;
    m_captionGiven = true;
    if (due(m_captionShown))
        SetCountText(caption);
}

void PacedFolderSearchView::RefreshCount()
{
    // A search that found nothing gave no caption: the label keeps what its window put there.
    if (m_captionGiven)
        SetCountText(m_caption);
    PaintCount();
}

void PacedFolderSearchView::ShowProgress(const QString& text)
{
    m_progress = text;
    if (text.isEmpty()) {
        SetProgressText(text);
        m_progressShown.start();
    } else if (due(m_progressShown)) {
        SetProgressText(text);
    }
}

void PacedFolderSearchView::RefreshProgress()
{
    SetProgressText(m_progress);
    PaintProgress();
}

QString FormatFileCount(int count)
{
    return formatFileCount(count, QLocale().groupSeparator());
}

void SearchForFiles(const QString& folder, const QString& patterns, bool includeSubfolders, FolderSearchView& view)
{
    // The caller's window keeps working during the search; a second search started from it would
    // pull the shared flag and the caller's controls from under this one.
    if (searchRunning)
        return;
    searchRunning = true;
    SearchCancelled = false;

    QString start = folder;
    if (start.endsWith(QStringLiteral("//")))
        start.chop(1);
    else if (!start.endsWith(kSeparator))
        start.append(kSeparator);

    view.SetListRedraw(false);
    {
        Search search(patterns, view);
        // Only a name that is no folder on the disk can be a CD drive: a plain search never asks
        // the drive layer.
        const QString root = start.size() > 1 ? start.chopped(1) : start;
        if (!QFileInfo(root).isDir() && DriveObject::forPath(root).DriveType == kDriveTypeCdRom)
            search.SearchDisc(start);
        else if (includeSubfolders)
            search.SearchFolderRecursive(start);
        else
            search.SearchOneFolder(start);
        search.ShowCount();
    }
    view.RefreshCount();
    view.ShowProgress(QString());
    view.RefreshProgress();
    searchRunning = false;
}

} // namespace CommonRoutines
