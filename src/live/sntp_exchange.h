#pragma once

#include <QObject>
#include <QTimer>
#include <QUdpSocket>

#include <functional>
#include <optional>

#include "live/sntp_packet.h"
#include "live/sntp_server.h"

namespace tallyhive {

class MasterClockEnvironment;

// One SNTP request and its reply over UDP, on the thread that owns it (the main thread for the clock).
// `done` is called exactly once, always from the event loop and never from within start(): with the
// sample, or with nothing after a timeout, a socket error or a reply that does not decode. The socket
// is closed before `done` runs; the owner may delete the exchange (deleteLater) from `done`.
class SntpExchange : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<SntpSample>)>;

    SntpExchange(SntpServer server, const MasterClockEnvironment& environment, Done done,
                 QObject* parent = nullptr);

    void start();

private:
    void open();
    void sendRequest();
    void readReply();
    void complete(std::optional<SntpSample> sample);

    SntpServer server_;
    const MasterClockEnvironment& environment_;
    Done done_;
    QUdpSocket socket_;
    QTimer timeout_;
    double sent_ = 0;
    bool requestSent_ = false;
    bool completed_ = false;
};

}  // namespace tallyhive
