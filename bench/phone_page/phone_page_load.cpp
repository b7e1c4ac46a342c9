// The load of a live session served to browsers: the desk model hosts a session growing from 3,500
// to 5,000 events through the phone page's server, and 50 light WebSocket phones (threads of this
// process, not browsers) each log an event every 2 s for 60 s, sending what the desk lacks as the
// page does: the session's header, its camera and the new event. Prints the time from an event leaving one phone to its arrival on every other phone
// (p50, p99), how many never arrived, beside a baseline: one phone alone sending the same documents.
// Then the rate goes up (gap halved step by step, 15 s each) and the capacity is the highest rate in
// events per second at which p99 stays within 250 ms with none missing. Then the clock exchange of
// 20 browser-like clients (burst of 8, smallest round trip wins) against the desk's known offset,
// beside the baseline of a single exchange; and the page's time to interactive in Chromium beside
// the time to load its style sheet alone.
//
// bench_phone_page [--phones N] [--seconds S] [--interval S] [--no-steps]; other arguments ignored.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/chromium.h"
#include "browser/phone_page_harness.h"
#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "live/phone_links.h"
#include "live/phone_page_server.h"
#include "media/media_reader.h"
#include "session/session_link.h"
#include "session/sync_event.h"
#include "support/desk_stand_ins.h"
#include "support/run_home.h"

namespace tallyhive {
namespace {

constexpr double goalMs = 250;
constexpr double deskAhead = 1234.5678;  // the desk's session clock against the system clock

double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const size_t i = std::min(values.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1);
    return values[i];
}

// Which phone sent each event when, and when each other phone first saw it.
struct Ledger {
    std::mutex lock;
    std::map<std::string, std::pair<int, double>> sent;           // event id -> phone, time
    std::vector<std::vector<std::string>> outstanding;            // per phone: ids it waits for
    std::vector<double> latenciesMs;
    int phones = 0;

    void reset(int count) {
        std::lock_guard guard(lock);
        sent.clear();
        outstanding.assign(count, {});
        latenciesMs.clear();
        phones = count;
    }
    void logged(int phone, const std::string& id, double at) {
        std::lock_guard guard(lock);
        sent[id] = {phone, at};
        for (int p = 0; p < phones; ++p)
            if (p != phone) outstanding[p].push_back(id);
    }
    // `tail` is the end of a document the phone received: new events are written last.
    void received(int phone, const QByteArray& tail, double at) {
        std::lock_guard guard(lock);
        auto& waiting = outstanding[phone];
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (tail.contains(QByteArray::fromStdString(*it))) {
                latenciesMs.push_back((at - sent[*it].second) * 1e3);
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    size_t missing() {
        std::lock_guard guard(lock);
        size_t count = 0;
        for (const auto& waiting : outstanding) count += waiting.size();
        return count;
    }
};

// The nonce of the desk's challenge, when `text` is one.
std::optional<std::string> challengeOf(const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    if (message.value(QStringLiteral("type")) != QStringLiteral("challenge")) return std::nullopt;
    return message.value(QStringLiteral("nonce")).toString().toStdString();
}

// A phone of the page's protocol without a page: hello with the proof, then every `interval`
// seconds a part with one more event.
class LightPhone : public QObject {
public:
    LightPhone(int index, QUrl url, QString origin, QString session, JoinSecret secret, Camera camera, Ledger& ledger,
               double interval)
        : index_(index), url_(std::move(url)), session_(std::move(session)), secret_(secret), camera_(std::move(camera)),
          ledger_(ledger), interval_(interval), socket_(origin) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket_.setSslConfiguration(tls);
        socket_.setParent(this);
        connect(&socket_, &QWebSocket::sslErrors, this, [this] { socket_.ignoreSslErrors(); });
        connect(&socket_, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            if (const auto nonce = challengeOf(text))
                socket_.sendTextMessage(helloText(session_, QStringLiteral("LIGHT %1").arg(index_),
                                                  QString::fromStdString(camera_.ownerID), secret_, *nonce));
        });
        connect(&socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& doc) {
            const double at = wallNow();
            if (!header_) {
                // The first document is the desk's whole one: the header parts carry from then on.
                header_ = SessionDoc::decode(doc.toStdString());
                header_->cameras.clear();
                header_->events.clear();
            }
            ledger_.received(index_, doc.right(256 * 1024), at);
        });
        timer_.setParent(this);
        connect(&timer_, &QTimer::timeout, this, &LightPhone::logOne);
    }
    void begin(int delayMs) {
        socket_.open(url_);
        QTimer::singleShot(delayMs, this, [this] { timer_.start(static_cast<int>(interval_ * 1000)); });
    }
    void stopLogging() { timer_.stop(); }
    void end() { socket_.close(); }

private:
    void logOne() {
        if (!header_) return;
        const double at = wallNow();
        SessionDoc part = *header_;
        part.cameras = {camera_};
        part.events = {SyncEvent::create(SyncEvent::Kind::marker, at + deskAhead, camera_.id, std::nullopt, "LIGHT")};
        ledger_.logged(index_, part.events[0].id.string(), at);
        socket_.sendBinaryMessage(QByteArray::fromStdString(part.encoded()));
    }

