#pragma once

#include <avahi-common/watch.h>

namespace tallyhive {

// Avahi's main-loop interface on Qt's event loop: each watch is a pair of QSocketNotifiers, each
// timeout a single-shot QTimer, so every Avahi callback runs on the thread that made the poll (the
// main thread) between other events. There is no avahi-qt for Qt 6. Must outlive every Avahi object
// made with it.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll&) = delete;
    AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

    const AvahiPoll* poll() const { return &api_; }

private:
    AvahiPoll api_{};
};

}  // namespace tallyhive
