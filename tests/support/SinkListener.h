#pragma once

// Hears what a sound server of the test's own plays: a recorder of its null sink's monitor runs
// beside the test for as long as the listener lives, each piece stamped with the moment it
// came, so that a test can ask which tone was heard when, after the fact or waiting for it.

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "PrivateSoundServer.h"

namespace testsupport {

// The energy of one frequency in 16-bit mono samples (Goertzel).
inline double energyAt(const QByteArray& pcm, int rate, int hz)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    const double w = 2.0 * M_PI * hz / rate;
    const double c = 2.0 * std::cos(w);
    double a = 0, b = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double next = s[i] + c * a - b;
        b = a;
        a = next;
    }
    return a * a + b * b - c * a * b;
}

// Which of `tones` a recording holds: 0 for silence, -1 when none has four times the energy of
// every other (a mix, as across a seek, or noise).
inline int dominantTone(const QByteArray& pcm, int rate, const std::vector<int>& tones)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    double square = 0;
    for (qsizetype i = 0; i < pcm.size() / 2; ++i)
        square += double(s[i]) * s[i];
    if (pcm.size() < 200 || std::sqrt(square / (double(pcm.size()) / 2)) < 100)
        return 0;
    int best = 0;
    double bestEnergy = 0, second = 0;
    for (const int hz : tones) {
        const double e = energyAt(pcm, rate, hz);
        if (e > bestEnergy) {
            second = bestEnergy;
            bestEnergy = e;
            best = hz;
        } else if (e > second) {
            second = e;
        }
    }
    return bestEnergy > 4 * second ? best : -1;
}

class SinkListener {
public:
    static constexpr int kRate = 16000;
    // The stretch one look at the recording takes, and how far the looks step.
    static constexpr qint64 kLookMs = 200;
    static constexpr qint64 kStepMs = 50;

    explicit SinkListener(const PrivateSoundServer& server)
        : m_environment(server.clientEnvironment())
        , m_monitor(server.monitor())
    {
        m_clock.start();
        m_thread = std::thread([this] { record(); });
        // Listening once the recorder's first piece came.
        QElapsedTimer t;
        t.start();
        while (!m_started.load() && t.elapsed() < slowed(10000))
            QThread::msleep(10);
    }
    ~SinkListener()
    {
        m_stop = true;
        m_thread.join();
    }
    SinkListener(const SinkListener&) = delete;
    SinkListener& operator=(const SinkListener&) = delete;

    bool ok() const { return m_started.load(); }
    // Milliseconds on the listener's clock.
    qint64 now() const { return m_clock.elapsed(); }

    // What came in between two moments of the listener's clock.
    QByteArray heardBetween(qint64 fromMs, qint64 toMs) const
    {
        const std::lock_guard lock(m_mutex);
        QByteArray pcm;
        for (const auto& [at, piece] : m_pieces)
            if (at > fromMs && at <= toMs)
                pcm += piece;
        return pcm;
    }

    // Waits until `hz` is heard (the dominant one of `tones` in a stretch that came after
    // `fromMs`); the moment it was, or -1 when it was not by `fromMs` + `withinMs`.
    qint64 waitToHear(int hz, const std::vector<int>& tones, qint64 fromMs, qint64 withinMs) const
    {
        const qint64 until = fromMs + withinMs;
        for (qint64 end = fromMs + kLookMs; end <= until; end += kStepMs) {
            while (now() < end + kStepMs && m_started.load())
                QThread::msleep(10);
            if (dominantTone(heardBetween(end - kLookMs, end), kRate, tones) == hz)
                return end;
        }
        return -1;
    }

    // What was heard from `fromMs` to `toMs`, told against `zeroMs` so that a failed wait can
    // say what came instead: each change of the dominant tone among `tones` with its moment,
    // looked at as waitToHear looks ("+150 ms 880 Hz, +400 ms silence, +1250 ms 440 Hz").
    QString describeHeard(const std::vector<int>& tones, qint64 zeroMs, qint64 fromMs, qint64 toMs) const
    {
        QStringList changes;
        int last = -2;
        for (qint64 end = fromMs + kLookMs; end <= toMs; end += kStepMs) {
            const int tone = dominantTone(heardBetween(end - kLookMs, end), kRate, tones);
            if (tone == last)
                continue;
            last = tone;
            const QString what = tone == 0 ? QStringLiteral("silence")
                : tone < 0                 ? QStringLiteral("a mix")
                                           : QStringLiteral("%1 Hz").arg(tone);
            changes << QStringLiteral("%1%2 ms %3")
                           .arg(QLatin1String(end >= zeroMs ? "+" : ""))
                           .arg(end - zeroMs)
                           .arg(what);
        }
        return changes.isEmpty() ? QStringLiteral("nothing recorded") : changes.join(QStringLiteral(", "));
    }

private:
    void record()
    {
        QProcess parec;
        parec.setProcessEnvironment(m_environment);
        parec.start(QStringLiteral("parec"),
            {QStringLiteral("--device=") + m_monitor, QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                QStringLiteral("--channels=1"), QStringLiteral("--rate=%1").arg(kRate),
                QStringLiteral("--latency-msec=20")});
        if (!parec.waitForStarted(int(slowed(5000))))
            return;
        QByteArray odd; // a sample split between two reads
        while (!m_stop.load() && parec.state() == QProcess::Running) {
            parec.waitForReadyRead(20);
            QByteArray piece = odd + parec.readAllStandardOutput();
            if (piece.isEmpty())
                continue;
            odd = piece.size() % 2 ? piece.right(1) : QByteArray();
            piece.chop(piece.size() % 2);
            const std::lock_guard lock(m_mutex);
            m_pieces.emplace_back(now(), std::move(piece));
            m_started = true;
        }
        parec.kill();
        parec.waitForFinished(int(slowed(5000)));
    }

    const QProcessEnvironment m_environment;
    const QString m_monitor;
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
    std::vector<std::pair<qint64, QByteArray>> m_pieces;
    std::atomic<bool> m_started {false};
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

} // namespace testsupport
