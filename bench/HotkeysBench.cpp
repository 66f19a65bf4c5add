// The hotkeys against bare xcb on the same X display, in one run:
//  - StartHotkeys (24 combinations, 96 checked grabs) against a bare loop of the same 96
//    xcb_grab_key_checked calls, each checked;
//  - a key press (sent with XTEST) to the hotkey's action against a bare xcb client with one
//    grab waiting for the same press.
// Prints both medians and their ratio. Needs an X display (ORVALEN_TEST_DISPLAY or DISPLAY).

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include "Median.h"
#include "platform/hotkeys/KeyGrabs.h"
#include "timers/hotkeys/Hotkeys.h"

namespace {

using Clock = std::chrono::steady_clock;

// X matches the modifiers of a grab exactly, so this mask alone catches a press only while no lock
// modifier is on.
constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// Each key is grabbed once per entry, so that Caps Lock or the modifier Mod2 being on does not
// hide the press: 24 keys x 4 lock states = 96 grabs.
constexpr uint16_t kLocks[4] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// These are virtual key codes, not X keysyms; BareGrabLoop passes them through keysymForVirtualKey
// before it asks for a keycode.
constexpr quint32 kDefaultKeys[24] = {
    'L', 'C', 'Y', 'P', 'S', 'N', 'R', 'F', 'B', 'T', 'H', 'W', 'M', 'D', 'I', 'Z', 'A', 'O', 34, 40, 33, 38, 37, 39};

// A bare X client: its connection, root window and key map.
struct Bare {
    // The connection and the key table belong to this object and are released in its destructor,
    // so a Bare is passed by reference; a copy would release both twice.
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_key_symbols_t* symbols = nullptr;

    explicit Bare(const char* display)
    {
        c = xcb_connect(display, nullptr);
        // This is the root of the first screen in the setup data; the screen number that
        // xcb_connect could report is not asked for.
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        symbols = xcb_key_symbols_alloc(c);
    }
    ~Bare()
    {
        // The key table was made from the connection, so it goes first.
        xcb_key_symbols_free(symbols);
        xcb_disconnect(c);
    }
    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        // The lookup returns an allocated list, since several keys may give one keysym. The first
        // is taken, 0 stands for none, and the list is freed here.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
};

// Borrowed from the byte array in main, and set there before the benchmarks run.
const char* g_display = nullptr;
// One sample per round, in seconds; the report in main turns the medians into microseconds.
std::vector<double> g_start, g_bareGrabs, g_press, g_barePress;

using bench::median;

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void StartHotkeys(benchmark::State& state)
{
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Hotkeys::Load();
        const auto t1 = Clock::now();
        // Unloading stays outside the timed span and frees the combinations for the next round. No
        // event loop runs between rounds, so pending deferred deletions are delivered by hand.
        Hotkeys::Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.SetIterationTime(seconds(t0, t1));
        g_start.push_back(seconds(t0, t1));
    }
}

