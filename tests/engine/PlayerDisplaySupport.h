#pragma once

// A media player control over a scripted device: every path opens, with the lengths, position
// and picture size the test sets, so layout, lyrics and tag display can be checked without
// decoding anything. The tag and lyric readers still read the real files at those paths.

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "engine/AudioVideoPlayer.h"
#include "engine/PanelLine.h"
#include "platform/mci/Mci.h"
#include "platform/mci/MciDevice.h"
#include "platform/ui/Units.h"

namespace displaytest {

namespace mci = platform::mci;

struct DeviceScript {
    qint64 lengthMs = 10000;
    qint64 positionMs = 0;
    int pictureWidth = -1; // -1: the device reports no picture
    int pictureHeight = -1;
};

struct ScriptedDevice : mci::MciDevice {
    static inline DeviceScript script;
    mci::MciError setTimeFormat(mci::TimeFormat f) override
    {
        // Audio-like: only milliseconds, so the frame rate is 1000.
        return f == mci::TimeFormat::Frames ? mci::kErrBadTimeFormat : mci::kOk;
    }
    mci::MciError status(mci::StatusItem item, std::optional<int>, QString& answer) override
    {
        if (item == mci::StatusItem::Length)
            answer = QString::number(script.lengthMs);
        else if (item == mci::StatusItem::Position)
            answer = QString::number(script.positionMs);
        else
            return mci::kErrUnsupportedFunction;
        return mci::kOk;
    }
    mci::MciError whereDestination(QString& answer) override
    {
        if (script.pictureWidth < 0)
            return mci::kErrUnsupportedFunction;
        answer = QStringLiteral("0 0 %1 %2").arg(script.pictureWidth).arg(script.pictureHeight);
        return mci::kOk;
    }
    mci::MciError play(const std::optional<QString>&, const std::optional<QString>&) override { return mci::kOk; }
    mci::MciError stop() override { return mci::kOk; }
    mci::MciError putWindow(const QRect&) override { return mci::kOk; }
};

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ScriptedDevice::script = DeviceScript();
        mci::registerDeviceType(QStringLiteral("MPEGVideo"), [](const mci::OpenParams&, mci::MciError& e) {
            e = mci::kOk;
            return std::make_unique<ScriptedDevice>();
        });
    }
    void TearDown() override
    {
        player.reset();
        mci::sendString(QStringLiteral("close all"));
        mci::resetDeviceTypes();
    }

    AudioVideoPlayer& makePlayer(qint64 type, qint64 minimumWidth = 3000)
    {
        player = std::make_unique<AudioVideoPlayer>();
        player->ReadProperties({{"ChildNo", 0.0}, {"MinimumWidth", minimumWidth}, {"Type", type}});
        QObject::connect(player.get(), &AudioVideoPlayer::OnSelfResize,
            [this](qint64 h, qint64 w) { resizes << QStringLiteral("%1x%2").arg(h).arg(w); });
        return *player;
    }

    QLabel* label(const char* name) const { return player->findChild<QLabel*>(QLatin1String(name)); }
    QString text(const char* name) const { return label(name)->text(); }
    QWidget* child(const char* name) const { return player->findChild<QWidget*>(QLatin1String(name)); }
    PanelLine* line(const char* name) const { return player->findChild<PanelLine*>(QLatin1String(name)); }

    // Geometry in twips (left, top, width, height) of a child, relative to its parent.
    static QRect twips(const QWidget* w)
    {
        auto t = [](int px) { return qRound(platform::ui::PixelsToTwips(px)); };
        return {t(w->x()), t(w->y()), t(w->width()), t(w->height())};
    }
    QSize controlTwips() const
    {
        return {qRound(platform::ui::PixelsToTwips(player->width())),
            qRound(platform::ui::PixelsToTwips(player->height()))};
    }

    // The one-second clock, made quick.
    QTimer* clock() const
    {
        for (QTimer* t : player->findChildren<QTimer*>())
            if (t->interval() == 1000 || t->property("clock").toBool())
                return t;
        return nullptr;
    }

    testsupport::ScopedConfigDir config;
    std::unique_ptr<AudioVideoPlayer> player;
    QStringList resizes;
};

} // namespace displaytest
