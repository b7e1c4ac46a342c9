/*
 * Plays a scripted time server over UDP on the loopback interface. Each datagram is checked,
 * numbered and passed to the answer function, whose bytes go back to the sender at once or after a
 * delay. Everything runs on the owner's event loop, so that loop must turn for requests to be
 * seen.
 */
#include "sntp_responder.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>

#include <cmath>

namespace tallyhive {
namespace {

void putTimestamp(QByteArray& bytes, int at, double seconds) {
    double whole = std::floor(seconds);
    auto ntpSeconds = static_cast<uint32_t>(static_cast<uint64_t>(whole + 2208988800.0) & 0xFFFFFFFFu);
    // A tiny negative time can round `seconds - whole` up to 1.0; the cap keeps the product within
    // 32 bits.
    auto fraction = static_cast<uint32_t>(std::min((seconds - whole) * 4294967296.0, 4294967295.0));
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(ntpSeconds >> (24 - 8 * i));
        bytes[at + 4 + i] = static_cast<char>(fraction >> (24 - 8 * i));
    }
}

}  // namespace

QByteArray sntpReplyBytes(double receive, double transmit, int stratum, int length) {
    QByteArray bytes(48, '\0');
    bytes[0] = 0x24;
    bytes[1] = static_cast<char>(stratum);
    putTimestamp(bytes, 32, receive);
    putTimestamp(bytes, 40, transmit);
    bytes.resize(length);
    return bytes;
}

SntpResponder::SntpResponder(Answer answer) : answer_(std::move(answer)) {
    // Port 0 lets the system pick a free port, which address() then reports.
    socket_.bind(QHostAddress(QHostAddress::LocalHost), 0);
    connect(&socket_, &QUdpSocket::readyRead, this, &SntpResponder::read);
}

QString SntpResponder::address() const { return QStringLiteral("127.0.0.1:%1").arg(socket_.localPort()); }

void SntpResponder::read() {
    while (socket_.hasPendingDatagrams()) {
        QNetworkDatagram request = socket_.receiveDatagram();
        QByteArray data = request.data();
        // A valid request has a single non-zero byte, the first, hence 47 zeros.
        if (data.size() != 48 || data[0] != 0x23 || data.count('\0') != 47) wellFormed_ = false;
        int number = requests_++;
        auto reply = answer_ ? answer_(number) : std::nullopt;
        if (!reply) continue;
        // The request is captured by value because a delayed send runs after this loop has ended.
        auto send = [this, request, bytes = reply->bytes] {
            socket_.writeDatagram(request.makeReply(bytes));
            ++replies_;
        };
        if (reply->delayMs > 0)
            QTimer::singleShot(reply->delayMs, this, send);
        else
            send();
    }
}

}  // namespace tallyhive
