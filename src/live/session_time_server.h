#pragma once

#include <QObject>
#include <QUdpSocket>

#include <functional>

namespace tallyhive {

// Answers SNTP requests (RFC 4330) with the session clock, so that a native peer stamps its events
// on the same clock as the desk: the port is named in the peer link's TXT record ("t"). Answers
// client requests only, each with one datagram of the request's size or less, so it amplifies
// nothing. Main thread only.
class SessionTimeServer : public QObject {
    Q_OBJECT

public:
    // `now` reads the session clock, in seconds since 1970.
    explicit SessionTimeServer(std::function<double()> now, QObject* parent = nullptr);

    // Binds a port of the system's choosing on every address; false when it could not.
    bool listen();
    // The bound port; 0 when not listening.
    quint16 port() const;
    // The system's reason the last listen() failed; empty while listening.
    QString problem() const;

private:
    void answer();

    std::function<double()> now_;
    QUdpSocket socket_;
};

}  // namespace tallyhive
