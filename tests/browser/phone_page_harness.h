#pragma once

// What the phone page server's tests share: a server on loopback with a page of its own, and clients
// that wait for what they expect with a generous deadline.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebSocket>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/phone_page_server.h"
#include "session/session_doc.h"

namespace tallyhive {

namespace lab {
class PeerLab;
}
// The private network this program runs in, with three hosts; absent (and `why` says why) when it
// could not be made, e.g. not as root.
const lab::PeerLab* browserLab(std::string* why = nullptr);

// Runs the event loop until `done` holds or `ms` pass; true when it holds.
bool waitFor(const std::function<bool()>& done, int ms = 30'000);

// Seconds since 1970 by the system clock.
double systemNow();

// A server of one session with a small page ("index.html", "app.js"), certificates in a temporary
// folder; every received document merged into `doc`, as the desk model does.
struct PhonePageFixture {
    explicit PhonePageFixture(PhonePageLimits limits = {}, std::function<double()> now = [] { return 1'700'000'100.25; });
    ~PhonePageFixture();

    QString origin() const;
    QUrl webSocketUrl() const;

    QTemporaryDir folder;
    SessionDoc doc;
    JoinSecret secret = JoinSecret::make();
    std::vector<SessionDoc> received;
    std::unique_ptr<PhonePageServer> server;
};

// The page's hello as JSON text, its proof made with `secret` over `challenge`; no proof without a
// secret.
QString helloText(const QString& session, const QString& name, const QString& device,
                  const std::optional<JoinSecret>& secret, const std::string& challenge);

// A WebSocket client as the page is one: same origin, certificate not checked; keeps what it is sent.
// It holds the fixture's join secret, as a phone that scanned the code does.
struct PhoneClient {
    explicit PhoneClient(const PhonePageFixture& fixture, const QString& origin = {});
    bool open();
    // Waits for the desk's challenge, then says hello with the proof over it.
    void hello(const QString& session, const QString& name = QStringLiteral("Ana"));
    // The challenge, once it has come; empty when none came in time.
    std::string awaitChallenge();
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState && wasOpen; }

    QWebSocket socket;
    QUrl url;
    JoinSecret secret;
    QString device = QStringLiteral("D1");
    bool wasOpen = false;
    // The first text message, when it is the challenge; the others go to `texts`.
    std::optional<QJsonObject> challenge;
    QString challengeText;
    std::vector<QString> texts;
    std::vector<QByteArray> documents;
};

// A TLS connection that speaks raw bytes, for requests no browser sends. Untrusted certificate.
struct RawClient {
    explicit RawClient(quint16 port, bool encrypt = true);
    // Everything the server sent until it closed the connection, or what came within the deadline.
    QByteArray exchange(const QByteArray& request, int ms = 30'000);

    QSslSocket socket;
    bool connected = false;
};

}  // namespace tallyhive
