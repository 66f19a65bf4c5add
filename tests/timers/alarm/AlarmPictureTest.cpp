// The alarm clock as it is drawn, armed and ringing, against reference pictures.

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "AlarmTestSupport.h"
#include "ReferenceImage.h"

using alarmtest::AlarmWindowTest;

namespace {

// Lets the controls take their copies of the window's background (50 ms after an activation),
// then puts the scrolling title at its start and the clock at the test's time, where the picture
// expects them. The clock's own tick comes once a second from the activation: on a loaded
// machine it may or may not fall inside the wait, so the picture does not depend on it.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400)
        QTest::qWait(20);
    AlarmClock* w = AlarmClock::existing();
    w->findChild<QLabel*>(QStringLiteral("lblMessage"))->move(0, 0);
    w->findChild<QLabel*>(QStringLiteral("lblTime"))->setText(AlarmNow().time().toString(QStringLiteral("h:mm:ss AP")));
}

} // namespace

TEST_F(AlarmWindowTest, ArmedAndRingingWindowsMatchTheirPictures)
{
    set(AlarmSettings::AlarmDays, QStringLiteral("0111110"));
    AlarmClock* w = load();
    AlarmClock::ShowFromTray();
    settle();
    testsupport::expectMatchesReference(w, QStringLiteral("tests/timers/alarm"), QStringLiteral("alarm-armed"), 16, 40);

    tickAt(QDateTime(QDate(2026, 3, 2), QTime(7, 0, 0)));
    settle();
    testsupport::expectMatchesReference(
        w, QStringLiteral("tests/timers/alarm"), QStringLiteral("alarm-ringing"), 16, 40);
}
