#include "live/peer_listener.h"

#include <QTimer>

#include <unistd.h>

#include <utility>

namespace tallyhive {
namespace {

// Room for a burst of phones arriving together; what is beyond it waits in the system briefly.
constexpr int listenBacklog = 128;
// After the system refused an accept: long enough for descriptors to be freed.
constexpr int acceptRetryMs = 200;

}  // namespace

PeerListener::PeerListener(Take take, QObject* parent) : QTcpServer(parent), take_(std::move(take)) {
    setListenBacklogSize(listenBacklog);
    connect(this, &QTcpServer::acceptError, this, [this] {
        QTimer::singleShot(acceptRetryMs, this, [this] {
            if (isListening()) resumeAccepting();
        });
    });
}

void PeerListener::incomingConnection(qintptr descriptor) {
    if (take_)
        take_(descriptor);
    else
        ::close(static_cast<int>(descriptor));
}

}  // namespace tallyhive