void BareGrabLoop(benchmark::State& state)
{
    // The keycodes are looked up before the rounds, which leaves only the grabs and their checks
    // in the measured time.
    Bare bare(g_display);
    std::vector<xcb_keycode_t> codes;
    for (const quint32 key : kDefaultKeys)
        codes.push_back(bare.keycode(platform::hotkeys::keysymForVirtualKey(key)));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const xcb_keycode_t code : codes) {
            // Each check waits for the server's answer before the next grab is sent, so this costs
            // 96 round trips. The result is null on success or an allocated error, and free
            // accepts both.
            for (const uint16_t lock : kLocks)
                std::free(xcb_request_check(bare.c,
                    xcb_grab_key_checked(
                        bare.c, 0, bare.root, kCtrlAlt | lock, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        }
        const auto t1 = Clock::now();
        for (const xcb_keycode_t code : codes) {
            for (const uint16_t lock : kLocks)
                xcb_ungrab_key(bare.c, code, bare.root, kCtrlAlt | lock);
        }
        // The ungrabs are only queued. Asking for a reply sends them and waits until the server
        // has handled them, so their cost does not run into the next round.
        std::free(xcb_get_input_focus_reply(bare.c, xcb_get_input_focus(bare.c), nullptr));
        state.SetIterationTime(seconds(t0, t1));
        g_bareGrabs.push_back(seconds(t0, t1));
    }
}

// Presses and releases Ctrl+Alt+S through XTEST on the injector's connection.
void pressCtrlAltS(const Bare& injector)
{
    const xcb_keycode_t ctrl = injector.keycode(0xffe3);
    const xcb_keycode_t alt = injector.keycode(0xffe9);
    const xcb_keycode_t s = injector.keycode('s');
    // The modifiers go down first, so that the press of S already carries Ctrl+Alt, and they come
    // up last.
    for (const xcb_keycode_t k : {ctrl, alt, s})
        xcb_test_fake_input(injector.c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (const xcb_keycode_t k : {s, alt, ctrl})
        xcb_test_fake_input(injector.c, XCB_KEY_RELEASE, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // xcb buffers requests; without the flush the press might never leave while the caller waits
    // for it.
    xcb_flush(injector.c);
}

void PressToAction(benchmark::State& state)
{
    Bare injector(g_display);
    bool ran = false;
    // The action holds a reference to a local variable, so the hotkeys must be unloaded before
    // this function returns.
    Hotkeys::actions().HotkeyStop_HotkeyPressed = [&ran] { ran = true; };
    Hotkeys::Load();
    for (auto _ : state) {
        ran = false;
        const auto t0 = Clock::now();
        pressCtrlAltS(injector);
        QElapsedTimer bound;
        bound.start();
        // The flag can only change while events are processed here. The 5 s limit turns a lost
        // press into a reported error instead of a hang.
        while (!ran && bound.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const auto t1 = Clock::now();
        if (!ran)
            state.SkipWithError("the press did not reach the action");
        state.SetIterationTime(seconds(t0, t1));
        g_press.push_back(seconds(t0, t1));
    }
    Hotkeys::Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BarePressToEvent(benchmark::State& state)
{
    Bare injector(g_display);
    Bare bare(g_display);
    const xcb_keycode_t s = bare.keycode('s');
    // X gives a combination to one client at a time, so this grab relies on PressToAction having
    // unloaded the hotkeys. It ends when the connection closes.
    std::free(xcb_request_check(
        bare.c, xcb_grab_key_checked(bare.c, 0, bare.root, kCtrlAlt, s, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pressCtrlAltS(injector);
        bool seen = false;
        while (!seen) {
            // This blocks until an event comes; null means the connection has failed, and the wait
            // ends.
            xcb_generic_event_t* e = xcb_wait_for_event(bare.c);
            if (!e)
                break;
            // The mask removes the bit that marks events sent by another client. A release left
            // over from the round before has another type, so it is read and passed over.
            seen = (e->response_type & 0x7f) == XCB_KEY_PRESS;
            std::free(e);
        }
        const auto t1 = Clock::now();
        state.SetIterationTime(seconds(t0, t1));
        g_barePress.push_back(seconds(t0, t1));
    }
}

} // namespace

// Manual time takes what each round gives to SetIterationTime, which keeps the cleanup out of the
// figures.
BENCHMARK(StartHotkeys)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareGrabLoop)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(PressToAction)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BarePressToEvent)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QByteArray display = qgetenv("ORVALEN_TEST_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    // Having no display counts as success, so the bench can be started on a machine without X.
    if (display.isEmpty()) {
        std::printf("bench_hotkeys: no X display; nothing measured\n");
        return 0;
    }
    // Both variables must be set before QApplication is built, because Qt picks its platform and
    // display then. The bare clients get the same display.
    qputenv("DISPLAY", display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir config;
    qputenv("ORVALEN_CONFIG_DIR", config.path().toUtf8());
    g_display = display.constData();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const auto report
        = [](const char* what, const std::vector<double>& ours, const std::vector<double>& bare, double bound) {
              const double a = median(ours) * 1e6;
              const double b = median(bare) * 1e6;
              // The bound is only printed beside the ratio and does not change the exit code.
              // Medians of 3000 us and 2000 us give 1.50; an empty or zero bare median gives 0.00.
              std::printf("%-40s orvalen %9.1f us   bare xcb %9.1f us   ratio %.2f (bound %.1f)\n", what, a, b,
                  b > 0 ? a / b : 0.0, bound);
          };
    report("StartHotkeys vs 96 checked grabs", g_start, g_bareGrabs, 1.5);
    report("key press to action vs bare grab", g_press, g_barePress, 2.0);
    return 0;
}
