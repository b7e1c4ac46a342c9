/*
 * Runs a real chronyd as a child process and lets tests ask it for the time over loopback. start()
 * checks what the daemon needs, picks a port, writes the configuration, launches the process and
 * then polls answers() until one SNTP exchange decodes; a step that fails puts its reason in
 * error_ and returns false. address() and answers() use the port chosen in start(), so they mean
 * nothing before it.
 */
#include "chrony_server.h"

#include "live/sntp_packet.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <span>
#include <unistd.h>

namespace tallyhive {
namespace {

constexpr const char* chronyd = "/usr/sbin/chronyd";

// Binding to port 0 makes the system pick an unused port. The probe closes on return, which frees
// the number for chronyd to bind; 0 means that the bind failed.
quint16 freeUdpPort() {
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) return 0;
    return probe.localPort();
}

}  // namespace

ChronyServer::ChronyServer() = default;

ChronyServer::~ChronyServer() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString ChronyServer::address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

bool ChronyServer::start() {
    if (!QFileInfo(chronyd).isExecutable()) {
        error_ = QStringLiteral("%1 is missing: install chrony (scripts/setup)").arg(chronyd);
        return false;
    }
    if (::geteuid() != 0) {
        error_ = QStringLiteral("chronyd must run as root for this test (-u root); run the tests as root");
        return false;
    }
    port_ = freeUdpPort();
    if (!dir_.isValid() || port_ == 0) {
        error_ = QStringLiteral("no temporary folder or free UDP port for chronyd");
        return false;
    }
    QString conf = dir_.filePath("chrony.conf");
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = QStringLiteral("cannot write %1").arg(conf);
        return false;
    }
    file.write(QStringLiteral("local stratum 8\n"
                              "allow 127.0.0.1\n"
                              "bindaddress 127.0.0.1\n"
                              "cmdport 0\n"
                              "bindcmdaddress /\n"
                              "port %1\n"
                              "pidfile %2\n")
                   .arg(port_)
                   .arg(dir_.filePath("chronyd.pid"))
                   .toUtf8());
    // Closing flushes the buffered text, so chronyd finds the whole configuration when it is
    // launched below.
    file.close();

    process_.setProcessChannelMode(QProcess::MergedChannels);
    // With -d chronyd stays in the foreground, so process_ is the daemon itself and not a parent
    // that exits; -x keeps it from adjusting the system clock.
    process_.start(chronyd, {"-d", "-x", "-u", "root", "-f", conf});
    if (!process_.waitForStarted(5000)) {
        error_ = QStringLiteral("chronyd did not start: %1").arg(process_.errorString());
        return false;
    }
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (process_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("chronyd exited: %1").arg(QString::fromUtf8(process_.readAll()));
            return false;
        }
        if (answers()) return true;
        QThread::msleep(20);
    }
    error_ = QStringLiteral("chronyd gave no SNTP answer on %1 within 10 s: %2")
                 .arg(address(), QString::fromUtf8(process_.readAll()));
    return false;
}

// Makes one attempt from a fresh socket. Connecting a UDP socket sends nothing, so only a reply
// that decodes proves that chronyd is serving; a lost or early request costs one round of the loop
// in start().
bool ChronyServer::answers() {
    QUdpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
    if (!socket.waitForConnected(1000)) return false;
    auto request = sntpRequest();
    socket.write(reinterpret_cast<const char*>(request.data()), static_cast<qint64>(request.size()));
    if (!socket.waitForReadyRead(200)) return false;
    QByteArray reply = socket.receiveDatagram().data();
    return decodeSntpReply(std::span(reinterpret_cast<const uint8_t*>(reply.constData()),
                                     static_cast<size_t>(reply.size())))
        .has_value();
}

}  // namespace tallyhive