    int index_;
    QUrl url_;
    QString session_;
    JoinSecret secret_;
    Camera camera_;
    Ledger& ledger_;
    double interval_;
    QWebSocket socket_;
    QTimer timer_;
    std::optional<SessionDoc> header_;
};

struct Figures {
    double p50 = NAN, p99 = NAN;
    size_t missing = 0, events = 0;
};

// `phones` light phones for `seconds`, on four threads; the desk model works on this one.
Figures run(PhonePageServer& page, DeskModel& model, Ledger& ledger, int phones, double seconds, double interval) {
    const JoinSecret secret = *model.joinLink()->secret;
    ledger.reset(phones);
    const QString origin = page.origin(QStringLiteral("127.0.0.1"));
    const QUrl url(QString(origin).replace(0, 5, QStringLiteral("wss")) + QStringLiteral("/tallyhive/ws"));
    const QString session = QString::fromStdString(model.doc()->id.string());
    std::vector<std::unique_ptr<QThread>> threads(4);
    for (auto& thread : threads) {
        thread = std::make_unique<QThread>();
        thread->start();
    }
    std::vector<LightPhone*> all;
    for (int i = 0; i < phones; ++i) {
        Camera camera = Camera::create("LIGHT " + std::to_string(i), Camera::Link::scan);
        camera.ownerID = Uuid::random().string();
        auto* phone = new LightPhone(i, url, origin, session, secret, camera, ledger, interval);
        phone->moveToThread(threads[i % threads.size()].get());
        const int delay = static_cast<int>(interval * 1000 * i / phones);
        QMetaObject::invokeMethod(phone, [phone, delay] { phone->begin(delay); });
        all.push_back(phone);
    }
    waitFor([] { return false; }, static_cast<int>(seconds * 1000));
    for (LightPhone* phone : all) QMetaObject::invokeMethod(phone, [phone] { phone->stopLogging(); });
    // What is on its way arrives, or counts as missing.
    waitFor([&] { return ledger.missing() == 0; }, 10'000);
    for (LightPhone* phone : all) QMetaObject::invokeMethod(phone, [phone] { phone->end(); });
    Figures out;
    {
        std::lock_guard guard(ledger.lock);
        out.p50 = percentile(ledger.latenciesMs, 0.5);
        out.p99 = percentile(ledger.latenciesMs, 0.99);
        out.events = ledger.sent.size();
    }
    out.missing = ledger.missing();
    for (LightPhone* phone : all) QMetaObject::invokeMethod(phone, [phone] { phone->deleteLater(); });
    for (auto& thread : threads) {
        thread->quit();
        thread->wait();
    }
    waitFor([&] { return model.phones().connected().isEmpty(); }, 10'000);
    return out;
}

// 20 clients' offset errors in ms: the burst's best exchange, and a single exchange.
std::pair<std::vector<double>, std::vector<double>> clockErrors(PhonePageServer& page, const QString& session,
                                                                const JoinSecret& secret) {
    std::vector<double> best, single;
    const QString origin = page.origin(QStringLiteral("127.0.0.1"));
    const QUrl url(QString(origin).replace(0, 5, QStringLiteral("wss")) + QStringLiteral("/tallyhive/ws"));
    for (int c = 0; c < 20; ++c) {
        QWebSocket socket(origin);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.setSslConfiguration(tls);
        QObject::connect(&socket, &QWebSocket::sslErrors, &socket, [&] { socket.ignoreSslErrors(); });
        std::vector<QString> texts;
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& t) { texts.push_back(t); });
        socket.open(url);
        if (!waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; })) continue;
        if (!waitFor([&] { return !texts.empty(); })) continue;
        const std::optional<std::string> nonce = challengeOf(texts.front());
        if (!nonce) continue;
        texts.clear();
        socket.sendTextMessage(helloText(session, QStringLiteral("CLOCK"), QStringLiteral("X"), secret, *nonce));
        waitFor([&] { return !texts.empty(); });
        double bestRtt = INFINITY, bestOffset = 0;
        for (int i = 0; i < 8; ++i) {
            const size_t before = texts.size();
            const double sent = wallNow();
            socket.sendTextMessage(QStringLiteral(R"({"type":"time","id":%1})").arg(i));
            if (!waitFor([&] { return texts.size() > before; })) break;
            const double received = wallNow();
            const double at = QJsonDocument::fromJson(texts.back().toUtf8()).object().value(QStringLiteral("at")).toDouble();
            const double offset = at - (sent + received) / 2;
            if (i == 0) single.push_back(std::abs(offset - deskAhead) * 1e3);
            if (received - sent < bestRtt) bestRtt = received - sent, bestOffset = offset;
        }
        best.push_back(std::abs(bestOffset - deskAhead) * 1e3);
        socket.close();
    }
    return {best, single};
}

