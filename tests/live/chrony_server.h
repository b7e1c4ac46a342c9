#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tallyhive {

// A real SNTP server: chronyd on 127.0.0.1 at a free port, serving its own clock at stratum 8, with a
// configuration, pid file and no command socket of its own so that it touches nothing of the system's.
// Ended (SIGTERM, then SIGKILL) when destroyed.
class ChronyServer {
public:
    ChronyServer();
    ~ChronyServer();
    ChronyServer(const ChronyServer&) = delete;
    ChronyServer& operator=(const ChronyServer&) = delete;

    // Starts chronyd and waits until it answers an SNTP request. On failure, `error` says why.
    bool start();
    QString error() const { return error_; }
    // "127.0.0.1:<port>".
    QString address() const;

private:
    bool answers();

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

}  // namespace tallyhive
