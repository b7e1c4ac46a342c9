// Who gets into a session over the peer link: only devices that hold its join link. Strangers on the
// network, who see every announcement, are tried against the real link and real phones.

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "live/join_proof.h"
#include "live/master_clock_environment.h"
#include "live/session_time_server.h"
#include "live/peer_invitation.h"
#include "peer/peer_fixtures.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "peer/raw_peer.h"
#include "session/session_link.h"

namespace tallyhive::lab {
namespace {

using namespace std::string_literals;

constexpr int soon = 20000;

// The invitation of a connection to the stranger, once it has come, by the inviter's display name.
RawInvitee::Connection* invitationFrom(RawInvitee& stranger, const std::string& inviter,
                                       std::vector<RawInvitee::Connection*>& answered) {
    RawInvitee::Connection* found = nullptr;
    waitUntil(
        [&] {
            for (auto& connection : stranger.connections) {
                if (connection->frames.empty() || std::count(answered.begin(), answered.end(), connection.get()))
                    continue;
                std::optional<PeerInvitation> invitation = PeerInvitation::parse(connection->frames.front());
                if (invitation && invitation->name == inviter) {
                    found = connection.get();
                    return true;
                }
            }
            return false;
        },
        soon);
    if (found) answered.push_back(found);
    return found;
}

std::string lines(PhoneProcess& phone) {
    std::string all;
    for (const std::string& line : phone.lines()) all += line + "\n";
    return all;
}

TEST(PeerJoin, AStrangerAnnouncingTheSessionsTagIsNeverSentALog) {
    // The tag is public: anyone on the network can copy it into an announcement of their own, under a
    // name the laptop and the phone both invite.
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 3);
    host.start();
    RawInvitee stranger(QStringLiteral("ZZ#BAD0"), tagOf(host.doc->id, host.secret));
    ASSERT_TRUE(stranger.ready());
    PhoneProcess anna(lab(), 1,
                      phoneArguments(host.doc->id, "anna", {"--device", "A7700000-0000-4000-8000-000000000001", "--steps",
                                                            "0.2 start"}));
    // What a stranger can answer without the secret: an accept with a made-up proof, or an old
    // peer's accept, which has none.
    const std::string answers[] = {
        peerFrame("A\x02"s + std::string(32, '\x5A') + "ZZ#BAD0"),
        peerFrame("A\x01ZZ#BAD0"s),
    };
    std::vector<RawInvitee::Connection*> answered;
    for (const std::string& inviter : {"LAPTOP#1A2B"s, "ANNA#A770"s}) {
        for (const std::string& answer : answers) {
            // A broken connection is tried again, so each answer meets an invitation of its own.
            RawInvitee::Connection* connection = invitationFrom(stranger, inviter, answered);
            ASSERT_TRUE(connection) << inviter << " never invited the stranger";
            const std::optional<PeerInvitation> invitation = PeerInvitation::parse(connection->frames.front());
            ASSERT_TRUE(invitation && invitation->proof);
            EXPECT_EQ(invitation->version, peerProtocolVersion);
            EXPECT_EQ(*invitation->proof, JoinProof::invitation(host.secret, host.doc->id.string(), stranger.certificate()))
                << "the inviter proves the secret for the stranger's own certificate, worth nothing elsewhere";
            connection->send(answer);
            EXPECT_TRUE(waitUntil([&] { return connection->closed; }, soon)) << inviter << " keeps the stranger";
            EXPECT_EQ(connection->frames.size(), 1u) << inviter << " sent the stranger more than its invitation";
        }
    }
    EXPECT_TRUE(anna.waitForLine("CONNECTED 1 LAPTOP", soon)) << "the phone and the laptop still find each other";
    EXPECT_FALSE(host.link.connected().contains(QStringLiteral("ZZ")));
    for (const std::string& line : anna.lines())
        if (line.starts_with("CONNECTED")) {
            EXPECT_EQ(line.find("ZZ"), std::string::npos) << line;
        }
    for (auto& connection : stranger.connections)
        EXPECT_LE(connection->frames.size(), 1u) << "no document ever reached the stranger";
}

TEST(PeerJoin, AProofPassedOnThroughAnotherCertificateIsRefused) {
    // Someone in between relays an invitation from one peer of the session to another, each way
    // round: the real link's invitation to the real phone, and the real phone's to the link.
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 3);
    host.start();
    RawInvitee relay(QStringLiteral("ZZ#BAD0"), tagOf(host.doc->id, host.secret));
    ASSERT_TRUE(relay.ready());
    PhoneProcess anna(lab(), 1, phoneArguments(host.doc->id, "anna", {"--device", "A7700000-0000-4000-8000-000000000001"}));
    std::optional<PeerService> laptop = findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon);
    std::optional<PeerService> phone = findService(QStringLiteral("ANNA#A770"), host.doc->id, host.secret, soon);
    ASSERT_TRUE(laptop && phone);

    struct Way {
        std::string from;
        const PeerService& to;
        const char* why;
    };
    const Way ways[] = {
        {"ANNA#A770", *laptop, "the phone's invitation, passed on to the laptop"},
        {"LAPTOP#1A2B", *phone, "the laptop's invitation, passed on to the phone"},
    };
    std::vector<RawInvitee::Connection*> answered;
    for (const Way& way : ways) {
        RawInvitee::Connection* connection = invitationFrom(relay, way.from, answered);
        ASSERT_TRUE(connection) << way.why << ": no invitation came";
        RawPeer onward(way.to.endpoints.front());
        ASSERT_TRUE(onward.waitEncrypted(soon)) << onward.error.toStdString();
        onward.send(peerFrame(connection->frames.front()));
        EXPECT_TRUE(onward.waitClosed(soon)) << way.why;
        ASSERT_EQ(onward.frames.size(), 1u) << way.why << ": answered with more than a decline";
        EXPECT_EQ(onward.frames.front(), "D\x02"s) << way.why;
        // The decline goes back; the inviter lets the relay go and sends it nothing.
        connection->send(peerFrame(onward.frames.front()));
        EXPECT_TRUE(waitUntil([&] { return connection->closed; }, soon)) << way.why;
        EXPECT_EQ(connection->frames.size(), 1u) << way.why;
    }
    EXPECT_TRUE(waitUntil([&] { return host.link.connected() == QStringList{QStringLiteral("ANNA")}; }, soon))
        << "only the phone itself, over its own connection";
    EXPECT_EQ(anna.count("CONNECTED 1 LAPTOP"), 1u) << lines(anna);
}

