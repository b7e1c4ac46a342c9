#include "live/peer_connection.h"

#include <QSslCertificate>
#include <QSslSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyhive {
namespace {

constexpr qint64 readChunk = qint64{1} << 20;
// Frames that may wait behind a slow peer before it is sent the whole document instead, unless it
// was once sent a larger frame than this.
constexpr qint64 waitingFloor = qint64{1} << 20;

// Documents are small and wanted at once; a peer that vanished without a word (out of range, battery
// gone) is noticed within half a minute instead of the system's two hours.
void tuneSocket(QSslSocket* socket) {
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    int fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0) return;
    int idle = 10, interval = 5, count = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

}  // namespace

PeerConnection::PeerConnection(QSslSocket* socket, PeerChannel::Role role, std::string sessionID,
                               const JoinSecret& secret, std::string name, const PeerTiming& timing, QObject* parent)
    : QObject(parent),
      socket_(socket),
      channel_(role, std::move(sessionID), secret, std::move(name)),
      timing_(timing) {
    socket_->setParent(this);
    // What waits in Qt's buffer while we pause stays small; the rest waits in the peer's TCP window.
    socket_->setReadBufferSize(readChunk);

    for (QTimer* timer : {&handshakeDeadline_, &receiveStall_, &sendStall_}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { close(); });
    }
    handshakeDeadline_.start(timing_.invitationMs);
    leavingQuiet_.setSingleShot(true);
    connect(&leavingQuiet_, &QTimer::timeout, this, [this] {
        if (closed_) return;
        if (!held_) return close();
        leavingQuiet_.start(timing_.stallMs);
        if (onQuiet) onQuiet();
    });

    connect(socket_, &QSslSocket::connected, this, [this] {
        tuneSocket(socket_);
        socket_->startClientEncryption();
    });
    connect(socket_, &QSslSocket::encrypted, this, [this] {
        secure();
        flushHandshake();
        readIncoming();
    });
    connect(socket_, &QSslSocket::readyRead, this, &PeerConnection::readIncoming);
    connect(socket_, &QSslSocket::bytesWritten, this, &PeerConnection::watchSending);
    connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this](qint64 bytes) {
        written_ += bytes;
        watchSending();
    });
    connect(socket_, &QSslSocket::disconnected, this, &PeerConnection::endOfStream);
    connect(socket_, &QSslSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            endOfStream();
        else
            close();
    });
    // No identity is verified on the link (the peers have none to show): what Qt still reports about
    // the certificate, such as a host name it does not name, changes nothing. Encryption stays.
    connect(socket_, &QSslSocket::sslErrors, this, [this] { socket_->ignoreSslErrors(); });

    if (role == PeerChannel::Role::invitee) {
        tuneSocket(socket_);
        // The invitation may have come with the TLS handshake; read it once our owner is listening.
        QMetaObject::invokeMethod(this, &PeerConnection::readIncoming, Qt::QueuedConnection);
    }
}

PeerConnection::~PeerConnection() {
    // No handler runs for a connection its owner is deleting.
    onOpen = nullptr;
    onDocument = nullptr;
    onNotice = nullptr;
    onClosed = nullptr;
    onQuiet = nullptr;
    socket_->disconnect(this);
    socket_->abort();
}

void PeerConnection::connectTo(const QHostAddress& address, quint16 port) { socket_->connectToHost(address, port); }

void PeerConnection::secure() {
    if (closed_ || channel_.isSecure() || !socket_->isEncrypted()) return;
    // Both proofs cover the certificate the invited side shows on this connection: the inviter's
    // view of it is what it was shown, the invitee's its own.
    const QSslCertificate certificate =
        role() == PeerChannel::Role::inviter ? socket_->peerCertificate() : socket_->localCertificate();
    const QByteArray der = certificate.toDer();
    if (der.isEmpty()) {
        close();
        return;
    }
    channel_.secure(JoinProof::certificateDigest(std::string_view(der.constData(), static_cast<size_t>(der.size()))));
}

void PeerConnection::flushHandshake() {
    if (closed_ || !socket_->isEncrypted()) return;
    std::string output = channel_.takeOutput();
    if (output.empty()) return;
    socket_->write(output.data(), static_cast<qint64>(output.size()));
    watchSending();
}

void PeerConnection::readIncoming() {
    if (closed_ || paused_ || reading_) return;
    secure();
    if (closed_ || !channel_.isSecure()) return;
    reading_ = true;
    PeerChannel::Received received;
    while (!closed_ && !paused_ && socket_->bytesAvailable() > 0) {
        QByteArray chunk = socket_->read(readChunk);
        received_ += chunk.size();
        moved();
        bool wasOpen = isOpen();
        channel_.receive(std::string_view(chunk.constData(), static_cast<size_t>(chunk.size())), received);
        flushHandshake();
        if (channel_.midFrame()) receiveStall_.start(timing_.stallMs);
        if (!wasOpen && isOpen()) {
            handshakeDeadline_.stop();
            if (onOpen) onOpen();
        }
        for (std::string& document : received.documents)
            if (!closed_ && onDocument) onDocument(std::move(document));
        for (const PeerNotice& notice : received.notices)
            if (!closed_ && onNotice) onNotice(notice);
        received.clear();
        if (state() == PeerChannel::State::declined)
            close(true);
        else if (state() == PeerChannel::State::broken)
            close();
    }
    if (!channel_.midFrame() || paused_) receiveStall_.stop();
    reading_ = false;
}

