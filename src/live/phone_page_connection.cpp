/*
 * Carries one browser's connection from HTTP requests to a WebSocket that exchanges session
 * documents. Bytes go from readSocket() to readHttp() until upgrade() switches state_, then
 * through readFrames() to handle() and handleText(). The desk sends a challenge, the page answers
 * with a hello, and a call to welcome() then opens the way for documents in both directions.
 * Output that would overfill the socket's queue waits until flushOwed() finds room. The timer
 * deadline_ bounds idle HTTP, the wait for the hello, a silent page and the closing, and drop() is
 * the one way into State::closed.
 */
#include "live/phone_page_connection.h"

#include "live/phone_page_close.h"
#include "live/phone_page_http_head.h"
#include "live/phone_page_resources.h"
#include "os/random_bytes.h"
#include "session/base64_url.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QSslSocket>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tallyhive {
namespace {

// respond() joins these to the other fields as they stand, so each must end with its own line
// break. With no-cache a browser may store a file but asks again before it reuses it.
const QByteArray securityFields =
    "Cache-Control: no-cache\r\n"
    "Content-Security-Policy: default-src 'self'; img-src 'self' blob: data:; connect-src 'self' wss:\r\n"
    "X-Content-Type-Options: nosniff\r\n";
constexpr std::string_view appPath = "/tallyhive/app/";
constexpr std::string_view webSocketPath = "/tallyhive/ws";
// A document waits while more than this is queued for the client, so that a phone that reads slowly
// holds one document and not every broadcast; and the next HTTP request waits unread, so that
// pipelined requests whose answers are never taken cannot pile answers up.
constexpr qint64 queueBytes = 1024 * 1024;
// Caps what Qt reads ahead of readSocket(), so that while reading is held back the sender is
// slowed down instead of memory filling up.
constexpr qint64 readBufferBytes = 1024 * 1024;
constexpr qsizetype nameCharacters = 24;

// The operator's name as the desk lists it: no blanks at either end, at most 24 characters as a
// reader counts them.
QString displayName(const QString& typed) {
    const QString name = typed.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype count = 0;
    while (count < nameCharacters && finder.toNextBoundary() != -1) ++count;
    // Fewer than 24 boundaries means the whole name fits; otherwise the finder stands just behind
    // the 24th character. The cut can fall behind a blank, hence the second trim.
    const qsizetype end = count < nameCharacters ? name.size() : finder.position();
    return name.left(end).trimmed();
}

// RFC 6455 section 4.2.2: the key's 16 bytes in Base64, with the protocol's fixed GUID, hashed.
std::optional<QByteArray> acceptKey(std::string_view key) {
    const QByteArray text(key.data(), static_cast<qsizetype>(key.size()));
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Decoding only checks the key; what is hashed is its text as sent.
    if (!decoded || decoded.decoded.size() != 16) return std::nullopt;
    return QCryptographicHash::hash(text + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

// What the phone must prove it holds the join secret over: fresh for every connection, so that no
// hello seen once lets anyone in again.
std::string freshChallenge() {
    std::array<std::byte, 16> bytes{};
    fillRandom(bytes);
    return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

QByteArray textFrame(const QJsonObject& message) {
    return QByteArray::fromStdString(
        WebSocket::frame(WebSocket::Opcode::text, QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString()));
}

// Whether `host` names this machine: localhost, a loopback address or an address of one of its
// interfaces. QHostAddress reads literals and looks no name up, so another domain name that
// resolves to this laptop is refused. IPv6 literals come in brackets, which it does not take.
bool isLocalHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    QString literal = host;
    if (literal.startsWith(u'[') && literal.endsWith(u']')) literal = literal.mid(1, literal.size() - 2);
    const QHostAddress address(literal);
    if (address.isNull()) return false;
    if (address.isLoopback()) return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& a) { return a.isEqual(address); });
}

}  // namespace

