#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include "InputTestSupport.h"
#include "PrivateDisplayServer.h"

namespace inputtest {

using testsupport::PrivateDisplay;

// Runs one test of this binary (the child) on a display of its own with a window manager and
// expects it to pass; skips where the test command gave no display.
inline void expectChildPassesOnPrivateDisplay(const QString& childTest)
{
    testsupport::expectChildPassesOnPrivateDisplay(childTest, 120000 * slowdown(), QStringLiteral("800x600x24"));
}

} // namespace inputtest
