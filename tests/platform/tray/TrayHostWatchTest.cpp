// The watch for XEmbed tray hosts against a fake host on a private X display: a client of its
// own that takes the manager selection and announces itself as the tray specification says.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

#include "platform/tray/TrayHostWatch.h"

namespace {

// A tray host as the X server sees one: a window that owns _NET_SYSTEM_TRAY_S0.
class FakeHost {
public:
    FakeHost()
    {
        m_c = xcb_connect(nullptr, nullptr);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_selection = atom("_NET_SYSTEM_TRAY_S0");
        m_manager = atom("MANAGER");
    }
    ~FakeHost() { xcb_disconnect(m_c); }

    // Takes the selection with a new window and tells the root window's listeners.
    xcb_window_t start()
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_c, w, m_selection, XCB_CURRENT_TIME);
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_root;
        message.type = m_manager;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = m_selection;
        message.data.data32[2] = w;
        xcb_send_event(m_c, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
        return w;
    }

    void end(xcb_window_t w)
    {
        xcb_destroy_window(m_c, w);
        xcb_flush(m_c);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE;
};

// No signal within a short while: what the watch must not say is given time to show up.
void expectQuiet(QSignalSpy& spy)
{
    EXPECT_FALSE(spy.wait(300));
    EXPECT_EQ(spy.count(), 0);
}

} // namespace

TEST(TrayHostWatch, WatchesNothingWithoutAnXDisplay)
{
    platform::TrayHostWatch watch; // the test's own platform is offscreen
    EXPECT_FALSE(watch.isWatching());
    EXPECT_FALSE(watch.hostPresent());
}

TEST(TrayHostWatch, FollowsHostsThatComeGoAndReplaceEachOther)
{
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000))
        GTEST_SKIP() << "Xvfb is not available";
    QElapsedTimer timer;
    timer.start();
    while (!xvfb.canReadLine() && timer.elapsed() < 10000)
        xvfb.waitForReadyRead(200);
    const QByteArray number = xvfb.readLine().trimmed();
    ASSERT_FALSE(number.isEmpty());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(number));
    env.insert(QStringLiteral("ORVALEN_TRAY_WATCH_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TrayHostWatchChild.*")});
    const bool finished = child.waitForFinished(60000);
    const QByteArray out = child.readAll();
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    ASSERT_TRUE(finished);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 2 tests")) << out.toStdString();
}

// Run by the test above on its private display.
TEST(TrayHostWatchChild, HostsComingGoingAndReplaced)
{
    if (qEnvironmentVariableIsEmpty("ORVALEN_TRAY_WATCH_CHILD"))
        GTEST_SKIP() << "runs on a private display only";
    FakeHost host;
    platform::TrayHostWatch watch;
    ASSERT_TRUE(watch.isWatching());
    EXPECT_FALSE(watch.hostPresent());
    QSignalSpy arrived(&watch, &platform::TrayHostWatch::hostArrived);
    QSignalSpy gone(&watch, &platform::TrayHostWatch::hostGone);

    const xcb_window_t first = host.start();
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_TRUE(watch.hostPresent());

    // A second host takes the selection while the first still runs, then the first ends.
    const xcb_window_t second = host.start();
    ASSERT_TRUE(arrived.wait(5000));
    EXPECT_EQ(arrived.count(), 2);
    host.end(first);
    expectQuiet(gone);
    EXPECT_TRUE(watch.hostPresent());

    host.end(second);
    ASSERT_TRUE(gone.wait(5000));
    EXPECT_FALSE(watch.hostPresent());
    EXPECT_EQ(arrived.count(), 2);
}

TEST(TrayHostWatchChild, AHostRunningBeforeTheWatchCounts)
{
    if (qEnvironmentVariableIsEmpty("ORVALEN_TRAY_WATCH_CHILD"))
        GTEST_SKIP() << "runs on a private display only";
    FakeHost host;
    const xcb_window_t w = host.start();
    platform::TrayHostWatch watch;
    EXPECT_TRUE(watch.hostPresent());
    QSignalSpy gone(&watch, &platform::TrayHostWatch::hostGone);
    host.end(w);
    ASSERT_TRUE(gone.wait(5000));
    EXPECT_FALSE(watch.hostPresent());
}
