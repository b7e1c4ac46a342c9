#pragma once

#include <QSslConfiguration>

#include <optional>

namespace tallyhive {

// TLS for the peer link: encryption required, no identity verified. Each side shows a certificate
// nobody checks, so a fresh key is as good as a stored one and leaves nothing on disk.
struct PeerTls {
    QSslConfiguration server;  // a fresh EC P-256 key and a self-signed certificate for it
    QSslConfiguration client;

    // TLS 1.3 only, peers not verified. Absent when this system's TLS cannot make a key or a
    // certificate, or has no TLS 1.3; the link then stays off the network.
    static std::optional<PeerTls> ephemeral();
};

}  // namespace tallyhive
