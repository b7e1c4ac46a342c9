// A real browser against the phone page's server: headless Chromium loads the page over TLS with the
// laptop's certificate accepted once, speaks the WebSocket protocol from the page's origin and keeps
// the session clock.

#include <gtest/gtest.h>

#include "browser/chromium.h"
#include "browser/phone_page_harness.h"
#include "session/sync_event.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tallyhive {
namespace {

// The page's side of the protocol as a script: hello, the document, a burst of 8 clock exchanges and
// 20 more to check the offset the burst gave against the desk's answers.
const char* const clockScript = R"JS(
(async () => {
  const ws = new WebSocket(`wss://${location.host}/tallyhive/ws`);
  ws.binaryType = 'arraybuffer';
  const inbox = [], waiting = [];
  ws.onmessage = e => waiting.length ? waiting.shift()(e.data) : inbox.push(e.data);
  ws.onclose = e => { window.closedWith = { code: e.code, reason: e.reason }; };
  window.phone = ws;
  const next = () => new Promise(ok => inbox.length ? ok(inbox.shift()) : waiting.push(ok));
  await new Promise((ok, no) => { ws.onopen = ok; ws.onerror = no; });
  // The desk speaks first; the hello proves the secret over its challenge with the browser's own HMAC.
  const challenge = JSON.parse(await next());
  const device = 'B0000000-0000-4000-8000-000000000001';
  const secret = Uint8Array.from(atob(SECRET.replace(/-/g, '+').replace(/_/g, '/') + '=='), c => c.charCodeAt(0));
  const key = await crypto.subtle.importKey('raw', secret, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  const signed = new Uint8Array(await crypto.subtle.sign('HMAC', key,
    new TextEncoder().encode(['tallyhive page hello', challenge.nonce, SESSION, device].join('\0'))));
  const proof = btoa(String.fromCharCode(...signed)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  ws.send(JSON.stringify({ type: 'hello', session: SESSION, name: 'Chromium', device, proof }));
  const welcome = JSON.parse(await next());
  const doc = JSON.parse(new TextDecoder().decode(await next()));
  const clock = () => performance.timeOrigin + performance.now();
  const exchange = async id => {
    const sent = clock();
    ws.send(JSON.stringify({ type: 'time', id }));
    const answer = JSON.parse(await next());
    const received = clock();
    return { sent, received, at: answer.at * 1000, id: answer.id };
  };
  let best = null;
  for (let i = 0; i < 8; ++i) {
    const e = await exchange(i);
    if (!best || e.received - e.sent < best.received - best.sent) best = e;
  }
  const offset = best.at - (best.sent + best.received) / 2;
  const checks = [];
  for (let i = 0; i < 20; ++i) {
    const e = await exchange(100 + i);
    checks.push({ rtt: e.received - e.sent, error: e.at - ((e.sent + e.received) / 2 + offset) });
  }
  checks.sort((a, b) => a.rtt - b.rtt);
  ws.send(new TextEncoder().encode(MINE));
  const merged = JSON.parse(new TextDecoder().decode(await next()));
  return { challenge, welcome, name: doc.name, rtt: best.received - best.sent, bestCheck: checks[0].error,
           events: merged.events.length };
})()
)JS";

QString jsString(const std::string& text) {
    return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

TEST(Chromium, LoadsThePageJoinsAndKeepsTheSessionClockWithinFiveMilliseconds) {
    // The desk's session clock runs 1234.5678 s ahead of the system clock the browser has.
    PhonePageFixture fixture({}, [] { return systemNow() + 1234.5678; });
    Chromium chromium(fixture.server->publicKeyHash());
    ASSERT_TRUE(chromium.ready()) << chromium.problem.toStdString();
    const std::optional<QString> tab = chromium.open(fixture.origin() + QStringLiteral("/tallyhive/app/"));
    ASSERT_TRUE(tab) << chromium.lastError.toStdString();
    EXPECT_EQ(chromium.evaluate(*tab, QStringLiteral("document.title")), QJsonValue(QStringLiteral("Tallyhive")));
    const auto palette = chromium.evaluate(
        *tab, QStringLiteral("fetch('palette.css').then(r => r.text())"));
    ASSERT_TRUE(palette);
    EXPECT_TRUE(palette->toString().contains(QStringLiteral("--rec-red: #E0211A;")));

    SessionDoc mine = fixture.doc;
    mine.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1'700'000'050, std::nullopt, std::nullopt, "FROM CHROMIUM"));
    QString script = QString::fromUtf8(clockScript);
    script.replace(QStringLiteral("SESSION"), jsString(fixture.doc.id.string()));
    script.replace(QStringLiteral("MINE"), jsString(mine.encoded()));
    script.replace(QStringLiteral("SECRET"), jsString(fixture.secret.text()));
    // The desk sends the merged document back, as the desk model does on every change.
    QObject::connect(fixture.server.get(), &PhoneLink::received, fixture.server.get(),
                     [&] { fixture.server->broadcast(fixture.doc); });
    const std::optional<QJsonValue> result = chromium.evaluate(*tab, script, 120'000);
    ASSERT_TRUE(result) << chromium.lastError.toStdString();
    const QJsonObject outcome = result->toObject();
    EXPECT_EQ(outcome.value(QStringLiteral("challenge")).toObject().value(QStringLiteral("type")), QStringLiteral("challenge"));
    EXPECT_EQ(outcome.value(QStringLiteral("welcome")).toObject().value(QStringLiteral("type")), QStringLiteral("welcome"));
    EXPECT_EQ(outcome.value(QStringLiteral("name")).toString(), QStringLiteral("SHOOT"));
    EXPECT_EQ(outcome.value(QStringLiteral("events")).toInt(), 1);
    EXPECT_LE(std::abs(outcome.value(QStringLiteral("bestCheck")).toDouble()), 5.0)
        << "round trip " << outcome.value(QStringLiteral("rtt")).toDouble() << " ms";
    EXPECT_EQ(fixture.server->connected(), QStringList{QStringLiteral("Chromium")});
    ASSERT_EQ(fixture.doc.events.size(), 1u);
    EXPECT_EQ(fixture.doc.events[0].label, "FROM CHROMIUM");

    // The end reaches the page with the reason it shows. This page never answers it with an ended
    // log: once nothing has moved from it for the quiet time the desk gives its final log up, says
    // so, and still tells it the session ended.
    fixture.doc.finish("DESK", systemNow(), true);
    fixture.server->broadcast(fixture.doc);
    bool done = false;
    fixture.server->closeGracefully(120'000, [&] { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }, 90'000));
    const std::vector<AwaitedLog> missing = fixture.server->awaitedLogs();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_TRUE(missing.front().missing && missing.front().page);
    std::optional<QJsonValue> closed;
    ASSERT_TRUE(waitFor([&] {
        closed = chromium.evaluate(*tab, QStringLiteral("window.closedWith ?? null"));
        return closed && closed->isObject();
    }));
    EXPECT_EQ(closed->toObject().value(QStringLiteral("code")).toInt(), 4006);
    EXPECT_EQ(closed->toObject().value(QStringLiteral("reason")).toString(), QStringLiteral("The session has ended."));
}

TEST(Chromium, AnotherOriginCannotOpenTheWebSocket) {
    PhonePageFixture fixture;
    Chromium chromium(fixture.server->publicKeyHash());
    ASSERT_TRUE(chromium.ready()) << chromium.problem.toStdString();
    // The same laptop under another name is another origin to the browser.
    const std::optional<QString> tab = chromium.open(
        QStringLiteral("https://localhost:%1/tallyhive/app/").arg(fixture.server->port()));
    ASSERT_TRUE(tab) << chromium.lastError.toStdString();
    const auto outcome = chromium.evaluate(*tab, QStringLiteral(R"JS(
      new Promise(done => {
        const ws = new WebSocket('wss://127.0.0.1:%1/tallyhive/ws');
        ws.onopen = () => done('open');
        ws.onclose = () => done('refused');
      }))JS").arg(fixture.server->port()));
    ASSERT_TRUE(outcome) << chromium.lastError.toStdString();
    EXPECT_EQ(outcome->toString(), QStringLiteral("refused"));
}

}  // namespace
}  // namespace tallyhive
