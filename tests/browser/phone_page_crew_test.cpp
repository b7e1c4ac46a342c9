// The real page, served by the real desk in host mode, in headless Chromium: a crew of browser phones
// joins from the join link and logs through a reload, a cut network, the desk killed and restarted
// from its automatic copy, and the end; their downloaded logs hold what the desk holds.

#include <gtest/gtest.h>

#include "browser/chromium.h"
#include "browser/host_process.h"
#include "browser/phone_page_harness.h"
#include "live/phone_page_certificate.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "session/session_link.h"
#include "session/sync_event.h"

#include <QDir>
#include <QFile>
#include <QJsonValue>
#include <QProcess>
#include <QTcpSocket>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace tallyhive {
namespace {

// Phones 0, 1 and 2 have roles of their own below (reload, cut network, camera), so this must stay
// at three or more.
constexpr int phoneCount = 5;

// One simulated phone: a browser context with its own storage, the DevTools session id of its tab,
// and the folder its downloads land in.
struct BrowserPhone {
    QString context, tab, downloads;
};

QString clickScript(const char* id) {
    // Returns false while the button is missing or disabled. Passed to until(), it retries until
    // the button can be pressed and then stops, so the click happens once.
    return QStringLiteral("(() => { const b = document.getElementById('%1'); if (!b || b.disabled) return false; b.click(); return true; })()")
        .arg(QLatin1String(id));
}

QString typeScript(const char* id, const QString& text) {
    // Setting a value from a script fires no events, so input and change are dispatched by hand
    // for the page to notice the text. The text goes between single quotes as it is and must
    // contain neither a quote nor a backslash.
    return QStringLiteral(
               "(() => { const e = document.getElementById('%1'); if (!e) return false; e.value = %2;"
               " e.dispatchEvent(new Event('input', { bubbles: true }));"
               " e.dispatchEvent(new Event('change', { bubbles: true })); return true; })()")
        .arg(QLatin1String(id), QStringLiteral("'") + text + QStringLiteral("'"));
}

QString shown(const char* id) {
    // offsetParent is null when the element or an ancestor is not displayed, which catches a
    // hidden screen around a button that is not itself marked hidden.
    return QStringLiteral("(() => { const e = document.getElementById('%1'); return !!e && !e.hidden && e.offsetParent !== null; })()")
        .arg(QLatin1String(id));
}

size_t markersLabelled(const SessionDoc& doc, const std::string& label) {
    return std::count_if(doc.events.begin(), doc.events.end(), [&](const SyncEvent& e) {
        return e.kind == SyncEvent::Kind::marker && e.label == label;
    });
}

bool holdsMarkers(const std::optional<SessionDoc>& doc, const std::vector<std::string>& labels) {
    // Exactly one of each is required: 0 means a marker was lost and 2 means a resend was logged
    // twice. An absent document holds nothing, so callers can poll with it.
    return doc && std::all_of(labels.begin(), labels.end(), [&](const std::string& l) { return markersLabelled(*doc, l) == 1; });
}

// A set makes the comparison independent of the order in which a document lists its events.
std::set<Uuid> eventIds(const SessionDoc& doc) {
    std::set<Uuid> ids;
    for (const SyncEvent& e : doc.events) ids.insert(e.id);
    return ids;
}

std::optional<SessionDoc> readLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    try {
        return SessionDoc::decode(file.readAll().toStdString());
    } catch (const SessionDecodeError&) {
        // A file that is still being written may not decode. Returning nothing lets the caller's
        // wait try again.
        return std::nullopt;
    }
}

