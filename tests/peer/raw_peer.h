#pragma once

#include <QSslSocket>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/join_proof.h"
#include "live/peer_discovery.h"
#include "live/peer_frame_reader.h"
#include "live/peer_listener.h"
#include "live/peer_tls.h"
#include "session/join_secret.h"
#include "session/uuid.h"

namespace tallyhive::lab {

// What the peers of `session` announce in their TXT record when they hold `secret`.
QString tagOf(const Uuid& session, const JoinSecret& secret);

// Finds the service of the peer link with this display name serving `session` with `secret`, the
// way a peer would: through this host's Avahi daemon, by the session's tag, until its first endpoint
// takes connections.
std::optional<PeerService> findService(const QString& displayName, const Uuid& session, const JoinSecret& secret,
                                       int ms);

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

    // The digest of the certificate the other side showed on this connection, once encrypted.
    JoinProof::Digest peerCertificate() const;
    // The whole frame of the invitation a peer named `name` holding `secret` sends on this very
    // connection.
    std::string invitation(const std::string& name, const Uuid& session, const JoinSecret& secret) const;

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

// A stranger announced like a peer of a session (its tag copied from the network) that listens with
// TLS of its own: it takes every connection, keeps the frames each sends, and says only what a test
// makes it say.
class RawInvitee {
public:
    struct Connection {
        std::unique_ptr<QSslSocket> socket;
        PeerFrameReader reader;
        std::vector<std::string> frames;
        bool closed = false;
        void send(std::string_view bytes);
    };

    // Announces `displayName` with `tag` as its "s" entry, and `timePort` as its "t" entry when not
    // 0. ready() tells whether it listens.
    RawInvitee(const QString& displayName, const QString& tag, quint16 timePort = 0);
    ~RawInvitee();
    RawInvitee(const RawInvitee&) = delete;
    RawInvitee& operator=(const RawInvitee&) = delete;

    bool ready() const { return server_.isListening() && tls_.has_value(); }
    // The digest of the certificate it shows.
    JoinProof::Digest certificate() const;
    // Waits for a connection that has sent at least one frame; null when none came within `ms`.
    Connection* waitFirstFrame(int ms);

    std::vector<std::unique_ptr<Connection>> connections;

private:
    void take(qintptr descriptor);

    std::optional<PeerTls> tls_;
    PeerListener server_;
    PeerDiscovery discovery_;
};

}  // namespace tallyhive::lab
