/*
 * Turns player operations into text commands for the media control device and turns its answers
 * back into result texts or numbers. Commands go through one helper and numeric queries through
 * another, all addressed by the alias given at open. Two pieces of state outlive a call: the
 * shared Mp3Flag, set by a successful open and read when playing, and the device's time format,
 * which the length queries switch. Positions and play ranges are therefore counted in whatever
 * unit was set last.
 */
#include "VideoModule.h"

#include <QStringList>
#include <QWidget>

#include <cmath>

#include "platform/mci/Mci.h"
#include "platform/profile/ProfileFile.h"

namespace VideoModule {

namespace {

namespace mci = platform::mci;

QString command(const QString& text)
{
    const mci::MciError code = mci::sendString(text);
    return code == mci::kOk ? kSuccess : mci::errorText(code);
}

// An answer that doesn't start with a number counts as 0, so only a failed command gives -1.
// Fractions are rounded to the nearest whole number.
qint64 query(const QString& text)
{
    QString answer;
    if (mci::sendString(text, &answer) != mci::kOk)
        return -1;
    return qint64(std::nearbyint(leadingNumber(answer)));
}

const QString kMciSection = QStringLiteral("MCI");

} // namespace

double leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    // isDigit also accepts digits of other scripts; the bound keeps the scan to ASCII ones.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0.0;
}

