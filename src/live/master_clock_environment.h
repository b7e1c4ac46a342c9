#pragma once

#include <functional>

class QObject;

namespace tallyhive {

// What the master clock asks of the system: the wall clock and delayed work. The clock calls these only
// on the main thread. Tests pass a fake so that the 12 s retry and the 300 s refresh need no waiting.
class MasterClockEnvironment {
public:
    virtual ~MasterClockEnvironment() = default;

    // The system clock in seconds since 1970 UTC, finer than a millisecond (SNTP needs it).
    virtual double systemNow() const = 0;
    // Runs `work` once, `seconds` from now, on `context`'s thread; dropped when `context` goes first.
    virtual void after(double seconds, QObject* context, std::function<void()> work) = 0;
    // Runs `work` every `seconds` for as long as `context` lives.
    virtual void every(double seconds, QObject* context, std::function<void()> work) = 0;
    // How long one SNTP exchange waits for its reply.
    virtual double sampleTimeout() const { return 2.0; }

    // The real clock and QTimer. One instance for the whole process.
    static MasterClockEnvironment& system();
};

}  // namespace tallyhive
