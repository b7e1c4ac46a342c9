#include "live/phone_page_server.h"

#include "live/join_proof.h"
#include "live/phone_page_close.h"
#include "live/session_naming.h"
#include "session/session_link.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <string>
#include <variant>

// The page's files live in this library; a static library's resources are registered by hand.
static void registerPhonePage() {
#ifdef TALLYHIVE_PHONE_PAGE_RESOURCES
    // Qt's macro declares a function, so it has to be used outside any namespace.
    Q_INIT_RESOURCE(phone_page);
#endif
}

namespace tallyhive {
namespace {

// Hands each arriving socket to its owner instead of queueing it, so that the owner's limits, not
// Qt's pending queue, decide who stays.
class DescriptorServer : public QTcpServer {
public:
    // Must be set before listen(), since it is called without a test for being empty.
    std::function<void(qintptr)> onIncoming;

protected:
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

using Decoded = std::variant<SessionDoc, std::string>;

constexpr uint16_t endedCode(bool ended) { return ended ? PhonePageClose::ended : PhonePageClose::goingAway; }

// TLS 1.2 or newer, with authenticated encryption only: TLS 1.3's suites and TLS 1.2's GCM and
// ChaCha20-Poly1305 ones. The CBC suites of TLS 1.2 stay off.
QSslConfiguration pageTls() {
    static const QList<QSslCipher> ciphers = [] {
        QList<QSslCipher> aead;
        for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers()) {
            const QString name = cipher.name();
            if (cipher.protocol() == QSsl::TlsV1_3 || name.contains(QStringLiteral("GCM")) ||
                name.contains(QStringLiteral("CHACHA20")))
                aead.push_back(cipher);
        }
        return aead;
    }();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setCiphers(ciphers);
    return tls;
}

}  // namespace

struct PhonePageServer::Final {
    FinalLog log{true};  // the desk passes everything on
    AwaitedLog shown;
    qint64 before = 0;
    int decoding = 0;
};

PhonePageServer::Options PhonePageServer::optionsFromSettings() {
    Options options;
    bool numeric = false;
    const uint port = QSettings().value(QLatin1String(SessionLink::pagePortSetting)).toUInt(&numeric);
    if (numeric && port > 0 && port <= 65535) options.port = static_cast<quint16>(port);
    return options;
}

PhonePageServer::PhonePageServer(std::function<double()> now, Options options, QObject* parent)
    : PhoneLink(parent), now_(std::move(now)), options_(std::move(options)) {
    registerPhonePage();
    context_.limits = options_.limits;
    context_.now = now_;
    decoders_.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 4));
    flushing_.setSingleShot(true);
    connect(&flushing_, &QTimer::timeout, this, &PhonePageServer::flushBroadcast);
    closingDeadline_.setSingleShot(true);
    connect(&closingDeadline_, &QTimer::timeout, this, &PhonePageServer::stopWaitingNow);
}

PhonePageServer::~PhonePageServer() {
    // Connections are deleted at once, without a close frame. They are disconnected first so that
    // nothing they emit while dying reaches a server already being destroyed. Decoding jobs own
    // their bytes and can outlast the connections, so the pool is waited for last.
    ++generation_;
    for (PhonePageConnection* connection : connections_) {
        disconnect(connection, nullptr, this, nullptr);
        delete connection;
    }
    connections_.clear();
    decoders_.waitForDone();
}

void PhonePageServer::start(const Uuid& sessionID, const JoinSecret& secret, Current current) {
    if (session_ && *session_ == sessionID && secret_ == secret && listening()) {
        current_ = std::move(current);
        return;
    }
    stop();
    missing_.clear();
    session_ = sessionID;
    secret_ = secret;
    current_ = std::move(current);
    ended_ = false;
    problem_.clear();
    listenError_.clear();
    if (!certificate_) certificate_ = PhonePageCertificate::loadOrCreate(options_.certificateFolder);
    if (!certificate_) {
        problem_ = QStringLiteral("This laptop could not make the certificate the phones need.");
        return;
    }
    resources_ = PhonePageResources::fromFolder(options_.pageFolder);
    context_.resources = &resources_;
    auto* server = new DescriptorServer;
    server->setParent(this);
    server->onIncoming = [this](qintptr descriptor) { accept(descriptor); };
    if (!server->listen(options_.listenOn, options_.port)) {
        listenError_ = server->errorString();
        problem_ = QStringLiteral("The phone page cannot use port %1: %2").arg(options_.port).arg(listenError_);
        delete server;
        return;
    }
    server_ = server;
}

