#pragma once

#include <QPoint>
#include <QRegularExpression>
#include <QString>

#include "E2ESteps.h"
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "X11Session.h"

namespace e2e {

// The audio player's answer to a playlist whose songs are not real audio. Tests whose fixture
// songs are placeholders meet it once the real player takes their playlist up.
inline bool invalidFileBoxShown(const QString& report)
{
    return report.contains(QStringLiteral("\tAn invalid audio file was selected\tvisible=1"));
}

// Presses a button of the message box the report shows (MsgButton0 is its first) with the
// pointer; false when the report shows no such box or button.
inline bool clickMessageBoxButton(const X11Session& session, const QString& report, const QString& buttonName)
{
    // A control's place is within its parent: the box, its body, then the button. A report with
    // the drawing facts has more fields after the place.
    const auto rect = [&report](const QString& name) -> QRect {
        const QRegularExpression row(
            QStringLiteral("^MessageBox\\t%1\\t[^\\n]*\\ttwips=(-?\\d+),(-?\\d+),(\\d+),(\\d+)(\\t|$)").arg(name),
            QRegularExpression::MultilineOption);
        const auto m = row.match(report);
        return m.hasMatch()
            ? QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt())
            : QRect();
    };
    const QRect box = rect(QStringLiteral("MessageBox"));
    const QRect body = rect(QStringLiteral("Background"));
    const QRect button = rect(buttonName);
    if (box.isNull() || body.isNull() || button.isNull())
        return false;
    const QPoint at = (box.topLeft() + body.topLeft() + button.center()) / 15;
    runOnDisplay(session, QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
            QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
    return true;
}

// Waits a while for that box and, when it comes, presses its OK button with the pointer (the box
// may not hold the keyboard focus while the player window comes up). True when no box is left.
inline bool answerInvalidFileBox(const X11Session& session, int waitMs = 5000)
{
    QString report;
    if (!session.waitForReport(&invalidFileBoxShown, testsupport::wallBound(waitMs), &report))
        return true;
    if (!clickMessageBoxButton(session, report, QStringLiteral("MsgButton0")))
        return false;
    return session.waitForReport([](const QString& r) { return !r.isEmpty() && !invalidFileBoxShown(r); },
        testsupport::wallBound(10000), &report);
}

} // namespace e2e
