#include "FolderSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QList>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "CdDrives.h"
#include "CommonPaths.h"
#include "CommonRoutines.h"
#include "platform/files/FolderReader.h"
#include "platform/ui/Units.h"

namespace CommonRoutines {

namespace {

constexpr QChar kSeparator = u'/';
// Leading characters of the progress line kept in front of the marker: the blank and the
// first two characters of the folder.
constexpr int kProgressKeep = 3;
// The view is told of the count at the first folder or file and then every this often: a caption
// made for every file would cost the walk more than its listing does.
constexpr qint64 kReportIntervalMs = 20;
// Calls between two readings of the clock: far less than a millisecond's work.
constexpr int kCallsPerClockReading = 16;

// Each character of the bytes from `at` to `end` given to `put` as a code point, while they are
// well-formed UTF-8, as the names of a music folder are: false at the first that is not. Done here
// rather than by the library's decoder, which costs a music folder named in another language than
// English more than its listing does.
template <typename Put>
bool readUtf8(const uchar* at, const uchar* const end, Put put)
{
    const auto continuation = [](uchar c) { return (c & 0xC0) == 0x80; };
    while (at != end) {
        const uchar lead = *at;
        if (lead < 0x80) {
            put(char32_t(lead));
            ++at;
            continue;
        }
        char32_t code = 0;
        int more = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F;
            more = 1;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F;
            more = 2;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07;
            more = 3;
            least = 0x10000;
        } else {
            return false;
        }
        if (end - at <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if (!continuation(at[i]))
                return false;
            code = (code << 6) | (at[i] & 0x3F);
        }
        // Overlong forms, surrogates and code points past Unicode's are not UTF-8.
        if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        at += more + 1;
        put(code);
    }
    return true;
}

// `bytes` decoded into `out` when they are well-formed UTF-8: the end of the text written, or
// nullptr for bytes that are not.
char16_t* decodeUtf8(QByteArrayView bytes, char16_t* out)
{
    const auto* at = reinterpret_cast<const uchar*>(bytes.data());
    const bool wellFormed = readUtf8(at, at + bytes.size(), [&out](char32_t code) {
        if (code < 0x10000) {
            *out++ = char16_t(code);
        } else {
            *out++ = QChar::highSurrogate(code);
            *out++ = QChar::lowSurrogate(code);
        }
    });
    return wellFormed ? out : nullptr;
}

// Whether `bytes` are well-formed UTF-8, told without making text of them. A name in ASCII, as
// most are, is passed over eight bytes at a time.
bool wellFormedUtf8(QByteArrayView bytes)
{
    const auto* at = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = at + bytes.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    for (std::uint64_t word = 0; end - at >= qsizetype(sizeof word); at += sizeof word) {
        std::memcpy(&word, at, sizeof word);
        if (word & kHighBits)
            break;
    }
    return readUtf8(at, end, [](char32_t) {});
}

std::function<void(const QString&)> folderWalkHook;

// A folder of a listing: its name as the file system has it and as text.
struct Entry {
    QByteArray nativeName;
    QString name;
};

// A folder the walk has yet to search: its path as the file system has it and as text (each
// ending in "/"), its own name in the folder above it, and how deep below the walk's top it lies.
struct Pending {
    QByteArray nativePath;
    QString path;
    QByteArray ownName;
    int depth = 0;
};

// A file of a listing: where its name lies in the listing's names, as the file system has it
// (each followed by a zero byte, as the file system's calls take it), and whether it is a
// symbolic link, whose target must still be checked. The names are kept as
// bytes and made text only for a file whose extension may be a pattern's: most files of a music
// folder are of another type, and a text made for each would cost the walk more than reading
// the folder does.
struct FileEntry {
    qsizetype offset = 0;
    qsizetype size = 0;
    bool isLink = false;
    // Where its extension begins in the name (after the last ".", or at the start for a name
    // without one), and whether the extension is ASCII: told once, for every pattern.
    qsizetype extension = 0;
    bool dotted = false;
    bool asciiExtension = true;
};

struct Listing {
    QList<Entry> subfolders;
    // The files and their names, in room kept from folder to folder: a byte array emptied gives
    // its memory back, and taking it again, grown name by name through the library's checks for
    // every file of every folder, cost the walk more than matching the names.
    std::vector<FileEntry> files;
    std::vector<char> names;
    // Subfolders whose names are not UTF-8 text: no text names them, so they are not entered.
    QList<QByteArray> unreadable;

