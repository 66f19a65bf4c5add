#pragma once

// Small media files made on demand by the tests that need them (sox, lame, ffmpeg; a MIDI file
// written byte by byte), once per test binary, in a private folder removed at exit.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include "Slowdown.h"
#include "TestSupport.h"

namespace testsupport {

// Processor time used by the whole process (every thread) so far, in milliseconds. Bounds on
// work use it, since wall time depends on what else the machine runs.
inline qint64 processCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}

class MediaFixtures {
public:
    static MediaFixtures& instance()
    {
        static MediaFixtures f;
        return f;
    }

    QString folder() const { return m_dir.path(); }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static bool toolsPresent()
    {
        for (const char* tool : {"sox", "lame", "ffmpeg"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return false;
        return true;
    }

    // A stereo 440 Hz tone of `seconds` as WAV.
    QString wav(int seconds = 3)
    {
        return make(QStringLiteral("tone%1.wav").arg(seconds), [&](const QString& p) {
            return run("sox",
                {"-n", "-r", "44100", "-c", "2", "-b", "16", p, "synth", QString::number(seconds), "sine", "440",
                    "gain", "-6"});
        });
    }
    QString mp3(int seconds = 3)
    {
        return make(QStringLiteral("tone%1.mp3").arg(seconds), [&](const QString& p) {
            return run("lame", {"--quiet", "-b", "128", wav(seconds), p});
        });
    }
    QString wma(int seconds = 3)
    {
        return make(QStringLiteral("tone%1.wma").arg(seconds), [&](const QString& p) {
            return ffmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=660:duration=%1").arg(seconds), "-c:a",
                "wmav2", p});
        });
    }
    // 250 frames at 25 frames per second, 160 by 120, with a sound track.
    QString avi()
    {
        return make(QStringLiteral("clip.avi"), [&](const QString& p) {
            return ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=10", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=9.5:sample_rate=22050", "-c:v", "mpeg4", "-c:a", "pcm_s16le", p});
        });
    }
    // One note of two seconds: format 0, 96 ticks per quarter note, 120 beats per minute.
    QString midi()
    {
        return make(QStringLiteral("note.mid"), [&](const QString& p) {
            const QByteArray events = QByteArray::fromHex("00ff510307a120"
                                                          "00c000"
                                                          "00903c64"
                                                          "8300803c40"
                                                          "00ff2f00");
            QByteArray bytes = QByteArray::fromHex("4d546864000000060000000100604d54726b");
            const quint32 n = quint32(events.size());
            bytes += char(n >> 24);
            bytes += char(n >> 16);
            bytes += char(n >> 8);
            bytes += char(n);
            bytes += events;
            return write(p, bytes);
        });
    }
    QString textAsMp3()
    {
        return make(QStringLiteral("notes.mp3"), [&](const QString& p) {
            return write(p, QByteArray("These are not the sounds you are looking for.\n").repeated(20));
        });
    }
    QString randomBytes()
    {
        return make(QStringLiteral("noise.wma"), [&](const QString& p) {
            QByteArray b(64 * 1024, '\0');
            QRandomGenerator gen(7);
            for (char& c : b)
                c = char(gen.bounded(256));
            return write(p, b);
        });
    }
    QString empty()
    {
        return make(QStringLiteral("empty.mp3"), [&](const QString& p) { return write(p, {}); });
    }
    // A WAV cut inside its header.
    QString truncated()
    {
        return make(QStringLiteral("cut.wav"), [&](const QString& p) {
            QFile f(wav());
            return f.open(QIODevice::ReadOnly) && write(p, f.read(30));
        });
    }
    // 4 GB of zeros that take no disk space.
    QString huge()
    {
        return make(QStringLiteral("huge.mp3"), [&](const QString& p) {
            QFile f(p);
            return f.open(QIODevice::WriteOnly) && f.resize(qint64(4) << 30);
        });
    }

private:
    template <typename Fn>
    QString make(const QString& name, Fn fn)
    {
        QString p = path(name);
        if (!QFile::exists(p) && !fn(p))
            return QString();
        return p;
    }
    static bool write(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    static bool run(const char* program, const QStringList& args)
    {
        return runProgram(QLatin1String(program), args, nullptr, 60000) == 0;
    }
    static bool ffmpeg(QStringList args)
    {
        args.prepend(QStringLiteral("-y"));
        args.prepend(QStringLiteral("error"));
        args.prepend(QStringLiteral("-loglevel"));
        return run("ffmpeg", args);
    }

    QTemporaryDir m_dir {QDir::tempPath() + QStringLiteral("/orvalen-media-XXXXXX")};
};

} // namespace testsupport