PhonePageConnection::PhonePageConnection(QSslSocket* socket, const Context& context, QObject* parent)
    : QObject(parent),
      socket_(socket),
      context_(context),
      reader_(WebSocket::Reader::Limits{context.limits.textBytes, context.limits.documentBytes}) {
    // Until the hello, a document is refused on its first frame's header, before its bytes come.
    reader_.setBinaryRefused(true);
    // From here the socket is deleted together with this object.
    socket_->setParent(this);
    socket_->setReadBufferSize(readBufferBytes);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &PhonePageConnection::expire);
    deadline_.start(context_.limits.httpIdleMs);
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (state_ == State::closed) return;
        // Armed again before the signal: if a receiver drops the connection, drop() stops the
        // timer for good, whereas arming it afterwards would start it once more.
        quiet_.start(quietMs_);
        emit quiet();
    });
    connect(socket_, &QSslSocket::readyRead, this, &PhonePageConnection::readSocket);
    connect(socket_, &QSslSocket::bytesWritten, this, &PhonePageConnection::flushOwed);
    // queued() counts encrypted bytes too, so their leaving may be what makes room.
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, &PhonePageConnection::flushOwed);
    connect(socket_, &QSslSocket::disconnected, this, &PhonePageConnection::drop);
    connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { drop(); });
    // A browser shows no certificate; nothing else is checked.
    connect(socket_, &QSslSocket::sslErrors, socket_, [this] { socket_->ignoreSslErrors(); });
}

PhonePageConnection::~PhonePageConnection() = default;

QByteArray PhonePageConnection::documentFrame(const std::string& json) {
    return QByteArray::fromStdString(WebSocket::frame(WebSocket::Opcode::binary, json));
}

void PhonePageConnection::readSocket() {
    // Bytes left unread stay in the socket and in time hold the sender back. Whatever clears
    // paused_ or httpWaiting_ has to bring about another call, as setPaused() and flushOwed() do.
    if (paused_ || state_ == State::closed || httpWaiting_) return;
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty()) return;
    received_ += bytes.size();
    moved();
    if (state_ == State::http) {
        httpBuffer_ += bytes;
        readHttp();
    } else {
        readFrames(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
}

void PhonePageConnection::readHttp() {
    while (state_ == State::http) {
        if (queued() > queueBytes) {
            // The rest waits, and the socket with it, until the client has taken its answers.
            httpWaiting_ = true;
            return;
        }
        HttpHead head;
        const std::string_view bytes(httpBuffer_.constData(), static_cast<size_t>(httpBuffer_.size()));
        const HttpHead::Result result = HttpHead::read(bytes, head);
        switch (result.status) {
        case HttpHead::Status::incomplete:
            return;
        case HttpHead::Status::tooLarge:
            return refuse(431, "Request Header Fields Too Large");
        case HttpHead::Status::malformed:
            return refuse(400, "Bad Request");
        case HttpHead::Status::complete:
            break;
        }
        // One read can bring several requests, so what follows this head is kept for the next turn
        // of the loop.
        const QByteArray rest = httpBuffer_.mid(static_cast<qsizetype>(result.consumed));
        httpBuffer_.clear();
        if (!answer(head)) {
            // What came after the upgrade request is already the first WebSocket frames.
            if (state_ == State::webSocket && !rest.isEmpty())
                readFrames(std::string_view(rest.constData(), static_cast<size_t>(rest.size())));
            return;
        }
        httpBuffer_ = rest;
        // Restarted after an answered request, not for bytes received, so a head that trickles in
        // gains no time by it.
        deadline_.start(context_.limits.httpIdleMs);
    }
}

// Returns true when another HTTP request may follow on this connection, false after a refusal, an
// upgrade or a requested close.
bool PhonePageConnection::answer(const HttpHead& head) {
    // GET only, and no body: nothing the page asks for carries one.
    if (head.field("content-length").value_or("0") != "0" || head.field("transfer-encoding")) {
        refuse(400, "Bad Request");
        return false;
    }
    const std::string_view path = head.path();
    if (path == webSocketPath) {
        if (head.method != "GET") {
            refuse(405, "Method Not Allowed");
            return false;
        }
        return upgrade(head);
    }

    const PhonePageResources::File* file = nullptr;
    // At /tallyhive/app a browser would resolve relative links against /tallyhive/, so the path
    // without its last slash is redirected to the one with it.
    bool redirect = path == "/" || path == appPath.substr(0, appPath.size() - 1);
    if (path == appPath) {
        file = context_.resources->find("index.html");
    } else if (path.size() > appPath.size() && path.substr(0, appPath.size()) == appPath) {
        const std::string name(path.substr(appPath.size()));
        file = context_.resources->find(name);
    }
    // Checked before the method, so an unknown path gets 404 whatever the method, and 405 is left
    // to paths that exist.
    if (!file && !redirect) {
        respond(404, "Not Found", "text/plain; charset=utf-8", "Not found.\n");
    } else if (head.method != "GET") {
        respond(405, "Method Not Allowed", "text/plain; charset=utf-8", "Only GET is served.\n", "Allow: GET\r\n");
    } else if (redirect) {
        respond(301, "Moved Permanently", "text/plain; charset=utf-8", "", "Location: /tallyhive/app/\r\n");
    } else {
        respond(200, "OK", file->contentType, file->bytes);
    }
    if (head.fieldHasToken("connection", "close")) {
        // disconnectFromHost() sends what is still queued before it closes, so the answer goes out
        // first.
        socket_->disconnectFromHost();
        return false;
    }
    return true;
}

void PhonePageConnection::respond(int status, const QByteArray& reason, const QByteArray& type,
                                  const QByteArray& body, const QByteArray& extraFields) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    // Counted in bytes and sent even for an empty body: on a connection that stays open it tells
    // the client where this answer ends.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    // The last line break is the blank line that ends the head, so extraFields must bring its own
    // after each field.
    out += securityFields + extraFields + "\r\n";
    out += body;
    write(out);
}

