#pragma once

#include "live/master_clock_environment.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tallyhive {

// The clock's environment with timers that run only when the test moves their time on, and a wall clock
// that is the real one shifted by `shift`, or `fixed` when that is set.
class FakeClockEnvironment : public MasterClockEnvironment {
public:
    std::optional<double> fixed;
    double shift = 0;
    double timeout = 0.5;

    double systemNow() const override {
        if (fixed) return *fixed;
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + shift;
    }

    void after(double seconds, QObject* context, std::function<void()> work) override {
        timers_.push_back({elapsed_ + seconds, 0, context, std::move(work)});
    }

    void every(double seconds, QObject* context, std::function<void()> work) override {
        timers_.push_back({elapsed_ + seconds, seconds, context, std::move(work)});
    }

    double sampleTimeout() const override { return timeout; }

    // Moves the timers' time on by `seconds`, running everything that falls due, in order.
    void advance(double seconds) {
        const double until = elapsed_ + seconds;
        for (;;) {
            auto due = timers_.end();
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->due <= until && (due == timers_.end() || it->due < due->due)) due = it;
            if (due == timers_.end()) break;
            elapsed_ = due->due;
            Timer timer = *due;
            if (timer.period > 0)
                due->due += timer.period;
            else
                timers_.erase(due);
            if (timer.context) timer.work();
        }
        elapsed_ = until;
    }

    // Waiting one-shot timers (the retry) and live repeating ones (the refresh).
    int pendingOnce() const { return count(false); }
    int repeating() const { return count(true); }

private:
    struct Timer {
        double due;
        double period;
        QPointer<QObject> context;
        std::function<void()> work;
    };

    int count(bool periodic) const {
        int n = 0;
        for (const Timer& t : timers_) n += (t.period > 0) == periodic && t.context;
        return n;
    }

    std::vector<Timer> timers_;
    double elapsed_ = 0;
};

}  // namespace tallyhive
