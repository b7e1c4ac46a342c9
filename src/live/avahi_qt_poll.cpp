#include "live/avahi_qt_poll.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>
#include <algorithm>
#include <climits>
#include <cstdint>

// Avahi declares these two types and leaves their contents to the poll that makes them.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
    QTimer* timer = nullptr;
};

namespace tallyhive {
namespace {

// Avahi may free a watch or timeout from inside its own callback, so the Qt objects are let go with
// deleteLater and nothing touches the record once the callback has been called.
void dispose(QObject* object) {
    object->disconnect();
    object->deleteLater();
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    // Errors and hang-ups show up as readability, as with poll(2).
    watch->read->setEnabled((events & (AVAHI_WATCH_IN | AVAHI_WATCH_ERR | AVAHI_WATCH_HUP)) != 0);
    watch->write->setEnabled((events & AVAHI_WATCH_OUT) != 0);
}

AvahiWatch* watchNew(const AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* watch = new AvahiWatch{.fd = fd, .callback = callback, .userdata = userdata};
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    auto fire = [watch](AvahiWatchEvent event) {
        watch->happened = event;
        watch->callback(watch, watch->fd, event, watch->userdata);
    };
    QObject::connect(watch->read, &QSocketNotifier::activated, [fire] { fire(AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, [fire] { fire(AVAHI_WATCH_OUT); });
    watchUpdate(watch, events);
    return watch;
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) { return watch->happened; }

void watchFree(AvahiWatch* watch) {
    watch->read->setEnabled(false);
    watch->write->setEnabled(false);
    dispose(watch->read);
    dispose(watch->write);
    delete watch;
}

// Avahi's times are absolute, on the wall clock.
int millisecondsUntil(const struct timeval& when) {
    struct timeval now {};
    gettimeofday(&now, nullptr);
    int64_t micros = (int64_t{when.tv_sec} - now.tv_sec) * 1000000 + (int64_t{when.tv_usec} - now.tv_usec);
    return static_cast<int>(std::clamp<int64_t>((micros + 999) / 1000, 0, INT_MAX));
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) {
    if (!when)
        timeout->timer->stop();
    else
        timeout->timer->start(millisecondsUntil(*when));
}

AvahiTimeout* timeoutNew(const AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* timeout = new AvahiTimeout{.callback = callback, .userdata = userdata};
    timeout->timer = new QTimer;
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    timeoutUpdate(timeout, when);
    return timeout;
}

void timeoutFree(AvahiTimeout* timeout) {
    timeout->timer->stop();
    dispose(timeout->timer);
    delete timeout;
}

}  // namespace

AvahiQtPoll::AvahiQtPoll() {
    api_.userdata = this;
    api_.watch_new = watchNew;
    api_.watch_update = watchUpdate;
    api_.watch_get_events = watchGetEvents;
    api_.watch_free = watchFree;
    api_.timeout_new = timeoutNew;
    api_.timeout_update = timeoutUpdate;
    api_.timeout_free = timeoutFree;
}

}  // namespace tallyhive
