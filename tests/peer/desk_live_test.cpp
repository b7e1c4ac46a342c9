// The desk model hosting a live session over the real peer link, with tallyhive-phone processes as
// the crew's phones.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "live/peer_frame_reader.h"
#include "live/peer_link.h"
#include "live/phone_links.h"
#include "media/media_reader.h"
#include "os/read_file.h"
#include "peer/peer_fixtures.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "peer/raw_peer.h"
#include "session/session_link.h"
#include "support/desk_stand_ins.h"

namespace tallyhive::lab {
namespace {

namespace fs = std::filesystem;

constexpr int soon = 20000;

struct LiveDesk {
    LiveDesk()
        : peers(PeerLink::Options{{}, {}, [] { return MasterClock::shared().now(); }, true}),
          phones({&peers}),
          model(ports, phones, MasterClock::shared(), &MediaReader::scan) {
        model.startLive("on the wire", FrameRate::pal);
        folder = home() / ("run-" + model.doc()->id.string());
        fs::create_directories(folder);
    }
    ~LiveDesk() {
        model.clear();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const SessionDoc& doc() const { return *model.doc(); }
    QString link() const { return QString::fromStdString(model.joinLink()->url()); }
    QString id() const { return QString::fromStdString(doc().id.string()); }
    JoinSecret secret() const { return *model.joinLink()->secret; }
    // A phone's arguments to join by the session id and its secret, as phones without the link do.
    QStringList bySession() const {
        return {QStringLiteral("--session"), id(), QStringLiteral("--secret"), QString::fromStdString(secret().text())};
    }
    QString out(const std::string& name) const { return QString::fromStdString((folder / (name + ".tallyhive")).string()); }

    NoPorts ports;
    PeerLink peers;
    PhoneLinks phones;
    DeskModel model;
    fs::path folder;
};

// A file that cannot be read gives a default document, so a phone that wrote nothing shows up as
// failed comparisons in the caller instead of a dereferenced empty optional.
SessionDoc readDoc(const QString& path) {
    std::error_code error;
    std::optional<std::string> bytes = readWholeFile(path.toStdString(), error);
    if (!bytes) return SessionDoc{};
    return SessionDoc::decode(*bytes);
}

// Looks only at the lines present at the time of the call and needs both texts in the same line.
// Callers that expect the line later put it inside waitUntil.
bool anyLine(PhoneProcess& phone, const std::string& prefix, const std::string& part) {
    for (const std::string& line : phone.lines())
        if (line.starts_with(prefix) && line.find(part) != std::string::npos) return true;
    return false;
}

std::string said(PhoneProcess& phone) {
    std::string all;
    for (const std::string& line : phone.lines()) all += line + "\n";
    return all;
}

// Sorts its own copy, so the documents under comparison keep their order.
std::vector<Camera> byId(std::vector<Camera> cameras) {
    std::sort(cameras.begin(), cameras.end(), [](const Camera& a, const Camera& b) { return a.id < b.id; });
    return cameras;
}


// The same session as far as the phones can know it: the join link carries the start only to the
// millisecond, and each device lists the cameras in the order it came to know them.
void expectSameSession(const SessionDoc& phone, const SessionDoc& desk, const std::string& who) {
    EXPECT_EQ(phone.id, desk.id) << who;
    EXPECT_EQ(phone.name, desk.name) << who;
    EXPECT_EQ(phone.fps, desk.fps) << who;
    // Half a millisecond is the largest error that rounding to the millisecond can make: a start
    // at .1234 arrives as .123, which is off by 0.0004.
    EXPECT_NEAR(phone.startedAt, desk.startedAt, 0.0005) << who;
    EXPECT_EQ(phone.zone, desk.zone) << who;
    EXPECT_EQ(phone.ownerID, desk.ownerID) << who;
    EXPECT_EQ(byId(phone.cameras), byId(desk.cameras)) << who;
    // Events get no sorting before the comparison, unlike the cameras, so their order has to agree
    // as well.
    EXPECT_EQ(phone.events, desk.events) << who;
    EXPECT_EQ(phone.endedAt, desk.endedAt) << who;
    EXPECT_EQ(phone.endedForAll, desk.endedForAll) << who;
}

TEST(DeskLive, TheDeskAndThreePhonesConvergeOnOneDocumentWithEveryEvent) {
    LiveDesk desk;
    desk.model.mark();
    // The first phone, alone with the laptop, gets the open document the moment it connects: the
    // laptop's marker and no camera yet.
    PhoneProcess mia(lab(), 0, desk.bySession() + QStringList{"--operator", "mia", "--camera", "SOUND", "--kind", "recorder",
                                "--steps", "0.7 start; 1 lostlink", "--limit", "16", "--out", desk.out("mia")});
    EXPECT_TRUE(mia.waitForLine("RECEIVED \"ON THE WIRE\" cameras=0 events=1 new=1", soon));
    // Two more join by the link (one before and one after LAPTOP in name order).
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps",
                                 "1 start; 0.5 scan 10:00:00:00; 0.5 stop; 0.5 marker TAKE 1", "--limit", "14", "--out",
                                 desk.out("anna")});
    PhoneProcess zed(lab(), 1, {"--join", desk.link(), "--operator", "zed", "--camera", "CAM Z", "--camera-link", "wifi",
                                "--steps", "1.2 start; 0.5 scan 11:00:00:00; 0.5 stop", "--limit", "14", "--out",
                                desk.out("zed")});
    // And one of another session, and one that knows the session id but not its secret, who must
    // both stay out of it.
    PhoneProcess stranger(lab(), 1, phoneArguments(Uuid::random(), "bob", {"--camera", "STRANGER", "--steps", "0.5 start"}));
    ASSERT_NE(testSecret(), desk.secret());
    PhoneProcess guesser(lab(), 0, phoneArguments(desk.doc().id, "eve", {"--camera", "GUESSER", "--steps", "0.5 start"}));