void PhonePageConnection::refuse(int status, const QByteArray& reason) {
    respond(status, reason, "text/plain; charset=utf-8", reason + "\n", "Connection: close\r\n");
    // Leaving State::http keeps readHttp() from answering anything more; the deadline below ends
    // the connection if the client does not.
    state_ = State::closing;
    httpBuffer_.clear();
    socket_->disconnectFromHost();
    deadline_.start(context_.limits.closingMs);
}

// Browsers let a page of any site open a WebSocket to any host, so the upgrade itself must check
// where the page came from. Origin must be https with exactly the authority in Host, and that must
// name this machine and the port the socket was accepted on.
bool PhonePageConnection::sameOrigin(const HttpHead& head) const {
    const std::optional<std::string_view> origin = head.field("origin");
    const std::optional<std::string_view> host = head.field("host");
    if (!origin || !host || *origin != "https://" + std::string(*host)) return false;
    const QString authority = QString::fromLatin1(host->data(), static_cast<qsizetype>(host->size()));
    const qsizetype colon = authority.lastIndexOf(u':');
    // The port must be spelled out. Host localhost:8443 splits into localhost and 8443; in a
    // bracketed IPv6 literal without a port the last colon belongs to the address.
    if (colon < 0 || authority.endsWith(u']')) return false;
    bool numeric = false;
    const uint port = authority.mid(colon + 1).toUInt(&numeric);
    return numeric && port == socket_->localPort() && isLocalHost(authority.left(colon));
}