int main(int argc, char** argv) {
    int phones = 50;
    double seconds = 60, interval = 2;
    bool steps = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--phones" && i + 1 < argc) phones = std::atoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--interval" && i + 1 < argc) interval = std::atof(argv[++i]);
        else if (a == "--no-steps") steps = false;
    }
    const testing::RunHome home("bench-phone-page");
    QCoreApplication app(argc, argv);
    testing::useRunHomeSettings(home.path());

    StillClock still;
    still.now = wallNow() + deskAhead;
    MasterClock clock(still);
    NoPorts ports;
    PhonePageServer::Options options;
    options.port = 0;
    options.listenOn = QHostAddress::LocalHost;
    options.certificateFolder = QString::fromStdString((home.path() / "certificate").string());
    PhonePageServer page([] { return wallNow() + deskAhead; }, options);
    PhoneLinks links({&page});
    DeskModel model(ports, links, clock, &MediaReader::scan);
    model.startLive("LOAD", FrameRate{25, false});
    if (!page.listening()) {
        std::fprintf(stderr, "bench_phone_page: %s\n", page.problem().toLocal8Bit().constData());
        return 1;
    }
    // The session as it stands after half a day: 3,500 events.
    SessionDoc seed = *model.doc();
    Camera earlier = Camera::create("CAM A", Camera::Link::scan);
    earlier.ownerID = "SEED-PHONE";
    seed.cameras.push_back(earlier);
    for (int i = 0; i < 3500; ++i)
        seed.events.push_back(SyncEvent::create(i % 2 ? SyncEvent::Kind::recStop : SyncEvent::Kind::recStart,
                                                seed.startedAt - 3500 + i, earlier.id));
    emit links.received(seed, PhoneSender::page(QStringLiteral("SEED-PHONE")));

    Ledger ledger;
    std::printf("phone page load: %d light phones, one event each every %.1f s for %.0f s\n", phones, interval, seconds);
    const Figures alone = run(page, model, ledger, 2, std::min(seconds, 20.0), interval);
    const Figures crew = run(page, model, ledger, phones, seconds, interval);
    std::printf("  event -> every other phone   p50 %7.1f ms   p99 %7.1f ms   missing %zu of %zu events (goal p99 <= %.0f ms, 0 missing)\n",
                crew.p50, crew.p99, crew.missing, crew.events, goalMs);
    std::printf("  baseline, 2 phones           p50 %7.1f ms   p99 %7.1f ms   ratio p99 %.1f\n", alone.p50, alone.p99,
                crew.p99 / alone.p99);
    std::printf("  session now %zu events\n", model.doc()->events.size());

    if (steps) {
        double capacity = crew.p99 <= goalMs && crew.missing == 0 ? phones / interval : 0;
        for (double gap = interval / 2; gap >= interval / 16; gap /= 2) {
            const Figures step = run(page, model, ledger, phones, 15, gap);
            const double rate = phones / gap;
            std::printf("  %6.1f events/s               p50 %7.1f ms   p99 %7.1f ms   missing %zu\n", rate, step.p50, step.p99, step.missing);
            if (step.p99 > goalMs || step.missing > 0) break;
            capacity = rate;
        }
        std::printf("  capacity at p99 <= %.0f ms: %.1f events/s (the shoot's own rate: %.1f)\n", goalMs, capacity, phones / interval);
    }

    const auto [best, single] = clockErrors(page, QString::fromStdString(model.doc()->id.string()), *model.joinLink()->secret);
    std::printf("clock offset error, 20 clients: best of 8   p50 %.3f ms  p99 %.3f ms  max %.3f ms\n",
                percentile(best, 0.5), percentile(best, 0.99), percentile(best, 1.0));
    std::printf("  baseline, one exchange                      p50 %.3f ms  p99 %.3f ms  max %.3f ms\n",
                percentile(single, 0.5), percentile(single, 0.99), percentile(single, 1.0));

    Chromium chromium(page.publicKeyHash());
    if (!chromium.ready()) {
        std::printf("time to interactive: no Chromium (%s)\n", chromium.problem.toLocal8Bit().constData());
        return 0;
    }
    const QString link = page.joinLink(*model.joinLink(), QStringLiteral("127.0.0.1"));
    std::vector<double> interactive, sheet;
    for (int i = 0; i < 5; ++i) {
        auto context = chromium.newContext();
        if (!context) break;
        QElapsedTimer timer;
        timer.start();
        auto tab = chromium.open(page.origin(QStringLiteral("127.0.0.1")) + QStringLiteral("/tallyhive/app/palette.css"), *context);
        sheet.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.start();
        tab = chromium.open(link, *context);
        if (tab && chromium.until(*tab, QStringLiteral("!!document.getElementById('operator-name')"), 60'000))
            interactive.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("time to interactive in Chromium (join screen shown): p50 %.0f ms  max %.0f ms\n",
                percentile(interactive, 0.5), percentile(interactive, 1.0));
    std::printf("  baseline, the style sheet alone:                 p50 %.0f ms  max %.0f ms\n",
                percentile(sheet, 0.5), percentile(sheet, 1.0));
    return 0;
}

}  // namespace
}  // namespace tallyhive

int main(int argc, char** argv) {
    return tallyhive::main(argc, argv);
}
