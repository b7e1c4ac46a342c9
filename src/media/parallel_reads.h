#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tallyhive {

// Starts `work` on a thread of the caller's and returns at once. The core starts no thread of its
// own: the programs pass this in. The work may go on after the call that started it has returned (a
// file that never answers keeps its thread until the process ends), so it owns all it touches.
using StartThread = std::function<void(std::function<void()> work)>;

// Reads item `index`. `stop` turns true once nobody waits for the answer any more; long work may
// look at it and give up early.
template <class T>
using ItemReader = std::function<T(size_t index, const std::atomic<bool>& stop)>;

// Reads items 0 to count-1 with up to `threads` reads in flight, on threads from `start`; each of
// those threads reads with its own reader from `makeReader` (so a reader may keep state between its
// items, one item at a time). The answers come back in index order whatever order they finish in.
// `done(n)` is called on the calling thread each time one more item is read, with n = 1, 2, … count.
// When `cancel` becomes true it returns absent within a few milliseconds, even while reads hang:
// reads under way are left to finish on their own and no new one starts. An exception from a reader
// is thrown here. Without `start` (or with no threads) everything runs on the calling thread, one
// item after another, `cancel` checked before each.
template <class T>
std::optional<std::vector<T>> readInParallel(size_t count, size_t threads, const StartThread& start,
                                             std::function<ItemReader<T>()> makeReader,
                                             const std::function<void(size_t done)>& done,
                                             const std::atomic<bool>* cancel) {
    auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    auto oneAfterAnother = [&]() -> std::optional<std::vector<T>> {
        std::vector<T> answers(count);
        const std::atomic<bool> never{false};
        ItemReader<T> read = makeReader();
        for (size_t i = 0; i < count; ++i) {
            if (cancelled()) return std::nullopt;
            answers[i] = read(i, cancel ? *cancel : never);
            if (done) done(i + 1);
        }
        if (cancelled()) return std::nullopt;
        return answers;
    };
    if (!start || threads == 0 || count == 0) return oneAfterAnother();

    // Shared with the threads, which may outlive this call.
    struct Shared {
        std::function<ItemReader<T>()> makeReader;
        size_t count = 0;
        std::atomic<size_t> next{0};
        std::atomic<bool> stop{false};
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<T> answers;
        size_t finished = 0;
        std::exception_ptr error;
    };
    auto shared = std::make_shared<Shared>();
    shared->makeReader = makeReader;
    shared->count = count;
    shared->answers.resize(count);

    auto work = [shared] {
        try {
            ItemReader<T> read = shared->makeReader();
            while (!shared->stop.load()) {
                size_t i = shared->next.fetch_add(1);
                if (i >= shared->count) break;
                T answer = read(i, shared->stop);
                std::lock_guard lock(shared->mutex);
                shared->answers[i] = std::move(answer);
                ++shared->finished;
                shared->changed.notify_one();
            }
        } catch (...) {
            std::lock_guard lock(shared->mutex);
            if (!shared->error) shared->error = std::current_exception();
            shared->stop = true;
            shared->changed.notify_one();
        }
    };
    // However this call ends (answers, a cancel, an exception from a reader or from `done`), the
    // threads start no further read.
    struct StopReading {
        Shared& shared;
        ~StopReading() { shared.stop = true; }
    } stopReading{*shared};

    size_t started = 0;
    try {
        for (; started < std::min(threads, count); ++started) start(work);
    } catch (const std::exception&) {
        // Out of threads: the ones that started do all the reading, or this thread does.
        if (started == 0) return oneAfterAnother();
    }

    // The cancel flag may be set from a signal handler, which cannot wake a condition variable, so
    // the wait looks at it this often.
    constexpr auto cancelCheck = std::chrono::milliseconds(10);
    size_t reported = 0;
    std::unique_lock lock(shared->mutex);
    while (reported < count) {
        if (shared->error) std::rethrow_exception(shared->error);
        if (cancelled()) return std::nullopt;
        if (reported < shared->finished) {
            const size_t finished = shared->finished;
            lock.unlock();
            while (reported < finished) {
                if (cancelled()) break;
                ++reported;
                if (done) done(reported);
            }
            lock.lock();
            continue;
        }
        shared->changed.wait_for(lock, cancelCheck);
    }
    if (cancelled()) return std::nullopt;
    return std::move(shared->answers);
}

}  // namespace tallyhive
