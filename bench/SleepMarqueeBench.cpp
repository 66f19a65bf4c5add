// Processor time of the sleep window while it is open and counting down, beside a bare Qt
// window that scrolls the same label the same way (5 twips every 16 ms) and does nothing else.
//
// Both run in this one process, in turns of ORVALEN_SLEEP_BENCH_TURN_MS (2500 ms unless set),
// four turns each (20 s in all), so that both meet the same machine load. The processor time
// of each turn is this process's (every thread). Prints both sums and their ratio.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

#include "platform/ui/UiFont.h"
#include "platform/ui/Units.h"
#include "services/Settings.h"
#include "timers/sleep/SleepServices.h"
#include "timers/sleep/SleepTimer.h"
#include "widgets/PushButton.h"

namespace {

constexpr int kTurns = 4;
constexpr int kBoxWidthTwips = 4200;
constexpr double kStepTwips = 5;

qint64 processCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

// Runs the event loop for `ms` and returns the processor time it took.
qint64 cpuOver(int ms)
{
    const qint64 before = processCpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return processCpuMs() - before;
}

// The baseline: a window with a box and a label that a 16 ms timer moves 5 twips to the left,
// back in at the right edge.
class BareMarquee : public QWidget {
public:
    BareMarquee()
    {
        resize(320, 240);
        auto* box = new QWidget(this);
        box->setGeometry(20, 184, platform::ui::TwipsToPixels(kBoxWidthTwips), 23);
        m_label = new QLabel(QStringLiteral("30 minutes remaining"), box);
        m_label->adjustSize();
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const double width = platform::ui::PixelsToTwips(m_label->width());
            m_left = m_left < -width ? kBoxWidthTwips - 1 - kStepTwips : m_left - kStepTwips;
            m_label->move(platform::ui::TwipsToPixels(m_left), m_label->y());
        });
        m_timer.start(16);
    }

private:
    QLabel* m_label = nullptr;
    QTimer m_timer;
    double m_left = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    QTemporaryDir scratch;
    qputenv("ORVALEN_CONFIG_DIR", scratch.path().toUtf8());
    qputenv("ORVALEN_DATA_DIR", scratch.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setFont(platform::ui::UiFont());
    const int turnMs = qEnvironmentVariableIsSet("ORVALEN_SLEEP_BENCH_TURN_MS")
        ? qEnvironmentVariableIntValue("ORVALEN_SLEEP_BENCH_TURN_MS")
        : 2500;

    // Nothing outside the window: no music, no mixer, no players.
    Settings::Write(Settings::SleepPlayOption, QStringLiteral("0"));
    sleepServices().getMasterMute = [] { return false; };
    sleepServices().setMasterMute = [](bool) {};
    BareMarquee bare;
    bare.show();
    SleepTimer* sleep = SleepTimer::instance();
    sleep->show();
    sleep->sleepButton_Click();
    if (!sleep->IsOn()) {
        std::fprintf(stderr, "bench_sleep_marquee: the sleep timer did not turn on\n");
        return 1;
    }

    qint64 bareMs = 0;
    qint64 sleepMs = 0;
    for (int turn = 0; turn < kTurns; ++turn) {
        sleep->hide();
        sleep->Timer2->stop();
        sleep->Timer1->stop();
        bare.show();
        bareMs += cpuOver(turnMs);
        bare.hide();
        sleep->show();
        sleep->Timer1->start();
        sleep->Timer2->start();
        sleepMs += cpuOver(turnMs);
    }
    std::printf(
        "bare window scrolling the label: %lld ms CPU in %d ms\n", static_cast<long long>(bareMs), kTurns * turnMs);
    std::printf(
        "sleep window open and on:        %lld ms CPU in %d ms\n", static_cast<long long>(sleepMs), kTurns * turnMs);
    std::printf("ratio: %.2f (limit 1.50)\n", bareMs > 0 ? double(sleepMs) / double(bareMs) : 0.0);
    sleep->Unload();
    return 0;
}