    QByteArrayView nameOf(const FileEntry& file) const { return {names.data() + file.offset, file.size}; }
};

void addFile(Listing& listing, const char* name, qsizetype size, bool isLink)
{
    FileEntry file {qsizetype(listing.names.size()), size, isLink};
    // Looked for from the end by hand: the library's search costs a call more than the few
    // characters of an extension do.
    qsizetype at = size;
    while (at > 0 && name[at - 1] != '.') {
        --at;
        file.asciiExtension = file.asciiExtension && uchar(name[at]) < 0x80;
    }
    file.extension = at;
    file.dotted = at > 0;
    listing.files.push_back(file);
    listing.names.insert(listing.names.end(), name, name + size + 1);
}

// Subfolders to enter (never a symbolic link, never a name beginning with ".") and the entries
// that are files, in the order the file system lists them, into `listing`, whose room is used
// again from folder to folder. Only regular files count: a folder named like a song, a device or
// a pipe is no song, and opening a pipe would hang its reader. A symbolic link to a file counts
// as that file.
// The reader has been started on the folder; `listing` is emptied first.
void listFolder(platform::files::FolderReader& reader, bool opened, Listing& listing)
{
    using Type = platform::files::FolderReader::Type;
    listing.subfolders.clear();
    listing.files.clear();
    listing.names.clear();
    listing.unreadable.clear();
    if (!opened)
        return;
    platform::files::FolderReader::Entry entry;
    while (reader.next(entry)) {
        const char* name = entry.name;
        Type type = entry.type;
        // Only some file systems leave the type untold; the others cost no look-up.
        if (type == Type::Unknown)
            type = reader.typeOf(name);
        if (type == Type::Folder) {
            if (name[0] == '.')
                continue;
            const QByteArrayView bytes(name, qsizetype(std::strlen(name)));
            // A name's UTF-16 text never holds more units than its UTF-8 bytes.
            QString text(bytes.size(), Qt::Uninitialized);
            const char16_t* end = decodeUtf8(bytes, reinterpret_cast<char16_t*>(text.data()));
            if (!end) {
                listing.unreadable.append(bytes.toByteArray());
                continue;
            }
            text.truncate(end - reinterpret_cast<const char16_t*>(text.constData()));
            listing.subfolders.append({bytes.toByteArray(), std::move(text)});
        } else if (type == Type::File || type == Type::Link) {
            addFile(listing, name, qsizetype(std::strlen(name)), type == Type::Link);
        }
    }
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
        , m_groupSeparator(QLocale().groupSeparator())
    {
        for (const QString& pattern : splitPatternList(patternList))
            m_patterns.append(Pattern(pattern));
    }

    // Tells the view of the count between two folders; false once the search is stopped, by the
    // user or by the program's end.
    bool goOn()
    {
        report();
        if (ExitInProgress)
            SearchCancelled = true;
        return !SearchCancelled;
    }

    // Searches one folder (ending in "/") and, depth first, every folder below it. Walks with a
    // stack of pending folders, so the depth of a tree is limited by nothing but memory.
    void SearchFolderRecursive(const QString& folder)
    {
        QList<Pending> pending {{QFile::encodeName(folder), folder, {}, 0}};
        while (!pending.isEmpty()) {
            const Pending current = pending.takeLast();
            if (!goOn())
                return;
            if (folderWalkHook && current.depth > 0)
                folderWalkHook(current.path);
            showProgress(current.path);
            // A folder whose names can be read but whose files cannot be opened is one that
            // cannot be read: its songs would be listed and then fail when played.
            const bool opened = (current.depth == 0 ? m_reader.open(current.nativePath.constData())
                                                    : m_reader.openSub(current.depth, current.ownName.constData(),
                                                        current.nativePath.constData()))
                && m_reader.enterable();
            if (!opened)
                noteUnreadable(current.nativePath);
            listFolder(m_reader, opened, m_listing);
            if (!searchFiles({current.nativePath, current.path}))
                return;
            // Told in the order of the walk: a folder's own files before its subfolders.
            for (const QByteArray& name : std::as_const(m_listing.unreadable)) {
                if (holdsSearchedFiles({current.nativePath + name + '/', {}, name, current.depth + 1}))
                    passOver(current.nativePath, name, true);
                else if (SearchCancelled)
                    return;
            }
            // Pushed last to first, so the first subfolder is taken next and is finished before
            // the second one begins.
            for (qsizetype i = m_listing.subfolders.size() - 1; i >= 0; --i) {
                const Entry& sub = m_listing.subfolders.at(i);
                pending.append({current.nativePath + sub.nativeName + '/', current.path + sub.name + kSeparator,
                    sub.nativeName, current.depth + 1});
            }
        }
    }

    // The files of one folder only, without progress: a single folder is quick.
    void SearchOneFolder(const QString& folder)
    {
        const Entry current {QFile::encodeName(folder), folder};
        const bool opened = m_reader.open(current.nativeName.constData()) && m_reader.enterable();
        if (!opened)
            noteUnreadable(current.nativeName);
        listFolder(m_reader, opened, m_listing);
        searchFiles(current);
    }

    // The track files of the disc in a CD drive (`drive` ending in "/"), which exist only for
    // the program: the drive's name is a device or image path, not a folder.
    void SearchDisc(const QString& drive)
    {
        const Entry current {QFile::encodeName(drive), drive};
        for (const QString& track : GetCdTrackFiles(drive.chopped(1))) {
            const QByteArray name = QFile::encodeName(GetFileName(track));
            addFile(m_listing, name.constData(), name.size(), false);
        }
        searchFiles(current);
    }

    const PassedOver& passedOver() const { return m_passedOver; }

    // The number of files found so far into the count label, when it changed.
    void ShowCount()
    {
        if (m_count == m_shownCount)
            return;
        m_view.SetCountCaption(formatFileCount(m_count, m_groupSeparator));
        m_shownCount = m_count;
    }

private:
    enum class Answer { No, Yes, Unsure };

    struct Pattern {
        explicit Pattern(const QString& pattern)
            : text(pattern)
            , extension(GetFileExtension(pattern))
        {
            // The usual pattern "*.ext" needs no backtracking: the name need only end with it.
            if (text.size() > 1 && text.front() == u'*' && !QStringView(text).mid(1).contains(u'*')
                && !text.contains(u'?'))
                suffix = text.mid(1);
            if (std::all_of(extension.cbegin(), extension.cend(), [](QChar c) { return c.unicode() < 0x80; }))
                asciiExtension = extension.toLatin1();
            suffixIsDotExtension = !asciiExtension.isNull() && suffix.size() == extension.size() + 1
                && suffix.front() == u'.' && QStringView(suffix).mid(1).compare(extension, Qt::CaseInsensitive) == 0;
        }
        bool matches(QStringView name) const
        {
            return suffix.isEmpty() ? matchesPattern(name, text) : name.endsWith(suffix, Qt::CaseInsensitive);
        }
        // Whether a name, as the file system has it, has this pattern's extension (the whole name
        // without a dot, else the text after the last dot in small letters). Told on the bytes
        // when both extensions are ASCII, as they are in a music folder; Unsure for another
        // name, which must be made text and compared in full.
        Answer hasExtension(QByteArrayView name, const FileEntry& file) const
        {
            if (asciiExtension.isNull() || !file.asciiExtension)
                return Answer::Unsure;
            const qsizetype length = name.size() - file.extension;
            if (length != asciiExtension.size())
                return Answer::No;
            for (qsizetype i = 0; i < length; ++i) {
                const char c = name[file.extension + i];
                const char folded = file.dotted && c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
                if (folded != asciiExtension[i])
                    return Answer::No;
            }
            return Answer::Yes;
        }
        // Whether a name told to have this pattern's extension on its bytes, with a dot before it,
        // matches it without more: the pattern is "*." and the extension.
        bool impliedByExtension(QByteArrayView name) const
        {
            return suffixIsDotExtension && name.size() > asciiExtension.size();
        }
        QString text;
        QString extension;
        QString suffix;
        QByteArray asciiExtension;
        bool suffixIsDotExtension = false;
    };

    // Every pattern in list order over the listed files; false when the search was cancelled.
    bool searchFiles(const Entry& folder)
    {
        m_view.HoldList().beginFolder(folder.name);
        for (const Pattern& pattern : std::as_const(m_patterns)) {
            if (!SearchFolderForFiles(folder, pattern))
                return false;
        }
        return true;
    }

    // Adds the listed files that match one pattern; false when the search was cancelled.
    bool SearchFolderForFiles(const Entry& folder, const Pattern& pattern)
    {
        for (const FileEntry& file : std::as_const(m_listing.files)) {
            // The extension must equal the pattern's: "*.*" finds nothing, as no extension is "*".
            // Compared first, on the name's bytes, as it turns most files away.
            const QByteArrayView nativeName = m_listing.nameOf(file);
            const Answer extension = pattern.hasExtension(nativeName, file);
            if (extension == Answer::No)
                continue;
            // The usual song ("name.mp3" for "*.mp3") is taken on its bytes alone: the walk makes
            // no text of its name.
            QString name;
            bool readable = true;
            if (extension == Answer::Unsure || !pattern.impliedByExtension(nativeName)) {
                name = QString(nativeName.size(), Qt::Uninitialized);
                const char16_t* end = decodeUtf8(nativeName, reinterpret_cast<char16_t*>(name.data()));
                readable = end != nullptr;
                // A name that is no text is matched as it reads, to tell the user of it if it is
                // one they looked for.
                if (readable)
                    name.truncate(end - reinterpret_cast<const char16_t*>(name.constData()));
                else
                    name = QString::fromUtf8(nativeName);
                if (extension == Answer::Unsure && GetFileExtension(name) != pattern.extension)
                    continue;
                if (!pattern.matches(name))
                    continue;
            }
            report();
            if (SearchCancelled)
                return false;
            if (file.isLink && !m_reader.isRegularFile(nativeName.data()))
                continue;
            if (!readable || !addName(nativeName, name)) {
                passOver(folder.nativeName, nativeName, false);
                continue;
            }
            ++m_count;
        }
        return true;
    }

    // A found file's name, kept in the hold list's block after its folder as the file system has
    // it, once it is known to be UTF-8 text (`name`, when not null, is its text already). False for
    // a name that is not, which nothing is kept for.
    bool addName(QByteArrayView nativeName, const QString& name)
    {
        if (name.isNull() && !wellFormedUtf8(nativeName))
            return false;
        m_view.HoldList().appendName(nativeName);
        return true;
    }

    // Whether a file of a listing is of the searched type, its name matched as far as it reads as
    // text.
    bool isSearched(const Listing& listing, const FileEntry& file) const
    {
        const QByteArrayView nativeName = listing.nameOf(file);
        for (const Pattern& pattern : std::as_const(m_patterns)) {
            const Answer extension = pattern.hasExtension(nativeName, file);
            if (extension == Answer::No)
                continue;
            const QString name = QString::fromUtf8(nativeName);
            if (extension == Answer::Unsure && GetFileExtension(name) != pattern.extension)
                continue;
            if (pattern.matches(name))
                return true;
        }
        return false;
    }

    // Whether a folder the walk cannot name (`folder`, a subfolder of the one last listed) holds a
    // file of the searched type, in it or in a folder below it that the walk would have entered.
    // It is read by its bytes, as the walk reads (inside the folder above it, so a path longer
    // than the system takes whole is read too): a folder of pictures or notes so named loses the
    // user no song, and is not told of. False as well when the search is stopped meanwhile.
    bool holdsSearchedFiles(const Pending& folder)
    {
        Listing listing;
        QList<Pending> pending {folder};
        while (!pending.isEmpty()) {
            const Pending current = pending.takeLast();
            if (!goOn())
                return false;
            listFolder(m_reader,
                m_reader.openSub(current.depth, current.ownName.constData(), current.nativePath.constData()), listing);
            for (const FileEntry& file : std::as_const(listing.files)) {
                if (isSearched(listing, file) && (!file.isLink || m_reader.isRegularFile(listing.nameOf(file).data())))
                    return true;
            }
            for (const Entry& sub : std::as_const(listing.subfolders))
                pending.append({current.nativePath + sub.nativeName + '/', {}, sub.nativeName, current.depth + 1});
            for (const QByteArray& name : std::as_const(listing.unreadable))
                pending.append({current.nativePath + name + '/', {}, name, current.depth + 1});
        }
        return false;
    }

    // A folder (ending in "/") the reader could not list: counted, and the first one named with
    // why, unless it was simply not there (any more).
    void noteUnreadable(const QByteArray& folder)
    {
        const char* why = m_reader.failure();
        if (!why)
            return;
        if (m_passedOver.unreadable++ == 0) {
            m_passedOver.firstUnreadable = folder.size() > 1 && folder.endsWith('/') ? folder.chopped(1) : folder;
            m_passedOver.unreadableReason = QString::fromLocal8Bit(why);
        }
    }

    // A file or folder whose name is not UTF-8 text: no path of the program can name it, so it is
    // not listed but told of at the end.
    void passOver(const QByteArray& folder, QByteArrayView name, bool isFolder)
    {
        if (m_passedOver.files + m_passedOver.folders == 0) {
            m_passedOver.first = folder + name.toByteArray();
            m_passedOver.firstIsFolder = isFolder;
        }
        ++(isFolder ? m_passedOver.folders : m_passedOver.files);
    }

    void showProgress(const QString& folder)
    {
        if (!m_view.ProgressShownNow())
            return;
        const QString line = QLatin1Char(' ') + folder.chopped(1);
        if (!m_view.FitsProgress()) {
            m_view.ShowProgress(line);
            return;
        }
        if (!m_textWidth)
            m_textWidth = CharAdvanceTextWidth(m_view.FormFont());
        const int width = int(std::nearbyint(m_view.ProgressWidth()));
        m_view.ShowProgress(FitPathToWidth(m_textWidth, line, width, kProgressKeep));
    }

    void report()
    {
        // The clock is read at every few calls only: reading it costs a music folder's walk more
        // than these calls take between two readings.
        if (m_sinceReport.isValid() && (++m_callsSinceClock < kCallsPerClockReading || clockSaysWait()))
            return;
        ShowCount();
        m_sinceReport.start();
    }

    bool clockSaysWait()
    {
        m_callsSinceClock = 0;
        return m_sinceReport.elapsed() < kReportIntervalMs;
    }

    FolderSearchView& m_view;
    TextWidthMeasure m_textWidth;
    QString m_groupSeparator;
    QList<Pattern> m_patterns;
    // The folder being searched; its room is used again for the next one.
    platform::files::FolderReader m_reader;
    Listing m_listing;
    int m_count = 0;
    int m_shownCount = 0;
    PassedOver m_passedOver;
    QElapsedTimer m_sinceReport;
    int m_callsSinceClock = 0;
};

std::atomic<bool> searchRunning = false;
// The number of the last search's results: a search of the same folder again finds its room
// made at once, instead of growing it by copies.
std::atomic<qsizetype> lastPaths = 0;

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

bool PacedFolderSearchView::ProgressShownNow() const
{
    return !m_progressShown.isValid() || m_progressShown.elapsed() >= m_intervalMs;
}

void PacedFolderSearchView::RefreshProgress()
{
    SetProgressText(m_progress);
    PaintProgress();
}

void SetFolderWalkHook(std::function<void(const QString& folder)> hook)
{
    folderWalkHook = std::move(hook);
}

QString FormatFileCount(int count)
{
    return formatFileCount(count, QLocale().groupSeparator());
}

namespace {

// The search, with the stop flag cleared first or (for a walk on its own thread, whose window
// cleared it before and may have set it since) as it is.
PassedOver searchForFiles(
    const QString& folder, const QString& patterns, bool includeSubfolders, FolderSearchView& view, bool clearStop)
{
    // The caller's window keeps working during the search; a second search started from it would
    // pull the shared flag and the caller's controls from under this one.
    if (searchRunning.exchange(true))
        return {};
    if (clearStop)
        SearchCancelled = false;

    QString start = folder;
    if (start.endsWith(QStringLiteral("//")))
        start.chop(1);
    else if (!start.endsWith(kSeparator))
        start.append(kSeparator);

    view.SetListRedraw(false);
    FoundPaths& found = view.HoldList();
    if (found.isEmpty())
        found.reserve(lastPaths);
    PassedOver passedOver;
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
        passedOver = search.passedOver();
    }
    lastPaths = found.size();
    view.RefreshCount();
    view.ShowProgress(QString());
    view.RefreshProgress();
    searchRunning = false;
    return passedOver;
}

} // namespace

