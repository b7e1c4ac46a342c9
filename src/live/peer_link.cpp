#include "live/peer_link.h"

namespace tallyhive {

PeerLink::PeerLink(QObject* parent) : QObject(parent) {}

void PeerLink::start(const Uuid& sessionID) {
    if (running_ && started_ == sessionID) return;
    stop();
    started_ = sessionID;
    running_ = true;
}

void PeerLink::stop() {
    running_ = false;
    if (!connected_.isEmpty()) {
        connected_.clear();
        emit changed();
    }
}

void PeerLink::broadcast(const SessionDoc& doc) {
    broadcasts_.push_back(doc);
}

}  // namespace tallyhive
