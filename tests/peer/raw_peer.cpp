/*
 * Gives tests both ends of a peer link at byte level: RawPeer connects to an endpoint and
 * RawInvitee announces itself and accepts, both over TLS. Bytes are sent exactly as given, and
 * what arrives is cut into frames. A test usually finds the endpoint with findService(), waits for
 * encryption and then builds an invitation bound to the other side's certificate. Socket signals
 * fill the frames and closed flags, which the wait functions poll through waitUntil().
 */
#include "peer/raw_peer.h"

#include <QDeadlineTimer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>

#include <unistd.h>

#include "live/peer_invitation.h"
#include "peer/phone_process.h"

namespace tallyhive::lab {

namespace {

// Name and tag must both match, since another session may use the same display name. Gives nullopt
// when the deadline passes first.
std::optional<PeerService> resolveOnce(const QString& displayName, const QString& tag, const QDeadlineTimer& deadline) {
    PeerDiscovery discovery;
    std::optional<PeerService> found;
    QObject::connect(&discovery, &PeerDiscovery::found, [&](const PeerService& service) {
        if (service.name == displayName && service.session == tag) found = service;
    });
    // Announced under a name of its own, in no session, on no port: it only looks.
    discovery.start(QStringLiteral("RAW PEER#TEST"), QString(), 0);
    waitUntil([&] { return found.has_value(); }, static_cast<int>(deadline.remainingTime()));
    return found;
}

// Whether something takes TCP connections at the service's first endpoint.
bool listening(const PeerService& service, const QDeadlineTimer& deadline) {
    // Only the first endpoint is tried, and a service without one counts as not listening.
    if (service.endpoints.isEmpty()) return false;
    QTcpSocket probe;
    bool connected = false, failed = false;
    QObject::connect(&probe, &QTcpSocket::connected, [&] { connected = true; });
    QObject::connect(&probe, &QTcpSocket::errorOccurred, [&] { failed = true; });
    probe.connectToHost(service.endpoints.front().address, service.endpoints.front().port);
    // Watching for failure too lets a refused connection end the wait early and leaves time for
    // another look.
    waitUntil([&] { return connected || failed; }, static_cast<int>(deadline.remainingTime()));
    probe.abort();
    return connected;
}

// The digest covers the DER bytes, so RawPeer and RawInvitee get the same value for the same
// certificate.
JoinProof::Digest digestOf(const QSslCertificate& certificate) {
    const QByteArray der = certificate.toDer();
    return JoinProof::certificateDigest(std::string_view(der.constData(), static_cast<size_t>(der.size())));
}

void readFrames(QSslSocket& socket, PeerFrameReader& reader, std::vector<std::string>& frames) {
    QByteArray bytes = socket.readAll();
    std::string_view rest(bytes.constData(), static_cast<size_t>(bytes.size()));
    // One read may hold several frames or part of one. feed() tells how many bytes it took, and
    // the rest goes round again; an unfinished frame stays in the reader for the next read. Once
    // the reader has failed, the remaining bytes are dropped.
    while (!rest.empty() && !reader.failed()) {
        rest.remove_prefix(reader.feed(rest));
        if (reader.hasFrame()) frames.push_back(reader.takeFrame());
    }
}

}  // namespace

QString tagOf(const Uuid& session, const JoinSecret& secret) {
    return QString::fromStdString(JoinProof::discoveryTag(secret, session.string()));
}

std::optional<PeerService> findService(const QString& displayName, const Uuid& session, const JoinSecret& secret,
                                       int ms) {
    // The same name announced again by a link of the test before may resolve to that link's port for
    // a moment: a peer would try again, and so does this, with a fresh look each time.
    const QDeadlineTimer deadline(ms);
    const QString tag = tagOf(session, secret);
    std::optional<PeerService> found;
    // At least one look is made, even with 0 ms.
    do {
        found = resolveOnce(displayName, tag, deadline);
        if (found && listening(*found, deadline)) return found;
    } while (!deadline.hasExpired());
    // When time runs out this is the last service resolved, if one was, even though nothing
    // answered at its port.
    return found;
}

RawPeer::RawPeer(const PeerEndpoint& to) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_3OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket_.setSslConfiguration(tls);
    // The certificate is not checked against an authority; invitation() ties the join to it
    // through its digest instead.
    QObject::connect(&socket_, &QSslSocket::sslErrors, [this] { socket_.ignoreSslErrors(); });
    QObject::connect(&socket_, &QSslSocket::readyRead, [this] { readAll(); });
    QObject::connect(&socket_, &QSslSocket::disconnected, [this] { closed_ = true; });
    QObject::connect(&socket_, &QSslSocket::errorOccurred, [this] {
        error = socket_.errorString();
        // A connection that never came up emits no disconnected signal, so the error has to set
        // closed_, or waitEncrypted() would sit out its whole time.
        if (socket_.state() != QAbstractSocket::ConnectedState) closed_ = true;
    });
    socket_.connectToHostEncrypted(to.address.toString(), to.port);
}