// Returns false on success too, since no HTTP request follows; readHttp() tells the cases apart by
// state_.
bool PhonePageConnection::upgrade(const HttpHead& head) {
    const std::optional<std::string_view> key = head.field("sec-websocket-key");
    const std::optional<QByteArray> accept = key ? acceptKey(*key) : std::nullopt;
    if (!head.fieldHasToken("upgrade", "websocket") || !head.fieldHasToken("connection", "upgrade") || !accept) {
        refuse(400, "Bad Request");
        return false;
    }
    // A missing version compares unequal as well and gets the same answer.
    if (head.field("sec-websocket-version") != "13") {
        respond(426, "Upgrade Required", "text/plain; charset=utf-8", "WebSocket version 13 only.\n",
                "Sec-WebSocket-Version: 13\r\nConnection: close\r\n");
        state_ = State::closing;
        socket_->disconnectFromHost();
        return false;
    }
    if (!sameOrigin(head)) {
        refuse(403, "Forbidden");
        return false;
    }
    write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
          *accept + "\r\n\r\n");
    // The desk speaks first: the hello must answer this.
    challenge_ = freshChallenge();
    // Written directly, because sendText() sends nothing before the welcome.
    write(textFrame({{QStringLiteral("type"), QStringLiteral("challenge")},
                     {QStringLiteral("nonce"), QString::fromStdString(challenge_)}}));
    state_ = State::webSocket;
    tokens_ = context_.limits.messageBurst;
    sinceRefill_.start();
    deadline_.start(context_.limits.helloMs);
    return false;
}

void PhonePageConnection::readFrames(std::string_view bytes) {
    std::vector<WebSocket::Message> messages;
    reader_.push(bytes, messages);
    // While documents are refused the reader stops after each text message, for the hello may be
    // one and let the frames after it in.
    while (!messages.empty()) {
        for (WebSocket::Message& message : messages) {
            // Asked again for each message, since handling the one before may have dropped the
            // connection. While closing, the loop goes on for the sake of last documents.
            if (state_ != State::webSocket && state_ != State::closing) return;
            handle(message);
        }
        messages.clear();
        reader_.push({}, messages);
    }
    // Messages ahead of the faulty frame have been handled by now. A connection already closing
    // keeps its first reason.
    if (const std::optional<uint16_t> fault = reader_.fault(); fault && state_ == State::webSocket) {
        if (*fault == WebSocket::refused)
            close(PhonePageClose::helloFirst, PhonePageClose::helloFirstText);
        else if (*fault == WebSocket::tooLarge)
            close(PhonePageClose::tooLarge, PhonePageClose::tooLargeText);
        else if (*fault == WebSocket::invalidData)
            close(*fault, QStringLiteral("A text message was not UTF-8."));
        else
            close(*fault, QStringLiteral("A frame broke the WebSocket protocol."));
    }
}