void PhonePageServer::stop() {
    // The last broadcast (the end, often) goes out before the close frames.
    flushBroadcast();
    ++generation_;
    closedGracefully_ = nullptr;
    closingDeadline_.stop();
    // Each connection is left to send its close frame and go on its own.
    for (PhonePageConnection* connection : std::vector(connections_)) {
        disconnect(connection, nullptr, this, nullptr);
        connect(connection, &PhonePageConnection::finished, connection, &QObject::deleteLater, Qt::QueuedConnection);
        connection->leave(ended_ ? PhonePageClose::ended : PhonePageClose::goingAway,
                          ended_ ? PhonePageClose::endedText : PhonePageClose::closingText);
    }
    connections_.clear();
    phones_.clear();
    decoding_.clear();
    finals_.clear();
    gone_.clear();
    leaving_ = false;
    sent_.clear();
    whole_.clear();
    if (server_) {
        server_->close();
        server_->deleteLater();
        server_ = nullptr;
    }
    session_.reset();
    current_ = nullptr;
    refresh();
}

void PhonePageServer::broadcast(const SessionDoc& doc) {
    // Noted even with no phones connected, because stop() and closeGracefully() choose their close
    // code by it.
    ended_ = doc.endedForAll.has_value() || doc.endedAt.has_value();
    if (phones_.empty()) return;
    // Documents broadcast in one turn of the event loop go out as the last of them: each holds
    // every earlier one, and a busy desk encodes and encrypts one instead of many.
    pending_ = doc;
    if (!flushing_.isActive()) flushing_.start(0);
}

void PhonePageServer::flushBroadcast() {
    flushing_.stop();
    std::optional<SessionDoc> doc = std::exchange(pending_, std::nullopt);
    if (!doc || phones_.empty()) return;
    std::optional<SessionDoc> rest = sent_.rest(*doc);
    if (!rest) return;
    QByteArray frame;
    try {
        frame = PhonePageConnection::documentFrame(rest->encoded());
    } catch (const SessionEncodeError&) {
        return;
    }
    sent_.sent(*rest);
    whole_.clear();
    for (PhonePageConnection* phone : phones_) phone->sendDocument(frame);
    settleFinals();
}

QStringList PhonePageServer::connected() const {
    return connected_;
}

void PhonePageServer::closeGracefully(int ms, std::function<void()> done) {
    if (!server_ && connections_.empty()) {
        stop();
        QMetaObject::invokeMethod(this, [done = std::move(done)] { if (done) done(); }, Qt::QueuedConnection);
        return;
    }
    closedGracefully_ = std::move(done);
    leaving_ = true;
    missing_.clear();
    flushBroadcast();
    if (server_) {
        // No one new: only the phones already here finish.
        server_->close();
    }
    // Over for everyone: a phone's close frame waits for its final log, so that it is not cut off.
    std::optional<SessionDoc> doc = current_ ? current_() : std::nullopt;
    const bool ended = doc && doc->endedForAll;
    for (PhonePageConnection* connection : std::vector(connections_)) {
        auto final = finals_.find(connection);
        if (ended && final != finals_.end() && !final->second->log.settled()) {
            final->second->before = connection->received();
            connection->watchQuiet(options_.limits.quietMs);
        } else {
            connection->close(endedCode(ended_), ended_ ? PhonePageClose::endedText : PhonePageClose::closingText);
        }
    }
    emit awaitedChanged();
    closingDeadline_.start(std::max(ms, 0));
    checkClosed();
}