    // 4 + 3 + 2 logged on the phones, 1 on the laptop; then a second marker once all are in.
    ASSERT_TRUE(waitUntil([&] { return desk.doc().events.size() == 10; }, soon)) << desk.doc().events.size();
    EXPECT_EQ(desk.doc().cameras.size(), 3u);
    desk.model.mark();
    for (PhoneProcess* phone : {&anna, &zed, &mia}) {
        ASSERT_TRUE(phone->waitForExit(soon));
        EXPECT_EQ(phone->exitCode(), 0) << phone->errors();
    }
    ASSERT_EQ(desk.doc().events.size(), 11u);
    EXPECT_EQ(eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::recStart), 1u);
    EXPECT_EQ(eventsOf(desk.doc(), "CAM Z", SyncEvent::Kind::tcScan), 1u);
    EXPECT_EQ(eventsOf(desk.doc(), "SOUND", SyncEvent::Kind::linkLost), 1u);
    expectSameSession(readDoc(desk.out("anna")), desk.doc(), "anna");
    expectSameSession(readDoc(desk.out("zed")), desk.doc(), "zed");
    expectSameSession(readDoc(desk.out("mia")), desk.doc(), "mia");

    for (PhoneProcess* outsider : {&stranger, &guesser}) {
        EXPECT_TRUE(outsider->waitForLine("SEEN LAPTOP#", soon)) << "an outsider sees the laptop";
        for (const std::string& line : outsider->lines()) EXPECT_FALSE(line.starts_with("RECEIVED")) << line;
    }
    EXPECT_EQ(eventsOf(desk.doc(), "STRANGER", SyncEvent::Kind::recStart), 0u);
    EXPECT_EQ(eventsOf(desk.doc(), "GUESSER", SyncEvent::Kind::recStart), 0u);
    EXPECT_FALSE(desk.model.phones().connected().contains(QStringLiteral("BOB")));
    EXPECT_FALSE(desk.model.phones().connected().contains(QStringLiteral("EVE")));
}

