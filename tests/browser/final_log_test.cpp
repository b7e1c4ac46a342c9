// The last word at the speed of a real network: the lab's loopback slowed by a token bucket (tc
// tbf, inside this program's own namespace only), the real `tallyhive-desk --host`, the real
// tallyhive-phone and a page stand-in on the WebSocket, each phone carrying a long final log still
// on its way when the host is told to end. Every run ends with the log whole in the host's saved
// copy, or with both sides saying it is not.

#include <gtest/gtest.h>

#include "browser/host_process.h"
#include "browser/phone_page_harness.h"
#include "os/atomic_write.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "session/session_link.h"
#include "session/sync_event.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_set>

namespace tallyhive {
namespace {

// Every byte between a phone on host 0 and the host (whose addresses are host 0's own) goes over
// this namespace's loopback, both ways through the one queue, as on a shared Wi-Fi channel, in
// Wi-Fi's packets: a token bucket drops every packet larger than its burst, and loopback's own are
// up to 64 KiB.
class SlowLoopback {
public:
    explicit SlowLoopback(int megabitsPerSecond) {
        ok_ = run("ip", {"link", "set", "dev", "lo", "mtu", "1500"}) &&
              run("tc", {"qdisc", "replace", "dev", "lo", "root", "tbf", "rate", QString::number(megabitsPerSecond) + "mbit",
                         "burst", "64kb", "latency", "2s"});
    }
    ~SlowLoopback() {
        run("tc", {"qdisc", "del", "dev", "lo", "root"});
        run("ip", {"link", "set", "dev", "lo", "mtu", "65536"});
    }
    bool ok() const { return ok_; }

private:
    static bool run(const char* program, const QStringList& arguments) {
        QProcess process;
        process.start(QString::fromLatin1(program), arguments);
        return process.waitForFinished(10'000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    bool ok_ = false;
};

constexpr int megabyte = 1'000'000;

// A phone's own log of the session kept from before, of about `bytes` bytes: one camera the phone
// operates, its takes one after another, the last one still rolling (so the phone's end adds a
// closing event of its own), stamped in the hour before the session so that none is from the future.
SessionDoc keptLog(const SessionLink& join, const std::string& device, int bytes) {
    SessionDoc doc;
    doc.id = join.id;
    doc.name = join.name;
    doc.fps = join.fps;
    doc.startedAt = join.startedAt;
    doc.zone = join.zone;
    doc.ownerID = join.ownerID;
    Camera camera = Camera::create("KEPT", Camera::Link::bluetooth);
    camera.ownerID = device;
    camera.ownerName = "ANNA";
    camera.updatedAt = join.startedAt - 3600;
    doc.cameras.push_back(camera);
    const SyncEvent sample = SyncEvent::create(SyncEvent::Kind::recStart, join.startedAt, camera.id);
    SessionDoc one = doc;
    one.events.push_back(sample);
    const size_t perEvent = one.encoded().size() - doc.encoded().size();
    const size_t count = (static_cast<size_t>(bytes) / perEvent) | 1;  // odd: the last take rolls
    for (size_t i = 0; i < count; ++i)
        doc.events.push_back(SyncEvent::create(i % 2 == 0 ? SyncEvent::Kind::recStart : SyncEvent::Kind::recStop,
                                               join.startedAt - 3600 + static_cast<double>(i) * 0.01, camera.id));
    return doc;
}

std::set<Uuid> idsOf(const std::vector<SyncEvent>& events) {
    std::set<Uuid> ids;
    for (const SyncEvent& event : events) ids.insert(event.id);
    return ids;
}

bool holdsAll(const SessionDoc& doc, const SessionDoc& own) {
    const std::set<Uuid> held = idsOf(doc.events);
    for (const SyncEvent& event : own.events)
        if (!held.contains(event.id)) return false;
    return true;
}

// The phone's camera closed by its own end: the one event of its final log that no earlier
// document carried.
size_t closings(const SessionDoc& doc, const Uuid& camera) {
    size_t count = 0;
    for (const SyncEvent& event : doc.events) count += event.cameraID == camera && event.kind == SyncEvent::Kind::linkLost;
    return count;
}

std::optional<SessionDoc> readLog(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    try {
        return SessionDoc::decode(file.readAll().toStdString());
    } catch (const SessionDecodeError&) {
        return std::nullopt;
    }
}

std::string linesOf(lab::PhoneProcess& phone) {
    std::string all;
    for (const std::string& line : phone.lines()) all += line + "\n";
    return all;
}

// Generous for a busy machine: the log's bytes both ways (the host sends back what it took) at the
// shaped rate, three times over, and a minute besides.
int deadlineMs(int bytes, int megabits) {
    return static_cast<int>(3.0 * 2 * bytes * 8 / (megabits * 1e6) * 1000) + 60'000;
}

struct Run {
    const char* what;
    int megabits;
    int megabytes;
    bool page;        // the page's stand-in, else tallyhive-phone
    bool stopWaiting; // the user stops the host's waiting once bytes are seen moving
};

std::string nameOf(const ::testing::TestParamInfo<Run>& info) { return info.param.what; }

class FinalLog : public ::testing::TestWithParam<Run> {};

// A native phone: tallyhive-phone on host 0 with the long log, joined by the host's link.
void nativePhone(const Run& run, const lab::PeerLab& lab) {
    SlowLoopback slow(run.megabits);
    ASSERT_TRUE(slow.ok()) << "tc could not shape the loopback";
    HostProcess host(&lab);
    ASSERT_TRUE(host.start({})) << host.output.toStdString();
    const std::optional<SessionLink> join = SessionLink::read(host.link.toStdString());
    ASSERT_TRUE(join);
    const std::string device = Uuid::random().string();
    const SessionDoc own = keptLog(*join, device, run.megabytes * megabyte);
    QTemporaryDir folder;
    const QString kept = folder.filePath(QStringLiteral("kept.tallyhive"));
    const QString out = folder.filePath(QStringLiteral("anna.tallyhive"));
    ASSERT_FALSE(writeFileAtomically(kept.toStdString(), own.encoded()));

    lab::PhoneProcess anna(lab, 0, {"--join", host.link, "--operator", "anna", "--device", QString::fromStdString(device),
                                    "--camera", "CAM A", "--log", kept, "--out", out});
    ASSERT_TRUE(anna.waitForLine("CONNECTED 1", 60'000)) << linesOf(anna);
    // The end, while the phone's whole log is still on its way in.
    host.signal(SIGINT);
    const int deadline = deadlineMs(run.megabytes * megabyte, run.megabits);

    if (!run.stopWaiting) {
        EXPECT_EQ(host.waitForExit(deadline), 0) << host.output.toStdString();
        ASSERT_TRUE(anna.waitForExit(60'000)) << linesOf(anna);
        EXPECT_EQ(anna.exitCode(), 0) << linesOf(anna);
        EXPECT_TRUE(anna.waitForLine("SENT FINAL LOG", 0)) << linesOf(anna);
        const std::optional<SessionDoc> saved = host.saved();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(holdsAll(*saved, own)) << "the host's copy misses part of the phone's log";
        EXPECT_EQ(closings(*saved, own.cameras.front().id), 1u) << "the phone's closing event is in";
        EXPECT_TRUE(saved->missingLogs.empty());
        return;
    }

    // Its log still coming in, slowly: the host says whom it waits for and how much came so far.
    ASSERT_TRUE(waitFor([&] { return host.errors().contains(QStringLiteral("so far)")); }, deadline))
        << host.output.toStdString();
    EXPECT_TRUE(host.output.contains(QStringLiteral("Waiting for the final log of ANNA"))) << host.output.toStdString();
    // The user will not wait: the second Ctrl-C.
    host.signal(SIGINT);
    EXPECT_EQ(host.waitForExit(60'000), 4) << host.output.toStdString();
    EXPECT_TRUE(host.output.contains(QStringLiteral("The final log of ANNA did not arrive")) &&
                host.output.contains(QStringLiteral("the log its Tallyhive app keeps")))
        << host.output.toStdString();
    ASSERT_TRUE(anna.waitForExit(60'000)) << linesOf(anna);
    EXPECT_EQ(anna.exitCode(), 3) << linesOf(anna);
    EXPECT_TRUE(anna.waitForLine("NOT DELIVERED: KEEP YOUR LOG", 0)) << linesOf(anna);
    EXPECT_EQ(anna.count("SENT FINAL LOG"), 0u);
    // The saved copy says whose log it lacks; the phone kept all of it.
    const std::optional<SessionDoc> saved = host.saved();
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->missingLogs.size(), 1u);
    EXPECT_EQ(saved->missingLogs.front().name, "ANNA");
    EXPECT_FALSE(saved->missingLogs.front().page);
    const std::optional<SessionDoc> phone = readLog(out);
    ASSERT_TRUE(phone);
    EXPECT_TRUE(holdsAll(*phone, own));
    EXPECT_EQ(closings(*phone, own.cameras.front().id), 1u);
}

// The page, as its code does it: hello with the proof, its whole log, and on the end its own end and
// what the desk has not been heard to hold; delivered once the desk's documents held all of it.
void pagePhone(const Run& run) {
    SlowLoopback slow(run.megabits);
    ASSERT_TRUE(slow.ok()) << "tc could not shape the loopback";
    HostProcess host(browserLab());
    ASSERT_TRUE(host.start({})) << host.output.toStdString();
    const std::optional<SessionLink> join = SessionLink::read(host.link.toStdString());
    ASSERT_TRUE(join && join->secret);
    const std::string device = Uuid::random().string();
    SessionDoc own = keptLog(*join, device, run.megabytes * megabyte);

    PhonePageFixture unused;
    PhoneClient page(unused, QStringLiteral("https://127.0.0.1:%1").arg(host.port));
    page.url = QUrl(QStringLiteral("wss://127.0.0.1:%1/tallyhive/ws").arg(host.port));
    page.secret = *join->secret;
    page.device = QString::fromStdString(device);
    std::unordered_set<Uuid> heard;
    QObject::connect(&page.socket, &QWebSocket::binaryMessageReceived, &page.socket, [&](const QByteArray& bytes) {
        SessionDoc desk;
        try {
            desk = SessionDoc::decode(bytes.toStdString());
        } catch (const SessionDecodeError&) {
            return;
        }
        for (const SyncEvent& event : desk.events) heard.insert(event.id);
        if (!desk.endedForAll || own.endedAt) return;
        own.endedForAll = desk.endedForAll;
        own.finish(device, systemNow(), false);
        SessionDoc part = own.header();
        for (const SyncEvent& event : own.events)
            if (!heard.contains(event.id)) part.events.push_back(event);
        page.socket.sendBinaryMessage(QByteArray::fromStdString(part.encoded()));
    });
    ASSERT_TRUE(page.open());
    page.hello(QString::fromStdString(join->id.string()), QStringLiteral("PAGE"));
    ASSERT_TRUE(waitFor([&] { return !page.documents.empty(); }, 60'000)) << "welcomed and sent the desk's log";
    page.socket.sendBinaryMessage(QByteArray::fromStdString(own.encoded()));
    page.socket.flush();
    host.signal(SIGINT);
    const int deadline = deadlineMs(run.megabytes * megabyte, run.megabits);

    ASSERT_TRUE(waitFor([&] { return page.closed(); }, deadline)) << host.errors().toStdString();
    EXPECT_EQ(page.socket.closeCode(), 4006) << page.socket.closeReason().toStdString();
    const bool delivered = std::all_of(own.events.begin(), own.events.end(),
                                       [&](const SyncEvent& event) { return heard.contains(event.id); });
    EXPECT_TRUE(delivered) << "the desk closed before its documents held the page's log";
    EXPECT_EQ(host.waitForExit(60'000), 0) << host.output.toStdString();
    const std::optional<SessionDoc> saved = host.saved();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(holdsAll(*saved, own)) << "the host's copy misses part of the page's log";
    EXPECT_EQ(closings(*saved, own.cameras.front().id), 1u);
}

TEST_P(FinalLog, ArrivesWholeOrBothSidesSaySo) {
    std::string noLab;
    const lab::PeerLab* lab = browserLab(&noLab);
    ASSERT_NE(lab, nullptr) << "the shaped loopback needs the private network: " << noLab;
    if (GetParam().page)
        pagePhone(GetParam());
    else
        nativePhone(GetParam(), *lab);
}

// Sizes and rates chosen so that the whole runs in about three minutes; 10 MB at 2 Mbit/s (about a
// minute and a half each way) is left to a run by hand.
INSTANTIATE_TEST_SUITE_P(
    SlowLinks, FinalLog,
    ::testing::Values(Run{"Native20Mbit1MB", 20, 1, false, false}, Run{"Native20Mbit10MB", 20, 10, false, false},
                      Run{"Native20Mbit40MB", 20, 40, false, false}, Run{"Native2Mbit1MB", 2, 1, false, false},
                      Run{"Native2Mbit40MBTheUserStopsWaiting", 2, 40, false, true},
                      Run{"Page20Mbit10MB", 20, 10, true, false}, Run{"Page2Mbit1MB", 2, 1, true, false}),
    nameOf);

}  // namespace
}  // namespace tallyhive
