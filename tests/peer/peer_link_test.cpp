// The peer link against real peers: tallyhive-phone processes on the lab's hosts and hand-driven TLS
// clients, over real multicast DNS and TCP.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "live/join_proof.h"
#include "live/master_clock_environment.h"
#include "live/peer_frame_reader.h"
#include "live/peer_invitation.h"
#include "live/sntp_check.h"
#include "os/atomic_write.h"
#include "peer/peer_fixtures.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "peer/raw_peer.h"

namespace tallyhive::lab {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

constexpr int soon = 20000;  // ms: discovery, TLS and the handshake take about a second

bool anyLine(PhoneProcess& phone, const std::function<bool(const std::string&)>& test) {
    std::vector<std::string> lines = phone.lines();
    return std::any_of(lines.begin(), lines.end(), test);
}

bool connectedTo(PhoneProcess& phone, const std::string& name) {
    return anyLine(phone, [&](const std::string& line) {
        return line.starts_with("CONNECTED ") && line.find(name) != std::string::npos;
    });
}

size_t mostConnected(PhoneProcess& phone) {
    size_t most = 0;
    for (const std::string& line : phone.lines())
        if (line.starts_with("CONNECTED ")) most = std::max<size_t>(most, std::stoul(line.substr(10)));
    return most;
}

TEST(PeerLink, APhoneGetsTheCurrentDocumentAsSoonAsItConnectsEitherWayRound) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 3);
    QSignalSpy changes(&host.link, &PeerLink::changed);
    host.start();
    EXPECT_EQ(host.link.displayName(), QStringLiteral("LAPTOP#1A2B"));

    // ZED sorts after LAPTOP: the laptop invites it. ANNA sorts before: ANNA invites the laptop.
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed", {"--camera", "CAM Z"}));
    std::optional<std::string> first = zed.waitForLine("RECEIVED", soon);
    ASSERT_TRUE(first) << "no document reached the phone";
    EXPECT_EQ(*first, "RECEIVED \"DAY 1\" cameras=1 events=3 new=3 holds=3");
    EXPECT_EQ(host.link.connected(), QStringList{QStringLiteral("ZED")});
    EXPECT_GE(changes.count(), 1);

    PhoneProcess anna(lab(), 0, phoneArguments(host.doc->id, "anna", {"--camera", "CAM ANNA"}));
    ASSERT_TRUE(anna.waitForLine("RECEIVED \"DAY 1\" cameras=1 events=3", soon));
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == 2; }, soon));
    EXPECT_EQ(host.link.connected(), (QStringList{QStringLiteral("ZED"), QStringLiteral("ANNA")}))
        << "names up to the #, in the order they connected";

    // Each phone sent its own document when it connected.
    ASSERT_TRUE(waitUntil([&] { return host.received.size() >= 2; }, soon));
    std::set<std::string> cameras;
    for (const SessionDoc& doc : host.received) {
        EXPECT_EQ(doc.id, host.doc->id);
        for (const Camera& camera : doc.cameras) cameras.insert(camera.name);
    }
    EXPECT_TRUE(cameras.count("CAM Z") && cameras.count("CAM ANNA"));

    // A broadcast reaches both.
    SessionDoc more = *host.doc;
    more.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, more.startedAt + 100, std::nullopt, std::nullopt,
                                            "MARK 1"));
    host.link.broadcast(more);
    // Only what they lack: the marker, with the session's header.
    EXPECT_TRUE(zed.waitForLine("RECEIVED \"DAY 1\" cameras=0 events=1 new=1", soon));
    EXPECT_TRUE(anna.waitForLine("RECEIVED \"DAY 1\" cameras=0 events=1 new=1", soon));

    host.link.stop();
    EXPECT_TRUE(host.link.connected().isEmpty());
    EXPECT_TRUE(zed.waitForLine("CONNECTED 1 ANNA", soon)) << "the phones keep each other";
}

