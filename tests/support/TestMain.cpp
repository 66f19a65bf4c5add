// The main() of every test binary.
//
// CTest lists the tests by running the binary without the test command's environment, so
// everything a Qt test needs is settled here: the offscreen platform unless a display was asked
// for, 96 DPI and the program's UI font (text widths drive layouts in twips), a private
// runtime folder, and settings and data folders that are never a real user's.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>

#include "platform/registry/RegistryStore.h"
#include "platform/ui/UiFont.h"

namespace {

void setDefault(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

int main(int argc, char** argv)
{
    setDefault("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_SCALE_FACTOR", "1");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    setDefault("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    // The tests run on displays of their own, never in the desktop session that started them:
    // with Qt's Wayland plug-in installed, a Wayland session's variables would change the
    // platform the programs they start run on, and what those say.
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_TYPE");

    // One scratch folder for the run, made only when some folder is still unset: the test command
    // sets them all, and a test that starts this binary as its child passes its own on. A child a
    // test kills, as the tests of interrupted saves do by the dozen, could never remove a folder
    // of its own.
    const char* const folders[][2] = {{"XDG_RUNTIME_DIR", "/runtime"}, {"XDG_CONFIG_HOME", "/xdg-config"},
        {"XDG_DATA_HOME", "/xdg-data"}, {"ORVALEN_CONFIG_DIR", "/config"}, {"ORVALEN_DATA_DIR", "/data"}};
    std::optional<QTemporaryDir> scratch;
    const auto unset = [](const char* name) { return qEnvironmentVariableIsEmpty(name); };
    if (unset("DBUS_SYSTEM_BUS_ADDRESS")
        || std::any_of(std::begin(folders), std::end(folders), [&](const auto& f) { return unset(f[0]); })) {
        scratch.emplace(QDir::tempPath() + QStringLiteral("/orvalen-test-XXXXXX"));
        const QByteArray root = scratch->path().toUtf8();
        for (const auto& [name, sub] : folders) {
            QDir().mkpath(scratch->path() + QLatin1String(sub));
            setDefault(name, root + sub);
        }
        QFile::setPermissions(
            scratch->path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A system bus nobody listens on unless the test command gave a private one: no test
        // reaches the machine's logind.
        setDefault("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + root + "/no-system-bus");
    }

    ::testing::InitGoogleTest(&argc, argv);

    // As the program has it: a native window (a video frame) makes no native siblings.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setFont(platform::ui::UiFont());

    platform::RegistryStore::resetInstance();
    return RUN_ALL_TESTS();
}
