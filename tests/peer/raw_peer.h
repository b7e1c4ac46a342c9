#pragma once

#include <QSslSocket>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/peer_discovery.h"
#include "live/peer_frame_reader.h"
#include "session/uuid.h"

namespace tallyhive::lab {

// Finds the service of the peer link with this display name serving `session`, the way a peer would:
// through this host's Avahi daemon, until its first endpoint takes connections.
std::optional<PeerService> findService(const QString& displayName, const Uuid& session, int ms);

// A peer driven by hand: a TLS client that sends whatever bytes a test gives it and keeps every
// frame it receives.
class RawPeer {
public:
    explicit RawPeer(const PeerEndpoint& to);

    bool waitEncrypted(int ms);
    void send(std::string_view bytes);
    bool waitFrames(size_t count, int ms);
    bool waitClosed(int ms);
    // From now on reads nothing: what the other side sends piles up until it gives up.
    void stopReading();

    std::vector<std::string> frames;
    // What the socket last reported wrong, for a failing test to say.
    QString error;

private:
    void readAll();

    QSslSocket socket_;
    PeerFrameReader reader_;
    bool reading_ = true;
    bool closed_ = false;
};

}  // namespace tallyhive::lab
