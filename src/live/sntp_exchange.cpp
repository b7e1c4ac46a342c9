#include "live/sntp_exchange.h"

#include "live/master_clock_environment.h"

#include <QNetworkDatagram>

#include <span>

namespace tallyhive {

SntpExchange::SntpExchange(SntpServer server, const MasterClockEnvironment& environment, Done done,
                           QObject* parent)
    : QObject(parent), server_(std::move(server)), environment_(environment), done_(std::move(done)),
      socket_(this), timeout_(this) {
    timeout_.setSingleShot(true);
    timeout_.setTimerType(Qt::PreciseTimer);
    connect(&timeout_, &QTimer::timeout, this, [this] { complete(std::nullopt); });
    connect(&socket_, &QUdpSocket::connected, this, &SntpExchange::sendRequest);
    connect(&socket_, &QUdpSocket::readyRead, this, &SntpExchange::readReply);
    connect(&socket_, &QUdpSocket::errorOccurred, this, [this] { complete(std::nullopt); });
}

void SntpExchange::start() {
    // Queued, so that a socket that fails at once still reports after start() has returned.
    QMetaObject::invokeMethod(this, &SntpExchange::open, Qt::QueuedConnection);
}

void SntpExchange::open() {
    if (completed_) return;
    double ms = environment_.sampleTimeout() * 1000.0;
    timeout_.start(ms > 0 ? static_cast<int>(ms < 600000.0 ? ms : 600000.0) : 0);
    socket_.connectToHost(QString::fromStdString(server_.host), server_.port);
}

void SntpExchange::sendRequest() {
    if (completed_ || requestSent_) return;
    auto request = sntpRequest();
    requestSent_ = true;
    sent_ = environment_.systemNow();
    // The write's outcome is not waited for: a lost request shows up as the timeout.
    socket_.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
}

void SntpExchange::readReply() {
    if (completed_) return;
    if (!socket_.hasPendingDatagrams()) return;
    QNetworkDatagram datagram = socket_.receiveDatagram();
    double received = environment_.systemNow();
    if (!requestSent_ || !datagram.isValid()) return complete(std::nullopt);
    QByteArray bytes = datagram.data();
    auto reply = decodeSntpReply(std::span(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                           static_cast<size_t>(bytes.size())));
    if (!reply) return complete(std::nullopt);
    complete(sntpSample(*reply, sent_, received));
}

void SntpExchange::complete(std::optional<SntpSample> sample) {
    if (completed_) return;
    completed_ = true;
    timeout_.stop();
    socket_.abort();
    if (done_) {
        // Moved out first: `done` may start the next exchange and schedule this one for deletion.
        Done done = std::move(done_);
        done(sample);
    }
}

}  // namespace tallyhive