PassedOver SearchForFiles(
    const QString& folder, const QString& patterns, bool includeSubfolders, FolderSearchView& view)
{
    return searchForFiles(folder, patterns, includeSubfolders, view, true);
}

// The walk's view on its own thread: what it tells is kept for the window's thread to take, and
// the list it fills is the search's own until the walk ends.
class BackgroundFolderSearch::ThreadView : public FolderSearchView {
public:
    ThreadView(FoundPaths&& into, double progressWidth)
        : m_found(std::move(into))
        , m_progressWidth(progressWidth)
    {
    }

    FoundPaths& HoldList() override { return m_found; }
    void SetListRedraw(bool) override { }
    void SetCountCaption(const QString& caption) override
    {
        const std::lock_guard lock(m_mutex);
        m_caption = caption;
    }
    void RefreshCount() override { }
    void ShowProgress(const QString& text) override
    {
        const std::lock_guard lock(m_mutex);
        m_progress = text;
        m_progressWanted = false;
    }
    void RefreshProgress() override { }
    double ProgressWidth() const override { return m_progressWidth; }
    // A folder is told only when the window has taken the one before: most folders of a long
    // walk are never shown.
    bool ProgressShownNow() const override { return m_progressWanted; }
    // The window fits the lines it shows: the walk measures no text.
    bool FitsProgress() const override { return false; }
    QFont FormFont() const override { return {}; }