TEST(DeskLive, TheOwnersEndReachesEveryPhoneAndTheirLastLogsStillArrive) {
    LiveDesk desk;
    // Each phone has a recording running when the session ends; it closes it on its way out.
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps", "0.5 start",
                                 "--out", desk.out("anna")});
    PhoneProcess zed(lab(), 1, {"--join", desk.link(), "--operator", "zed", "--camera", "CAM Z", "--steps", "0.5 start",
                                "--out", desk.out("zed")});
    PhoneProcess mia(lab(), 0, desk.bySession() + QStringList{"--operator", "mia", "--camera", "CAM M", "--steps", "0.5 start",
                                "--out", desk.out("mia")});
    ASSERT_TRUE(waitUntil([&] { return desk.doc().events.size() == 3; }, soon));
    ASSERT_TRUE(waitUntil([&] { return desk.model.phones().connected().size() == 3; }, soon));

    desk.model.endLive();
    EXPECT_FALSE(desk.model.isLive());
    ASSERT_TRUE(desk.doc().endedForAll);
    const double end = *desk.doc().endedForAll;
    for (PhoneProcess* phone : {&anna, &zed, &mia}) {
        EXPECT_TRUE(phone->waitForLine("ENDED FOR ALL", soon));
        ASSERT_TRUE(phone->waitForExit(soon)) << "a phone stays after the end";
        EXPECT_EQ(phone->exitCode(), 0);
        EXPECT_TRUE(phone->waitForLine("SENT FINAL LOG", 0));
    }
    // Their final logs, sent after the end, are merged: every open recording closed by its phone.
    ASSERT_TRUE(waitUntil([&] { return desk.doc().events.size() == 6; }, soon)) << desk.doc().events.size();
    for (const char* camera : {"CAM A", "CAM Z", "CAM M"})
        EXPECT_EQ(eventsOf(desk.doc(), camera, SyncEvent::Kind::linkLost), 1u) << camera;
    for (const Camera& camera : desk.doc().cameras) EXPECT_FALSE(desk.doc().isRolling(camera.id)) << camera.name;
    for (const SyncEvent& event : desk.doc().events)
        if (event.kind == SyncEvent::Kind::linkLost) {
            EXPECT_GE(event.at, end);
        }
    EXPECT_EQ(desk.doc().endedForAll, end);
    for (const char* who : {"anna", "zed", "mia"}) {
        SessionDoc phone = readDoc(desk.out(who));
        EXPECT_EQ(phone.endedForAll, end) << who;
        EXPECT_TRUE(phone.endedAt) << who;
    }
}

TEST(DeskLive, APhoneCanNeitherEndTheSessionNorWipeAnotherPhonesCamera) {
    LiveDesk desk;
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps", "0.5 start",
                                 "--out", desk.out("anna")});
    ASSERT_TRUE(waitUntil([&] { return eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::recStart) == 1; }, soon));

    // A client of the session, unannounced (so only the laptop hears it), that sends what the laptop
    // holds with anna's camera removed "from the future", the session ended for everyone, and a
    // marker of its own to tell when it is in.
    std::optional<PeerService> service = findService(desk.peers.displayName(), desk.doc().id, desk.secret(), soon);
    ASSERT_TRUE(service && !service->endpoints.empty());
    RawPeer rogue(service->endpoints.front());
    ASSERT_TRUE(rogue.waitEncrypted(soon)) << rogue.error.toStdString();
    // One of the crew, then: it holds the link.
    rogue.send(rogue.invitation("ROGUE#0BAD", desk.doc().id, desk.secret()));
    ASSERT_TRUE(rogue.waitFrames(2, soon)) << "accepted and handed the document";
    SessionDoc forged = desk.doc();
    const Camera annas = forged.cameras.front();
    forged.cameras.front().removed = true;
    forged.cameras.front().updatedAt = 1e300;
    forged.endedForAll = MasterClock::shared().now();
    forged.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, MasterClock::shared().now(), std::nullopt,
                                              std::nullopt, "ROGUE"));
    rogue.send(peerFrame(forged.encoded()));
    ASSERT_TRUE(waitUntil([&] { return desk.doc().markers().size() == 1; }, soon)) << "the forged document came in";
    const size_t events = desk.doc().events.size();
    EXPECT_TRUE(waitUntil([&] {
        for (const std::string& line : anna.lines())
            if (line.starts_with("RECEIVED") && line.find(" holds=" + std::to_string(events)) != std::string::npos)
                return true;
        return false;
    }, soon)) << "and went on to anna";

    EXPECT_TRUE(desk.model.isLive());
    EXPECT_FALSE(desk.doc().endedForAll);
    EXPECT_EQ(desk.doc().cameras.front(), annas);
    EXPECT_FALSE(anyLine(anna, "RECEIVED", "ended-for-all"));
    EXPECT_FALSE(anyLine(anna, "ENDED FOR ALL", ""));

    // The laptop's own end still ends it, and anna's last log keeps her camera.
    desk.model.endLive();
    ASSERT_TRUE(anna.waitForExit(soon));
    const SessionDoc last = readDoc(desk.out("anna"));
    EXPECT_EQ(last.endedForAll, desk.doc().endedForAll);
    ASSERT_EQ(last.cameras.size(), 1u);
    EXPECT_FALSE(last.cameras.front().removed);
    EXPECT_EQ(last.cameras.front().updatedAt, annas.updatedAt);
}

