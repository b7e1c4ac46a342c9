/*
 * Looks up an announced peer link and speaks to it over TLS as a bare client. findService repeats
 * a browse with resolveOnce and a trial connection with listening until both succeed or the time
 * is up, and a RawPeer can then connect to an endpoint of the result. A RawPeer's data and state
 * arrive through socket signals, which need Qt's event loop, so a test must use the wait calls for
 * frames and closed_ to move on.
 */
#include "peer/raw_peer.h"

#include <QDeadlineTimer>
#include <QSslConfiguration>
#include <QTcpSocket>

#include "peer/phone_process.h"

namespace tallyhive::lab {

namespace {

std::optional<PeerService> resolveOnce(const QString& displayName, const Uuid& session, const QDeadlineTimer& deadline) {
    PeerDiscovery discovery;
    std::optional<PeerService> found;
    QObject::connect(&discovery, &PeerDiscovery::found, [&](const PeerService& service) {
        if (service.name == displayName && service.session == QString::fromStdString(session.string()))
            found = service;
    });
    // Announced under a name of its own, in no session, on no port: it only looks.
    discovery.start(QStringLiteral("RAW PEER#TEST"), QString(), 0);
    // Draws on the caller's deadline, as the wait in listening does, so repeated looks share one
    // span of time.
    waitUntil([&] { return found.has_value(); }, static_cast<int>(deadline.remainingTime()));
    return found;
}

// Whether something takes TCP connections at the service's first endpoint.
bool listening(const PeerService& service, const QDeadlineTimer& deadline) {
    if (service.endpoints.isEmpty()) return false;
    QTcpSocket probe;
    bool connected = false, failed = false;
    QObject::connect(&probe, &QTcpSocket::connected, [&] { connected = true; });
    QObject::connect(&probe, &QTcpSocket::errorOccurred, [&] { failed = true; });
    probe.connectToHost(service.endpoints.front().address, service.endpoints.front().port);
    // A refused connection ends the wait early and leaves time for another look.
    waitUntil([&] { return connected || failed; }, static_cast<int>(deadline.remainingTime()));
    probe.abort();
    return connected;
}

}  // namespace

std::optional<PeerService> findService(const QString& displayName, const Uuid& session, int ms) {
    // The same name announced again by a link of the test before may resolve to that link's port for
    // a moment: a peer would try again, and so does this, with a fresh look each time.
    const QDeadlineTimer deadline(ms);
    std::optional<PeerService> found;
    do {
        found = resolveOnce(displayName, session, deadline);
        if (found && listening(*found, deadline)) return found;
    } while (!deadline.hasExpired());
    // Out of time, this is the last look's result: empty, or a service whose endpoint took no
    // connection.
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
        error = socket_.errorString();
        // A connection that fails before it is made emits no disconnected signal, so the waits
        // would run their full time without this.
        if (socket_.state() != QAbstractSocket::ConnectedState) closed_ = true;
    });
    socket_.connectToHostEncrypted(to.address.toString(), to.port);
}

bool RawPeer::waitEncrypted(int ms) {
    // The wait also ends on a close, so the second check turns that into false.
    return waitUntil([this] { return socket_.isEncrypted() || closed_; }, ms) && socket_.isEncrypted();
}

void RawPeer::send(std::string_view bytes) { socket_.write(bytes.data(), static_cast<qint64>(bytes.size())); }

void RawPeer::readAll() {
    if (!reading_) return;
    QByteArray bytes = socket_.readAll();
    std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
    while (!rest.empty() && !reader_.failed()) {
        // One read may hold several frames or part of one: feed returns how much it used, and a
        // finished frame is taken out before the rest goes in.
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
    // With the buffer full Qt stops draining the connection, so the sender feels the backlog; 0
    // would mean no limit.
    socket_.setReadBufferSize(1);
}

}  // namespace tallyhive::lab