namespace {

QString openCommand(quintptr parentHandle, const QString& alias, const QString& path, const QString& deviceType)
{
    return QStringLiteral("open ") + platform::mci::quotedName(path) + QStringLiteral(" type ") + deviceType
        + QStringLiteral(" Alias ") + alias + QStringLiteral(" parent ") + QString::number(parentHandle)
        + QStringLiteral(" Style ") + QString::number(kChildWindowStyle);
}

// A failed open leaves the flag as the previous successful open set it.
void noteOpened(const QString& path, const QString& result)
{
    if (result == kSuccess)
        Mp3Flag = path.right(3).toLower() == QLatin1String("mp3") ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

QString MciOpenMedia(quintptr parentHandle, const QString& alias, const QString& path, const QString& deviceType)
{
    QString result = command(openCommand(parentHandle, alias, path, deviceType));
    noteOpened(path, result);
    return result;
}

quint64 MciOpenMediaAsync(quintptr parentHandle, const QString& alias, const QString& path, const QString& deviceType,
    std::function<void(const QString& result)> done)
{
    // The path is captured by value because the callback runs after this call has returned. The
    // flag is updated before `done` runs, so `done` can start playing at once.
    return mci::sendOpen(
        openCommand(parentHandle, alias, path, deviceType), [path, done = std::move(done)](mci::MciError code) {
            const QString result = code == mci::kOk ? kSuccess : mci::errorText(code);
            noteOpened(path, result);
            if (done)
                done(result);
        });
}

void MciCancelOpen(quint64 ticket)
{
    mci::cancelOpen(ticket);
}

QString MciPlayMedia(const QString& alias, QString from, QString to)
{
    if (from.isEmpty())
        from = QStringLiteral("0");
    // Fetching the length also switches the device to frames, so `from` is then counted in frames
    // too. A caller that passes `to` keeps the current time format.
    if (to.isEmpty())
        to = QString::number(MciGetLengthFrames(alias));
    // MP3 files start a little in, past the decoder's start-up.
    if (Mp3Flag == QLatin1String("True"))
        return command(QStringLiteral("play ") + alias + QStringLiteral(" from ") + QString::number(kMinimumPlayFrom));
    return command(QStringLiteral("play ") + alias + QStringLiteral(" from ") + from + QStringLiteral(" to ") + to);
}

QString MciCloseMedia(const QString& alias)
{
    return command(QStringLiteral("Close ") + alias);
}

QString MciPauseMedia(const QString& alias)
{
    return command(QStringLiteral("Pause ") + alias);
}

QString MciStopMedia(const QString& alias)
{
    return command(QStringLiteral("Stop ") + alias);
}

QString MciResumeMedia(const QString& alias)
{
    return command(QStringLiteral("Resume ") + alias);
}

// The format must be set before the query, since the length is answered in the current unit. It
// stays at frames afterwards, which also changes the unit of later positions.
qint64 MciGetLengthFrames(const QString& alias)
{
    command(QStringLiteral("set ") + alias + QStringLiteral(" time format frames"));
    return query(QStringLiteral("status ") + alias + QStringLiteral(" length"));
}

qint64 MciGetLengthMs(const QString& alias)
{
    command(QStringLiteral("set ") + alias + QStringLiteral(" time format ms"));
    return query(QStringLiteral("status ") + alias + QStringLiteral(" length"));
}

QString MciPlayFrom(const QString& alias, qint64& position)
{
    if (position < kMinimumPlayFrom)
        position = kMinimumPlayFrom;
    return command(QStringLiteral("play ") + alias + QStringLiteral(" from ") + QString::number(position));
}

qint64 MciGetPosition(const QString& alias)
{
    return query(QStringLiteral("status ") + alias + QStringLiteral(" position"));
}

QString MciGetMode(const QString& alias)
{
    QString answer;
    if (mci::sendString(QStringLiteral("status ") + alias + QStringLiteral(" mode"), &answer) != mci::kOk)
        return {};
    return answer;
}

QString MciPutWindow(QWidget* window, const QString& alias, qint64 left, qint64 top, qint64 width, qint64 height)
{
    // One zero side is enough to replace both, so a given width is dropped when the height is 0.
    // Without a window the numbers are sent as they are.
    if ((width == 0 || height == 0) && window) {
        width = window->width();
        height = window->height();
    }
    return command(QStringLiteral("put %1 window at %2 %3 %4 %5").arg(alias).arg(left).arg(top).arg(width).arg(height));
}

qint64 MciGetFrameRate(const QString& alias)
{
    // The order matters: asking for frames last leaves the device counting in frames. For example,
    // 250 frames in 10000 ms give 250 / 10 = 25.
    const qint64 ms = MciGetLengthMs(alias);
    const qint64 frames = MciGetLengthFrames(alias);
    if (ms == -1 || frames == -1)
        return -1;
    if (ms == 0)
        return 0;
    return qint64(std::nearbyint(double(frames) / (double(ms) / 1000.0)));
}

qint64 MciGetVideoSize(const QString& alias, const QString& which)
{
    // The answer is split into left, top, width and height: from "0 0 320 240", "cx" takes part 2,
    // 320, and "cy" takes part 3, 240.
    const int index = which == QLatin1String("cx") ? 2 : which == QLatin1String("cy") ? 3 : -1;
    if (index < 0)
        return -1;
    QString answer;
    if (platform::mci::sendString(QStringLiteral("Where ") + alias + QStringLiteral(" destination"), &answer)
        != platform::mci::kOk)
        return -1;
    const QStringList parts = answer.split(QLatin1Char(' '));
    if (parts.size() <= index)
        return -1;
    return qint64(std::nearbyint(leadingNumber(parts[index])));
}

bool MciIsAtEnd(const QString& alias, qint64& length, bool* queryFailed)
{
    // Fetching the length here puts the device in frames, matching the position read next. A
    // length passed in must be in the device's current time format, or the comparison mixes units.
    if (length == 0)
        length = MciGetLengthFrames(alias);
    const qint64 position = MciGetPosition(alias);
    if (length == -1 || position == -1) {
        if (queryFailed)
            *queryFailed = true;
        return false;
    }
    return position >= length;
}

bool MciWatchEnd(const QString& alias, std::function<void()> onEnd)
{
    return mci::watchEnd(alias, std::move(onEnd));
}

void WriteMciDriver(const QString& key, const QString& value)
{
    platform::profile::writeString(platform::profile::systemIniPath(), kMciSection, key, value);
}

QString ReadMciDriver(const QString& key)
{
    return platform::profile::readString(
        platform::profile::systemIniPath(), kMciSection, key, QStringLiteral("None"), 255);
}

void VerifyMciDrivers()
{
    static const std::pair<const char*, const char*> drivers[] = {
        {"MPEGVideo", "mciqtz.drv"},
        {"sequencer", "mciseq.drv"},
        {"avivideo", "mciavi.drv"},
    };
    // The comparison is exact, so an entry differing only in letter case is rewritten too.
    // Matching entries are not written again.
    for (const auto& [key, value] : drivers)
        if (ReadMciDriver(QLatin1String(key)) != QLatin1String(value))
            WriteMciDriver(QLatin1String(key), QLatin1String(value));
}

} // namespace VideoModule