TEST(DeskLive, BrokenPhonesDoNotDisturbTheOthers) {
    LiveDesk desk;
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps",
                                 "3 start; 1 stop; 1 scan 10:00:00:00", "--limit", "20"});
    PhoneProcess zed(lab(), 0, {"--join", desk.link(), "--operator", "zed", "--camera", "CAM Z", "--steps",
                                "3.5 start; 1 stop", "--limit", "20"});
    PhoneProcess garbage(lab(), 1, desk.bySession() + QStringList{"--operator", "yara", "--limit", "60", "--misbehave", "garbage"});
    PhoneProcess oversize(lab(), 1, desk.bySession() + QStringList{"--operator", "xeno", "--limit", "60", "--misbehave", "oversize"});
    PhoneProcess half(lab(), 0, desk.bySession() + QStringList{"--operator", "will", "--limit", "60", "--misbehave", "half-frame"});
    // Each has done its worst to the laptop; the half frame is cut short by SIGKILL.
    for (PhoneProcess* phone : {&garbage, &oversize, &half})
        ASSERT_TRUE(waitUntil([&] { return anyLine(*phone, "MISBEHAVED", "LAPTOP"); }, soon));
    half.kill();

    ASSERT_TRUE(waitUntil([&] { return eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::tcScan) == 1 &&
                                       eventsOf(desk.doc(), "CAM Z", SyncEvent::Kind::recStop) == 1; },
                          soon));
    desk.model.mark();
    const size_t events = desk.doc().events.size();
    // With the marker each phone holds every event of the laptop's log.
    auto holdsAll = [&](PhoneProcess& phone) {
        return waitUntil([&] {
            for (const std::string& line : phone.lines())
                if (line.starts_with("RECEIVED \"ON THE WIRE\"") && line.ends_with(" holds=" + std::to_string(events)))
                    return true;
            return false;
        }, soon);
    };
    EXPECT_TRUE(holdsAll(anna));
    EXPECT_TRUE(holdsAll(zed));
    QStringList connected = desk.model.phones().connected();
    EXPECT_TRUE(connected.contains(QStringLiteral("ANNA")) && connected.contains(QStringLiteral("ZED")));
    EXPECT_TRUE(waitUntil(
        [&] {
            QStringList now = desk.model.phones().connected();
            return !now.contains(QStringLiteral("XENO")) && !now.contains(QStringLiteral("WILL"));
        },
        soon))
        << desk.model.phones().connected().join(',').toStdString();
    EXPECT_TRUE(desk.model.phones().connected().contains(QStringLiteral("YARA")))
        << "garbage is dropped, its sender stays";
}

TEST(DeskLive, PhonesAreToldToKeepTheirLogsWhileTheLaptopCannotSave) {
    LiveDesk desk;
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps", "0.5 start",
                                 "--out", desk.out("anna")});
    ASSERT_TRUE(waitUntil([&] { return eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::recStart) == 1; }, soon));
    ASSERT_FALSE(desk.model.copyProblem());

    // The copies' folder becomes a file: nothing can be written under it, root or not. The laptop's
    // own marker is the next copy, and it fails.
    const fs::path copies = DeskModel::sessionsFolder();
    fs::remove_all(copies);
    std::ofstream(copies) << "in the way";
    desk.model.mark();
    ASSERT_TRUE(desk.model.copyProblem());
    const std::string told = "LAPTOP CANNOT SAVE: " + *desk.model.copyProblem() + ". KEEP THIS LOG.";
    EXPECT_TRUE(anna.waitForLine(told, soon)) << "the phone that was there";

    // A phone that joins meanwhile is told at once, and so is a peer read byte by byte: the notice
    // comes after its document, a frame of its own that no document reader takes for one.
    PhoneProcess zed(lab(), 0, {"--join", desk.link(), "--operator", "zed", "--camera", "CAM Z", "--out", desk.out("zed")});
    EXPECT_TRUE(zed.waitForLine(told, soon)) << "a phone that came later";
    std::optional<PeerService> service = findService(desk.peers.displayName(), desk.doc().id, desk.secret(), soon);
    ASSERT_TRUE(service && !service->endpoints.empty());
    RawPeer raw(service->endpoints.front());
    ASSERT_TRUE(raw.waitEncrypted(soon)) << raw.error.toStdString();
    raw.send(raw.invitation("ZZ#0001", desk.doc().id, desk.secret()));
    ASSERT_TRUE(raw.waitFrames(3, soon));
    EXPECT_EQ(SessionDoc::decode(raw.frames[1]).id, desk.doc().id);
    EXPECT_EQ(raw.frames[2], "N{\"problem\":\"" + *desk.model.copyProblem() + "\",\"type\":\"saving\"}");
    EXPECT_THROW(SessionDoc::decode(raw.frames[2]), SessionDecodeError) << "a peer that knows no notices drops it";

    // Room again, and nobody logs anything: the laptop's retry alone saves, and everyone hears.
    fs::remove(copies);
    EXPECT_TRUE(anna.waitForLine("LAPTOP SAVES AGAIN", DeskModel::copyRetryMs + soon));
    EXPECT_TRUE(zed.waitForLine("LAPTOP SAVES AGAIN", soon));
    ASSERT_TRUE(raw.waitFrames(4, soon));
    EXPECT_EQ(raw.frames[3], "N{\"type\":\"saving\"}");
    EXPECT_FALSE(desk.model.copyProblem());
    EXPECT_EQ(anna.count("LAPTOP CANNOT SAVE"), 1u) << "said once, not with every document:\n" << said(anna);

    // The phones kept their logs all along and still hand them over at the end.
    desk.model.endLive();
    for (PhoneProcess* phone : {&anna, &zed}) {
        ASSERT_TRUE(phone->waitForExit(soon));
        EXPECT_EQ(phone->exitCode(), 0) << phone->errors();
    }
    EXPECT_EQ(eventsOf(readDoc(desk.out("anna")), "CAM A", SyncEvent::Kind::recStart), 1u);
    EXPECT_TRUE(readDoc(desk.out("zed")).endedAt);
}

}  // namespace
}  // namespace tallyhive::lab

