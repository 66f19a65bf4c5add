/*
 * Gives the tag code bounded file reads, number parsing that tolerates untidy text, and in-place
 * saves. WindowReader opens a file once and serves small reads from a cached block, loading a new
 * one when a request falls outside it. The save functions take their options from one shared
 * settings object at each call, so a change affects later saves only. An interrupted save is
 * looked for in the folder set at that moment, so the folder must be set before
 * finishInterruptedSaves runs.
 */
#include "TagFileIo.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cmath>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/UserFolders.h"
#include "platform/files/WholeTransfer.h"

namespace tagio {

namespace {

// Numbers beyond this many digits are cut: no tag field holds a meaningful larger value.
constexpr int kMaxDigits = 9;
// Enough for the first chunk of a tag search and most whole tags.
constexpr qint64 kWindowSize = 16 * 1024;

qsizetype skipBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    return i;
}

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

QByteArray readAt(QIODevice& device, qint64 offset, qint64 count)
{
    if (offset < 0 || count <= 0 || !device.seek(offset))
        return {};
    return device.read(count);
}

WindowReader::WindowReader(const QString& path)
{
    // Non-blocking, so that a pipe or device under an audio file's name cannot stall the open;
    // only regular files are read.
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    struct stat info { };
    // If fstat itself fails, info is still zeroed, so the error becomes EINVAL.
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        m_error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(m_fd);
        // Marks the reader as not open and keeps the destructor from closing the descriptor a
        // second time.
        m_fd = -1;
        return;
    }
    m_size = info.st_size;
}

WindowReader::~WindowReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray WindowReader::read(qint64 offset, qint64 count)
{
    if (m_fd < 0 || offset < 0 || count <= 0 || offset >= m_size)
        return {};
    // The offset is below m_size here, so at least one byte remains to be asked for.
    count = std::min(count, m_size - offset);
    // In a file of 20000 bytes, reading 10 bytes at 0 loads 16384. Reading 10 at 16380 then
    // crosses the window's end and loads the last 3620 bytes, starting at 16380.
    if (offset < m_start || offset + count > m_start + m_window.size()) {
        QByteArray window(std::min(std::max(count, kWindowSize), m_size - offset), Qt::Uninitialized);
        // Cuts off the part of the uninitialized buffer that a short read did not fill.
        window.truncate(platform::files::readUpTo(m_fd, window.data(), window.size(), offset));
        m_start = offset;
        m_window = window;
    }
    return m_window.mid(offset - m_start, count);
}

int leadingNumber(const QString& text)
{
    qsizetype i = skipBlanks(text);
    int value = 0;
    // Nine digits always fit an int. A sign is not accepted, so "-5" gives 0.
    for (int digits = 0; i < text.size() && isDigit(text.at(i)) && digits < kMaxDigits; ++i, ++digits)
        value = value * 10 + (text.at(i).unicode() - u'0');
    return value;
}

int roundedNumber(const QString& text)
{
    qsizetype i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    double value = 0;
    for (int digits = 0; i < text.size() && isDigit(text.at(i)); ++i, ++digits) {
        // Digits past the ninth add nothing but are still stepped over, so that a fraction behind
        // them is found.
        if (digits < kMaxDigits)
            value = value * 10 + (text.at(i).unicode() - u'0');
    }
    if (i < text.size() && text.at(i) == u'.') {
        double scale = 0.1;
        for (++i; i < text.size() && isDigit(text.at(i)); ++i, scale /= 10)
            value += (text.at(i).unicode() - u'0') * scale;
    }
    // Rounding comes before the sign, so 2.5 gives 2, 3.5 gives 4 and "-2.5" gives -2.
    const int whole = int(std::nearbyint(value));
    return negative ? -whole : whole;
}

std::optional<int> wholeNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);
    // Checked after rounding and before the cast: "32767.5" rounds to 32768 and is refused, and a
    // huge value never reaches the conversion to int.
    if (rounded < -32768 || rounded > 32767)
        return std::nullopt;
    return int(rounded);
}

QString trimTrailingBlanks(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

SaveSettings& saveSettings()
{
    static SaveSettings settings;
    return settings;
}

QString saveJournalFolder()
{
    const QString folder = saveSettings().journalFolder;
    return folder.isEmpty() ? platform::files::dataFolder() + QStringLiteral("/tag-saves") : folder;
}

platform::files::InPlaceEditResult editFile(const QString& path, const platform::files::InPlaceEdit& edit)
{
    platform::files::InPlaceEditOptions options;
    options.journalFolder = saveJournalFolder();
    options.allowInsertRange = saveSettings().allowInsertRange;
    options.killAfterBytes = saveSettings().killAfterBytes;
    return platform::files::editInPlace(path, edit, options);
}

int finishInterruptedSaves()
{
    return platform::files::finishInterruptedEdits(saveJournalFolder());
}

} // namespace tagio
