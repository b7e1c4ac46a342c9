/*
 * Implements the clock's environment with the system clock and Qt timers, turning delays in
 * seconds into the whole milliseconds that QTimer takes.
 */
#include "live/master_clock_environment.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace tallyhive {
namespace {

int milliseconds(double seconds) {
    double ms = seconds * 1000.0;
    // Written as a negation so that NaN also gives 0, along with zero and negative delays.
    if (!(ms > 0)) return 0;
    // Capped before the cast, as converting an out-of-range double to int is undefined.
    if (ms > 2147483647.0) return 2147483647;
    return static_cast<int>(ms + 0.5);
}

class SystemEnvironment final : public MasterClockEnvironment {
public:
    double systemNow() const override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    void after(double seconds, QObject* context, std::function<void()> work) override {
        QTimer::singleShot(milliseconds(seconds), Qt::PreciseTimer, context, std::move(work));
    }

    void every(double seconds, QObject* context, std::function<void()> work) override {
        // The timer is a child of the context and is deleted with it, which ends the repetition.
        auto* timer = new QTimer(context);
        timer->setInterval(milliseconds(seconds));
        QObject::connect(timer, &QTimer::timeout, context, std::move(work));
        timer->start();
    }
};

}  // namespace

MasterClockEnvironment& MasterClockEnvironment::system() {
    static SystemEnvironment environment;
    return environment;
}

}  // namespace tallyhive