namespace tallyhive::lab {
namespace {

// A phone that stopped in the middle of a frame cannot send an ended log the laptop reads: what it
// sends at the end runs into the broken frame and its connection is cut. The leaving laptop gives
// it up and notes it in the log, while the phone that answered the end leaves with its log delivered.
TEST(DeskLive, APhoneThatBrokeOffIsGivenUpAtTheEndAndNotedWhileTheOtherDelivers) {
    LiveDesk desk;
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps", "0.5 start"});
    PhoneProcess will(lab(), 0, desk.bySession() + QStringList{"--operator", "will", "--misbehave", "half-frame"});
    ASSERT_TRUE(waitUntil([&] { return eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::recStart) == 1; }, soon));
    ASSERT_TRUE(waitUntil([&] { return anyLine(will, "MISBEHAVED", "LAPTOP"); }, soon));

    desk.model.endLive();
    bool done = false;
    desk.phones.closeGracefully(120'000, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 120'000));
    std::vector<std::string> missing;
    for (const AwaitedLog& log : desk.phones.awaitedLogs())
        if (log.missing) missing.push_back(log.name.toStdString());
    EXPECT_EQ(missing, std::vector<std::string>{"WILL"});
    ASSERT_EQ(desk.doc().missingLogs.size(), 1u);
    EXPECT_EQ(desk.doc().missingLogs.front().name, "WILL");
    EXPECT_FALSE(desk.doc().missingLogs.front().page);
    ASSERT_TRUE(anna.waitForExit(soon));
    EXPECT_TRUE(anna.waitForLine("SENT FINAL LOG", 0)) << said(anna);
    EXPECT_EQ(anna.exitCode(), 0);
    EXPECT_EQ(eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::linkLost), 1u);
}

// A phone that stops answering altogether (frozen: its system still takes bytes for a while, then
// nothing moves) is waited for only as long as something moves, then given up.
TEST(DeskLive, APhoneFromWhichNothingMovesIsGivenUpAfterTheQuietTime) {
    LiveDesk desk;
    PhoneProcess anna(lab(), 1, {"--join", desk.link(), "--operator", "anna", "--camera", "CAM A", "--steps", "0.5 start"});
    ASSERT_TRUE(waitUntil([&] { return eventsOf(desk.doc(), "CAM A", SyncEvent::Kind::recStart) == 1; }, soon));
    anna.signal(SIGSTOP);
    desk.model.endLive();
    bool done = false;
    QElapsedTimer waited;
    waited.start();
    desk.phones.closeGracefully(120'000, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 120'000));
    // The quiet time counts from the phone's last movement, which came a little before the wait began.
    EXPECT_GE(waited.elapsed(), PeerTiming{}.stallMs - 5000) << "given up before the quiet time was over";
    const std::vector<AwaitedLog> logs = desk.phones.awaitedLogs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs.front().name, QStringLiteral("ANNA"));
    EXPECT_TRUE(logs.front().missing);
    ASSERT_EQ(desk.doc().missingLogs.size(), 1u);
    // Thawed, it finds the laptop gone and says its log was not delivered.
    anna.signal(SIGCONT);
    ASSERT_TRUE(anna.waitForExit(soon));
    EXPECT_EQ(anna.count("SENT FINAL LOG"), 0u) << said(anna);
}

}  // namespace
}  // namespace tallyhive::lab
