/*
 * Runs time exchanges in sequence and reports the quickest. Each exchange's callback calls next(),
 * which starts another until the quota is used up and finish() hands over the result.
 */
#include "live/sntp_check.h"

#include "live/sntp_exchange.h"

#include <cmath>

namespace tallyhive {

SntpCheck::SntpCheck(std::optional<SntpServer> server, const MasterClockEnvironment& environment, Done done,
                     QObject* parent)
    : QObject(parent), server_(std::move(server)), environment_(environment), done_(std::move(done)) {}

void SntpCheck::start() {
    if (!server_) {
        // Queued, so `done` does not run inside the caller's start().
        QMetaObject::invokeMethod(this, &SntpCheck::finish, Qt::QueuedConnection);
        return;
    }
    next();
}

void SntpCheck::next() {
    if (taken_ == samples) return finish();
    ++taken_;
    current_ = new SntpExchange(
        *server_, environment_,
        [this](std::optional<SntpSample> sample) {
            // The exchange is still running this callback, so it cannot be deleted on the spot.
            current_->deleteLater();
            current_ = nullptr;
            // Strictly smaller only: an infinite or not-a-number delay never wins, and ties keep the earlier.
            double bestDelay = best_ ? best_->delay : INFINITY;
            if (sample && sample->delay < bestDelay) best_ = sample;
            next();
        },
        this);
    current_->start();
}

void SntpCheck::finish() {
    if (!done_) return;
    Done done = std::move(done_);
    // Deletion waits for the event loop, so best_ is still valid in the call below.
    deleteLater();
    done(best_);
}

}  // namespace tallyhive