TEST(PeerLink, APhoneOfAnotherSessionIsSeenButNeverInvited) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    QSignalSpy seen(&host.link, &PeerLink::seen);
    host.start();
    const Uuid other = Uuid::random();
    // One sorts before the laptop and one after, each in a session of its own.
    PhoneProcess zed(lab(), 1, phoneArguments(other, "zed"));
    PhoneProcess anna(lab(), 1, phoneArguments(Uuid::random(), "anna"));

    auto sawBoth = [&] {
        bool zedSeen = false, annaSeen = false;
        for (const QList<QVariant>& args : seen) {
            zedSeen = zedSeen || (args[0].toString().startsWith("ZED#") && args[1].toString() == tagOf(other, testSecret()));
            annaSeen = annaSeen || args[0].toString().startsWith("ANNA#");
        }
        return zedSeen && annaSeen;
    };
    ASSERT_TRUE(waitUntil(sawBoth, soon)) << "the laptop never saw the phones";
    ASSERT_TRUE(zed.waitForLine("SEEN LAPTOP#1A2B " + tagOf(host.doc->id, host.secret).toStdString(), soon))
        << "a peer is seen with its session's tag";
    ASSERT_TRUE(anna.waitForLine("SEEN LAPTOP#1A2B", soon));
    // A phone of the laptop's own session, found after the others, connects: by then an invitation to or
    // from the others, decided as soon as each was seen, would have connected too.
    PhoneProcess bea(lab(), 1, phoneArguments(host.doc->id, "bea"));
    ASSERT_TRUE(bea.waitForLine("CONNECTED 1 LAPTOP", soon));
    ASSERT_TRUE(waitUntil([&] { return !host.received.empty(); }, soon)) << "bea's document arrives";
    EXPECT_EQ(host.link.connected(), QStringList{QStringLiteral("BEA")});
    for (const SessionDoc& doc : host.received) EXPECT_EQ(doc.id, host.doc->id) << "nothing of another session";
    EXPECT_FALSE(connectedTo(zed, "LAPTOP"));
    EXPECT_FALSE(connectedTo(anna, "LAPTOP"));
}

