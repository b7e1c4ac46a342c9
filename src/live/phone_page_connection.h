#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "live/phone_page_limits.h"
#include "live/phone_page_ws_frames.h"

class QSslSocket;

namespace tallyhive {

class PhonePageResources;
struct HttpHead;

// One client of the phone page's server over TLS: plain HTTP requests for the page's files until it
// asks for the WebSocket, then the phone's messages (docs/phone-page.md). It answers what it can
// alone (files, refusals, the clock) and tells its server the rest. Main thread only.
class PhonePageConnection : public QObject {
    Q_OBJECT

public:
    enum class State { http, webSocket, closing, closed };

    struct Context {
        const PhonePageResources* resources = nullptr;
        PhonePageLimits limits;
        std::function<double()> now;  // the session clock
    };

    // Takes `socket`, whose encryption has been started; `context` must outlive the connection.
    PhonePageConnection(QSslSocket* socket, const Context& context, QObject* parent = nullptr);
    ~PhonePageConnection() override;

    // What a hello says, as it was sent: the server decides whether it is let in.
    struct Hello {
        QString session;
        std::string device;  // whole, as the proof covers it
        std::string proof;
    };

    State state() const { return state_; }
    // True once the server has welcomed its hello.
    bool helloed() const { return helloed_; }
    QString name() const { return name_; }
    QString device() const { return device_; }
    // The challenge this connection was sent as its WebSocket opened; empty before.
    const std::string& challenge() const { return challenge_; }

    // Answers the hello: welcome, then `afterWelcome` (text messages, each one JSON text), then the
    // document frame (none when empty). Until it is called nothing but a hello is taken.
    void welcome(const QString& sessionID, const QByteArray& documentFrame, const std::vector<QByteArray>& afterWelcome = {});
    // One text message to a welcomed phone.
    void sendText(const QByteArray& json);
    // Sends one document frame after those sent before. A phone that lets too much pile up has
    // fallen behind: the frames it has not been given yet are dropped and, once it takes bytes again,
    // it is sent `wholeFrame()`, the whole current document, which holds every one dropped.
    void sendDocument(const QByteArray& documentFrame);
    std::function<QByteArray()> wholeFrame;
    // Sends what is owed, then the close frame; the socket goes when the client answers or after
    // the closing time. Binary messages still arriving meanwhile are passed on.
    void close(uint16_t code, const QString& reason);
    // As close, but the client is not waited for: the socket goes once the close frame is out.
    void leave(uint16_t code, const QString& reason);
    // Stop or go on reading the socket (while its documents are being decoded).
    void setPaused(bool paused);
    // From now on `quiet` is emitted whenever nothing has moved either way for `ms` (and again each
    // `ms` after that), for a laptop that waits for the phone's final log while bytes still move.
    void watchQuiet(int ms);
    // Bytes read from the client since it connected.
    qint64 received() const { return received_; }

    // A message frame ready to send, for the server to share among connections.
    static QByteArray documentFrame(const std::string& json);

signals:
    // The first text message was a hello; name() is its name, trimmed already. The receiver welcomes
    // or closes the connection before it returns.
    void hello(const tallyhive::PhonePageConnection::Hello& hello);
    void document(const QByteArray& bytes);
    void finished();
    void quiet();

private:
    void readSocket();
    void readHttp();
    bool answer(const HttpHead& head);  // false: the connection is done with HTTP
    void respond(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
                 const QByteArray& extraFields = {});
    void refuse(int status, const QByteArray& reason);
    bool upgrade(const HttpHead& head);
    bool sameOrigin(const HttpHead& head) const;
    void readFrames(std::string_view bytes);
    void handle(WebSocket::Message& message);
    void handleText(const std::string& text);
    bool takeToken();
    void write(const QByteArray& bytes);
    void flushOwed();
    void writeWhole();
    qint64 queued() const;
    void drop();
    void expire();
    void moved();

    QSslSocket* socket_;
    const Context& context_;
    State state_ = State::http;
    QByteArray httpBuffer_;
    WebSocket::Reader reader_;
    bool helloed_ = false;
    bool saidHello_ = false;
    std::string challenge_;
    bool paused_ = false;
    bool httpWaiting_ = false;  // requests wait unread until the client takes its answers
    bool closeSent_ = false;
    QString name_, device_;
    bool owesWhole_ = false;
    QTimer deadline_;
    QTimer quiet_;
    int quietMs_ = 0;
    qint64 received_ = 0;
    QElapsedTimer sinceRefill_;
    double tokens_ = 0;
};

}  // namespace tallyhive