    // What the window's thread takes: the caption (null while there is none) and the line (null
    // when no new one came since the last time).
    void take(QString& caption, QString& progress)
    {
        const std::lock_guard lock(m_mutex);
        caption = m_caption;
        progress = std::exchange(m_progress, QString());
        m_progressWanted = true;
    }

    FoundPaths m_found;

private:
    const double m_progressWidth;
    std::mutex m_mutex;
    QString m_caption;
    QString m_progress;
    std::atomic<bool> m_progressWanted = true;
};

BackgroundFolderSearch::BackgroundFolderSearch() = default;

BackgroundFolderSearch::~BackgroundFolderSearch()
{
    if (m_thread.joinable()) {
        SearchCancelled = true;
        m_thread.join();
    }
}

bool BackgroundFolderSearch::start(const QString& folder, const QString& patterns, bool includeSubfolders,
    FoundPaths&& into, FolderSearchView& view, Done done)
{
    if (running())
        return false;
    view.SetListRedraw(false);
    m_view = &view;
    m_done = std::move(done);
    m_passedOver = {};
    m_textWidth = CharAdvanceTextWidth(view.FormFont());
    m_threadView = std::make_unique<ThreadView>(std::move(into), view.ProgressWidth());
    m_timer.setInterval(kShowEveryMs);
    m_timer.callOnTimeout(this, &BackgroundFolderSearch::showProgress, Qt::UniqueConnection);
    m_timer.start();
    m_thread = std::thread([this, folder, patterns, includeSubfolders] {
        m_passedOver = searchForFiles(folder, patterns, includeSubfolders, *m_threadView, false);
        QMetaObject::invokeMethod(
            this, [this] { finish(); }, Qt::QueuedConnection);
    });
    return true;
}