bool RawPeer::waitEncrypted(int ms) {
    // The wait also ends on closure, hence the second look at isEncrypted().
    return waitUntil([this] { return socket_.isEncrypted() || closed_; }, ms) && socket_.isEncrypted();
}

void RawPeer::send(std::string_view bytes) { socket_.write(bytes.data(), static_cast<qint64>(bytes.size())); }

void RawPeer::readAll() {
    if (reading_) readFrames(socket_, reader_, frames);
}

bool RawPeer::waitFrames(size_t count, int ms) {
    // The count covers all frames held so far, not just new ones.
    return waitUntil([&] { return frames.size() >= count; }, ms);
}

bool RawPeer::waitClosed(int ms) { return waitUntil([this] { return closed_; }, ms); }

void RawPeer::stopReading() {
    reading_ = false;
    // With its buffer limited to one byte (0 would mean no limit) the socket stops draining the
    // connection, so the system's buffers fill and the sender is held up.
    socket_.setReadBufferSize(1);
}

JoinProof::Digest RawPeer::peerCertificate() const { return digestOf(socket_.peerCertificate()); }

// Call this only once encrypted: before the handshake there is no peer certificate for the proof
// to cover.
std::string RawPeer::invitation(const std::string& name, const Uuid& session, const JoinSecret& secret) const {
    const std::string id = session.string();
    return peerFrame(
        PeerInvitation{.name = name, .context = id, .proof = JoinProof::invitation(secret, id, peerCertificate())}
            .payload());
}

void RawInvitee::Connection::send(std::string_view bytes) {
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

RawInvitee::RawInvitee(const QString& displayName, const QString& tag, quint16 timePort)
    : tls_(PeerTls::ephemeral()), server_([this](qintptr descriptor) { take(descriptor); }) {
    // Port 0 lets the system choose, so the port can be announced only after listen() succeeds. On
    // failure nothing is announced.
    if (!tls_ || !server_.listen(QHostAddress::AnyIPv4, 0)) return;
    discovery_.start(displayName, tag, server_.serverPort(), timePort);
}

void RawInvitee::take(qintptr descriptor) {
    auto connection = std::make_unique<Connection>();
    connection->socket = std::make_unique<QSslSocket>();
    QSslSocket* socket = connection->socket.get();
    // The handlers keep this plain pointer. It stays valid when the vector grows, because only the
    // unique_ptr moves, not the Connection.
    Connection* raw = connection.get();
    // A socket that did not take the descriptor will not close it, so it is closed here.
    if (!tls_ || !socket->setSocketDescriptor(descriptor)) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    socket->setSslConfiguration(tls_->server);
    QObject::connect(socket, &QSslSocket::readyRead, [socket, raw] { readFrames(*socket, raw->reader, raw->frames); });
    QObject::connect(socket, &QSslSocket::disconnected, [raw] { raw->closed = true; });
    QObject::connect(socket, &QSslSocket::errorOccurred, [socket, raw] {
        if (socket->state() != QAbstractSocket::ConnectedState) raw->closed = true;
    });
    socket->startServerEncryption();
    connections.push_back(std::move(connection));
}

RawInvitee::~RawInvitee() {
    discovery_.stop();
    for (auto& connection : connections) {
        // Dropping the handlers first keeps abort() from running them during teardown.
        connection->socket->disconnect();
        connection->socket->abort();
    }
}

JoinProof::Digest RawInvitee::certificate() const {
    return tls_ ? digestOf(tls_->server.localCertificate()) : JoinProof::Digest{};
}

// Connections are searched in the order they were accepted. The result still belongs to this
// object, and is null on timeout.
RawInvitee::Connection* RawInvitee::waitFirstFrame(int ms) {
    Connection* found = nullptr;
    waitUntil(
        [&] {
            for (auto& connection : connections)
                if (!connection->frames.empty()) {
                    found = connection.get();
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

}  // namespace tallyhive::lab
