#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "TestSupport.h"

namespace testsupport {

// CUE/BIN images made by tests/support/make-cd-image.sh in a private folder.
class CdImageFixture {
public:
    // The audio disc of the CD tests: three tone tracks of 4 s, 3.5 s (263 sectors after padding)
    // and 2 s, so that the tracks have different lengths and one ends on a frame.
    static inline const QStringList kToneSeconds = {QStringLiteral("4"), QStringLiteral("3.5"), QStringLiteral("2")};

    CdImageFixture() = default;

    bool valid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }

    // Returns the .cue path, or an empty text when the image could not be made (no sox).
    QString makeAudio(const QString& name, const QStringList& seconds = kToneSeconds)
    {
        return make(name, QStringList {QStringLiteral("audio")} + seconds);
    }
    QString makeData(const QString& name, int sectors = 300)
    {
        return make(name, {QStringLiteral("data"), QString::number(sectors)});
    }

private:
    QString make(const QString& name, const QStringList& args)
    {
        const QString script = sourceDir() + QStringLiteral("/tests/support/make-cd-image.sh");
        if (runProgram(QStringLiteral("bash"), QStringList {script, m_dir.path(), name} + args, nullptr) != 0)
            return {};
        return m_dir.filePath(name + QStringLiteral(".cue"));
    }

    QTemporaryDir m_dir;
};

// Sets ORVALEN_CD_DEVICES for the lifetime of the object.
class ScopedCdDevices {
public:
    explicit ScopedCdDevices(const QStringList& images)
        : m_had(qEnvironmentVariableIsSet("ORVALEN_CD_DEVICES"))
        , m_previous(qgetenv("ORVALEN_CD_DEVICES"))
    {
        qputenv("ORVALEN_CD_DEVICES", images.join(QLatin1Char(':')).toUtf8());
    }
    ~ScopedCdDevices()
    {
        if (m_had)
            qputenv("ORVALEN_CD_DEVICES", m_previous);
        else
            qunsetenv("ORVALEN_CD_DEVICES");
    }

private:
    bool m_had;
    QByteArray m_previous;
};

} // namespace testsupport