TEST(PeerLink, LetsInOnlyAPeerThatProvesTheSecretOnThisVeryConnection) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 2);
    host.start();
    // The same rules in a real phone, found the way a peer finds it.
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed", {"--device", "2ED00000-0000-4000-8000-000000000001"}));
    const JoinSecret secret = host.secret;
    const Uuid id = host.doc->id;
    const std::string idText = id.string();
    std::string lower = idText;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string otherID = "00000000-0000-4000-8000-000000000000";
    auto invite = [](std::string context, std::optional<JoinProof::Digest> proof, unsigned char version = 2) {
        return peerFrame(PeerInvitation{.version = version, .name = "ZZ#0001", .context = std::move(context), .proof = proof}
                             .payload());
    };
    struct Case {
        std::function<std::string(const RawPeer&)> first;  // the first frame, whole, for this connection
        bool accepted;
        bool answered;
        const char* why;
    };
    const Case cases[] = {
        {[&](const RawPeer&) { return invite(idText, std::nullopt, 1); }, false, true,
         "an old peer's invitation: the session id alone, which anyone could have read off the network before"},
        {[&](const RawPeer&) { return invite(idText, std::nullopt); }, false, true, "version 2 without a proof"},
        {[&](const RawPeer& peer) { return peer.invitation("ZZ#0001", id, JoinSecret::make()); }, false, true,
         "a proof made with a guessed secret"},
        {[&](const RawPeer&) {
             return invite(idText, JoinProof::invitation(secret, idText, JoinProof::certificateDigest("someone else's")));
         },
         false, true, "a proof made for another certificate: one passed on by someone in between"},
        {[&](const RawPeer& peer) {
             return invite(otherID, JoinProof::invitation(secret, otherID, peer.peerCertificate()));
         },
         false, true, "another session"},
        {[&](const RawPeer& peer) { return invite(lower, JoinProof::invitation(secret, lower, peer.peerCertificate())); },
         false, true, "the id in lower case"},
        {[&](const RawPeer&) { return peerFrame("{}"); }, false, false, "a document instead of an invitation"},
        {[&](const RawPeer&) { return "\xFF\xFF\xFF\xFFgarbage"s; }, false, false, "no frame at all"},
        {[&](const RawPeer& peer) { return peer.invitation("ZZ#0001", id, secret); }, true, true, "the secret, proved"},
    };

    struct Target {
        const char* who;
        QString name;
        std::function<std::optional<SessionDoc>()> current;  // what it holds now, when the test knows
        std::function<bool()> listsZZ;
    };
    const Target targets[] = {
        {"the laptop's link", QStringLiteral("LAPTOP#1A2B"), [&] { return host.doc; },
         [&] { return host.link.connected().contains(QStringLiteral("ZZ")); }},
        {"a phone", QStringLiteral("ZED#2ED0"), [] { return std::optional<SessionDoc>(); },
         [&] { return connectedTo(zed, ",ZZ") || connectedTo(zed, " ZZ"); }},
    };
    for (const Target& target : targets) {
        std::optional<PeerService> service = findService(target.name, id, secret, soon);
        ASSERT_TRUE(service) << target.who << " is not announced under the session's tag";
        EXPECT_EQ(service->session, tagOf(id, secret)) << target.who;
        for (const Case& c : cases) {
            RawPeer peer(service->endpoints.front());
            ASSERT_TRUE(peer.waitEncrypted(soon)) << target.who << ", " << c.why << ": " << peer.error.toStdString();
            peer.send(c.first(peer));
            if (c.accepted) {
                ASSERT_TRUE(peer.waitFrames(2, soon)) << target.who << ", " << c.why;
                const std::string proof = [&] {
                    const JoinProof::Digest digest = JoinProof::acceptance(secret, idText, peer.peerCertificate());
                    return std::string(digest.begin(), digest.end());
                }();
                EXPECT_EQ(peer.frames[0], "A\x02"s + proof + target.name.toStdString())
                    << target.who << ": the secret proved back on this connection";
                const SessionDoc sent = SessionDoc::decode(peer.frames[1]);
                EXPECT_EQ(sent.id, id) << target.who << ": its document comes at once";
                if (std::optional<SessionDoc> held = target.current()) {
                    EXPECT_EQ(sent, held);
                }
                EXPECT_TRUE(waitUntil(target.listsZZ, soon)) << target.who;
            } else {
                EXPECT_TRUE(peer.waitClosed(soon)) << target.who << ", " << c.why;
                if (c.answered) {
                    ASSERT_EQ(peer.frames.size(), 1u) << target.who << ", " << c.why << ": the decline and nothing more";
                    EXPECT_EQ(peer.frames[0], "D\x02"s) << target.who << ", " << c.why;
                } else {
                    EXPECT_TRUE(peer.frames.empty()) << target.who << ", " << c.why;
                }
                EXPECT_FALSE(target.listsZZ()) << target.who << ", " << c.why;
            }
        }
    }
    EXPECT_TRUE(waitUntil([&] { return host.link.connected() == QStringList{QStringLiteral("ZED")}; }, soon))
        << "closed peers leave the list";
}

