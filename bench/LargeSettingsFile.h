#pragma once

// A large settings file for the benchmarks: keys of text values (paths, some of them not
// ASCII), numbers, short binary values and long ones that wrap over continuation lines as the
// registry editor writes them.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace benchsettings {

inline QByteArray hexLine(int bytes, int seed, int wrapAt)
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

inline QByteArray keysOfSize(qint64 targetBytes)
{
    QByteArray out;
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

// A whole file of about `targetBytes`.
inline QByteArray makeFile(qint64 targetBytes)
{
    return "Windows Registry Editor Version 5.00\n" + keysOfSize(targetBytes);
}

// Appends `megabytes` of such keys to the settings file `path`; false when it cannot.
inline bool growSettingsFile(const QString& path, qint64 megabytes)
{
    QFile settings(path);
    return settings.open(QIODevice::Append) && settings.write(keysOfSize(megabytes * 1024 * 1024)) >= 0;
}

} // namespace benchsettings
