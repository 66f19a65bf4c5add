// GStreamer's first start on a new account builds its plug-in registry, which takes seconds and
// far longer on a busy machine. It is begun without a wait; a wait for that start gives up as
// soon as the program is ending (or its waiter is cancelled), while the start goes on by itself;
// a later wait finds it done.

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include "MediaFixtures.h"
#include "ScopedEnvironment.h"
#include "platform/gstreamer/GstOwned.h"

namespace {

std::atomic<bool> g_ending {false};

bool ending()
{
    return g_ending.load();
}

} // namespace

TEST(GStreamerStart, AWaitForTheRegistrysBuildGivesUpWhenTheProgramEndsAndTheStartGoesOn)
{
    namespace gs = platform::gstreamer;
    // A registry of its own that does not exist yet: this start builds it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString registry = dir.filePath(QStringLiteral("registry.bin"));
    testsupport::ScopedEnvironment env;
    env.set("GST_REGISTRY_1_0", registry);
    env.set("GST_REGISTRY", registry);
    gs::setEndCheck(&ending);

    // The start is begun without a wait; a cancelled waiter and an ending program each give up
    // at once, the build under way.
    std::atomic<bool> cancelled {true};
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(gs::beginGStreamer());
    EXPECT_TRUE(gs::beginGStreamer()) << "a second begin is the same start";
    EXPECT_FALSE(gs::ensureGStreamer(&cancelled));
    g_ending = true;
    EXPECT_FALSE(gs::ensureGStreamer());
    EXPECT_LT(waited.elapsed(), testsupport::wallBound(500));
    EXPECT_TRUE(gs::gstreamerStarting());

    // The start was not given up with the waits: a waiter that stays finds it done.
    g_ending = false;
    EXPECT_TRUE(gs::ensureGStreamer());
    EXPECT_FALSE(gs::gstreamerStarting());
    EXPECT_FALSE(gs::beginGStreamer()) << "a begin after the start finds it done";
    EXPECT_TRUE(QFile::exists(registry));
    gs::setEndCheck(nullptr);
}
