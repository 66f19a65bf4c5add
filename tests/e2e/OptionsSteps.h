#pragma once

#include "CdPlayerSteps.h"
#include "DrawnText.h"
#include "E2ESteps.h"
#include "InvalidFileBox.h"
#include "MediaFixtures.h"
#include "X11Session.h"

namespace e2e {

// Closes the shown options window by its Close button (its place from a report with the drawing
// facts), answering No to the question whether to save changes when it asks; true once it is gone.
inline bool closeOptionsWindow(const X11Session& session)
{
    const QString window = QStringLiteral("OptionsEntry");
    const auto close = shownControl(session.inspect(), window, QStringLiteral("cancelButton"));
    if (!close || !click(session, close->pixels.center()))
        return false;
    const auto gone = [&](const QString& r) {
        const auto w = lineOf(r, window, window);
        return !r.isEmpty() && !(w && w->visible);
    };
    QString report;
    session.waitForReport([&](const QString& r) { return gone(r) || r.contains(QStringLiteral("\tMessageBox\t")); },
        int(testsupport::wallBound(10000)), &report);
    if (!gone(report) && !clickMessageBoxButton(session, report, QStringLiteral("MsgButton1")))
        return false;
    return session.waitForReport(gone, int(testsupport::wallBound(10000)));
}

} // namespace e2e
