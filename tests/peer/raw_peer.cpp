#include "peer/raw_peer.h"

#include <QSslConfiguration>

#include "peer/phone_process.h"

namespace tallyhive::lab {

std::optional<PeerService> findService(const QString& displayName, const Uuid& session, int ms) {
    PeerDiscovery discovery;
    std::optional<PeerService> found;
    QObject::connect(&discovery, &PeerDiscovery::found, [&](const PeerService& service) {
        if (service.name == displayName && service.session == QString::fromStdString(session.string()))
            found = service;
    });
    // Announced under a name of its own, in no session, on no port: it only looks.
    discovery.start(QStringLiteral("RAW PEER#TEST"), QString(), 0);
    waitUntil([&] { return found.has_value(); }, ms);
    return found;
}

RawPeer::RawPeer(const PeerEndpoint& to) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_3OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket_.setSslConfiguration(tls);
    QObject::connect(&socket_, &QSslSocket::sslErrors, [this] { socket_.ignoreSslErrors(); });
    QObject::connect(&socket_, &QSslSocket::readyRead, [this] { readAll(); });
    QObject::connect(&socket_, &QSslSocket::disconnected, [this] { closed_ = true; });
    QObject::connect(&socket_, &QSslSocket::errorOccurred, [this] {
        if (socket_.state() != QAbstractSocket::ConnectedState) closed_ = true;
    });
    socket_.connectToHostEncrypted(to.address.toString(), to.port);
}

bool RawPeer::waitEncrypted(int ms) {
    return waitUntil([this] { return socket_.isEncrypted() || closed_; }, ms) && socket_.isEncrypted();
}

void RawPeer::send(std::string_view bytes) { socket_.write(bytes.data(), static_cast<qint64>(bytes.size())); }

void RawPeer::readAll() {
    if (!reading_) return;
    QByteArray bytes = socket_.readAll();
    std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
    while (!rest.empty() && !reader_.failed()) {
        rest.remove_prefix(reader_.feed(rest));
        if (reader_.hasFrame()) frames.push_back(reader_.takeFrame());
    }
}

bool RawPeer::waitFrames(size_t count, int ms) {
    return waitUntil([&] { return frames.size() >= count; }, ms);
}

bool RawPeer::waitClosed(int ms) { return waitUntil([this] { return closed_; }, ms); }

void RawPeer::stopReading() {
    reading_ = false;
    socket_.setReadBufferSize(1);
}

}  // namespace tallyhive::lab