TEST(PeerJoin, APhoneTakesTheSessionClockOnlyFromAPeerThatProvedTheSecret) {
    // A stranger copies the tag and names a clock of its own, an hour ahead, that answers SNTP.
    const SessionDoc doc = sampleSession("DAY 1", 1, 1);
    SessionTimeServer strangeClock([] { return MasterClockEnvironment::system().systemNow() + 3600; });
    ASSERT_TRUE(strangeClock.listen());
    RawInvitee stranger(QStringLiteral("ZZ#BAD0"), tagOf(doc.id, testSecret()), strangeClock.port());
    ASSERT_TRUE(stranger.ready());
    PhoneProcess anna(lab(), 1, phoneArguments(doc.id, "anna"));
    ASSERT_TRUE(anna.waitForLine("SEEN ZZ#BAD0 " + tagOf(doc.id, testSecret()).toStdString(), soon));

    // The laptop comes later; its clock, the one the phone has proved, is taken.
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"), {}, [] { return MasterClockEnvironment::system().systemNow(); });
    host.doc = doc;
    host.start();
    ASSERT_TRUE(anna.waitForLine("CONNECTED 1 LAPTOP", soon));
    ASSERT_TRUE(anna.waitForLine("CLOCK ", soon)) << lines(anna);
    const std::string strangePort = ":" + std::to_string(strangeClock.port());
    for (const std::string& line : anna.lines())
        if (line.starts_with("CLOCK")) {
            EXPECT_FALSE(line.ends_with(strangePort)) << "the stranger's clock was taken: " << line;
        }
}

