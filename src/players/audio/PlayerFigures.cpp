/*
 * Turns media values into slider ranges, notice text and window positions. The functions keep no
 * state and depend only on their arguments, so they can be called in any order; BuildStatusText
 * alone uses another of them, DropLeadingZero, for the current time.
 */
#include "PlayerFigures.h"

#include <algorithm>
#include <cmath>

#include "services/CommonPaths.h"

namespace PlayerFigures {

SliderRange SliderRangeFor(double durationSeconds)
{
    SliderRange range;
    if (!std::isfinite(durationSeconds) || durationSeconds < 0)
        durationSeconds = 0;
    // The cap comes before the conversion, since a double beyond int's range has no defined
    // result. Halves go to even: 2.5 gives 2, 3.5 gives 4.
    range.max = int(std::nearbyint(std::min(durationSeconds, 2147483647.0)));
    const int m = range.max;
    if (m >= 30)
        range.largeChange = int(std::nearbyint(m / 10.0));
    else if (m >= 10)
        range.largeChange = int(std::nearbyint(m / 5.0));
    else if (m >= 6)
        range.largeChange = int(std::nearbyint(m / 3.0));
    else
        range.largeChange = 2;
    return range;
}

QString DropLeadingZero(const QString& time)
{
    return time.startsWith(QLatin1Char('0')) ? time.mid(1) : time;
}

QString BuildStatusText(const StatusInput& input)
{
    QString s = input.artist;
    if (!input.title.isEmpty()) {
        if (!s.isEmpty())
            s += QStringLiteral(" - ");
        s += input.title;
    }
    // Tested before the length is added, as the text is never empty after that.
    if (s.isEmpty())
        s = CommonRoutines::GetFileTitle(input.path);
    s += QStringLiteral("\r\n(Length - ") + input.length + QLatin1Char(')');
    const QString t = DropLeadingZero(input.currentTime);
    switch (input.playState) {
    case 0:
        s += QStringLiteral("   Stopped - ") + t;
        break;
    case 1:
        s += QStringLiteral("   Paused - ") + t;
        break;
    case 2:
        s += QStringLiteral("   Playing - ") + t;
        break;
    default:
        break;
    }
    if (input.muted)
        s += QStringLiteral("   (Muted)");
    return s;
}

bool IsTagEditable(const QString& path)
{
    const QString ending = path.right(3).toLower();
    return ending == QLatin1String("mp3") || ending == QLatin1String("wav");
}

qint64 StoredPosition(const QString& text, qint64 minimum)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < double(minimum))
        return minimum;
    // The fraction is cut off (12.7 gives 12), and the cap keeps the value within qint64.
    return qint64(std::min(value, 1e15));
}

QPoint TagEditorPlace(const TagEditorPlaceInput& in)
{
    if (in.largeLayout)
        return in.underMedia;
    QPoint place(in.underMedia.x(), in.window.y() + in.window.height() - 60);
    // The work area's own bottom and right edges (top + height, left + width), so that a panel
    // at the top or the left does not move the limits.
    if (place.y() + in.editor.height() > in.workArea.y() + in.workArea.height()) {
        place = QPoint(in.window.x() + in.window.width() - 60, in.besideTop);
        // A window at x 6000, 6000 wide, puts a 5000-wide editor at 11940; its right edge, 16940,
        // passes a limit of 15000, so it moves to 1030 and overlaps the window's left edge by 30.
        if (place.x() + in.editor.width() > in.workArea.x() + in.workArea.width())
            place.setX(in.window.x() - in.editor.width() + 30);
    }
    return place;
}

} // namespace PlayerFigures