std::vector<AwaitedLog> PhonePageServer::awaitedLogs() const {
    std::vector<AwaitedLog> logs;
    if (leaving_) {
        for (PhonePageConnection* phone : phones_) {
            auto final = finals_.find(phone);
            if (final == finals_.end() || final->second->log.settled()) continue;
            AwaitedLog log = final->second->shown;
            log.received = phone->received() - final->second->before;
            logs.push_back(log);
        }
        for (const auto& final : gone_) logs.push_back(final->shown);
    }
    logs.insert(logs.end(), missing_.begin(), missing_.end());
    return logs;
}

void PhonePageServer::stopWaiting() {
    if (closedGracefully_) closingDeadline_.start(0);
}

void PhonePageServer::stopWaitingNow() {
    std::function<void()> done = std::exchange(closedGracefully_, nullptr);
    // Whoever has not finished by now goes now, and is said to have missed.
    for (PhonePageConnection* phone : std::vector(phones_)) giveUp(phone);
    for (const auto& final : std::exchange(gone_, {})) missed(*final);
    stop();
    if (done) done();
}

void PhonePageServer::giveUp(PhonePageConnection* connection) {
    auto final = finals_.find(connection);
    if (!leaving_ || final == finals_.end() || final->second->log.settled()) return;
    final->second->shown.received = connection->received() - final->second->before;
    missed(*final->second);
}

void PhonePageServer::missed(Final& final) {
    final.log.giveUp();
    AwaitedLog shown = final.shown;
    shown.missing = true;
    missing_.push_back(shown);
    emit awaitedChanged();
}

void PhonePageServer::settled(PhonePageConnection* connection) {
    if (!leaving_) return;
    connection->close(endedCode(ended_), ended_ ? PhonePageClose::endedText : PhonePageClose::closingText);
    emit awaitedChanged();
}