TEST(PhonePageCrew, BrowserPhonesThroughReloadCutNetworkDeskRestartAndTheEndHoldTheDesksDocument) {
#ifndef TALLYHIVE_WITH_PHONE_PAGE
    GTEST_SKIP() << "this build holds no phone page (src/phone_page/files.txt)";
#endif
    std::string noLab;
    const lab::PeerLab* lab = browserLab(&noLab);
    ASSERT_NE(lab, nullptr) << "the native phones need the private network: " << noLab;
    HostProcess host(lab);
    ASSERT_TRUE(host.start({})) << host.output.toStdString();
    const std::optional<SessionLink> join = SessionLink::read(host.link.toStdString());
    ASSERT_TRUE(join);

    // Two native phones over the peer link, on hosts of their own, each rolling one take with a
    // marker and staying until the session ends for everyone. Their take is over before the desk
    // goes down: the desk's restart is the browsers' test.
    QTemporaryDir nativeLogs;
    std::vector<std::unique_ptr<lab::PhoneProcess>> natives;
    for (int n = 0; n < 2; ++n) {
        natives.push_back(std::make_unique<lab::PhoneProcess>(
            *lab, n + 1,
            QStringList{QStringLiteral("--join"), host.link, QStringLiteral("--operator"), QStringLiteral("NATIVE%1").arg(n),
                        QStringLiteral("--camera"), QStringLiteral("NATIVE CAM %1").arg(n), QStringLiteral("--steps"),
                        QStringLiteral("1 start; 1 marker NATIVE %1; 1 stop; 1 marker NATIVE %1 DONE").arg(n), QStringLiteral("--out"),
                        nativeLogs.filePath(QStringLiteral("native%1.tallyhive").arg(n))}));
    }
    ASSERT_TRUE(host.link.contains(QStringLiteral("/tallyhive/app/#j="))) << host.link.toStdString();
    const auto certificate = PhonePageCertificate::loadOrCreate(host.certificateFolder());
    ASSERT_TRUE(certificate);
    Chromium chromium(certificate->publicKeyHash());
    ASSERT_TRUE(chromium.ready()) << chromium.problem.toStdString();

    QTemporaryDir downloads;
    std::vector<BrowserPhone> phones(phoneCount);
    for (int i = 0; i < phoneCount; ++i) {
        BrowserPhone& phone = phones[i];
        auto context = chromium.newContext();
        ASSERT_TRUE(context) << chromium.lastError.toStdString();
        phone.context = *context;
        phone.downloads = downloads.filePath(QString::number(i));
        QDir().mkpath(phone.downloads);
        ASSERT_TRUE(chromium.downloadTo(phone.context, phone.downloads)) << chromium.lastError.toStdString();
        auto tab = chromium.open(host.link, phone.context);
        ASSERT_TRUE(tab) << chromium.lastError.toStdString();
        phone.tab = *tab;
        ASSERT_TRUE(chromium.until(phone.tab, shown("operator-name"))) << "phone " << i;
        ASSERT_TRUE(chromium.evaluate(phone.tab, typeScript("operator-name", QStringLiteral("OP %1").arg(i))));
        ASSERT_TRUE(chromium.until(phone.tab, clickScript("add-camera"))) << "phone " << i;
        ASSERT_TRUE(chromium.until(phone.tab, shown("rec"))) << "phone " << i;
    }

    // Hostile clients all along the first takes: 500 idle connections, raw garbage over TLS, a head
    // that never ends, and WebSockets that send too much or name another session.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 500; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QStringLiteral("127.0.0.1"), host.port);
    }
    RawClient garbage(host.port), slow(host.port);
    garbage.socket.write(QByteArray(64 * 1024, '\xFF'));
    slow.socket.write("GET /tallyhive/app/ HTTP/1.1\r\nX: ");
    PhonePageFixture stranger;
    const QString origin = QStringLiteral("https://127.0.0.1:%1").arg(host.port);
    const QUrl webSocket(QStringLiteral("wss://127.0.0.1:%1/tallyhive/ws").arg(host.port));
    PhoneClient oversize(stranger, origin), otherSession(stranger, origin);
    oversize.url = otherSession.url = webSocket;
    ASSERT_TRUE(oversize.open());
    ASSERT_TRUE(otherSession.open());
    oversize.socket.sendBinaryMessage(QByteArray(17 * 1024 * 1024, '{'));
    otherSession.hello(QString::fromStdString(stranger.doc.id.string()));

    // Every phone rolls and drops a marker; phone 0 reloads in the middle of its take.
    std::vector<std::string> labels{"NATIVE 0", "NATIVE 1", "NATIVE 0 DONE", "NATIVE 1 DONE"};
    for (int i = 0; i < phoneCount; ++i) {
        BrowserPhone& phone = phones[i];
        ASSERT_TRUE(chromium.until(phone.tab, clickScript("rec"))) << "phone " << i;
        if (i == 0) {
            ASSERT_TRUE(chromium.reload(phone.tab));
            ASSERT_TRUE(chromium.until(phone.tab, shown("rec"))) << "after the reload";
        }
        const QString label = QStringLiteral("P%1 TAKE 1").arg(i);
        labels.push_back(label.toStdString());
        ASSERT_TRUE(chromium.evaluate(phone.tab, typeScript("marker-label", label)));
        ASSERT_TRUE(chromium.until(phone.tab, clickScript("marker"))) << "phone " << i;
        ASSERT_TRUE(chromium.until(phone.tab, clickScript("rec"))) << "phone " << i;
    }
    // The camera path: a photo from Chromium's fake camera, then the digits seen in it.
    ASSERT_TRUE(chromium.until(phones[2].tab, clickScript("scan")));
    ASSERT_TRUE(chromium.until(phones[2].tab, clickScript("shutter"))) << "no camera picture to take";
    ASSERT_TRUE(chromium.evaluate(phones[2].tab, typeScript("scan-digits", QStringLiteral("10000000"))));
    ASSERT_TRUE(chromium.until(phones[2].tab, clickScript("log-scan")));
    ASSERT_TRUE(waitFor([&] { return holdsMarkers(host.saved(), labels); }, 120'000));
    ASSERT_TRUE(waitFor([&] { return oversize.closed() && otherSession.closed(); }));
    // A document before any hello is refused on its header, whatever its size.
    EXPECT_EQ(oversize.socket.closeCode(), 4000);
    EXPECT_EQ(otherSession.socket.closeCode(), 4001);
    idle.clear();

    // Phone 1 loses the network; the desk dies and comes back from its automatic copy. The others
    // carry on at once, phone 1 once its network is back.
    ASSERT_TRUE(chromium.setOffline(phones[1].tab, true));
    host.kill();
    ASSERT_TRUE(host.start({QStringLiteral("--resume"), host.copy})) << host.output.toStdString();
    std::vector<std::string> online = labels;
    for (int i = 0; i < phoneCount; ++i) {
        const QString label = QStringLiteral("P%1 AFTER").arg(i);
        labels.push_back(label.toStdString());
        if (i != 1) online.push_back(label.toStdString());
        ASSERT_TRUE(chromium.evaluate(phones[i].tab, typeScript("marker-label", label)));
        ASSERT_TRUE(chromium.until(phones[i].tab, clickScript("marker"))) << "phone " << i;
    }
    ASSERT_TRUE(waitFor([&] { return holdsMarkers(host.saved(), online); }, 120'000));
    EXPECT_EQ(markersLabelled(*host.saved(), "P1 AFTER"), 0u) << "phone 1 is offline";
    ASSERT_TRUE(chromium.setOffline(phones[1].tab, false));
    ASSERT_TRUE(waitFor([&] { return holdsMarkers(host.saved(), labels); }, 120'000));

    // The end reaches every page; the desk exits 0 with everything saved.
    EXPECT_EQ(host.terminate(), 0) << host.output.toStdString();
    const std::optional<SessionDoc> desk = host.saved();
    ASSERT_TRUE(desk);
    ASSERT_TRUE(desk->endedForAll);
    const bool scanned = std::any_of(desk->events.begin(), desk->events.end(), [](const SyncEvent& e) {
        return e.kind == SyncEvent::Kind::tcScan && e.timecode == "10:00:00:00";
    });
    EXPECT_TRUE(scanned);
    EXPECT_EQ(desk->activeCameras().size(), static_cast<size_t>(phoneCount + 2));
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(natives[n]->waitForExit(60'000)) << natives[n]->errors();
        const std::optional<SessionDoc> native = readLog(nativeLogs.filePath(QStringLiteral("native%1.tallyhive").arg(n)));
        ASSERT_TRUE(native) << "native phone " << n;
        EXPECT_EQ(eventIds(*native), eventIds(*desk)) << "native phone " << n;
    }

    QStringList logs;
    for (int i = 0; i < phoneCount; ++i) {
        BrowserPhone& phone = phones[i];
        ASSERT_TRUE(chromium.until(phone.tab, QStringLiteral("document.body.innerText.includes('SESSION ENDED')")))
            << "phone " << i;
        ASSERT_TRUE(chromium.until(phone.tab, clickScript("download")));
        QString file;
        ASSERT_TRUE(waitFor([&] {
            const QStringList found = QDir(phone.downloads).entryList({QStringLiteral("*.tallyhive")}, QDir::Files);
            if (!found.isEmpty()) file = QDir(phone.downloads).filePath(found.front());
            return !file.isEmpty() && readLog(file).has_value();
        }));
        const std::optional<SessionDoc> log = readLog(file);
        EXPECT_EQ(eventIds(*log), eventIds(*desk)) << "phone " << i;
        EXPECT_TRUE(desk->covers(*log)) << "phone " << i << " holds what the desk lacks";
        logs << file;
    }

    // The phones' downloaded logs alone, combined by the command line, are the desk's document.
    QProcess merge;
    const QString merged = downloads.filePath(QStringLiteral("merged.tallyhive"));
    merge.start(QStringLiteral(TALLYHIVE_CLI), QStringList{QStringLiteral("merge")} + logs +
                                                   QStringList{QStringLiteral("-o"), merged});
    ASSERT_TRUE(merge.waitForFinished(60'000));
    ASSERT_EQ(merge.exitCode(), 0) << merge.readAllStandardError().toStdString();
    const std::optional<SessionDoc> combined = readLog(merged);
    ASSERT_TRUE(combined);
    EXPECT_EQ(eventIds(*combined), eventIds(*desk));
    EXPECT_EQ(combined->cameras.size(), desk->cameras.size());
}

TEST(PhonePageCrew, AnOlderCodeAsksToScanAgainAndEveryPageSaysSoWhileTheHostCannotSave) {
#ifndef TALLYHIVE_WITH_PHONE_PAGE
    GTEST_SKIP() << "this build holds no phone page (src/phone_page/files.txt)";
#endif
    HostProcess host(browserLab());
    ASSERT_TRUE(host.start({})) << host.output.toStdString();
    std::optional<SessionLink> join = SessionLink::read(host.link.toStdString());
    ASSERT_TRUE(join && join->secret) << host.link.toStdString();
    const auto certificate = PhonePageCertificate::loadOrCreate(host.certificateFolder());
    ASSERT_TRUE(certificate);
    Chromium chromium(certificate->publicKeyHash());
    ASSERT_TRUE(chromium.ready()) << chromium.problem.toStdString();

    // The same session's code as a desk made it before sessions had a secret.
    SessionLink older = *join;
    older.secret.reset();
    const QString origin = host.link.left(host.link.indexOf(QStringLiteral("/tallyhive/app/")));
    const QString olderLink = QString::fromStdString(older.url(origin.toStdString()));
    auto oldTab = chromium.open(olderLink, *chromium.newContext());
    ASSERT_TRUE(oldTab) << chromium.lastError.toStdString();
    ASSERT_TRUE(chromium.until(*oldTab, QStringLiteral("!!document.getElementById('old-link')")));
    EXPECT_EQ(chromium.evaluate(*oldTab, QStringLiteral("document.getElementById('old-link').innerText")),
              QJsonValue(QStringLiteral("SCAN THE CODE AGAIN\nThis code is from an older version of the laptop's session and "
                                        "cannot join it. Scan the code on the laptop again.")));

    // A phone with the code the host printed joins.
    auto tab = chromium.open(host.link, *chromium.newContext());
    ASSERT_TRUE(tab) << chromium.lastError.toStdString();
    ASSERT_TRUE(chromium.until(*tab, shown("operator-name")));
    ASSERT_TRUE(chromium.evaluate(*tab, typeScript("operator-name", QStringLiteral("ANA"))));
    ASSERT_TRUE(chromium.until(*tab, clickScript("add-camera")));
    ASSERT_TRUE(chromium.until(*tab, shown("rec")));
    EXPECT_EQ(chromium.evaluate(*tab, QStringLiteral("document.getElementById('alert').hidden")), QJsonValue(true));

    // The automatic copy's folder becomes a file: nothing can be written under it, root or not.
    const std::filesystem::path folder = std::filesystem::path(host.copy.toStdString()).parent_path();
    std::filesystem::remove_all(folder);
    std::ofstream(folder) << "in the way";
    ASSERT_TRUE(chromium.evaluate(*tab, typeScript("marker-label", QStringLiteral("WHILE FULL"))));
    ASSERT_TRUE(chromium.until(*tab, clickScript("marker")));
    ASSERT_TRUE(chromium.until(*tab, shown("alert"))) << host.output.toStdString();
    const auto alert = chromium.evaluate(*tab, QStringLiteral("document.getElementById('alert').innerText"));
    ASSERT_TRUE(alert);
    EXPECT_TRUE(alert->toString().startsWith(QStringLiteral("THE LAPTOP CANNOT SAVE\nThe laptop cannot save the session (Not a directory). Keep this page open")))
        << alert->toString().toStdString();

    // Room again: the host's next try writes the copy, marker and all, and the alert goes.
    std::filesystem::remove(folder);
    ASSERT_TRUE(chromium.until(*tab, QStringLiteral("document.getElementById('alert').hidden"), 120'000));
    ASSERT_TRUE(waitFor([&] { return holdsMarkers(host.saved(), {"WHILE FULL"}); }));
    EXPECT_EQ(host.terminate(), 0) << host.output.toStdString();
}

}  // namespace
}  // namespace tallyhive
