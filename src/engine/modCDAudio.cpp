/*
 * Turns CD operations into MCI command strings and reads the device's answers back as text or
 * numbers. Plain commands go through send, which drops the result code; queries go through ask,
 * which gives an empty string when the command fails. CDOpenDevice has to run first, because it
 * creates the alias the cd commands name. The time format is state of the device that positions
 * and lengths depend on, so skip, which changes it, also sets it back.
 */
#include "modCDAudio.h"

#include "platform/mci/Mci.h"
#include "services/CdDrives.h"

namespace modCDAudio {

namespace {

// Sizes of the answer areas: an answer is cut to the area less its terminating character.
constexpr int kTrackCountArea = 30;
constexpr int kModeTestArea = 30;
constexpr int kDiscLengthArea = 11;
constexpr int kTrackLengthArea = 10;
constexpr int kPositionArea = 10;
constexpr int kModeTextArea = 8;
constexpr int kPositionMsArea = 40;

void send(const QString& command)
{
    platform::mci::sendString(command);
}

// A failed command and an empty answer look the same to the caller. With an area of 10, at most
// nine characters come back.
QString ask(const QString& command, int area)
{
    QString answer;
    if (platform::mci::sendString(command, &answer) != platform::mci::kOk)
        return QString();
    return answer.left(area - 1);
}

// The whole number at the start of a text; empty when it starts with none.
std::optional<qint64> leadingNumber(const QString& text)
{
    qsizetype digits = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    const qsizetype first = negative ? 1 : 0;
    // Stopping at 18 digits keeps the value within a qint64, so the conversion cannot overflow.
    while (first + digits < text.size() && text[first + digits].isDigit() && digits < 18)
        ++digits;
    if (digits == 0)
        return std::nullopt;
    const qint64 value = text.mid(first, digits).toLongLong();
    return negative ? -value : value;
}

bool skip(qint64 milliseconds)
{
    // The sum below needs a plain millisecond count: a tmsf answer such as 02:01:05:17 would be
    // read as 2, its track number.
    CDSetTimeFormatMs();
    const std::optional<qint64> position
        = leadingNumber(ask(QStringLiteral("status cd position wait"), kPositionMsArea));
    if (position) {
        const QString target = QString::number(*position + milliseconds);
        if (CDIsPlaying())
            send(QStringLiteral("play cd from ") + target);
        else
            send(QStringLiteral("seek cd to ") + target);
    }
    // Back to tmsf on every road: the rest of the program reads tmsf positions.
    CDSetTimeFormatTmsf();
    return position.has_value();
}

} // namespace

void CDPlay()
{
    send(QStringLiteral("play cd"));
}

void CDStop()
{
    send(QStringLiteral("stop cd wait"));
}

void CDPause()
{
    send(QStringLiteral("pause cd"));
}

void CDOpenDoor()
{
    send(QStringLiteral("set cd door open"));
}

void CDCloseDoor()
{
    send(QStringLiteral("set cd door closed"));
}

void MciCloseAll()
{
    send(QStringLiteral("close all"));
}

void CDOpenDevice()
{
    // The drive's root in quotes: a path with blanks stays one word, and one with a quote in it
    // cannot be opened rather than becoming other command words.
    send(QStringLiteral("open \"") + CommonRoutines::DriveItem.Path
        + QStringLiteral("/\" type cdaudio alias cd wait shareable"));
}

void CDSetTimeFormatTmsf()
{
    send(QStringLiteral("set cd time format tmsf wait"));
}

void CDSetTimeFormatMs()
{
    send(QStringLiteral("set cd time format milliseconds"));
}

std::optional<int> CDGetTrackCount()
{
    const std::optional<qint64> count
        = leadingNumber(ask(QStringLiteral("status cd number of tracks wait"), kTrackCountArea).left(2));
    if (!count)
        return std::nullopt;
    return int(*count);
}

QString CDGetLength()
{
    return ask(QStringLiteral("status cd length wait"), kDiscLengthArea);
}

QString CDGetTrackLength(int track)
{
    return ask(QStringLiteral("status cd length track ") + QString::number(track), kTrackLengthArea).left(8);
}

QString CDGetPosition()
{
    // The area leaves nine characters and eight are kept, so 02:01:05:17 becomes 02:01:05, without
    // the frames.
    return ask(QStringLiteral("status cd position"), kPositionArea).left(8);
}

bool CDIsPlaying()
{
    return ask(QStringLiteral("status cd mode"), kModeTestArea).left(7) == QLatin1String("playing");
}

QString CDGetMode()
{
    // The area leaves seven characters and six are kept, which is why the words compared below
    // lack their last letter: playing arrives as playin.
    const QString mode = ask(QStringLiteral("status cd mode"), kModeTextArea).left(6);
    if (mode == QLatin1String("playin"))
        return QStringLiteral("Playing");
    if (mode == QLatin1String("stoppe"))
        return QStringLiteral("Stopped");
    return QString();
}

void CDSeekTo(int position)
{
    if (CDIsPlaying())
        send(QStringLiteral("play cd from ") + QString::number(position));
    else
        send(QStringLiteral("seek cd to ") + QString::number(position));
}

void CDPlayFrom(int position)
{
    // When the disc is not playing, CDSeekTo only moves, and the play below starts it from there.
    CDSeekTo(position);
    CDPlay();
}

void CDReopen()
{
    // Closing comes first so that the alias cd is free for the open; the format comes last because
    // it is set on the opened device.
    MciCloseAll();
    CDOpenDevice();
    CDSetTimeFormatTmsf();
}

bool CDSkipForward(qint64 milliseconds)
{
    return skip(milliseconds);
}

bool CDSkipBackward(qint64 milliseconds)
{
    return skip(-milliseconds);
}

} // namespace modCDAudio