TEST(PeerLink, EqualDisplayNamesNeverConnect) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    // Two phones named TWIN#AAAA (one takes another mDNS instance name, its display name stays) and
    // one named like the laptop, which the twins do connect to.
    PhoneProcess twin1(lab(), 1, phoneArguments(host.doc->id, "twin", {"--device", "AAAA0000-0000-4000-8000-000000000001"}));
    PhoneProcess twin2(lab(), 1, phoneArguments(host.doc->id, "twin", {"--device", "AAAA0000-0000-4000-8000-000000000002"}));
    PhoneProcess laptop(lab(), 0, phoneArguments(host.doc->id, "laptop", {"--device", "1A2B0000-0000-4000-8000-000000000003"}));
    ASSERT_TRUE(laptop.waitForLine("JOINED " + host.doc->id.string() + " AS LAPTOP#1A2B", soon));
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == 2; }, soon)) << "both twins reach the laptop";
    EXPECT_EQ(host.link.connected(), (QStringList{QStringLiteral("TWIN"), QStringLiteral("TWIN")}));
    ASSERT_TRUE(laptop.waitForLine("CONNECTED 2 TWIN,TWIN", soon)) << "and the phone named like the laptop";
    EXPECT_TRUE(twin1.waitForLine("SEEN TWIN#AAAA", soon)) << "each twin sees the other under the same name";
    EXPECT_TRUE(twin2.waitForLine("SEEN TWIN#AAAA", soon));
    EXPECT_TRUE(laptop.waitForLine("SEEN LAPTOP#1A2B", soon));
    // A phone found after all of them reaches all four: by then an invitation between namesakes,
    // decided when they saw each other, would have connected too.
    PhoneProcess aaron(lab(), 1, phoneArguments(host.doc->id, "aaron"));
    ASSERT_TRUE(aaron.waitForLine("CONNECTED 4", soon));
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == 3; }, soon));
    EXPECT_FALSE(connectedTo(twin1, "TWIN")) << "the twins never connect to each other";
    EXPECT_FALSE(connectedTo(twin2, "TWIN"));
    EXPECT_EQ(host.link.connected(), (QStringList{QStringLiteral("TWIN"), QStringLiteral("TWIN"), QStringLiteral("AARON")}))
        << "nor the laptop to its namesake";
    ASSERT_TRUE(laptop.waitForLine("CONNECTED 3", soon));
    EXPECT_EQ(mostConnected(laptop), 3u);
}

TEST(PeerLink, BrokenPeersAreCutOffWhileTheOthersKeepGoing) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    PhoneProcess good(lab(), 1, phoneArguments(host.doc->id, "zed", {"--camera", "GOOD", "--steps", "3 start; 1 stop; 1 marker; 1 marker"}));
    PhoneProcess garbage(lab(), 1, phoneArguments(host.doc->id, "yara", {"--misbehave", "garbage"}));
    PhoneProcess oversize(lab(), 0, phoneArguments(host.doc->id, "xeno", {"--misbehave", "oversize"}));
    PhoneProcess half(lab(), 1, phoneArguments(host.doc->id, "will", {"--misbehave", "half-frame"}));
    for (PhoneProcess* phone : {&garbage, &oversize, &half})
        ASSERT_TRUE(waitUntil([&] {
            return anyLine(*phone, [](const std::string& line) {
                return line.starts_with("MISBEHAVED ") && line.find("LAPTOP") != std::string::npos;
            });
        }, soon));
    // Killed in the middle of its frame.
    half.kill();

    auto listed = [&](const QString& name) { return host.link.connected().contains(name); };
    EXPECT_TRUE(waitUntil([&] { return !listed("XENO") && !listed("WILL"); }, soon)) << host.link.connected().join(',').toStdString();
    EXPECT_TRUE(listed("YARA")) << "a frame that is no document is dropped, its sender stays";
    EXPECT_TRUE(listed("ZED"));

    // The good phone's four events all arrive, and it still hears the laptop.
    EXPECT_TRUE(waitUntil([&] { return eventsOf(host.combined, "GOOD") == 4; }, soon));
    SessionDoc more = *host.doc;
    more.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, more.startedAt + 1, std::nullopt, std::nullopt, "LATE"));
    host.link.broadcast(more);
    EXPECT_TRUE(good.waitForLine("RECEIVED \"DAY 1\" cameras=0 events=1 new=1", soon));
    for (const SessionDoc& doc : host.received)
        for (const Camera& camera : doc.cameras) EXPECT_NE(camera.name, "garbage");
}

