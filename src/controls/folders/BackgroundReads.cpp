#include "BackgroundReads.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace folders {

namespace {

// Enough for the folders a user opens at once; more threads would only read one disk in more
// places at a time.
constexpr int kMostThreads = 4;

// How long the application object's end waits for reads under way: a read of a folder on a
// local disk takes milliseconds, a loaded machine's a little longer.
constexpr std::chrono::milliseconds kEndBound(3000);

struct Jobs {
    std::mutex lock;
    std::condition_variable posted;
    std::condition_variable finished;
    std::deque<std::function<void()>> waiting;
    int threads = 0;
    int idle = 0;
    int running = 0;
};

// Never destroyed: a thread still held inside a read when the program ends uses it to the last.
Jobs& jobs()
{
    static auto* all = new Jobs;
    return *all;
}

void work()
{
    Jobs& all = jobs();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> held(all.lock);
            ++all.idle;
            all.posted.wait(held, [&all] { return !all.waiting.empty(); });
            --all.idle;
            job = std::move(all.waiting.front());
            all.waiting.pop_front();
            ++all.running;
        }
        job();
        // What the read holds goes with it before it counts as done.
        job = nullptr;
        {
            std::lock_guard<std::mutex> held(all.lock);
            --all.running;
        }
        all.finished.notify_all();
    }
}

void waitAtTheApplicationsEnd()
{
    waitForReads(kEndBound);
}

} // namespace

void runInBackground(std::function<void()> job)
{
    static const bool endWaits = [] {
        qAddPostRoutine(&waitAtTheApplicationsEnd);
        return true;
    }();
    Q_UNUSED(endWaits);
    Jobs& all = jobs();
    std::lock_guard<std::mutex> held(all.lock);
    all.waiting.push_back(std::move(job));
    all.posted.notify_one();
    if (all.idle < int(all.waiting.size()) && all.threads < kMostThreads) {
        ++all.threads;
        std::thread(work).detach();
    }
}

bool waitForReads(std::chrono::milliseconds bound)
{
    Jobs& all = jobs();
    std::unique_lock<std::mutex> held(all.lock);
    return all.finished.wait_for(held, bound, [&all] { return all.waiting.empty() && all.running == 0; });
}

} // namespace folders
