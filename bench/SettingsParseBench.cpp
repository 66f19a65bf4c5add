// Reading a 50 MB settings file, against `wc -l` of the same file in the same run (both from
// the page cache, median of 5); then the time of one write to it, for information. The file mixes what the store holds:
// keys of text values (paths, some of them not ASCII), numbers, short binary values and long ones that wrap over
// continuation lines as the registry editor writes them.
//
//   bench_settings_parse [megabytes]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/registry/RegistryStore.h"

namespace {

constexpr int kRuns = 5;

QByteArray hexLine(int bytes, int seed, int wrapAt)
{
    QByteArray out;
    int column = 0;
    for (int i = 0; i < bytes; ++i) {
        if (i) {
            out += ',';
            if (wrapAt && column >= wrapAt) {
                out += "\\\n  ";
                column = 2;
            }
        }
        out += QByteArray::number((i * 31 + seed) & 0xff, 16).rightJustified(2, '0');
        column += 3;
    }
    return out;
}

QByteArray makeFile(qint64 targetBytes)
{
    QByteArray out = "Windows Registry Editor Version 5.00\n";
    out.reserve(targetBytes + 4096);
    for (int key = 0; out.size() < targetBytes; ++key) {
        out += "\n[HKEY_CURRENT_USER\\Software\\Kestrune\\Orvalen\\Playlists\\List" + QByteArray::number(key) + "]\n";
        for (int i = 0; i < 30; ++i) {
            out += "\"Song" + QByteArray::number(i) + "\"=\"/home/user/Music/Artist " + QByteArray::number(key)
                + (i % 7 == 0 ? "/Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac" : "/Album") + "/" + QByteArray::number(i)
                + " - A title of some length.mp3\"\n";
        }
        for (int i = 0; i < 5; ++i)
            out += "\"Count" + QByteArray::number(i)
                + "\"=dword:" + QByteArray::number(key * 5 + i, 16).rightJustified(8, '0') + "\n";
        out += "\"Position\"=hex:" + hexLine(16, key, 0) + "\n";
        out += "\"Layout\"=hex(3):" + hexLine(200, key, 76) + "\n";
        out += "\"Command\"=hex(2):" + hexLine(120, key, 76) + "\n";
    }
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 50;
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/user.reg");
    {
        QFile f(file);
        const QByteArray data = makeFile(megabytes * 1024 * 1024);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const double mb = double(QFile(file).size()) / (1024.0 * 1024.0);

    std::vector<double> wcMs;
    std::vector<double> parseMs;
    QByteArray lines;
    int keys = 0;
    for (int run = 0; run < kRuns; ++run) {
        QProcess wc;
        QElapsedTimer t;
        t.start();
        wc.start(QStringLiteral("wc"), {QStringLiteral("-l"), file});
        wc.waitForFinished(-1);
        wcMs.push_back(t.nsecsElapsed() / 1e6);
        lines = wc.readAllStandardOutput().split(' ').value(0);

        platform::RegistryStore store(dir.path());
        t.restart();
        const bool found = store.keyExists(platform::Hive::CurrentUser, QStringLiteral("Software\\Kestrune\\Orvalen"));
        parseMs.push_back(t.nsecsElapsed() / 1e6);
        keys = store.subKeys(platform::Hive::CurrentUser, QStringLiteral("Software\\Kestrune\\Orvalen\\Playlists"))
                   .size();
        if (!found || store.parseCount() != 1) {
            std::fprintf(stderr, "the file was not read as expected\n");
            return 1;
        }
    }
    // What a second start does besides reading: one setting written, the file replaced.
    double writeMs = 0;
    {
        platform::RegistryStore store(dir.path());
        const QString key = QStringLiteral("Software\\Kestrune\\Orvalen\\Settings");
        store.createKey(platform::Hive::CurrentUser, key);
        QElapsedTimer t;
        t.start();
        store.setValue(platform::Hive::CurrentUser, key, QStringLiteral("CommandLine1"),
            platform::RegistryValue::fromString(QStringLiteral("/home/user/Music/a.mp3")));
        writeMs = t.nsecsElapsed() / 1e6;
    }
    const double wc = median(wcMs);
    const double parse = median(parseMs);
    std::printf("settings file: %.1f MB, %s lines, %d keys\n", mb, lines.constData(), keys);
    std::printf("wc -l:  %8.1f ms\n", wc);
    std::printf("parse:  %8.1f ms  (%.0f MB/s)\n", parse, mb / (parse / 1000.0));
    std::printf("ratio:  %8.2f x wc -l  (target <= 5)\n", parse / wc);
    std::printf("one setting written after reading: %.1f ms (the whole file rewritten and synced)\n", writeMs);
    return 0;
}
