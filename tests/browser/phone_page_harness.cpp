/*
 * Runs a phone page server inside the test process and gives tests two kinds of client for it: one
 * that speaks the WebSocket protocol and one that sends raw bytes. Server and clients share the
 * calling thread's event loop, so nothing moves between them until a test waits with waitFor. A
 * WebSocket client opens, keeps the server's challenge, then answers with a hello whose proof is
 * computed from that challenge. Documents the server accepts are merged into the fixture's own,
 * which is also what the server hands out.
 */
#include "browser/phone_page_harness.h"

#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include "live/join_proof.h"

#include <chrono>

namespace tallyhive {

// The condition is tested before the clock, so it is tried at least once even with `ms` at 0, and
// a change made by the last round of events still counts.
bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Yields for a millisecond when nothing has changed, so the wait does not spin a core.
        if (!done()) QThread::msleep(1);
    }
    return true;
}

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Works on a copy of the default configuration, so other sockets in the process keep their own
// verification.
QSslConfiguration untrusted() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

}  // namespace

// Seconds since the epoch, with the fraction kept to microseconds: 1,500,000 µs gives 1.5.
double systemNow() {
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()) /
           1e6;
}

PhonePageFixture::PhonePageFixture(PhonePageLimits limits, std::function<double()> now) {
    doc = SessionDoc::create("SHOOT", FrameRate{25, false}, 1'700'000'000);
    const QString page = folder.filePath(QStringLiteral("page"));
    QDir().mkpath(page);
    writeFile(page + QStringLiteral("/index.html"), "<!doctype html><title>Tallyhive</title><script type=module src=app.js></script>");
    writeFile(page + QStringLiteral("/app.js"), "export const ready = true;\n");
    PhonePageServer::Options options;
    // Port 0 lets the system pick a free one, so fixtures can run side by side; the addresses are
    // therefore read back from the server.
    options.port = 0;
    options.listenOn = QHostAddress::LocalHost;
    options.certificateFolder = folder.filePath(QStringLiteral("certificate"));
    options.pageFolder = page;
    options.limits = limits;
    server = std::make_unique<PhonePageServer>(std::move(now), options);
    // `received` keeps each document as it came, while `doc` holds the merged result. The lambdas
    // capture `this`, so the fixture must stay where it was built.
    QObject::connect(server.get(), &PhoneLink::received, server.get(), [this](const SessionDoc& d) {
        received.push_back(d);
        doc.mergeLive(d);
    });
    server->start(doc.id, secret, [this] { return std::optional<SessionDoc>(doc); });
}

PhonePageFixture::~PhonePageFixture() = default;

QString PhonePageFixture::origin() const {
    return server->origin(QStringLiteral("127.0.0.1"));
}

QUrl PhonePageFixture::webSocketUrl() const {
    QString ws = origin();
    ws.replace(0, 5, QStringLiteral("wss"));
    return QUrl(ws + QStringLiteral("/tallyhive/ws"));
}

QString helloText(const QString& session, const QString& name, const QString& device,
                  const std::optional<JoinSecret>& secret, const std::string& challenge) {
    QJsonObject hello{{QStringLiteral("type"), QStringLiteral("hello")},
                      {QStringLiteral("session"), session},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("device"), device}};
    // Without a secret the "proof" key is left out altogether. The proof covers challenge, session
    // and device but not the name, so it has to be made anew for each connection's challenge.
    if (secret)
        hello.insert(QStringLiteral("proof"), QString::fromStdString(JoinProof::pageHello(
                                                  *secret, challenge, session.toStdString(), device.toStdString())));
    return QString::fromUtf8(QJsonDocument(hello).toJson(QJsonDocument::Compact));
}

PhoneClient::PhoneClient(const PhonePageFixture& fixture, const QString& origin)
    : socket(origin.isNull() ? fixture.origin() : origin), url(fixture.webSocketUrl()), secret(fixture.secret) {
    socket.setSslConfiguration(untrusted());
    QObject::connect(&socket, &QWebSocket::sslErrors, &socket, [this] { socket.ignoreSslErrors(); });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [this](const QString& t) {
        const QJsonObject message = QJsonDocument::fromJson(t.toUtf8()).object();
        // Only a challenge that comes as the very first text is set aside; anything later lands in
        // `texts`, so an empty `texts` means the server has not answered the hello.
        if (!challenge && texts.empty() && message.value(QStringLiteral("type")) == QStringLiteral("challenge")) {
            challenge = message;
            challengeText = t;
        } else {
            texts.push_back(t);
        }
    });
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, &socket,
                     [this](const QByteArray& b) { documents.push_back(b); });
    QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { wasOpen = true; });
}

// `wasOpen` stays set after a close, so a connection the server accepts and drops at once still
// counts as opened.
bool PhoneClient::open() {
    bool failed = false;
    const QMetaObject::Connection failing =
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [&failed] { failed = true; });
    socket.open(url);
    waitFor([&] { return wasOpen || failed; });
    // The slot refers to the local `failed`, so it must go before this function returns.
    QObject::disconnect(failing);
    return wasOpen;
}

// Gives an empty string when the socket closes or the wait runs out first.
std::string PhoneClient::awaitChallenge() {
    waitFor([this] { return challenge.has_value() || socket.state() == QAbstractSocket::UnconnectedState; });
    return challenge ? challenge->value(QStringLiteral("nonce")).toString().toStdString() : std::string();
}

void PhoneClient::hello(const QString& session, const QString& name) {
    const std::string nonce = awaitChallenge();
    socket.sendTextMessage(helloText(session, name, device, secret, nonce));
}

RawClient::RawClient(quint16 port, bool encrypt) {
    socket.setSslConfiguration(untrusted());
    QObject::connect(&socket, &QSslSocket::sslErrors, &socket, [this] { socket.ignoreSslErrors(); });
    if (encrypt) {
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        // Ending the wait on a closed socket too makes a failed handshake return early; the second
        // test tells the two endings apart.
        connected = waitFor([this] { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }) &&
                    socket.isEncrypted();
    } else {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        connected = waitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
}

// Returns once the server closes the connection, so a request should carry "Connection: close";
// otherwise it takes the full `ms` and returns what came until then.
QByteArray RawClient::exchange(const QByteArray& request, int ms) {
    QByteArray out;
    const QMetaObject::Connection reading =
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] { out += socket.readAll(); });
    socket.write(request);
    waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    QObject::disconnect(reading);
    // Collects bytes still buffered after the slot's last run.
    out += socket.readAll();
    return out;
}

}  // namespace tallyhive
