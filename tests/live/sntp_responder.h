#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <functional>
#include <optional>

namespace tallyhive {

// An SNTP reply from a made-up server: the bytes and how long the server sits on them.
struct ScriptedReply {
    QByteArray bytes;
    int delayMs = 0;
};

// Reply bytes: version 4, mode 4, the given stratum, T2 = `receive` and T3 = `transmit` (seconds since
// 1970), cut to `length` bytes.
QByteArray sntpReplyBytes(double receive, double transmit, int stratum = 2, int length = 48);

// A time server on 127.0.0.1 that answers as the test scripts it: `answer` gets the number of the
// request (from 0) and gives a reply, or nothing to stay silent. Runs on the test's own event loop.
class SntpResponder : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<std::optional<ScriptedReply>(int request)>;

    explicit SntpResponder(Answer answer = {});

    // "127.0.0.1:<port>", for the "clock.server" setting.
    QString address() const;
    int requests() const { return requests_; }
    int replies() const { return replies_; }
    // Every request was the 48-byte version 4 client request.
    bool requestsWellFormed() const { return wellFormed_; }
    void setAnswer(Answer answer) { answer_ = std::move(answer); }

private:
    void read();

    QUdpSocket socket_;
    Answer answer_;
    int requests_ = 0;
    int replies_ = 0;
    bool wellFormed_ = true;
};

}  // namespace tallyhive
