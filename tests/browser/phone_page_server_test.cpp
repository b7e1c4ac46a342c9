// The phone page's server on its own, with WebSocket and raw TLS clients on loopback.

#include <gtest/gtest.h>

#include "browser/phone_page_harness.h"
#include "live/join_proof.h"
#include "live/phone_page_close.h"
#include "session/base64_url.h"
#include "session/sync_event.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <set>

namespace tallyhive {
namespace {

QByteArray get(const PhonePageFixture& fixture, const QByteArray& target, const QByteArray& method = "GET") {
    RawClient client(fixture.server->port());
    if (!client.connected) return {};
    return client.exchange(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

QByteArray statusLine(const QByteArray& response) { return response.left(response.indexOf("\r\n")); }

constexpr std::string_view urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct RouteCase {
    const char* why;
    QByteArray method, target, status;
};

TEST(PhonePageHttp, ServesAFixedTableAndNothingElse) {
    PhonePageFixture fixture;
    ASSERT_TRUE(fixture.server->listening()) << fixture.server->problem().toStdString();
    const RouteCase cases[] = {
        {"the page", "GET", "/tallyhive/app/", "HTTP/1.1 200 OK"},
        {"one of its files", "GET", "/tallyhive/app/app.js", "HTTP/1.1 200 OK"},
        {"a cache-busting query", "GET", "/tallyhive/app/app.js?v=3", "HTTP/1.1 200 OK"},
        {"the palette", "GET", "/tallyhive/app/palette.css", "HTTP/1.1 200 OK"},
        {"the root goes to the page", "GET", "/", "HTTP/1.1 301 Moved Permanently"},
        {"a walk out of the folder", "GET", "/tallyhive/app/../../etc/passwd", "HTTP/1.1 404 Not Found"},
        {"an encoded walk", "GET", "/tallyhive/app/%2e%2e/%2e%2e/etc/passwd", "HTTP/1.1 404 Not Found"},
        {"a subfolder", "GET", "/tallyhive/app/x/app.js", "HTTP/1.1 404 Not Found"},
        {"a file not in the table", "GET", "/tallyhive/app/secret.txt", "HTTP/1.1 404 Not Found"},
        {"a name that is not the page's", "GET", "/index.html", "HTTP/1.1 404 Not Found"},
        {"another method", "POST", "/tallyhive/app/", "HTTP/1.1 405 Method Not Allowed"},
        {"a WebSocket path asked without upgrading", "GET", "/tallyhive/ws", "HTTP/1.1 400 Bad Request"},
    };
    for (const RouteCase& c : cases) EXPECT_EQ(statusLine(get(fixture, c.target, c.method)), c.status) << c.why;

    const QByteArray page = get(fixture, "/tallyhive/app/");
    EXPECT_TRUE(page.contains("\r\nCache-Control: no-cache\r\n"));
    EXPECT_TRUE(page.contains("\r\nContent-Security-Policy: default-src 'self'; img-src 'self' blob: data:; "
                              "connect-src 'self' wss:\r\n"));
    EXPECT_TRUE(page.contains("\r\nX-Content-Type-Options: nosniff\r\n"));
    EXPECT_TRUE(page.contains("\r\nContent-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(page.endsWith("<script type=module src=app.js></script>"));
    EXPECT_TRUE(get(fixture, "/tallyhive/app/app.js").contains("Content-Type: text/javascript; charset=utf-8"));
    EXPECT_TRUE(get(fixture, "/").contains("\r\nLocation: /tallyhive/app/\r\n"));
    const QByteArray palette = get(fixture, "/tallyhive/app/palette.css");
    EXPECT_TRUE(palette.contains("--rec-red: #E0211A;")) << palette.toStdString();
    EXPECT_TRUE(palette.contains("--ink: #0F0F0F;"));
    EXPECT_TRUE(palette.contains("--signal-green: "));
}

TEST(PhonePageHttp, KeepsAConnectionForSeveralRequestsAndRefusesHugeOrBrokenHeads) {
    PhonePageFixture fixture;
    RawClient keepAlive(fixture.server->port());
    ASSERT_TRUE(keepAlive.connected);
    const QByteArray two = keepAlive.exchange(
        "GET /tallyhive/app/app.js HTTP/1.1\r\nHost: a\r\n\r\nGET /tallyhive/app/ HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(two.count("HTTP/1.1 200 OK"), 2);

    RawClient huge(fixture.server->port());
    EXPECT_EQ(statusLine(huge.exchange("GET / HTTP/1.1\r\nX: " + QByteArray(20'000, 'a') + "\r\n\r\n")),
              "HTTP/1.1 431 Request Header Fields Too Large");
    RawClient broken(fixture.server->port());
    EXPECT_EQ(statusLine(broken.exchange("GARBAGE\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    RawClient body(fixture.server->port());
    EXPECT_EQ(statusLine(body.exchange("GET / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello")), "HTTP/1.1 400 Bad Request");
    // Not TLS at all: the handshake fails and the connection goes.
    RawClient plain(fixture.server->port(), false);
    ASSERT_TRUE(plain.connected);
    plain.exchange("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(plain.socket.state(), QAbstractSocket::UnconnectedState);
}

TEST(PhonePageWebSocket, WelcomesTheSessionsPhoneAndCarriesDocumentsAndTheClock) {
    PhonePageFixture fixture;
    PhoneClient phone(fixture);
    ASSERT_TRUE(phone.open());
    phone.hello(QString::fromStdString(fixture.doc.id.string()), QStringLiteral("  Ana María de los Ángeles Pérez  "));
    ASSERT_TRUE(waitFor([&] { return !phone.documents.empty(); }));
    // The desk spoke first, with a challenge of 16 fresh bytes.
    ASSERT_TRUE(phone.challenge);
    const std::string nonce = phone.challenge->value(QStringLiteral("nonce")).toString().toStdString();
    EXPECT_EQ(phone.challengeText, QStringLiteral(R"({"nonce":"%1","type":"challenge"})").arg(QString::fromStdString(nonce)));
    const std::optional<std::string> bytes = base64UrlDecode(nonce);
    EXPECT_TRUE(nonce.size() == 22 && nonce.find_first_not_of(urlSafe) == std::string::npos && bytes && bytes->size() == 16)
        << nonce;
    ASSERT_FALSE(phone.texts.empty());
    EXPECT_EQ(phone.texts[0], QStringLiteral(R"({"session":"%1","type":"welcome"})").arg(QString::fromStdString(fixture.doc.id.string())));
    EXPECT_EQ(SessionDoc::decode(phone.documents[0].toStdString()), fixture.doc);
    // 24 characters as a reader counts them, blanks at either end gone.
    ASSERT_TRUE(waitFor([&] { return fixture.server->connected().size() == 1; }));
    EXPECT_EQ(fixture.server->connected(), QStringList{QStringLiteral("Ana María de los Ángeles")});

    phone.socket.sendTextMessage(QStringLiteral(R"({"type":"time","id":7})"));
    ASSERT_TRUE(waitFor([&] { return phone.texts.size() == 2; }));
    const QJsonObject time = QJsonDocument::fromJson(phone.texts[1].toUtf8()).object();
    EXPECT_EQ(time.value(QStringLiteral("id")).toInt(), 7);
    EXPECT_DOUBLE_EQ(time.value(QStringLiteral("at")).toDouble(), 1'700'000'100.25);

    SessionDoc mine = fixture.doc;
    mine.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'050, std::nullopt, std::nullopt, "SLATE"));
    phone.socket.sendBinaryMessage(QByteArray::fromStdString(mine.encoded()));
    ASSERT_TRUE(waitFor([&] { return fixture.doc.events.size() == 1; }));
    EXPECT_EQ(fixture.doc.events[0].label, "SLATE");

    fixture.server->broadcast(fixture.doc);
    ASSERT_TRUE(waitFor([&] { return phone.documents.size() == 2; }));
    EXPECT_EQ(SessionDoc::decode(phone.documents[1].toStdString()).events.size(), 1u);

    phone.socket.close();
    ASSERT_TRUE(waitFor([&] { return fixture.server->connected().isEmpty(); }));
}

TEST(PhonePageWebSocket, SendsTheWholeDocumentOnHelloThenOnlyWhatBroadcastsAdd) {
    PhonePageFixture fixture;
    const QString session = QString::fromStdString(fixture.doc.id.string());
    auto marker = [&](const char* label) {
        fixture.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'010 + static_cast<double>(fixture.doc.events.size()),
                                                       std::nullopt, std::nullopt, label));
        return fixture.doc.events.back();
    };
    auto labels = [](const QByteArray& frame) {
        std::vector<std::string> out;
        for (const SyncEvent& e : SessionDoc::decode(frame.toStdString()).events) out.push_back(e.label.value_or(""));
        return out;
    };
    auto header = [](const QByteArray& frame) {
        SessionDoc doc = SessionDoc::decode(frame.toStdString());
        doc.cameras.clear();
        doc.events.clear();
        return doc;
    };
    SessionDoc expectedHeader = fixture.doc;

    PhoneClient ana(fixture);
    ASSERT_TRUE(ana.open());
    ana.hello(session);
    ASSERT_TRUE(waitFor([&] { return ana.documents.size() == 1; }));
    marker("ONE");
    fixture.server->broadcast(fixture.doc);
    ASSERT_TRUE(waitFor([&] { return ana.documents.size() == 2; }));
    EXPECT_EQ(labels(ana.documents[1]), std::vector<std::string>{"ONE"}) << "only what the phone lacks";
    EXPECT_EQ(header(ana.documents[1]), expectedHeader) << "with the whole header";

    PhoneClient bea(fixture);
    ASSERT_TRUE(bea.open());
    bea.hello(session);
    ASSERT_TRUE(waitFor([&] { return bea.documents.size() == 1; }));
    EXPECT_EQ(SessionDoc::decode(bea.documents[0].toStdString()), fixture.doc) << "a phone that says hello gets it whole";

    // Nothing new goes out as nothing; the next change goes to both.
    fixture.server->broadcast(fixture.doc);
    marker("TWO");
    fixture.server->broadcast(fixture.doc);
    ASSERT_TRUE(waitFor([&] { return ana.documents.size() >= 3 && bea.documents.size() >= 2; }));
    EXPECT_EQ(labels(ana.documents[2]), std::vector<std::string>{"TWO"});
    EXPECT_EQ(labels(bea.documents[1]), std::vector<std::string>{"TWO"});
    EXPECT_EQ(ana.documents.size(), 3u);
    EXPECT_EQ(bea.documents.size(), 2u);
}

struct RefusalCase {
    const char* why;
    std::function<void(PhoneClient&, const SessionDoc&)> send;
    int code;
    const char* reasonStart;
};

TEST(PhonePageWebSocket, ClosesAMisbehavingPhoneWithAReasonAndKeepsTheOthers) {
    PhonePageLimits limits;
    limits.textBytes = 4096;
    PhonePageFixture fixture(limits);
    const QString session = QString::fromStdString(fixture.doc.id.string());
    SessionDoc other = SessionDoc::create("OTHER", FrameRate{25, false}, 1'700'000'000);
    const RefusalCase cases[] = {
        {"text before hello", [](PhoneClient& c, const SessionDoc&) { c.socket.sendTextMessage(R"({"type":"time","id":1})"); },
         4000, "Say hello first."},
        {"a document before hello", [](PhoneClient& c, const SessionDoc& d) { c.socket.sendBinaryMessage(QByteArray::fromStdString(d.encoded())); },
         4000, "Say hello first."},
        {"hello for another session", [&](PhoneClient& c, const SessionDoc&) { c.hello(QString::fromStdString(other.id.string())); },
         4001, "This code is for another session."},
        {"hello with the session id in lower case", [&](PhoneClient& c, const SessionDoc&) { c.hello(session.toLower()); },
         4001, "This code is for another session."},
        {"another session's document", [&](PhoneClient& c, const SessionDoc&) {
             c.hello(session);
             c.socket.sendBinaryMessage(QByteArray::fromStdString(other.encoded()));
         }, 4001, "This code is for another session."},
        {"garbage for a document", [&](PhoneClient& c, const SessionDoc&) {
             c.hello(session);
             c.socket.sendBinaryMessage("{\"id\":");
         }, 4002, "The log could not be read: Not a session log"},
        {"an oversize text", [&](PhoneClient& c, const SessionDoc&) {
             c.hello(session);
             c.socket.sendTextMessage(QString(5000, u'x'));
         }, 4003, "A message was too large."},
        {"a flood of messages", [&](PhoneClient& c, const SessionDoc&) {
             c.hello(session);
             for (int i = 0; i < 300; ++i) c.socket.sendTextMessage(QStringLiteral(R"({"type":"time","id":%1})").arg(i));
         }, 4004, "Too many messages."},
    };
    PhoneClient good(fixture);
    ASSERT_TRUE(good.open());
    good.hello(session, QStringLiteral("Good"));
    for (const RefusalCase& c : cases) {
        PhoneClient phone(fixture);
        ASSERT_TRUE(phone.open()) << c.why;
        c.send(phone, fixture.doc);
        ASSERT_TRUE(waitFor([&] { return phone.closed(); })) << c.why;
        EXPECT_EQ(phone.socket.closeCode(), c.code) << c.why;
        EXPECT_TRUE(phone.socket.closeReason().startsWith(QString::fromLatin1(c.reasonStart)))
            << c.why << ": " << phone.socket.closeReason().toStdString();
    }
    EXPECT_EQ(fixture.server->connected(), QStringList{QStringLiteral("Good")});
    EXPECT_TRUE(fixture.received.empty());
    SessionDoc mine = fixture.doc;
    mine.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'050));
    good.socket.sendBinaryMessage(QByteArray::fromStdString(mine.encoded()));
    EXPECT_TRUE(waitFor([&] { return fixture.doc.events.size() == 1; }));
}

struct ProofCase {
    const char* why;
    // The hello to send, given this connection's challenge.
    std::function<QString(const std::string& challenge)> hello;
    int code;
};

TEST(PhonePageWebSocket, LetsInOnlyAHelloThatProvesTheJoinSecretOverItsOwnChallenge) {
    PhonePageFixture fixture;
    const QString session = QString::fromStdString(fixture.doc.id.string());
    const QString device = QStringLiteral("0B7E6D9A-5C4F-4E21-9A3B-2D1C0F9E8D7A");
    const JoinSecret another = JoinSecret::make();
    SessionDoc other = SessionDoc::create("OTHER", FrameRate{25, false}, 1'700'000'000);

    // A phone of the crew, whose hello a link holder could have seen and sent again.
    PhoneClient good(fixture);
    ASSERT_TRUE(good.open());
    const QString earlier = helloText(session, QStringLiteral("Good"), device, fixture.secret, good.awaitChallenge());
    good.socket.sendTextMessage(earlier);
    ASSERT_TRUE(waitFor([&] { return !good.documents.empty(); }));

    const ProofCase cases[] = {
        {"no proof: the session id alone, as the network sees it",
         [&](const std::string& c) { return helloText(session, "X", device, std::nullopt, c); }, 4007},
        {"an empty proof", [&](const std::string&) {
             return QStringLiteral(R"({"type":"hello","session":"%1","name":"X","device":"D1","proof":""})").arg(session);
         }, 4007},
        {"a proof that is not text", [&](const std::string&) {
             return QStringLiteral(R"({"type":"hello","session":"%1","name":"X","device":"D1","proof":7})").arg(session);
         }, 4007},
        {"a proof made with another secret",
         [&](const std::string& c) { return helloText(session, "X", device, another, c); }, 4007},
        {"a proof over another challenge",
         [&](const std::string&) { return helloText(session, "X", device, fixture.secret, "AAAAAAAAAAAAAAAAAAAAAA"); }, 4007},
        {"a proof for another device", [&](const std::string& c) {
             QJsonObject hello = QJsonDocument::fromJson(helloText(session, "X", device, fixture.secret, c).toUtf8()).object();
             hello.insert(QStringLiteral("device"), QStringLiteral("D2"));
             return QString::fromUtf8(QJsonDocument(hello).toJson(QJsonDocument::Compact));
         }, 4007},
        {"the hello of an earlier connection, sent again", [&](const std::string&) { return earlier; }, 4007},
        {"the right proof with the session id in lower case",
         [&](const std::string& c) { return helloText(session.toLower(), "X", device, fixture.secret, c); }, 4001},
        {"another session, whatever the proof",
         [&](const std::string& c) { return helloText(QString::fromStdString(other.id.string()), "X", device, another, c); }, 4001},
    };
    for (const ProofCase& c : cases) {
        PhoneClient stranger(fixture);
        ASSERT_TRUE(stranger.open()) << c.why;
        stranger.socket.sendTextMessage(c.hello(stranger.awaitChallenge()));
        // And at once what it came for: its document.
        SessionDoc mine = fixture.doc;
        mine.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'050, std::nullopt, std::nullopt, "STRANGER"));
        stranger.socket.sendBinaryMessage(QByteArray::fromStdString(mine.encoded()));
        ASSERT_TRUE(waitFor([&] { return stranger.closed(); })) << c.why;
        EXPECT_EQ(stranger.socket.closeCode(), c.code) << c.why;
        EXPECT_EQ(stranger.socket.closeReason(), c.code == 4007 ? QStringLiteral("Scan the code on the laptop again.")
                                                                : QStringLiteral("This code is for another session."))
            << c.why;
        EXPECT_TRUE(stranger.texts.empty()) << c.why << ": " << stranger.texts.front().toStdString();
        EXPECT_TRUE(stranger.documents.empty()) << c.why << ": it was sent the log";
    }
    EXPECT_TRUE(fixture.received.empty()) << "a document of an unproven connection was taken";
    EXPECT_EQ(fixture.server->connected(), QStringList{QStringLiteral("Good")});

    // Every connection has a challenge of its own; the same phone proves itself again on a new one.
    std::set<std::string> challenges{good.challenge->value(QStringLiteral("nonce")).toString().toStdString()};
    PhoneClient again(fixture);
    ASSERT_TRUE(again.open());
    again.device = device;
    again.hello(session, QStringLiteral("Again"));
    ASSERT_TRUE(waitFor([&] { return !again.documents.empty() || again.closed(); }));
    EXPECT_FALSE(again.closed());
    challenges.insert(again.challenge->value(QStringLiteral("nonce")).toString().toStdString());
    EXPECT_EQ(challenges.size(), 2u);
    EXPECT_EQ(fixture.server->connected(), (QStringList{QStringLiteral("Good"), QStringLiteral("Again")}));
}

TEST(PhonePageWebSocket, TellsTheWelcomedPhonesWhileTheLaptopCannotSave) {
    PhonePageFixture fixture;
    const QString session = QString::fromStdString(fixture.doc.id.string());
    const QString failing = QStringLiteral(R"({"problem":"No space left on device","type":"saving"})");
    const QString saving = QStringLiteral(R"({"type":"saving"})");
    PhoneClient ana(fixture), waiting(fixture);
    ASSERT_TRUE(ana.open());
    ana.hello(session);
    ASSERT_TRUE(waitFor([&] { return !ana.documents.empty(); }));
    ASSERT_TRUE(waiting.open());

    fixture.server->setSavingProblem("No space left on device");
    ASSERT_TRUE(waitFor([&] { return ana.texts.size() == 2; }));
    EXPECT_EQ(ana.texts[1], failing);
    // Told once per change, not again for the same problem.
    fixture.server->setSavingProblem("No space left on device");

    // A phone that joins meanwhile is told right after its welcome, before its document.
    PhoneClient bea(fixture);
    ASSERT_TRUE(bea.open());
    bea.hello(session, QStringLiteral("Bea"));
    ASSERT_TRUE(waitFor([&] { return !bea.documents.empty(); }));
    ASSERT_EQ(bea.texts.size(), 2u);
    EXPECT_TRUE(bea.texts[0].contains(QStringLiteral(R"("type":"welcome")")));
    EXPECT_EQ(bea.texts[1], failing);

    fixture.server->setSavingProblem(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return ana.texts.size() == 3 && bea.texts.size() == 3; }));
    EXPECT_EQ(ana.texts[2], saving);
    EXPECT_EQ(bea.texts[2], saving);

    // Saving works: a phone joining now is told nothing of it. A connection that never said hello
    // was told nothing at all.
    PhoneClient cai(fixture);
    ASSERT_TRUE(cai.open());
    cai.hello(session, QStringLiteral("Cai"));
    ASSERT_TRUE(waitFor([&] { return !cai.documents.empty(); }));
    cai.socket.sendTextMessage(QStringLiteral(R"({"type":"time","id":1})"));
    ASSERT_TRUE(waitFor([&] { return cai.texts.size() == 2; }));
    EXPECT_TRUE(cai.texts[1].contains(QStringLiteral(R"("type":"time")"))) << cai.texts[1].toStdString();
    EXPECT_EQ(ana.texts.size(), 3u);
    EXPECT_TRUE(waiting.texts.empty());
}

TEST(PhonePageWebSocket, RefusesAnotherOriginAndPhonesPastTheCap) {
    PhonePageLimits limits;
    limits.maxPhones = 2;
    PhonePageFixture fixture(limits);
    PhoneClient foreign(fixture, QStringLiteral("https://evil.example"));
    EXPECT_FALSE(foreign.open());
    PhoneClient none(fixture, QStringLiteral(""));
    EXPECT_FALSE(none.open());

    // The cap counts phones past their hello.
    const QString session = QString::fromStdString(fixture.doc.id.string());
    PhoneClient first(fixture), second(fixture), third(fixture);
    for (PhoneClient* phone : {&first, &second, &third}) {
        ASSERT_TRUE(phone->open());
        phone->hello(session);
        ASSERT_TRUE(waitFor([&] { return !phone->texts.empty() || phone->closed(); }));
    }
    ASSERT_TRUE(waitFor([&] { return third.closed(); }));
    EXPECT_EQ(third.socket.closeCode(), 4005);
    EXPECT_EQ(third.socket.closeReason(), QStringLiteral("The laptop has too many phones connected."));
    EXPECT_FALSE(first.closed());
}

TEST(PhonePageWebSocket, ClosesConnectionsThatSayNothing) {
    PhonePageLimits limits;
    limits.helloMs = 300;
    limits.idleMs = 300;
    limits.httpIdleMs = 300;
    PhonePageFixture fixture(limits);
    PhoneClient silent(fixture), idle(fixture);
    ASSERT_TRUE(silent.open());
    ASSERT_TRUE(idle.open());
    idle.hello(QString::fromStdString(fixture.doc.id.string()));
    RawClient raw(fixture.server->port());
    ASSERT_TRUE(waitFor([&] { return silent.closed() && idle.closed(); }));
    EXPECT_EQ(silent.socket.closeCode(), 4000);
    EXPECT_EQ(idle.socket.closeCode(), 1001);
    EXPECT_TRUE(waitFor([&] { return raw.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(PhonePageWebSocket, HundredsOfIdleConnectionsLeaveRoomForPhones) {
    PhonePageLimits limits;
    limits.maxPending = 64;
    PhonePageFixture fixture(limits);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 500; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), fixture.server->port());
    }
    waitFor([&] {
        return std::all_of(idle.begin(), idle.end(), [](auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
    });
    PhoneClient phone(fixture);
    ASSERT_TRUE(phone.open());
    phone.hello(QString::fromStdString(fixture.doc.id.string()));
    ASSERT_TRUE(waitFor([&] { return !phone.documents.empty(); }));
    SessionDoc mine = fixture.doc;
    mine.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'050));
    phone.socket.sendBinaryMessage(QByteArray::fromStdString(mine.encoded()));
    EXPECT_TRUE(waitFor([&] { return fixture.doc.events.size() == 1; }));
}

TEST(PhonePageWebSocket, LeavingDeliversThePhonesLastDocumentsThenTellsThemTheSessionEnded) {
    PhonePageFixture fixture;
    PhoneClient phone(fixture);
    ASSERT_TRUE(phone.open());
    phone.hello(QString::fromStdString(fixture.doc.id.string()));
    ASSERT_TRUE(waitFor([&] { return !phone.documents.empty(); }));

    // The desk sends on what it takes, as the desk model does on every change.
    QObject::connect(fixture.server.get(), &PhoneLink::received, fixture.server.get(),
                     [&] { fixture.server->broadcast(fixture.doc); });
    fixture.doc.finish("DESK", 1'700'000'200, true);
    fixture.server->broadcast(fixture.doc);
    SessionDoc last = SessionDoc::decode(phone.documents[0].toStdString());
    last.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'150));
    last.endedAt = 1'700'000'201;
    bool done = false;
    // The phone's ended log is on its way as the laptop starts to leave.
    phone.socket.sendBinaryMessage(QByteArray::fromStdString(last.encoded()));
    fixture.server->closeGracefully(20'000, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done && phone.closed(); }));
    EXPECT_EQ(fixture.doc.events.size(), 1u);
    EXPECT_TRUE(fixture.server->awaitedLogs().empty()) << "its final log came and was sent back on";
    const bool heard = std::any_of(phone.documents.begin(), phone.documents.end(), [&](const QByteArray& bytes) {
        const SessionDoc desk = SessionDoc::decode(bytes.toStdString());
        return std::any_of(desk.events.begin(), desk.events.end(),
                           [&](const SyncEvent& e) { return e.id == last.events.back().id; });
    });
    EXPECT_TRUE(heard) << "the close came only after the desk's document held the phone's event";
    EXPECT_EQ(phone.socket.closeCode(), 4006);
    EXPECT_EQ(phone.socket.closeReason(), QStringLiteral("The session has ended."));
    EXPECT_FALSE(fixture.server->listening());
}

// What `openssl s_client` makes of a TLS 1.2 handshake offering `cipher` alone: its output, once it
// has gone (its input is closed, so it leaves as soon as it is connected).
struct TlsTry {
    bool connected = false;
    QByteArray output;
};

TlsTry tryTls12(quint16 port, const QString& cipher) {
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                              QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-tls1_2"),
                                              QStringLiteral("-cipher"), cipher});
    TlsTry result;
    if (!openssl.waitForStarted()) return result;
    openssl.closeWriteChannel();
    // The server runs in this thread: the loop turns while openssl talks to it.
    waitFor([&] { return openssl.state() == QProcess::NotRunning; });
    result.output = openssl.readAll();
    result.connected = openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0 &&
                       result.output.contains("Cipher is " + cipher.toLatin1());
    return result;
}

TEST(PhonePageTls, OffersAuthenticatedEncryptionOnly) {
    PhonePageFixture fixture;
    const struct {
        const char* cipher;
        bool taken;
    } cases[] = {
        {"ECDHE-ECDSA-AES256-SHA", false},
        {"ECDHE-ECDSA-AES128-SHA", false},
        {"ECDHE-ECDSA-AES256-SHA384", false},
        {"ECDHE-ECDSA-AES128-SHA256", false},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
    };
    for (const auto& c : cases) {
        const TlsTry tried = tryTls12(fixture.server->port(), QString::fromLatin1(c.cipher));
        EXPECT_EQ(tried.connected, c.taken) << c.cipher << ":\n" << tried.output.toStdString();
    }
}

TEST(PhonePageCertificate, IsMadeOnceAndKeptWithItsKeyPrivate) {
    QTemporaryDir folder;
    auto first = PhonePageCertificate::loadOrCreate(folder.path());
    ASSERT_TRUE(first);
    auto again = PhonePageCertificate::loadOrCreate(folder.path());
    ASSERT_TRUE(again);
    EXPECT_EQ(first->fingerprint(), again->fingerprint());
    EXPECT_EQ(first->fingerprint().size(), 32 * 3 - 1);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFile::permissions(folder.filePath(QStringLiteral("phone-page-key.pem"))) & others);
    // A damaged key is replaced, not served.
    QFile key(folder.filePath(QStringLiteral("phone-page-key.pem")));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
    key.close();
    auto remade = PhonePageCertificate::loadOrCreate(folder.path());
    ASSERT_TRUE(remade);
    EXPECT_NE(remade->fingerprint(), first->fingerprint());
}

}  // namespace
}  // namespace tallyhive