void PhonePageServer::settleFinals() {
    // What was sent may be the acknowledgement a phone's final log waits for.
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

bool PhonePageServer::caughtUpNow() const {
    // A broadcast waiting for the next turn of the event loop has not gone yet.
    if (pending_) return false;
    std::optional<SessionDoc> doc = current_ ? current_() : std::nullopt;
    return doc && sent_.holds(*doc);
}

void PhonePageServer::judge(const std::shared_ptr<Final>& final, const SessionDoc& doc, PhonePageConnection* from) {
    // The desk has taken the document in by now: it does as it is handed over.
    if (!session_ || final->log.stage() != FinalLog::Stage::awaited) return;
    final->log.received(doc, *session_, final->decoding, [this] { return caughtUpNow(); });
    if (final->log.settled() && from) settled(from);
}


bool PhonePageServer::listening() const {
    // During a graceful close server_ still exists but has stopped listening, so both are tested.
    return server_ && server_->isListening();
}

quint16 PhonePageServer::port() const {
    // While listening, this is the port really bound, which differs from the option when that is
    // 0.
    return server_ ? server_->serverPort() : options_.port;
}

QString PhonePageServer::fingerprint() const {
    return certificate_ ? certificate_->fingerprint() : QString();
}

QString PhonePageServer::publicKeyHash() const {
    return certificate_ ? certificate_->publicKeyHash() : QString();
}

QString PhonePageServer::origin(const QString& address) const {
    return QString::fromStdString(SessionLink::pageOrigin(address.toStdString(), port()));
}

QString PhonePageServer::joinLink(const SessionLink& link, const QString& address) const {
    return QString::fromStdString(link.url(origin(address).toStdString()));
}

void PhonePageServer::accept(qintptr descriptor) {
    auto* socket = new QSslSocket;
    if (!socket->setSocketDescriptor(descriptor) || !server_ || closedGracefully_) {
        delete socket;
        return;
    }
    // The oldest connection that is not yet a phone makes room: a flood of idle ones, or of WebSockets
    // that never say hello, cannot keep the page from loading nor a phone from joining.
    const auto pending = [this](const PhonePageConnection* c) {
        return std::find(phones_.begin(), phones_.end(), c) == phones_.end();
    };
    if (std::count_if(connections_.begin(), connections_.end(), pending) >= options_.limits.maxPending) {
        auto oldest = std::find_if(connections_.begin(), connections_.end(), pending);
        if (oldest != connections_.end()) finished(*oldest);
    }
    QSslConfiguration tls = pageTls();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls.setLocalCertificate(certificate_->certificate);
    tls.setPrivateKey(certificate_->key);
    socket->setSslConfiguration(tls);
    auto* connection = new PhonePageConnection(socket, context_, this);
    connection->wholeFrame = [this] { return currentFrame(); };
    track(connection);
    socket->startServerEncryption();
}

void PhonePageServer::track(PhonePageConnection* connection) {
    connections_.push_back(connection);
    connect(connection, &PhonePageConnection::hello, this,
            [this, connection](const PhonePageConnection::Hello& hello) { helloed(connection, hello); });
    connect(connection, &PhonePageConnection::document, this,
            [this, connection](const QByteArray& bytes) { decode(connection, bytes); });
    connect(connection, &PhonePageConnection::finished, this, [this, connection] { finished(connection); },
            Qt::QueuedConnection);
}

void PhonePageServer::helloed(PhonePageConnection* connection, const PhonePageConnection::Hello& hello) {
    if (!session_ || !namesSession(hello.session.toStdString(), session_->string()))
        return connection->close(PhonePageClose::otherSession, PhonePageClose::otherSessionText);
    // The session id is no secret (every phone on the network can learn it): only a proof over this
    // connection's own challenge says the phone was given the link.
    const std::string proof = JoinProof::pageHello(secret_, connection->challenge(), session_->string(), hello.device);
    if (connection->challenge().empty() || !JoinProof::same(proof, hello.proof))
        return connection->close(PhonePageClose::scanAgain, PhonePageClose::scanAgainText);
    // Only a proven hello takes a phone's place; until then a connection is pending.
    if (std::ssize(phones_) >= options_.limits.maxPhones)
        return connection->close(PhonePageClose::full, PhonePageClose::fullText);
    phones_.push_back(connection);
    auto final = std::make_shared<Final>();
    final->shown.name = connection->name().isEmpty() ? QStringLiteral("PHONE") : connection->name();
    final->shown.sender = PhoneSender::page(connection->device());
    final->shown.page = true;
    finals_[connection] = std::move(final);
    connect(connection, &PhonePageConnection::quiet, this, [this, connection] {
        auto it = finals_.find(connection);
        // Quiet while we decode what it sent, or take its final log in, is us being slow.
        if (it == finals_.end() || it->second->log.stage() != FinalLog::Stage::awaited || it->second->decoding > 0) return;
        giveUp(connection);
        connection->close(endedCode(ended_), ended_ ? PhonePageClose::endedText : PhonePageClose::closingText);
    });
    if (phones_.size() == 1) {
        // The only phone: from now on it has been sent exactly the current document.
        sent_.clear();
        whole_.clear();
    }
    std::vector<QByteArray> told;
    if (savingProblem_) told.push_back(savingMessage());
    connection->welcome(QString::fromStdString(session_->string()), currentFrame(), told);
    refresh();
}

void PhonePageServer::setSavingProblem(const std::optional<std::string>& problem) {
    if (problem == savingProblem_) return;
    savingProblem_ = problem;
    const QByteArray message = savingMessage();
    for (PhonePageConnection* phone : phones_) phone->sendText(message);
}

QByteArray PhonePageServer::savingMessage() const {
    QJsonObject message{{QStringLiteral("type"), QStringLiteral("saving")}};
    if (savingProblem_) message.insert(QStringLiteral("problem"), QString::fromStdString(*savingProblem_));
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray PhonePageServer::currentFrame() {
    // Phones that say hello or fall behind before the next broadcast share one encoding. It may lag
    // what current() holds by now; the next broadcast carries the difference.
    if (!whole_.isEmpty() || !current_) return whole_;
    std::optional<SessionDoc> doc = current_();
    if (!doc) return {};
    try {
        whole_ = PhonePageConnection::documentFrame(doc->encoded());
    } catch (const SessionEncodeError&) {
        return {};
    }
    if (phones_.size() == 1) {
        sent_.sent(*doc);
        // Handed out later, on the main loop: we may be inside a judgement of the finals.
        QMetaObject::invokeMethod(this, &PhonePageServer::settleFinals, Qt::QueuedConnection);
    }
    return whole_;
}

void PhonePageServer::decode(PhonePageConnection* connection, QByteArray bytes) {
    if (++decoding_[connection] >= options_.limits.decodingPerPhone) connection->setPaused(true);
    ++decodesRunning_;
    QPointer<PhonePageConnection> from(connection);
    std::shared_ptr<Final> final;
    if (auto it = finals_.find(connection); it != finals_.end()) {
        final = it->second;
        ++final->decoding;
    }
    auto* watcher = new QFutureWatcher<Decoded>(this);
    const PhoneSender sender = PhoneSender::page(connection->device());
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, from, final, sender, generation = generation_] {
        Decoded result = watcher->future().takeResult();
        watcher->deleteLater();
        --decodesRunning_;
        if (from) {
            auto it = decoding_.find(from.data());
            if (it != decoding_.end() && --it->second < options_.limits.decodingPerPhone) from->setPaused(false);
        }
        if (generation != generation_) return checkClosed();
        if (final) --final->decoding;
        if (auto* reason = std::get_if<std::string>(&result)) {
            if (final) judge(final, SessionDoc{}, from.data());
            if (from)
                from->close(PhonePageClose::unreadable,
                            PhonePageClose::unreadableText + QString::fromStdString(*reason));
        } else if (auto& doc = std::get<SessionDoc>(result); !session_ || doc.id != *session_) {
            if (final) judge(final, SessionDoc{}, from.data());
            if (from) from->close(PhonePageClose::otherSession, PhonePageClose::otherSessionText);
        } else {
            // Delivered even when its sender has gone meanwhile: it may be a phone's last log.
            emit received(doc, sender);
            if (final) judge(final, doc, from.data());
        }
        if (final) {
            auto gone = std::find(gone_.begin(), gone_.end(), final);
            if (gone != gone_.end() && final->decoding == 0) {
                gone_.erase(gone);
                // Its phone has gone: what came is what there is.
                if (final->log.stage() == FinalLog::Stage::awaited)
                    missed(*final);
                else
                    emit awaitedChanged();
            }
        }
        checkClosed();
    });
    watcher->setFuture(QtConcurrent::run(&decoders_, [bytes = std::move(bytes)]() -> Decoded {
        try {
            return SessionDoc::decode(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        } catch (const SessionDecodeError& error) {
            return std::string(error.what());
        }
    }));
}

void PhonePageServer::finished(PhonePageConnection* connection) {
    auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) return;
    connections_.erase(it);
    phones_.erase(std::remove(phones_.begin(), phones_.end(), connection), phones_.end());
    decoding_.erase(connection);
    if (auto final = finals_.find(connection); final != finals_.end()) {
        std::shared_ptr<Final> gone = final->second;
        finals_.erase(final);
        gone->shown.received = connection->received() - gone->before;
        if (leaving_ && gone->log.stage() == FinalLog::Stage::awaited) {
            if (gone->decoding > 0)
                gone_.push_back(gone);
            else
                missed(*gone);
        }
    }
    disconnect(connection, nullptr, this, nullptr);
    connection->deleteLater();
    refresh();
    checkClosed();
}

void PhonePageServer::refresh() {
    QStringList names;
    // Names follow the order of the hellos, and two phones of one name appear twice. changed() is
    // emitted when this list differs from the last, so an HTTP connection coming or going causes
    // none.
    for (const PhonePageConnection* phone : phones_) names << (phone->name().isEmpty() ? QStringLiteral("PHONE") : phone->name());
    if (names == connected_) return;
    connected_ = names;
    emit changed();
}

void PhonePageServer::checkClosed() {
    // Waits for running decodes as well as connections, so a document that arrived just before its
    // phone left is still delivered.
    if (!closedGracefully_ || !connections_.empty() || decodesRunning_ > 0) return;
    std::function<void()> done = std::exchange(closedGracefully_, nullptr);
    stop();
    // Called as the last step, on a stopped server, so a start() made inside it is not undone
    // here.
    if (done) done();
}

}  // namespace tallyhive
