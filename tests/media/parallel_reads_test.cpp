/*
 * Tests readInParallel by controlling when its reads finish. The readers report to a Board and
 * wait on it, so a test can force an order, hold one read back or hang them all, then check the
 * answers, the progress calls and the effect of a cancel. The tests release held reads and join
 * the threads before they look at what those threads left behind. The last test gives no way to
 * start threads and expects the same work on the calling thread.
 */
#include "media/parallel_reads.h"

#include <gtest/gtest.h>

#include "test_threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tallyhive {
namespace {

using namespace std::chrono_literals;
using testing::TestThreads;

// Generous: the suite must pass on a busy machine. Waits end as soon as their condition holds.
constexpr auto deadline = 60s;

// What the reads of one run did, shared with the reading threads.
struct Board {
    // Guards the fields below while reading threads run; tests read them without it only after
    // joining.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> finishOrder;
    size_t begun = 0;
    bool released = false;  // lets reads held back go on

    void begin() {
        std::lock_guard lock(mutex);
        ++begun;
        changed.notify_all();
    }
    void finish(size_t i) {
        std::lock_guard lock(mutex);
        finishOrder.push_back(i);
        changed.notify_all();
    }
    // Does not lock, because it is called from conditions that waitFor runs with the mutex held;
    // locking again would block the thread on itself.
    bool finished(size_t i) const { return std::find(finishOrder.begin(), finishOrder.end(), i) != finishOrder.end(); }
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Gives the condition's final value, so false means the deadline passed. The condition runs
    // under the mutex and must not call begin, finish or release.
    template <class Condition>
    bool waitFor(Condition condition) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, deadline, condition);
    }
};

// A reverse case needs at least as many threads as items: item i keeps its thread until i + 1 is
// done, so all must be in flight together. Holding only item 0 needs two threads.
struct OrderCase {
    const char* why;
    size_t count;
    size_t threads;
    bool reverse;  // item i finishes only after item i+1; else only item 0 is held until all others are done
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.why; }

class ReadsFinishingOutOfOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ReadsFinishingOutOfOrder, AnswerInIndexOrderWithOneProgressCallPerItemOnTheCallingThread) {
    const OrderCase& c = GetParam();
    Board board;
    TestThreads threads;
    std::vector<size_t> progress;
    const auto caller = std::this_thread::get_id();
    bool progressElsewhere = false;
    auto answers = readInParallel<std::string>(
        c.count, c.threads, threads.starter(),
        [&]() -> ItemReader<std::string> {
            return [&](size_t i, const std::atomic<bool>&) {
                board.begin();
                // In reverse the last item waits for nothing and starts the chain. Otherwise item
                // 0 waits for the other count - 1 to finish, 39 of 40 in the second case.
                board.waitFor([&] {
                    if (c.reverse) return i + 1 == c.count || board.finished(i + 1);
                    return i != 0 || board.finishOrder.size() + 1 == c.count;
                });
                board.finish(i);
                return "item " + std::to_string(i);
            };
        },
        [&](size_t done) {
            progressElsewhere = progressElsewhere || std::this_thread::get_id() != caller;
            progress.push_back(done);
        },
        nullptr);
    // After this no thread touches board, so finishOrder can be read below without its mutex.
    threads.join();

    ASSERT_TRUE(answers);
    std::vector<std::string> expected;
    std::vector<size_t> counted;
    for (size_t i = 0; i < c.count; ++i) {
        expected.push_back("item " + std::to_string(i));
        counted.push_back(i + 1);
    }
    EXPECT_EQ(*answers, expected) << c.why;
    EXPECT_EQ(progress, counted) << c.why;
    EXPECT_FALSE(progressElsewhere) << c.why;
    ASSERT_EQ(board.finishOrder.size(), c.count);
    EXPECT_NE(board.finishOrder.front(), 0u) << "the fixture really finished out of order";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsFinishingOutOfOrder,
    ::testing::Values(OrderCase{"every item in flight, finishing last to first", 6, 6, true},
                      OrderCase{"the first item held while two threads read all the rest", 40, 2, false},
                      OrderCase{"more threads than items", 3, 16, true}));