void BackgroundFolderSearch::showProgress()
{
    QString caption;
    QString line;
    m_threadView->take(caption, line);
    if (!caption.isNull())
        m_view->SetCountCaption(caption);
    if (!line.isEmpty())
        m_view->ShowProgress(
            FitPathToWidth(m_textWidth, line, int(std::nearbyint(m_view->ProgressWidth())), kProgressKeep));
}

void BackgroundFolderSearch::finish()
{
    m_thread.join();
    m_timer.stop();
    QString caption;
    QString line;
    m_threadView->take(caption, line);
    if (!caption.isNull())
        m_view->SetCountCaption(caption);
    m_view->RefreshCount();
    m_view->ShowProgress(QString());
    m_view->RefreshProgress();
    FoundPaths found = std::move(m_threadView->m_found);
    m_threadView.reset();
    m_view = nullptr;
    // The caller may start the next search from here.
    const Done done = std::exchange(m_done, {});
    done(std::move(found), m_passedOver);
}

namespace {

// "2 files", "1 folder".
QString counted(int count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(
        QLocale(QLocale::English).toString(count), QLatin1String(count == 1 ? one : many));
}

QString namesPassedOver(const PassedOver& passedOver)
{
    const int total = passedOver.files + passedOver.folders;
    const QString first = ReadableFileName(passedOver.first);
    if (total == 0)
        return {};
    if (total == 1 && passedOver.firstIsFolder)
        return QStringLiteral("The folder \"%1\" was passed over: its name is not UTF-8 text.\r\n"
                              "Rename it to play the songs in it.")
            .arg(first);
    if (total == 1)
        return QStringLiteral("The file \"%1\" was passed over: its name is not UTF-8 text.\r\n"
                              "Rename it to play it.")
            .arg(first);
    QStringList parts;
    if (passedOver.files > 0)
        parts << counted(passedOver.files, "file", "files");
    if (passedOver.folders > 0)
        parts << counted(passedOver.folders, "folder", "folders");
    return QStringLiteral("%1 were passed over: their names are not UTF-8 text, as \"%2\".\r\n"
                          "Rename them to play them.")
        .arg(parts.join(QStringLiteral(" and ")), first);
}

QString foldersUnread(const PassedOver& passedOver)
{
    if (passedOver.unreadable == 0)
        return {};
    // The system's reason, as the middle of a sentence: "permission denied".
    QString why = passedOver.unreadableReason;
    if (!why.isEmpty())
        why[0] = why[0].toLower();
    const QString first = ReadableFileName(passedOver.firstUnreadable);
    if (passedOver.unreadable == 1)
        return QStringLiteral("The folder \"%1\" cannot be read: %2.").arg(first, why);
    return QStringLiteral("%1 cannot be read, as \"%2\": %3.")
        .arg(counted(passedOver.unreadable, "folder", "folders"), first, why);
}

} // namespace

QString PassedOverMessage(const PassedOver& passedOver)
{
    QStringList told;
    for (const QString& part : {namesPassedOver(passedOver), foldersUnread(passedOver)}) {
        if (!part.isEmpty())
            told.append(part);
    }
    return told.join(QStringLiteral("\r\n"));
}

QString UnreadableFolderMessage(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    platform::files::FolderReader reader;
    if (path.isEmpty() || (reader.open(path.constData()) && reader.enterable()) || !reader.failure())
        return {};
    PassedOver unread;
    unread.unreadable = 1;
    unread.firstUnreadable = path.size() > 1 && path.endsWith('/') ? path.chopped(1) : path;
    unread.unreadableReason = QString::fromLocal8Bit(reader.failure());
    return foldersUnread(unread);
}

bool FolderGone(const QString& folder)
{
    return platform::files::folderMissing(QFile::encodeName(folder).constData());
}

} // namespace CommonRoutines
