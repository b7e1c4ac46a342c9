// What one client can make the phone page's server hold, with clients in this process on loopback
// (in the browser tests' private network when run as root): the attacks are a single host's, so a
// second host would add nothing.

#include <gtest/gtest.h>

#include "browser/phone_page_harness.h"
#include "live/phone_page_close.h"
#include "session/sync_event.h"
#include "support/client_frame.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyhive {
namespace {

// This process's resident memory in bytes, from /proc/self/status.
qint64 residentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// A raw TLS client past the WebSocket upgrade; `got` keeps what came after the 101 answer.
struct RawWebSocket {
    explicit RawWebSocket(const PhonePageFixture& fixture) : client(fixture.server->port()) {
        QObject::connect(&client.socket, &QSslSocket::readyRead, &client.socket, [this] { got += client.socket.readAll(); });
        if (!client.connected) return;
        const QByteArray host = "127.0.0.1:" + QByteArray::number(fixture.server->port());
        client.socket.write("GET /tallyhive/ws HTTP/1.1\r\nHost: " + host + "\r\nOrigin: https://" + host +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        waitFor([this] { return got.contains("\r\n\r\n") || gone(); });
        const qsizetype end = got.indexOf("\r\n\r\n");
        upgraded = got.startsWith("HTTP/1.1 101 ") && end >= 0;
        if (upgraded) got.remove(0, end + 4);
    }
    bool gone() const { return client.socket.state() == QAbstractSocket::UnconnectedState; }
    // The whole frames the server has sent so far (unmasked, each under 64 KiB): first byte, payload.
    std::vector<std::pair<uint8_t, QByteArray>> frames() const {
        std::vector<std::pair<uint8_t, QByteArray>> out;
        qsizetype at = 0;
        while (got.size() - at >= 2) {
            qsizetype length = static_cast<uint8_t>(got[at + 1]) & 0x7F, head = 2;
            if (length == 126) {
                if (got.size() - at < 4) break;
                length = qFromBigEndian<quint16>(got.constData() + at + 2);
                head = 4;
            } else if (length == 127) {
                break;
            }
            if (got.size() - at < head + length) break;
            out.emplace_back(static_cast<uint8_t>(got[at]), got.mid(at + head, length));
            at += head + length;
        }
        return out;
    }
    // The code of the server's close frame, once one has come whole.
    std::optional<uint16_t> closeCode() const {
        for (const auto& [first, payload] : frames())
            if (first == 0x88 && payload.size() >= 2) return qFromBigEndian<quint16>(payload.constData());
        return std::nullopt;
    }
    // The nonce of the challenge the server sent first, once it has come.
    std::string challenge() {
        waitFor([this] { return !frames().empty() || gone(); });
        const auto sent = frames();
        if (sent.empty() || sent[0].first != 0x81) return {};
        return QJsonDocument::fromJson(sent[0].second).object().value(QStringLiteral("nonce")).toString().toStdString();
    }
    // The text messages the server has sent, the challenge included.
    std::vector<QByteArray> texts() const {
        std::vector<QByteArray> out;
        for (const auto& [first, payload] : frames())
            if (first == 0x81) out.push_back(payload);
        return out;
    }

    RawClient client;
    QByteArray got;
    bool upgraded = false;
};

TEST(PhonePageBounds, PipelinedRequestsWhoseAnswersAreNotReadWaitUnread) {
    PhonePageFixture fixture;
    // A file the size of the page's largest, served again for every request.
    const QByteArray big(20'000, 'x');
    {
        QFile file(fixture.folder.filePath(QStringLiteral("page/big.js")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(big);
    }
    fixture.server->stop();
    fixture.server->start(fixture.doc.id, fixture.secret, [&fixture] { return std::optional<SessionDoc>(fixture.doc); });
    ASSERT_TRUE(fixture.server->listening());

    RawClient greedy(fixture.server->port());
    ASSERT_TRUE(greedy.connected);
    // A client that takes nothing: its socket stops reading once this much has come.
    greedy.socket.setReadBufferSize(16 * 1024);
    const qint64 before = residentBytes();
    constexpr int requests = 2'000;  // 40 MB of answers
    QByteArray pipelined;
    for (int i = 0; i < requests; ++i) pipelined += "GET /tallyhive/app/big.js HTTP/1.1\r\nHost: a\r\n\r\n";
    greedy.socket.write(pipelined);
    ASSERT_TRUE(waitFor([&] { return greedy.socket.bytesToWrite() + greedy.socket.encryptedBytesToWrite() == 0; }));
    // Someone else is served meanwhile, so the server has had its turns at the requests.
    RawClient other(fixture.server->port());
    ASSERT_TRUE(other.connected);
    EXPECT_TRUE(other.exchange("GET /tallyhive/app/app.js HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
                    .startsWith("HTTP/1.1 200 OK"));
    const qint64 grown = residentBytes() - before;
    EXPECT_LT(grown, 16 * 1024 * 1024) << "the server holds " << grown << " bytes more";

    // Once the client reads, every request is answered, in order.
    greedy.socket.setReadBufferSize(0);
    QByteArray buffer;
    int answered = 0;
    bool wrong = false;
    QObject::connect(&greedy.socket, &QSslSocket::readyRead, &greedy.socket, [&] {
        buffer += greedy.socket.readAll();
        for (qsizetype end; (end = buffer.indexOf("\r\n\r\n")) >= 0;) {
            if (buffer.size() < end + 4 + big.size()) break;
            wrong = wrong || !buffer.startsWith("HTTP/1.1 200 OK") || buffer.mid(end + 4, big.size()) != big;
            buffer.remove(0, end + 4 + big.size());
            ++answered;
        }
    });
    QMetaObject::invokeMethod(&greedy.socket, "readyRead", Qt::QueuedConnection);
    EXPECT_TRUE(waitFor([&] { return answered == requests || wrong; }, 60'000)) << answered << " answered";
    EXPECT_FALSE(wrong);
}

TEST(PhonePageBounds, SocketsThatNeverSayHelloLeaveThePhonesSlotsFree) {
    PhonePageLimits limits;
    limits.maxPending = 80;
    PhonePageFixture fixture(limits);
    ASSERT_LT(limits.maxPhones, 100);
    std::vector<std::unique_ptr<PhoneClient>> squatters;
    for (int i = 0; i < 100; ++i) {
        squatters.push_back(std::make_unique<PhoneClient>(fixture));
        ASSERT_TRUE(squatters.back()->open()) << i;
    }
    PhoneClient honest(fixture);
    ASSERT_TRUE(honest.open());
    honest.hello(QString::fromStdString(fixture.doc.id.string()));
    ASSERT_TRUE(waitFor([&] { return !honest.documents.empty() || honest.closed(); }));
    EXPECT_FALSE(honest.closed()) << honest.socket.closeReason().toStdString();
    EXPECT_EQ(fixture.server->connected(), QStringList{QStringLiteral("Ana")});
    // The pool of those that have not said hello stays bounded: the oldest made room.
    EXPECT_TRUE(waitFor([&] { return squatters.front()->closed(); }));
    EXPECT_FALSE(squatters.back()->closed());
}

TEST(PhonePageBounds, ADocumentBeforeTheHelloIsRefusedOnItsHeader) {
    PhonePageLimits limits;
    limits.helloMs = 600'000;  // so that only the frame can close it
    PhonePageFixture fixture(limits);
    RawWebSocket stranger(fixture);
    ASSERT_TRUE(stranger.upgraded);
    // A binary frame's header announcing 16 MiB, and not a byte of the body.
    const QByteArray header =
        QByteArray::fromStdString(clientFrame(0x82, {}, 127, std::string_view("\0\0\0\0\x01\0\0\0", 8)));
    stranger.client.socket.write(header);
    ASSERT_TRUE(waitFor([&] { return stranger.closeCode() || stranger.gone(); }));
    EXPECT_EQ(stranger.closeCode(), PhonePageClose::helloFirst);

    // A hello without the proof and a document in one write: the connection is closed and the
    // document, though it came whole, is not taken.
    const QString session = QString::fromStdString(fixture.doc.id.string());
    SessionDoc mine = fixture.doc;
    mine.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'050));
    RawWebSocket unproven(fixture);
    ASSERT_TRUE(unproven.upgraded);
    const std::string unprovenHello =
        helloText(session, QStringLiteral("Eve"), QStringLiteral("D1"), std::nullopt, unproven.challenge()).toStdString();
    unproven.client.socket.write(QByteArray::fromStdString(clientFrame(0x81, unprovenHello) + clientFrame(0x82, mine.encoded())));
    ASSERT_TRUE(waitFor([&] { return unproven.closeCode() || unproven.gone(); }));
    EXPECT_EQ(unproven.closeCode(), 4007) << "documented code";
    EXPECT_EQ(unproven.texts().size(), 1u) << "the challenge, and no welcome";

    // A proven hello and a document in one write: the document is taken, as its hello came first.
    RawWebSocket phone(fixture);
    ASSERT_TRUE(phone.upgraded);
    const std::string hello =
        helloText(session, QStringLiteral("Ana"), QStringLiteral("D1"), fixture.secret, phone.challenge()).toStdString();
    phone.client.socket.write(QByteArray::fromStdString(clientFrame(0x81, hello) + clientFrame(0x82, mine.encoded())));
    EXPECT_TRUE(waitFor([&] { return fixture.doc.events.size() == 1 || phone.gone(); }));
    EXPECT_EQ(fixture.doc.events.size(), 1u);
    EXPECT_EQ(fixture.received.size(), 1u) << "only the proven connection's document";
}

TEST(PhonePageBounds, StrangersWhoNeverProveTheSecretCannotKeepPhonesOut) {
    // The real limits: 64 phones, 256 connections waiting.
    PhonePageFixture fixture;
    const PhonePageLimits limits;
    const QString session = QString::fromStdString(fixture.doc.id.string());
    // As many strangers as there are phones' places say hello with the session id the network sees,
    // without the proof; as many again sit on open WebSockets saying nothing.
    std::vector<std::unique_ptr<PhoneClient>> talkers, silent;
    for (int i = 0; i < limits.maxPhones; ++i) {
        talkers.push_back(std::make_unique<PhoneClient>(fixture));
        silent.push_back(std::make_unique<PhoneClient>(fixture));
        ASSERT_TRUE(talkers.back()->open()) << i;
        ASSERT_TRUE(silent.back()->open()) << i;
        talkers.back()->socket.sendTextMessage(
            helloText(session, QStringLiteral("SQUAT"), QStringLiteral("D%1").arg(i), std::nullopt, talkers.back()->awaitChallenge()));
    }
    for (auto& talker : talkers) {
        ASSERT_TRUE(waitFor([&] { return talker->closed() || !talker->texts.empty(); }));
        EXPECT_TRUE(talker->texts.empty()) << "a stranger was welcomed";
    }
    EXPECT_TRUE(fixture.server->connected().isEmpty());

    // The crew still joins, every one of them.
    std::vector<std::unique_ptr<PhoneClient>> crew;
    for (int i = 0; i < 8; ++i) {
        crew.push_back(std::make_unique<PhoneClient>(fixture));
        ASSERT_TRUE(crew.back()->open()) << i;
        crew.back()->hello(session, QStringLiteral("CREW %1").arg(i));
    }
    for (auto& phone : crew) {
        ASSERT_TRUE(waitFor([&] { return !phone->documents.empty() || phone->closed(); }));
        EXPECT_FALSE(phone->closed()) << phone->socket.closeReason().toStdString();
    }
    EXPECT_EQ(fixture.server->connected().size(), crew.size());
    EXPECT_TRUE(std::none_of(silent.begin(), silent.end(), [](auto& s) { return !s->documents.empty(); }));
}

}  // namespace
}  // namespace tallyhive