TEST(ParallelReads, CancelReturnsWhileAReadNeverAnswersAndStartsNoNewRead) {
    // Item 3 hangs until the test ends; the others are read. Cancelling once they are must return
    // at once, not wait for item 3.
    constexpr size_t count = 20;
    Board board;
    TestThreads threads;
    std::atomic<bool> cancel = false;
    std::atomic<bool> stopSeen = false;
    size_t lastProgress = 0;
    auto answers = readInParallel<int>(
        count, 4, threads.starter(),
        [&]() -> ItemReader<int> {
            return [&](size_t i, const std::atomic<bool>& stop) {
                board.begin();
                if (i == 3) {
                    // Ignores the stop flag while it waits, like a read stuck in the system, and
                    // looks at it only once released.
                    board.waitFor([&] { return board.released; });
                    stopSeen = stop.load();
                }
                board.finish(i);
                return static_cast<int>(i);
            };
        },
        [&](size_t done) {
            lastProgress = done;
            if (done == count - 1) cancel = true;
        },
        &cancel);
    EXPECT_FALSE(answers) << "a cancelled read gives nothing";
    EXPECT_EQ(lastProgress, count - 1);
    // The thread that took the hanging item may not have begun it yet when the others are done.
    const bool allBegun = board.waitFor([&] { return board.begun == count; });
    board.release();
    threads.join();
    EXPECT_TRUE(allBegun) << "every item but the hanging one was read before the cancel";
    EXPECT_TRUE(stopSeen) << "the read left behind is told nobody waits for it";
}

TEST(ParallelReads, CancelFromAnotherThreadWhileEveryReadHangs) {
    // A dead network share: every read hangs and no progress call comes to set the flag from.
    Board board;
    TestThreads threads;
    std::atomic<bool> cancel = false;
    std::promise<bool> result;
    auto returned = result.get_future();
    // The call blocks while its reads hang, so it gets its own thread and leaves this one free to
    // set the flag.
    std::thread scanning([&] {
        auto answers = readInParallel<int>(
            100, 8, threads.starter(),
            [&]() -> ItemReader<int> {
                return [&](size_t, const std::atomic<bool>&) {
                    board.begin();
                    board.waitFor([&] { return board.released; });
                    return 0;
                };
            },
            {}, &cancel);
        result.set_value(answers.has_value());
    });
    ASSERT_TRUE(board.waitFor([&] { return board.begun == 8; })) << "eight reads in flight";
    cancel = true;
    // A bounded wait, so a call that ignores the cancel fails the test instead of hanging it. The
    // verdict is asserted after the joins, when no thread uses board any more.
    const bool cameBack = returned.wait_for(deadline) == std::future_status::ready;
    board.release();
    scanning.join();
    threads.join();
    ASSERT_TRUE(cameBack) << "the cancelled call came back while its reads still hung";
    EXPECT_FALSE(returned.get());
    // The eight released threads had 92 items left to take and took none.
    EXPECT_EQ(board.begun, 8u) << "no read started after the cancel";
}

TEST(ParallelReads, AReadersExceptionReachesTheCaller) {
    // The error must come out the same way with no threads asked for and with three.
    for (size_t threads : {size_t{0}, size_t{3}}) {
        TestThreads pool;
        auto read = [&] {
            return readInParallel<int>(
                10, threads, pool.starter(),
                []() -> ItemReader<int> {
                    return [](size_t i, const std::atomic<bool>&) -> int {
                        if (i == 4) throw std::runtime_error("damaged");
                        return 1;
                    };
                },
                {}, nullptr);
        };
        EXPECT_THROW(read(), std::runtime_error) << threads << " threads";
        pool.join();
    }
}

// The empty starter outweighs the 16 threads asked for. The readers can append to order without a
// lock because they run on this thread. The third progress call, after item 2, sets the flag, so
// item 3 is not read.
TEST(ParallelReads, WithoutThreadsReadsInOrderOnTheCallingThread) {
    std::vector<size_t> order;
    const auto caller = std::this_thread::get_id();
    bool elsewhere = false;
    std::atomic<bool> cancel = false;
    auto answers = readInParallel<size_t>(
        5, 16, {},
        [&]() -> ItemReader<size_t> {
            return [&](size_t i, const std::atomic<bool>&) {
                elsewhere = elsewhere || std::this_thread::get_id() != caller;
                order.push_back(i);
                return i * 2;
            };
        },
        [&](size_t done) {
            if (done == 3) cancel = true;
        },
        &cancel);
    EXPECT_FALSE(answers);
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2})) << "stops before the next item";
    EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace tallyhive
