#include "live/peer_link.h"

#include <QFutureWatcher>
#include <QSslSocket>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <utility>

#include <unistd.h>

#include "live/join_proof.h"
#include "live/peer_discovery.h"
#include "live/peer_frame_reader.h"
#include "live/peer_listener.h"
#include "live/peer_name.h"
#include "live/peer_notice.h"
#include "live/peer_tls.h"
#include "live/platform.h"
#include "live/session_time_server.h"

namespace tallyhive {
namespace {

// Connections to us whose TLS and invitation are not done yet. More at once is someone knocking,
// not a crew: the oldest makes room for the newest, so that knocking never locks a phone out.
constexpr int halfOpenLimit = 64;
// Documents of one peer on the workers before we stop reading from it.
constexpr int decodingPerPeer = 2;

QByteArray frameOf(const std::string& payload) {
    std::array<char, 4> header = peerFrameHeader(static_cast<uint32_t>(payload.size()));
    QByteArray frame;
    frame.reserve(static_cast<qsizetype>(header.size() + payload.size()));
    frame.append(header.data(), static_cast<qsizetype>(header.size()));
    frame.append(payload.data(), static_cast<qsizetype>(payload.size()));
    return frame;
}

// The whole frame, or absent when the document cannot be encoded (a time that is not a number) or
// is beyond what any peer would take.
std::optional<QByteArray> encodedFrame(const SessionDoc& doc) {
    try {
        std::string bytes = doc.encoded();
        if (bytes.size() > peerFrameLimit) return std::nullopt;
        return frameOf(bytes);
    } catch (const SessionEncodeError&) {
        return std::nullopt;
    }
}

}  // namespace

struct PeerLink::Final {
    explicit Final(bool relays) : log(relays) {}
    FinalLog log;
    AwaitedLog shown;      // who it is, as the waiting shows it
    qint64 before = 0;     // bytes it had sent when the leaving began
    int decoding = 0;      // its documents on the workers now
};

struct PeerLink::Invitee {
    QString name;  // its display name as announced
    QList<PeerEndpoint> endpoints;
    int next = 0;          // the endpoint to try next
    bool present = true;   // still announced
    bool declined = false; // it said no: not asked again until it is announced afresh
    int failures = 0;
    QPointer<PeerConnection> connection;
    QTimer retry;
};

PeerLink::PeerLink(QObject* parent) : PeerLink(Options{}, parent) {}

PeerLink::PeerLink(Options options, QObject* parent) : PhoneLink(parent), options_(std::move(options)) {
    decoders_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    closingDeadline_.setSingleShot(true);
    connect(&closingDeadline_, &QTimer::timeout, this, &PeerLink::stopWaitingNow);
}

PeerLink::~PeerLink() {
    stop();
    decoders_.waitForDone();
}

void PeerLink::start(const Uuid& sessionID, const JoinSecret& secret, Current current) {
    const QString session = QString::fromStdString(sessionID.string());
    if (running_ && sessionID_ == session && secret_ == secret) return;
    stop();
    missing_.clear();
    running_ = true;
    sessionID_ = session;
    secret_ = secret;
    tag_ = QString::fromStdString(JoinProof::discoveryTag(secret_, session.toStdString()));
    current_ = std::move(current);
    serve();
}

void PeerLink::serve() {
    me_ = options_.displayName.value_or(peerDisplayName(Platform::displayName(), Platform::deviceID()));
    std::optional<PeerTls> tls = PeerTls::ephemeral();
    if (!tls) return;
    tls_ = std::make_unique<PeerTls>(std::move(*tls));

    server_ = new PeerListener([this](qintptr descriptor) { accept(descriptor); }, this);
    if (!server_->listen(QHostAddress::Any, 0)) server_->listen(QHostAddress::AnyIPv4, 0);

    if (options_.sessionClock) {
        timeServer_ = new SessionTimeServer(options_.sessionClock, this);
        timeServer_->listen();
    }

    discovery_ = new PeerDiscovery(this);
    connect(discovery_, &PeerDiscovery::found, this, &PeerLink::found);
    connect(discovery_, &PeerDiscovery::lost, this, &PeerLink::lost);
    // Without a port we cannot be invited, but we can still invite. The session id is never
    // announced, only the tag that the peers holding the link can work out.
    discovery_->start(me_, tag_, server_->isListening() ? server_->serverPort() : 0,
                      timeServer_ ? timeServer_->port() : 0);
}

void PeerLink::stop() {
    running_ = false;
    closingDeadline_.stop();
    closedGracefully_ = nullptr;
    ++generation_;
    current_ = nullptr;
    sessionID_.clear();
    tag_.clear();
    me_.clear();
    invitees_.clear();
    clocks_.clear();
    decoding_.clear();
    decodesRunning_ = 0;
    finals_.clear();
    gone_.clear();
    leaving_ = false;
    open_.clear();
    sent_.clear();
    whole_.reset();
    std::vector<PeerConnection*> connections;
    connections.swap(connections_);
    for (PeerConnection* connection : connections) {
        connection->onOpen = nullptr;
        connection->onDocument = nullptr;
        connection->onNotice = nullptr;
        connection->onClosed = nullptr;
        connection->onQuiet = nullptr;
        connection->close();
        connection->deleteLater();
    }
    // We may be inside a handler of either; let them finish first.
    if (discovery_) {
        discovery_->stop();
        discovery_->deleteLater();
        discovery_ = nullptr;
    }
    if (server_) {
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    if (timeServer_) {
        timeServer_->deleteLater();
        timeServer_ = nullptr;
    }
    tls_.reset();
    if (!connected_.isEmpty()) {
        connected_.clear();
        emit changed();
    }
}

void PeerLink::closeGracefully(int ms, std::function<void()> done) {
    if (discovery_) discovery_->stop();
    if (server_) server_->close();
    invitees_.clear();
    closedGracefully_ = std::move(done);
    closingDeadline_.start(std::max(ms, 0));
    leaving_ = true;
    missing_.clear();
    // Over for everyone: each peer is about to send its ended log, perhaps a long one, and is told by
    // content that it arrived.
    std::optional<SessionDoc> doc = current_ ? current_() : std::nullopt;
    const bool ended = doc && doc->endedForAll;
    std::vector<PeerConnection*> connections = connections_;
    for (PeerConnection* connection : connections) {
        auto final = finals_.find(connection);
        if (final != finals_.end()) final->second->before = connection->received();
        const bool held = ended && final != finals_.end() && !final->second->log.settled();
        connection->closeAfterSending(held);
    }
    emit awaitedChanged();
    finishClosingWhenDone();
}

std::vector<AwaitedLog> PeerLink::awaitedLogs() const {
    std::vector<AwaitedLog> logs;
    if (leaving_) {
        for (PeerConnection* connection : open_) {
            auto final = finals_.find(connection);
            if (final == finals_.end() || final->second->log.settled()) continue;
            AwaitedLog log = final->second->shown;
            log.received = connection->received() - final->second->before;
            logs.push_back(log);
        }
        for (const auto& final : gone_) logs.push_back(final->shown);
    }
    logs.insert(logs.end(), missing_.begin(), missing_.end());
    return logs;
}

void PeerLink::stopWaiting() {
    if (closedGracefully_) closingDeadline_.start(0);
}

void PeerLink::stopWaitingNow() {
    std::function<void()> done = std::move(closedGracefully_);
    closedGracefully_ = nullptr;
    // Whoever has not settled by now is given up on, and said to be.
    for (PeerConnection* connection : std::vector(open_)) giveUp(connection);
    for (const auto& final : std::exchange(gone_, {})) missed(*final);
    stop();
    if (done) done();
}

void PeerLink::giveUp(PeerConnection* connection) {
    auto final = finals_.find(connection);
    if (!leaving_ || final == finals_.end() || final->second->log.settled()) return;
    final->second->shown.received = connection->received() - final->second->before;
    missed(*final->second);
    connection->release();
}

void PeerLink::missed(Final& final) {
    final.log.giveUp();
    AwaitedLog shown = final.shown;
    shown.missing = true;
    missing_.push_back(shown);
    emit awaitedChanged();
}

void PeerLink::settled(PeerConnection* connection) {
    if (!leaving_) return;
    connection->release();
    emit awaitedChanged();
}

void PeerLink::settleFinals() {
    // What was sent on may be the acknowledgement a peer's final log waits for.
    const bool acknowledging = std::any_of(finals_.begin(), finals_.end(), [](const auto& entry) {
        return entry.second->log.stage() == FinalLog::Stage::acknowledging;
    });
    if (!acknowledging) return;
    const bool caughtUp = caughtUpNow();
    for (auto& [connection, final] : finals_) {
        if (final->log.stage() != FinalLog::Stage::acknowledging) continue;
        final->log.check(caughtUp);
        if (final->log.settled()) settled(connection);
    }
}

bool PeerLink::caughtUpNow() const {
    std::optional<SessionDoc> doc = current_ ? current_() : std::nullopt;
    return doc && sent_.holds(*doc);
}

void PeerLink::finishClosingWhenDone() {
    // Leaving: done once the last peer has closed and what it sent last has been handed on, rather
    // than at the deadline. Later, on the main loop: we may be inside a connection's handler.
    if (closedGracefully_ && connections_.empty() && decodesRunning_ == 0) closingDeadline_.start(0);
}

void PeerLink::broadcast(const SessionDoc& doc) {
    if (!running_ || open_.empty()) return;
    std::optional<SessionDoc> rest = sent_.rest(doc);
    if (!rest) return;
    std::optional<QByteArray> frame = encodedFrame(*rest);
    if (!frame) return;
    sent_.sent(*rest);
    whole_.reset();
    for (PeerConnection* connection : open_) connection->send(*frame);
    settleFinals();
}

std::optional<QByteArray> PeerLink::wholeFrame() {
    // Every peer that connects or falls behind before the next broadcast shares one encoding. It may
    // lag what current() holds by now; the next broadcast carries the difference.
    if (whole_) return whole_;
    if (!current_) return std::nullopt;
    std::optional<SessionDoc> doc = current_();
    if (!doc) return std::nullopt;
    whole_ = encodedFrame(*doc);
    return whole_;
}

QString PeerLink::sessionClockProblem() const {
    if (!running_ || !options_.sessionClock) return {};
    // Without its encryption the link serves nothing, the clock included.
    if (!timeServer_) return QStringLiteral("the link to the phones could not be set up");
    if (timeServer_->port() != 0) return {};
    const QString why = timeServer_->problem();
    return why.isEmpty() ? QStringLiteral("no port could be opened") : why;
}

qint64 PeerLink::unsent() const {
    qint64 total = 0;
    for (const PeerConnection* connection : open_) total += connection->unsent();
    return total;
}

qint64 PeerLink::moved() const {
    qint64 total = movedBefore_;
    for (const PeerConnection* connection : connections_) total += connection->received() + connection->written();
    return total;
}

QStringList PeerLink::peerNames() const {
    QStringList names;
    for (const PeerConnection* connection : open_) names.append(connection->peerName());
    return names;
}

void PeerLink::accept(qintptr descriptor) {
    if (!running_ || !tls_ || static_cast<int>(open_.size()) >= peerLimit) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    std::vector<PeerConnection*> halfOpen;
    for (PeerConnection* connection : connections_)
        if (connection->role() == PeerChannel::Role::invitee && !connection->isOpen())
            halfOpen.push_back(connection);
    // Oldest first: connections_ is in the order they were made.
    for (size_t i = 0; i + halfOpenLimit <= halfOpen.size(); ++i) halfOpen[i]->close();

    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    socket->setSslConfiguration(tls_->server);
    adopt(new PeerConnection(socket, PeerChannel::Role::invitee, sessionID_.toStdString(), secret_,
                             me_.toStdString(), options_.timing, this),
          QString());
    socket->startServerEncryption();
}

void PeerLink::found(const PeerService& service) {
    emit seen(service.name, service.session.value_or(QString()));
    if (!running_) return;
    const bool ofSession = service.session && *service.session == tag_;
    // The tag is public: a clock is taken only from a peer that has proved the secret to us.
    if (ofSession && service.timePort && !service.endpoints.isEmpty())
        clocks_[service.name] = {service.endpoints.front().address, *service.timePort};
    else
        clocks_.erase(service.name);
    offerClock(service.name);
    // One invitation per pair: the smaller name asks (byte order of the UTF-8 text, the order of the
    // code points); equal names never do.
    bool ours = ofSession && me_.toUtf8() < service.name.toUtf8();
    auto it = invitees_.find(service.key);
    if (!ours) {
        // Perhaps it was ours and moved on to another session under the same name.
        if (it != invitees_.end()) lost(service.key);
        return;
    }
    if (it == invitees_.end()) {
        auto invitee = std::make_unique<Invitee>();
        invitee->retry.setSingleShot(true);
        connect(&invitee->retry, &QTimer::timeout, this, [this, key = service.key] { invite(key); });
        it = invitees_.emplace(service.key, std::move(invitee)).first;
    }
    Invitee& invitee = *it->second;
    if (!invitee.present || invitee.name != service.name) {
        // Announced afresh: whatever it said before, it gets a new invitation.
        invitee.present = true;
        invitee.declined = false;
        invitee.failures = 0;
        invitee.name = service.name;
    }
    invitee.endpoints = service.endpoints;
    if (!invitee.retry.isActive()) invite(service.key);
}

void PeerLink::lost(const QString& key) {
    auto it = invitees_.find(key);
    if (it == invitees_.end()) return;
    it->second->present = false;
    it->second->retry.stop();
}

void PeerLink::invite(const QString& key) {
    auto it = invitees_.find(key);
    if (it == invitees_.end() || !running_ || !tls_) return;
    Invitee& invitee = *it->second;
    if (invitee.connection || invitee.declined || !invitee.present || invitee.endpoints.isEmpty()) return;
    const PeerEndpoint endpoint = invitee.endpoints[invitee.next % invitee.endpoints.size()];
    auto* socket = new QSslSocket;
    socket->setSslConfiguration(tls_->client);
    PeerConnection* connection =
        adopt(new PeerConnection(socket, PeerChannel::Role::inviter, sessionID_.toStdString(), secret_,
                                 me_.toStdString(), options_.timing, this),
              key);
    invitee.connection = connection;
    connection->connectTo(endpoint.address, endpoint.port);
}

PeerConnection* PeerLink::adopt(PeerConnection* connection, const QString& key) {
    connections_.push_back(connection);
    connection->onOpen = [this, connection] { opened(connection); };
    connection->onDocument = [this, connection](std::string document) {
        decode(connection, std::move(document));
    };
    connection->onNotice = [this, connection](const PeerNotice& notice) {
        emit peerSaving(connection->peerName(), notice.savingProblem);
    };
    connection->onClosed = [this, connection, key] { closed(connection, key); };
    connection->onQuiet = [this, connection] {
        // Quiet while we decode what it sent, or while our own log takes in its final log, is us
        // being slow, not the peer.
        auto final = finals_.find(connection);
        if (final == finals_.end() || final->second->log.stage() != FinalLog::Stage::awaited) return;
        if (final->second->decoding > 0) return;
        giveUp(connection);
        // Nothing moves on it either way: there is nothing left to wait for, our half-close included.
        connection->close();
    };
    connection->wholeFrame = [this] { return wholeFrame(); };
    return connection;
}

void PeerLink::opened(PeerConnection* connection) {
    if (static_cast<int>(open_.size()) >= peerLimit) {
        // Several finished their handshakes at once, beyond the limit.
        connection->close();
        return;
    }
    open_.push_back(connection);
    auto final = std::make_shared<Final>(options_.relays);
    final->shown.name = connectedName(connection->peerName());
    final->shown.sender = PhoneSender::peer(connection->peerName());
    finals_[connection] = std::move(final);
    offerClock(connection->peerName());
    if (connection->role() == PeerChannel::Role::inviter)
        for (auto& [key, invitee] : invitees_)
            if (invitee->connection == connection) invitee->failures = 0;
    refreshConnected();
    greet(*connection);
}

void PeerLink::setSavingProblem(const std::optional<std::string>& problem) {
    if (problem == savingProblem_) return;
    savingProblem_ = problem;
    // "Saves again" means something only to those who heard it could not.
    if (!problem && !savingTold_) return;
    savingTold_ = true;
    const std::optional<QByteArray> frame = noticeFrame();
    if (!frame) return;
    for (PeerConnection* connection : open_) connection->sendNotice(*frame);
}

std::optional<QByteArray> PeerLink::noticeFrame() const {
    if (!savingTold_) return std::nullopt;
    return frameOf(PeerNotice{.savingProblem = savingProblem_}.payload());
}

void PeerLink::offerClock(const QString& displayName) {
    auto clock = clocks_.find(displayName);
    if (clock == clocks_.end()) return;
    if (std::any_of(open_.begin(), open_.end(), [&](const PeerConnection* c) { return c->peerName() == displayName; }))
        emit sessionClockFound(clock->second.first, clock->second.second);
}

void PeerLink::greet(PeerConnection& connection) {
    sendCurrent(connection);
    if (std::optional<QByteArray> notice = noticeFrame()) connection.sendNotice(*notice);
}

void PeerLink::sendCurrent(PeerConnection& connection) {
    if (!current_) return;
    if (open_.size() == 1 && open_.front() == &connection) {
        // The only peer: from now on it has been sent exactly the current document.
        std::optional<SessionDoc> doc = current_();
        if (!doc) return;
        std::optional<QByteArray> frame = encodedFrame(*doc);
        if (!frame) return;
        sent_.clear();
        sent_.sent(*doc);
        whole_ = frame;
        connection.send(*frame);
        settleFinals();
        return;
    }
    if (std::optional<QByteArray> frame = wholeFrame()) connection.send(*frame);
}

void PeerLink::closed(PeerConnection* connection, const QString& key) {
    std::erase(connections_, connection);
    movedBefore_ += connection->received() + connection->written();
    if (auto it = finals_.find(connection); it != finals_.end()) {
        std::shared_ptr<Final> final = it->second;
        finals_.erase(it);
        final->shown.received = connection->received() - final->before;
        // Gone before its ended log came, it has not delivered it, unless that is still being
        // decoded. An ended log that came is in our log, whether or not the peer stayed to hear so.
        if (leaving_ && final->log.stage() == FinalLog::Stage::awaited) {
            if (final->decoding > 0)
                gone_.push_back(final);
            else
                missed(*final);
        }
    }
    bool wasOpen = std::erase(open_, connection) > 0;
    decoding_.erase(connection);
    connection->deleteLater();
    if (wasOpen) refreshConnected();
    finishClosingWhenDone();
    if (key.isEmpty()) return;
    auto it = invitees_.find(key);
    if (it == invitees_.end()) return;
    Invitee& invitee = *it->second;
    invitee.connection = nullptr;
    if (connection->state() == PeerChannel::State::declined) {
        invitee.declined = true;
        return;
    }
    // Gone or never reached: ask again while it is announced, trying its next address, less often
    // each time.
    if (!invitee.present || !running_) return;
    ++invitee.next;
    int pause = options_.timing.retryMs << std::min(invitee.failures, 16);
    invitee.failures = std::min(invitee.failures + 1, 16);
    invitee.retry.start(std::min(pause, options_.timing.retryMaxMs));
}

void PeerLink::decode(PeerConnection* connection, std::string document) {
    if (++decoding_[connection] >= decodingPerPeer) connection->setPaused(true);
    ++decodesRunning_;
    QPointer<PeerConnection> from(connection);
    std::shared_ptr<Final> final;
    if (auto it = finals_.find(connection); it != finals_.end()) {
        final = it->second;
        ++final->decoding;
    }
    auto* watcher = new QFutureWatcher<std::optional<SessionDoc>>(this);
    const PhoneSender sender = PhoneSender::peer(connection->peerName());
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, from, final, sender, generation = generation_] {
        std::optional<SessionDoc> doc = watcher->future().takeResult();
        watcher->deleteLater();
        if (generation != generation_) return;
        --decodesRunning_;
        if (from) {
            auto it = decoding_.find(from.data());
            if (it != decoding_.end() && --it->second < decodingPerPeer) from->setPaused(false);
        }
        // Delivered even when its sender has gone meanwhile: it may be a peer's last log.
        if (doc) emit received(*doc, sender);
        if (final) {
            --final->decoding;
            judge(final, doc, from);
        }
        finishClosingWhenDone();
    });
    watcher->setFuture(QtConcurrent::run(&decoders_, [bytes = std::move(document)]() -> std::optional<SessionDoc> {
        // What does not decode is dropped without a word.
        try {
            return SessionDoc::decode(bytes);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }));
}

void PeerLink::judge(const std::shared_ptr<Final>& final, const std::optional<SessionDoc>& doc,
                     const QPointer<PeerConnection>& from) {
    // Our owner has taken the document in by now: it does as it is handed over.
    const std::optional<Uuid> session = Uuid::parse(sessionID_.toStdString());
    if (session && final->log.stage() == FinalLog::Stage::awaited) {
        final->log.received(doc ? *doc : SessionDoc{}, *session, final->decoding, [this] { return caughtUpNow(); });
        if (final->log.settled() && from) settled(from.data());
    }
    auto gone = std::find(gone_.begin(), gone_.end(), final);
    if (gone == gone_.end() || final->decoding > 0) return;
    gone_.erase(gone);
    // Its peer has gone: what came is what there is.
    if (final->log.stage() == FinalLog::Stage::awaited)
        missed(*final);
    else
        emit awaitedChanged();
}

void PeerLink::refreshConnected() {
    QStringList names;
    for (const PeerConnection* connection : open_) names.append(connectedName(connection->peerName()));
    if (names == connected_) return;
    connected_ = names;
    emit changed();
}

}  // namespace tallyhive
