#pragma once

#include <QTcpServer>

#include <functional>

namespace tallyhive {

// The peer link's listening socket. Takes every connection the system holds for it at once and
// hands over the bare descriptor, so that what is kept, for how long and how many is the link's
// decision, not that of Qt's queue of pending connections (30 by default, and never drained of
// handshakes a client abandoned). When the system refuses an accept (out of descriptors) it tries
// again shortly instead of stopping for good. Main thread only.
class PeerListener : public QTcpServer {
    Q_OBJECT

public:
    // Owns the descriptor it is given: adopts it into a socket or closes it.
    using Take = std::function<void(qintptr descriptor)>;

    explicit PeerListener(Take take, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Take take_;
};

}  // namespace tallyhive