qint64 PeerConnection::unsent() const {
    return socket_->bytesToWrite() + socket_->encryptedBytesToWrite() + waiting_.size() + notice_.size() +
           (owesWhole_ ? 1 : 0);
}

void PeerConnection::send(const QByteArray& frame) {
    if (closed_ || !isOpen()) return;
    largestFrame_ = std::max(largestFrame_, static_cast<qint64>(frame.size()));
    // The whole document it is owed holds this one too.
    if (owesWhole_) return;
    if (socket_->bytesToWrite() + socket_->encryptedBytesToWrite() == 0) {
        socket_->write(frame);
    } else if (waiting_.size() + frame.size() > std::max(largestFrame_, waitingFloor)) {
        waiting_.clear();
        owesWhole_ = true;
    } else {
        waiting_.append(frame);
    }
    watchSending();
}

void PeerConnection::sendNotice(const QByteArray& frame) {
    if (closed_ || !isOpen()) return;
    if (socket_->bytesToWrite() + socket_->encryptedBytesToWrite() == 0 && notice_.isEmpty())
        socket_->write(frame);
    else
        notice_ = frame;
    watchSending();
}

void PeerConnection::moved() {
    // Progress either way keeps a leaving connection waiting, however slow the link.
    if (leaving_ && !closed_) leavingQuiet_.start(timing_.stallMs);
}

void PeerConnection::watchSending() {
    if (closed_) return;
    moved();
    if (socket_->bytesToWrite() + socket_->encryptedBytesToWrite() == 0) {
        if (owesWhole_) {
            owesWhole_ = false;
            std::optional<QByteArray> whole = wholeFrame ? wholeFrame() : std::nullopt;
            if (whole) {
                largestFrame_ = std::max(largestFrame_, static_cast<qint64>(whole->size()));
                socket_->write(*whole);
            }
        } else if (!waiting_.isEmpty()) {
            socket_->write(std::exchange(waiting_, QByteArray()));
        }
        // Behind the documents sent before it, as it was sent.
        if (!notice_.isEmpty()) socket_->write(std::exchange(notice_, QByteArray()));
    }
    // Progress restarts the clock; a peer that takes nothing for the whole time is stalled.
    if (unsent() > 0)
        sendStall_.start(timing_.stallMs);
    else
        sendStall_.stop();
    // Qt reports bytes written once TLS has taken them, before their records reach the socket:
    // only after that is "nothing unsent" true.
    if (leaving_) QMetaObject::invokeMethod(this, &PeerConnection::halfCloseWhenSent, Qt::QueuedConnection);
}

void PeerConnection::closeAfterSending(bool held) {
    if (closed_) return;
    if (!isOpen()) {
        close();
        return;
    }
    leaving_ = true;
    held_ = held_ || held;
    moved();
    QMetaObject::invokeMethod(this, &PeerConnection::halfCloseWhenSent, Qt::QueuedConnection);
}

void PeerConnection::release() {
    if (!held_) return;
    held_ = false;
    moved();
    QMetaObject::invokeMethod(this, &PeerConnection::halfCloseWhenSent, Qt::QueuedConnection);
}

void PeerConnection::halfCloseWhenSent() {
    if (!leaving_ || held_ || halfClosed_ || closed_ || unsent() > 0) return;
    halfClosed_ = true;
    int fd = static_cast<int>(socket_->socketDescriptor());
    // Qt has handed everything to the system; the FIN follows the last byte.
    if (fd < 0 || ::shutdown(fd, SHUT_WR) != 0) close();
}

void PeerConnection::setPaused(bool paused) {
    if (paused_ == paused || draining_) return;
    paused_ = paused;
    if (paused_)
        receiveStall_.stop();
    else
        QMetaObject::invokeMethod(this, &PeerConnection::readIncoming, Qt::QueuedConnection);
}

void PeerConnection::close(bool graceful) {
    if (closed_) return;
    closed_ = true;
    handshakeDeadline_.stop();
    receiveStall_.stop();
    leavingQuiet_.stop();
    waiting_.clear();
    notice_.clear();
    owesWhole_ = false;
    if (graceful && socket_->state() == QAbstractSocket::ConnectedState) {
        // Let the answer go out, but do not wait on a peer that never reads it.
        sendStall_.disconnect();
        connect(&sendStall_, &QTimer::timeout, this, [this] { socket_->abort(); finish(); });
        sendStall_.start(timing_.stallMs);
        socket_->disconnectFromHost();
        return;
    }
    sendStall_.stop();
    socket_->abort();
    finish();
}

void PeerConnection::endOfStream() {
    // The peer has closed: what it sent before is still in our buffer, paused or not, and is read
    // to the end before the connection counts as closed. Aborting now would throw it away.
    if (!closed_) {
        draining_ = true;
        paused_ = false;
        readIncoming();
    }
    finish();
}

void PeerConnection::finish() {
    if (finished_) return;
    finished_ = true;
    closed_ = true;
    handshakeDeadline_.stop();
    receiveStall_.stop();
    sendStall_.stop();
    leavingQuiet_.stop();
    if (onClosed) onClosed();
}

}  // namespace tallyhive