TEST(PeerLink, GivesUpOnPeersThatStall) {
    PeerTiming quick;
    // Short, but far beyond a TLS handshake on a busy machine: the test's own clients must finish
    // their handshakes before the link gives up on them.
    quick.invitationMs = 5000;
    quick.stallMs = 1000;
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"), quick);
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    std::optional<PeerService> service = findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon);
    ASSERT_TRUE(service);
    RawPeer silent(service->endpoints.front());
    ASSERT_TRUE(silent.waitEncrypted(soon)) << silent.error.toStdString();
    EXPECT_TRUE(silent.waitClosed(soon)) << "no invitation within the deadline";

    RawPeer halfway(service->endpoints.front());
    ASSERT_TRUE(halfway.waitEncrypted(soon));
    halfway.send(halfway.invitation("ZZ#0001", host.doc->id, host.secret));
    ASSERT_TRUE(halfway.waitFrames(2, soon));
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == 1; }, soon));
    auto header = peerFrameHeader(1000);
    halfway.send(std::string(header.data(), 4) + "{\"id\":");
    EXPECT_TRUE(halfway.waitClosed(soon)) << "half a frame and then nothing";
    EXPECT_TRUE(waitUntil([&] { return host.link.connected().isEmpty(); }, soon));

    // Six broadcasts, each adding as much again, made ready first so that they follow each other at
    // once: the first is being written when the others come, and a peer that takes nothing would hold
    // all of them if nothing bounded what waits for it.
    const SessionDoc more = sampleSession("DAY 1", 4, 10000);
    const auto part = static_cast<qint64>(more.encoded().size());
    std::vector<SessionDoc> growing{*host.doc};
    for (int i = 0; i < 6; ++i) {
        SessionDoc next = growing.back();
        for (SyncEvent event : more.events) {
            event.id = Uuid::random();
            next.events.push_back(event);
        }
        growing.push_back(std::move(next));
    }

    RawPeer deaf(service->endpoints.front());
    ASSERT_TRUE(deaf.waitEncrypted(soon));
    deaf.send(deaf.invitation("ZZ#0001", host.doc->id, host.secret));
    ASSERT_TRUE(deaf.waitFrames(2, soon));
    deaf.stopReading();
    for (size_t i = 1; i < growing.size() && !host.link.connected().isEmpty(); ++i) {
        host.doc = std::move(growing[i]);
        host.link.broadcast(*host.doc);
        EXPECT_LT(host.link.unsent(), 4 * part) << "a peer that does not read holds about one document more, not " << i;
    }
    EXPECT_TRUE(waitUntil([&] { return host.link.connected().isEmpty(); }, soon)) << "a peer that reads nothing";
}

TEST(PeerLink, CarriesLargeDocumentsBothWays) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("LONG DAY", 8, 50000);
    // The phone's own long log, kept from before, goes the other way.
    SessionDoc kept = sampleSession("LONG DAY", 3, 40000);
    kept.id = host.doc->id;
    const fs::path log = home() / ("kept-" + kept.id.string() + ".tallyhive");
    ASSERT_FALSE(writeFileAtomically(log, kept.encoded()));
    host.start();
    // The second marker comes well after the laptop's document has arrived, however slow the build.
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed", {"--camera", "CAM Z", "--steps", "0.5 marker; 4 marker",
                                                                    "--log", QString::fromStdString(log.string())}));
    ASSERT_TRUE(zed.waitForLine("RECEIVED \"LONG DAY\" cameras=8 events=50000 new=50000 holds=90000", soon));
    auto whole = [&] { return host.combined.events.size() == 40002 && host.combined.cameras.size() == 4; };
    EXPECT_TRUE(waitUntil(whole, soon)) << host.received.size() << " documents; phone: " << zed.lines().size() << " lines";
    EXPECT_TRUE(std::none_of(host.received.begin(), host.received.end(), [&](const SessionDoc& doc) {
        return std::any_of(doc.events.begin(), doc.events.end(),
                           [&](const SyncEvent& e) { return e.id == host.doc->events.front().id; });
    })) << "the phone does not send the laptop's own log back";
    std::error_code ignored;
    fs::remove(log, ignored);
}

