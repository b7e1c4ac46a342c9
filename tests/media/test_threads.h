#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "media/parallel_reads.h"

namespace tallyhive::testing {

// Threads for the reads of a scan that the test joins at its end (or sooner), so no read outlives
// the test that made it.
class TestThreads {
public:
    TestThreads() = default;
    TestThreads(const TestThreads&) = delete;
    TestThreads& operator=(const TestThreads&) = delete;
    ~TestThreads() { join(); }

    StartThread starter() {
        return [this](std::function<void()> work) {
            std::lock_guard lock(mutex_);
            threads_.emplace_back(std::move(work));
        };
    }
    void join() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& t : threads) t.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

}  // namespace tallyhive::testing
