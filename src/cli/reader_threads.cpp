#include "cli/reader_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tallyhive::ReaderThreads {
namespace {

class Pool {
public:
    void start(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        // Each waiting thread takes one piece of work; when they are all spoken for, one more starts.
        if (waiting_ >= queue_.size()) wake_.notify_one();
        else std::thread([this] { serve(); }).detach();
    }

private:
    [[noreturn]] void serve() {
        for (;;) {
            std::unique_lock lock(mutex_);
            ++waiting_;
            wake_.wait(lock, [this] { return !queue_.empty(); });
            --waiting_;
            std::function<void()> work = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    size_t waiting_ = 0;
};

}  // namespace

void start(std::function<void()> work) {
    // Never destroyed: its threads run until the process ends.
    static Pool* pool = new Pool;
    pool->start(std::move(work));
}

}  // namespace tallyhive::ReaderThreads