TEST(PeerLink, LeavingStillDeliversTheLastLogsOnTheirWayIn) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    // A long log takes a while to decode: the phone has sent its last one and gone well before that
    // decode is done.
    host.doc = sampleSession("LONG DAY", 8, 50000);
    host.start();
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed", {"--camera", "CAM Z", "--steps", "0.5 start"}));
    auto zedEvents = [&](SyncEvent::Kind kind) { return eventsOf(host.combined, "CAM Z", kind); };
    ASSERT_TRUE(waitUntil([&] { return zedEvents(SyncEvent::Kind::recStart) == 1; }, soon));

    // The end for everyone: the phone closes its running take and sends that final log. This laptop
    // never sends anything back, so the phone cannot hear that its log arrived: it says so and leaves.
    // The laptop leaves the moment the phone has gone, its final log still being decoded.
    host.doc->finish("LAB-OWNER", std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(), true);
    host.link.broadcast(*host.doc);
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().isEmpty(); }, soon));
    bool done = false;
    host.link.closeGracefully(soon, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 2 * soon));
    EXPECT_EQ(zedEvents(SyncEvent::Kind::linkLost), 1u) << "the phone's final log was dropped on the way in";
    ASSERT_TRUE(zed.waitForExit(soon));
    EXPECT_TRUE(zed.waitForLine("NOT DELIVERED: KEEP YOUR LOG", 0));
    EXPECT_EQ(zed.count("SENT FINAL LOG"), 0u);
    EXPECT_EQ(zed.exitCode(), 3) << zed.errors();
}

TEST(PeerLink, LeavingWaitsForAPhonesLongFinalLogBeforeItsHalfClose) {
    // The session's owner, passing on what it takes, so that the phone hears its log arrived.
    LinkUnderTest host(QStringLiteral("LAPTOP#LAB-"), {}, {}, true);
    host.relay();
    // Already over for everyone. The phone kept a long log from before and sends it whole as it
    // connects, then its ended log the moment it hears of the end: megabytes still going out when
    // the laptop, quitting right away, would otherwise half-close under them.
    host.doc = sampleSession("LONG DAY", 1, 10);
    host.doc->finish("LAB-OWNER", host.doc->startedAt + 3600, true);
    SessionDoc kept = sampleSession("LONG DAY", 4, 150000);
    kept.id = host.doc->id;
    const fs::path log = home() / ("kept-" + kept.id.string() + ".tallyhive");
    ASSERT_FALSE(writeFileAtomically(log, kept.encoded()));
    host.start();
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed", {"--log", QString::fromStdString(log.string())}));
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == 1; }, soon));
    bool done = false;
    host.link.closeGracefully(soon, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 2 * soon));
    EXPECT_EQ(host.combined.events.size(), 150000u) << "the phone's log was cut off";
    EXPECT_TRUE(host.combined.endedAt) << "the phone's ended log arrived";
    EXPECT_TRUE(host.link.awaitedLogs().empty()) << "nothing given up";
    ASSERT_TRUE(zed.waitForExit(soon));
    EXPECT_TRUE(zed.waitForLine("SENT FINAL LOG", 0)) << "the laptop's documents held the phone's whole log:\n" << [&] {
        std::string all;
        for (const std::string& line : zed.lines()) all += line + "\n";
        return all;
    }();
    EXPECT_EQ(zed.exitCode(), 0) << zed.errors();
}

