/*
 * Checks that one PhoneLinks, built over two recording links, behaves as a single link. Calls made
 * on it must reach both links, and what either link receives, lists or finishes must come back
 * through it. The recording links stand in for real connections: a test makes them deliver,
 * connect or finish closing by hand, so the order of events is exact and no network or waiting is
 * involved.
 */
#include "live/phone_links.h"

#include "support/recording_phone_link.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <vector>

namespace tallyhive {
namespace {

SessionDoc sessionNamed(const std::string& name) {
    return SessionDoc::create(name, FrameRate{25, false}, 1'800'000'000);
}

// The order of members matters: phones is given the addresses of the two links, so they are
// declared before it, which builds them first and destroys them last.
struct TwoLinks {
    RecordingPhoneLink browsers, peers;
    PhoneLinks phones{{&browsers, &peers}};
};

TEST(PhoneLinks, StartStopAndBroadcastReachEveryLink) {
    TwoLinks links;
    const SessionDoc doc = sessionNamed("DAY 1");
    // The lambda holds doc by reference and is called later through current(), so doc has to
    // outlive the links' use of it.
    links.phones.start(doc.id, JoinSecret::make(), [&doc] { return std::optional<SessionDoc>(doc); });
    for (RecordingPhoneLink* link : {&links.browsers, &links.peers}) {
        EXPECT_TRUE(link->running);
        EXPECT_EQ(link->started, doc.id);
        EXPECT_EQ(link->current(), doc) << "each hands its phones the document of the moment";
    }
    links.phones.broadcast(doc);
    links.phones.stop();
    for (RecordingPhoneLink* link : {&links.browsers, &links.peers}) {
        EXPECT_FALSE(link->running);
        // A list of exactly one document shows that the broadcast reached the link once and that
        // stopping sent nothing more.
        EXPECT_EQ(link->broadcasts, std::vector<SessionDoc>{doc});
    }
}

TEST(PhoneLinks, DeliversWhatEveryLinkReceives) {
    TwoLinks links;
    std::vector<std::string> received;
    // The lambda writes into a local vector, and the links deliver within the call, so the order
    // of names is the order of the deliver calls.
    QObject::connect(&links.phones, &PhoneLink::received,
                     [&](const SessionDoc& doc) { received.push_back(doc.name); });
    links.browsers.deliver(sessionNamed("FROM A PAGE"));
    links.peers.deliver(sessionNamed("FROM A PEER"));
    links.browsers.deliver(sessionNamed("AGAIN FROM A PAGE"));
    EXPECT_EQ(received, (std::vector<std::string>{"FROM A PAGE", "FROM A PEER", "AGAIN FROM A PAGE"}));
}

// Each step: which link lists whom now, and the composite's list after it.
struct ConnectStep {
    const char* why;
    bool browsers;  // the link that changes
    QStringList listed;
    QStringList expected;
};

// The steps build on each other over one pair of links, so a row can't be moved or removed alone.
// After four rows the list is ANNA, ZED, MIA, MIA; when the browsers then list only MIA, ANNA goes
// and the other three keep their order. When ANNA returns she is put last, not in her old place.
TEST(PhoneLinks, ListsEveryPhoneOnceInTheOrderTheyConnected) {
    const ConnectStep steps[] = {
        {"a browser phone first", true, {"ANNA"}, {"ANNA"}},
        {"then a peer", false, {"ZED"}, {"ANNA", "ZED"}},
        {"a second browser goes after the peer that came before it",
         true,
         {"ANNA", "MIA"},
         {"ANNA", "ZED", "MIA"}},
        {"the same name on the other link is another phone",
         false,
         {"ZED", "MIA"},
         {"ANNA", "ZED", "MIA", "MIA"}},
        {"one leaves, the rest keep their places", true, {"MIA"}, {"ZED", "MIA", "MIA"}},
        {"coming back is connecting anew: last", true, {"MIA", "ANNA"}, {"ZED", "MIA", "MIA", "ANNA"}},
        {"of two namesakes on one link, one leaves", false, {"MIA"}, {"MIA", "MIA", "ANNA"}},
        {"a link that drops every phone", false, {}, {"MIA", "ANNA"}},
    };
    TwoLinks links;
    QSignalSpy changes(&links.phones, &PhoneLink::changed);
    int expectedChanges = 0;
    for (const ConnectStep& step : steps) {
        (step.browsers ? links.browsers : links.peers).connect(step.listed);
        EXPECT_EQ(links.phones.connected(), step.expected) << step.why;
        // Counted up on each step, so a step that signals twice fails just as one that does not
        // signal.
        EXPECT_EQ(changes.count(), ++expectedChanges) << step.why;
    }
    // A link that says it changed while its list did not changes nothing here.
    emit links.peers.changed();
    EXPECT_EQ(changes.count(), expectedChanges);
}

TEST(PhoneLinks, ClosingIsDoneOnceTheLastLinkHasClosed) {
    TwoLinks links;
    int done = 0;
    // The callback belongs to the composite and must run once, not once for each link. The peers
    // finish first here, which leaves the count at 0 until the browsers finish too.
    links.phones.closeGracefully(5000, [&done] { ++done; });
    EXPECT_EQ(links.browsers.closingWithin, 5000);
    EXPECT_EQ(links.peers.closingWithin, 5000);
    links.peers.finishClosing();
    EXPECT_EQ(done, 0) << "the browsers are still saying goodbye";
    links.browsers.finishClosing();
    EXPECT_EQ(done, 1);

    // With no links there is nobody to report the end later, so the callback has to run inside the
    // call itself; otherwise a caller would wait forever.
    PhoneLinks none({});
    bool closed = false;
    none.closeGracefully(5000, [&closed] { closed = true; });
    EXPECT_TRUE(closed) << "nothing to close is closed at once";
    EXPECT_TRUE(none.connected().isEmpty());
}

}  // namespace
}  // namespace tallyhive