// A token bucket: time since the last call refills it, up to messageBurst. With 0.4 tokens left
// and 2 messages per second, half a second later there are 1.4, so the message passes and leaves
// 0.4.
bool PhonePageConnection::takeToken() {
    const double elapsed = static_cast<double>(sinceRefill_.restart()) / 1000.0;
    tokens_ = std::min(context_.limits.messageBurst, tokens_ + elapsed * context_.limits.messagesPerSecond);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void PhonePageConnection::handle(WebSocket::Message& message) {
    using WebSocket::Opcode;
    if (message.opcode == Opcode::close) {
        // If our close frame has gone out, this one is the client's answer and gets none.
        // Otherwise the first two payload bytes, the code without its reason, go back; an empty
        // payload is answered by an empty one.
        if (!closeSent_) {
            // Echo the client's code, as RFC 6455 asks.
            write(QByteArray::fromStdString(
                WebSocket::frame(Opcode::close, std::string_view(message.payload).substr(0, 2))));
            closeSent_ = true;
        }
        state_ = State::closing;
        socket_->disconnectFromHost();
        deadline_.start(context_.limits.closingMs);
        return;
    }
    // Stands before takeToken(), so that the rate limit cannot cost a closing phone its last log.
    if (state_ == State::closing) {
        // The last documents of a phone we are closing still count.
        if (message.opcode == Opcode::binary && helloed_)
            emit document(QByteArray::fromStdString(message.payload));
        return;
    }
    // Pings and pongs cost a token like any other message.
    if (!takeToken()) return close(PhonePageClose::tooMany, PhonePageClose::tooManyText);
    // Until the welcome the hello deadline runs on, so that pings cannot put it off.
    if (helloed_) deadline_.start(context_.limits.idleMs);

    switch (message.opcode) {
    case Opcode::ping:
        write(QByteArray::fromStdString(WebSocket::frame(Opcode::pong, message.payload)));
        return;
    case Opcode::pong:
        return;
    case Opcode::binary:
        if (!helloed_) return close(PhonePageClose::helloFirst, PhonePageClose::helloFirstText);
        emit document(QByteArray::fromStdString(message.payload));
        return;
    case Opcode::text:
        return handleText(message.payload);
    default:
        return;
    }
}

void PhonePageConnection::handleText(const std::string& text) {
    // Text that is not a JSON object gives an empty object and so an empty type: before the hello
    // that closes the connection, afterwards it is ignored.
    const QJsonObject message =
        QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()))).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    if (!helloed_) {
        // A hello the server has neither welcomed nor closed yet has nothing after it.
        if (saidHello_) return;
        if (type != QStringLiteral("hello")) return close(PhonePageClose::helloFirst, PhonePageClose::helloFirstText);
        saidHello_ = true;
        const QString device = message.value(QStringLiteral("device")).toString();
        name_ = displayName(message.value(QStringLiteral("name")).toString());
        // Only the copy kept here is cut to 64 characters; the signal carries the device id as
        // sent.
        device_ = device.left(64);
        // Documents stay refused until the server lets this hello in.
        emit hello(Hello{message.value(QStringLiteral("session")).toString(), device.toStdString(),
                         message.value(QStringLiteral("proof")).toString().toStdString()});
        return;
    }
    if (type == QStringLiteral("time")) {
        const QJsonValue id = message.value(QStringLiteral("id"));
        // The id goes back so that the page can match answer to question. It must be a whole
        // number: 7 is answered, 7.5 or a string is not.
        if (!id.isDouble() || std::trunc(id.toDouble()) != id.toDouble()) return;
        write(textFrame({{QStringLiteral("type"), QStringLiteral("time")},
                         {QStringLiteral("id"), id},
                         {QStringLiteral("at"), context_.now()}}));
    }
    // Other types are a newer page's; this desk has nothing to say to them.
}

void PhonePageConnection::welcome(const QString& sessionID, const QByteArray& documentFrame,
                                  const std::vector<QByteArray>& afterWelcome) {
    // A second welcome, or one that comes after closing began, does nothing.
    if (state_ != State::webSocket || helloed_) return;
    // Must be set before the calls below, since sendText() and sendDocument() do nothing without
    // it.
    helloed_ = true;
    // If welcome() is called from within the hello signal, the loop in readFrames() can go on to a
    // document that came right behind the hello.
    reader_.setBinaryRefused(false);
    deadline_.start(context_.limits.idleMs);
    write(textFrame({{QStringLiteral("type"), QStringLiteral("welcome")}, {QStringLiteral("session"), sessionID}}));
    for (const QByteArray& text : afterWelcome) sendText(text);
    if (!documentFrame.isEmpty()) sendDocument(documentFrame);
}

void PhonePageConnection::sendText(const QByteArray& json) {
    if (state_ != State::webSocket || !helloed_) return;
    write(QByteArray::fromStdString(WebSocket::frame(WebSocket::Opcode::text, json.toStdString())));
}

void PhonePageConnection::sendDocument(const QByteArray& documentFrame) {
    if (state_ != State::webSocket || !helloed_) return;
    // One debt stands for all the documents skipped: if three broadcasts come while the queue is
    // full, none of them is stored, and writeWhole() later sends a single frame.
    if (owesWhole_) return;
    if (queued() > queueBytes) {
        owesWhole_ = true;
        return;
    }
    write(documentFrame);
}

void PhonePageConnection::watchQuiet(int ms) {
    // moved() starts the timer only for a positive time, so 0 or less is raised to 1 to keep the
    // watch on.
    quietMs_ = std::max(ms, 1);
    moved();
}

// Called for bytes received and bytes sent alike, so quiet() means that neither moved for
// quietMs_.
void PhonePageConnection::moved() {
    if (quietMs_ > 0 && state_ != State::closed) quiet_.start(quietMs_);
}