TEST(PeerLink, StartsAfreshOnlyForAnotherSession) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed"));
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == 1; }, soon));
    QSignalSpy changes(&host.link, &PeerLink::changed);
    host.start();
    EXPECT_EQ(host.link.connected().size(), 1) << "the same session again changes nothing";
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(host.link.displayName(), QStringLiteral("LAPTOP#1A2B"));

    SessionDoc next = sampleSession("DAY 2", 1, 1);
    host.doc = next;
    host.start();
    EXPECT_TRUE(host.link.connected().isEmpty());
    EXPECT_TRUE(zed.waitForLine("CONNECTED 0", soon));

    // Zed was known long before anna is found: had the link invited it again, it would be back by now.
    PhoneProcess anna(lab(), 1, phoneArguments(next.id, "anna"));
    EXPECT_TRUE(anna.waitForLine("RECEIVED \"DAY 2\"", soon));
    EXPECT_EQ(host.link.connected(), QStringList{QStringLiteral("ANNA")})
        << "the phone of the first session is not invited again";
    host.link.stop();
    EXPECT_TRUE(host.link.displayName().isEmpty());
    EXPECT_TRUE(host.link.connected().isEmpty());
    EXPECT_TRUE(anna.waitForLine("CONNECTED 0", soon));
    host.link.broadcast(next);  // stopped: nothing to do, nothing breaks
}

TEST(PeerLink, PhonesStampTheirEventsOnTheClockTheLaptopAnnounces) {
    // The laptop's session clock runs 1000 s ahead of the machine's: a phone that stamped with its
    // own clock would be plainly off.
    constexpr double ahead = 1000;
    auto systemNow = [] { return MasterClockEnvironment::system().systemNow(); };
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"), {}, [&] { return systemNow() + ahead; });
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    std::optional<PeerService> service = findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon);
    ASSERT_TRUE(service);
    ASSERT_TRUE(service->timePort) << "the announcement names where the session clock answers";

    // Any SNTP client reads it there: ours, four exchanges, the best kept.
    std::optional<SntpSample> sample;
    bool checked = false;
    auto* check = new SntpCheck(
        SntpServer{service->endpoints.front().address.toString().toStdString(), *service->timePort},
        MasterClockEnvironment::system(), [&](std::optional<SntpSample> best) {
            sample = best;
            checked = true;
        });
    check->start();
    ASSERT_TRUE(waitUntil([&] { return checked; }, soon));
    ASSERT_TRUE(sample) << "the laptop answers SNTP";
    EXPECT_NEAR(sample->offset, ahead, 0.05);
    EXPECT_EQ(host.link.sessionClockProblem(), QString()) << "answered: nothing for the desk to warn of";

    PhoneProcess zed(lab(), 1,
                     phoneArguments(host.doc->id, "zed", {"--camera", "CAM Z", "--steps", "2 start"}));
    ASSERT_TRUE(zed.waitForLine("CLOCK +1000.", soon)) << "the phone takes the laptop's clock; it said:\n" << [&] {
        std::string said;
        for (const std::string& line : zed.lines()) said += line + "\n";
        return said;
    }();
    auto started = [&]() -> std::optional<double> {
        for (const Camera& camera : host.combined.cameras)
            if (camera.name == "CAM Z")
                for (const SyncEvent& event : host.combined.events)
                    if (event.cameraID == camera.id && event.kind == SyncEvent::Kind::recStart) return event.at;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return started().has_value(); }, soon));
    EXPECT_NEAR(*started(), systemNow() + ahead, 5) << "logged on the session clock, a moment ago";

    // A link that keeps no clock names none.
    LinkUnderTest plain(QStringLiteral("PLAIN#0000"));
    plain.doc = sampleSession("DAY 2", 1, 1);
    plain.start();
    std::optional<PeerService> other = findService(QStringLiteral("PLAIN#0000"), plain.doc->id, plain.secret, soon);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->timePort);
}

TEST(PeerLink, FindsItsPeersAgainAfterTheAvahiDaemonRestarts) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    ASSERT_TRUE(findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon));
    ASSERT_TRUE(lab().restartAvahi(0)) << "the lab could not restart Avahi";
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed"));
    PhoneProcess anna(lab(), 1, phoneArguments(host.doc->id, "anna"));
    EXPECT_TRUE(zed.waitForLine("RECEIVED \"DAY 1\"", soon)) << "the laptop announces itself again and invites";
    EXPECT_TRUE(anna.waitForLine("RECEIVED \"DAY 1\"", soon)) << "and is found again";
}

}  // namespace
}  // namespace tallyhive::lab
