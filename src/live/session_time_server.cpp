/*
 * Serves the session clock over UDP: listen() binds the socket, and from then on the event loop
 * calls answer() whenever requests arrive. No state is kept between requests.
 */
#include "live/session_time_server.h"

#include <QNetworkDatagram>

#include <span>
#include <utility>

#include "live/sntp_packet.h"

namespace tallyhive {

SessionTimeServer::SessionTimeServer(std::function<double()> now, QObject* parent)
    : QObject(parent), now_(std::move(now)) {
    connect(&socket_, &QUdpSocket::readyRead, this, &SessionTimeServer::answer);
}

bool SessionTimeServer::listen() {
    // The first bind covers IPv6 and IPv4 together; the second serves systems where that fails.
    // Port 0 lets the system choose, so port() has to be asked afterwards.
    return socket_.bind(QHostAddress::Any, 0) || socket_.bind(QHostAddress::AnyIPv4, 0);
}

quint16 SessionTimeServer::port() const {
    return socket_.state() == QAbstractSocket::BoundState ? socket_.localPort() : 0;
}

QString SessionTimeServer::problem() const {
    return socket_.state() == QAbstractSocket::BoundState ? QString() : socket_.errorString();
}

void SessionTimeServer::answer() {
    // One readyRead may stand for several datagrams, so the queue is emptied before returning.
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram request = socket_.receiveDatagram(1024);
        // Read before any decoding, so that time spent here falls between the receive and transmit
        // stamps and not into the network delay.
        const double received = now_();
        const QByteArray& bytes = request.data();
        auto reply = sntpServerReply(
            std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
            received, now_());
        if (!reply || request.senderAddress().isNull()) continue;
        socket_.writeDatagram(reinterpret_cast<const char*>(reply->data()),
                              static_cast<qint64>(reply->size()), request.senderAddress(),
                              static_cast<quint16>(request.senderPort()));
    }
}

}  // namespace tallyhive