void PhonePageConnection::flushOwed() {
    moved();
    if (httpWaiting_ && state_ == State::http && queued() <= queueBytes) {
        // readHttp() sets this again if its answers overfill the queue once more; the socket is
        // read on only if it did not.
        httpWaiting_ = false;
        readHttp();
        // What arrived meanwhile waits in the socket; no new readyRead may come for it.
        if (!httpWaiting_) QMetaObject::invokeMethod(this, &PhonePageConnection::readSocket, Qt::QueuedConnection);
        return;
    }
    if (!owesWhole_ || state_ != State::webSocket || queued() > queueBytes) return;
    writeWhole();
}

void PhonePageConnection::writeWhole() {
    // The frame is asked for only now, when it can be sent. Without wholeFrame, or with an empty
    // frame, the debt lapses.
    owesWhole_ = false;
    if (!wholeFrame) return;
    if (QByteArray whole = wholeFrame(); !whole.isEmpty()) write(whole);
}

// Plain bytes not yet encrypted plus encrypted ones not yet written; either count alone would miss
// part of the backlog.
qint64 PhonePageConnection::queued() const {
    return socket_->bytesToWrite() + socket_->encryptedBytesToWrite();
}

void PhonePageConnection::write(const QByteArray& bytes) {
    if (state_ == State::closed) return;
    socket_->write(bytes);
}

void PhonePageConnection::close(uint16_t code, const QString& reason) {
    if (state_ == State::closed || state_ == State::closing) return;
    // Before the upgrade the client speaks HTTP, so there is no close frame to send.
    if (state_ == State::http) {
        state_ = State::closing;
        socket_->disconnectFromHost();
        deadline_.start(context_.limits.closingMs);
        return;
    }
    // Nothing may follow a close frame, so an owed document goes out first, even if the queue is
    // still over its limit.
    if (owesWhole_) writeWhole();
    write(QByteArray::fromStdString(WebSocket::closeFrame(code, reason.toStdString())));
    closeSent_ = true;
    state_ = State::closing;
    // The socket stays open, so documents under way are still read; the client's own close frame
    // ends it in handle(), or else this deadline does.
    deadline_.start(context_.limits.closingMs);
}

// Unlike close(), does not wait for the client's close frame: the socket disconnects as soon as
// the queue is sent. It also hurries a connection that is already closing.
void PhonePageConnection::leave(uint16_t code, const QString& reason) {
    if (state_ == State::closed) return;
    if (state_ == State::webSocket) close(code, reason);
    state_ = State::closing;
    socket_->disconnectFromHost();
    deadline_.start(context_.limits.closingMs);
}

void PhonePageConnection::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    if (!paused_) {
        // While paused nothing new is read that could restart the idle deadline, so the phone gets
        // the full time again.
        if (state_ == State::webSocket && helloed_) deadline_.start(context_.limits.idleMs);
        // What arrived meanwhile waits in the socket; no new readyRead may come for it.
        QMetaObject::invokeMethod(this, &PhonePageConnection::readSocket, Qt::QueuedConnection);
    }
}

// An open WebSocket is told why and gets closingMs more; if that runs out too, State::closing
// leads to drop(), as idle HTTP does at once.
void PhonePageConnection::expire() {
    if (state_ == State::closed) return;
    if (state_ == State::webSocket && !helloed_) return close(PhonePageClose::helloFirst, PhonePageClose::helloFirstText);
    if (state_ == State::webSocket) return close(PhonePageClose::goingAway, QStringLiteral("Nothing heard for too long."));
    drop();
}

void PhonePageConnection::drop() {
    if (state_ == State::closed) return;
    // Set first, because abort() can emit disconnected, which calls this method again; that call
    // then returns at once and finished() is emitted a single time.
    state_ = State::closed;
    deadline_.stop();
    quiet_.stop();
    owesWhole_ = false;
    socket_->abort();
    emit finished();
}

}  // namespace tallyhive