// One resolved service as `avahi-browse --parsable` prints it: its "n" and "s" entries and the line.
struct Browsed {
    std::string name;
    std::optional<std::string> session;
    std::string line;
};

std::optional<std::string> entry(const std::string& line, const std::string& key) {
    const size_t at = line.find("\"" + key + "=");
    if (at == std::string::npos) return std::nullopt;
    const size_t begin = at + key.size() + 2;
    return line.substr(begin, line.find('"', begin) - begin);
}

std::vector<Browsed> browsed(const std::string& output) {
    std::vector<Browsed> out;
    for (size_t at = 0; at < output.size();) {
        const size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("=")) out.push_back({entry(line, "n").value_or(""), entry(line, "s"), line});
    }
    return out;
}

TEST(PeerJoin, AnnouncementsCarryTheTagAndNeverTheSessionIdOrTheSecret) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    PhoneProcess zed(lab(), 1, phoneArguments(host.doc->id, "zed", {"--device", "2ED00000-0000-4000-8000-000000000001"}));
    ASSERT_TRUE(zed.waitForLine("CONNECTED 1 LAPTOP", soon)) << "both are announced and found";

    // What anyone on the network reads, with Avahi's own browser rather than ours: every resolved
    // service of the type and its whole TXT record. Avahi may still hold those of earlier tests.
    const std::string id = host.doc->id.string();
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string tag = tagOf(host.doc->id, host.secret).toStdString();
    std::string seen;
    auto announced = [&](const std::string& name) {
        const std::vector<Browsed> all = browsed(seen);
        return std::any_of(all.begin(), all.end(), [&](const Browsed& b) { return b.name == name && b.session == tag; });
    };
    auto resolvedBoth = [&] {
        QProcess browse;
        lab().place(browse, 0);
        browse.start(QStringLiteral("avahi-browse"), {"--resolve", "--parsable", "--terminate", "--no-db-lookup",
                                                      "_tallyhive._tcp"});
        if (!browse.waitForFinished(soon)) return false;
        seen = browse.readAllStandardOutput().toStdString();
        return announced("LAPTOP#1A2B") && announced("ZED#2ED0");
    };
    ASSERT_TRUE(waitUntil(resolvedBoth, soon)) << "avahi-browse (avahi-utils) saw:\n" << seen;
    for (const Browsed& service : browsed(seen)) {
        ASSERT_TRUE(service.session) << service.line;
        EXPECT_EQ(service.session->size(), 22u) << "a tag, not an id: " << service.line;
        EXPECT_TRUE(std::all_of(service.session->begin(), service.session->end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_';
        })) << service.line;
    }
    for (const std::string& secretOrId : {id, lower, host.secret.text()})
        EXPECT_EQ(seen.find(secretOrId), std::string::npos) << secretOrId << " is announced:\n" << seen;
}

TEST(PeerJoin, APhoneWithALinkFromBeforeSecretsIsToldToScanAgain) {
    SessionLink old(sampleSession("DAY 1", 1, 1));
    ASSERT_FALSE(old.secret);
    PhoneProcess phone(lab(), 1, {"--join", QString::fromStdString(old.url()), "--operator", "anna"});
    ASSERT_TRUE(phone.waitForExit(soon));
    EXPECT_EQ(phone.exitCode(), 2);
    const std::string said = phone.errors();
    EXPECT_NE(said.find("Scan the code on the laptop again"), std::string::npos) << said;
    EXPECT_TRUE(phone.lines().empty()) << "it joins nothing";
}

}  // namespace
}  // namespace tallyhive::lab
