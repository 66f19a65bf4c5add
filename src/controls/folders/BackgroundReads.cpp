#include "BackgroundReads.h"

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

struct Jobs {
    std::mutex lock;
    std::condition_variable posted;
    std::deque<std::function<void()>> waiting;
    int threads = 0;
    int idle = 0;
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
        }
        job();
    }
}

} // namespace

void runInBackground(std::function<void()> job)
{
    Jobs& all = jobs();
    std::lock_guard<std::mutex> held(all.lock);
    all.waiting.push_back(std::move(job));
    all.posted.notify_one();
    if (all.idle < int(all.waiting.size()) && all.threads < kMostThreads) {
        ++all.threads;
        std::thread(work).detach();
    }
}

} // namespace folders
