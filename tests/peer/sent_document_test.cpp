// Sending only what the peers lack: a receiver that combines the whole document and then every part
// holds what the whole documents would have given it.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "live/sent_document.h"

namespace tallyhive {
namespace {

SessionDoc session() {
    SessionDoc doc = SessionDoc::create("DAY 1", FrameRate::pal, 1700000000);
    doc.ownerID = "A1B2C3D4-0000-4000-8000-000000000001";
    doc.cameras.push_back(Camera::create("CAM A", Camera::Link::bluetooth));
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, 1700000010, doc.cameras[0].id));
    return doc;
}

TEST(SentDocument, TheFirstRestIsTheWholeDocument) {
    SentDocument sent;
    const SessionDoc doc = session();
    std::optional<SessionDoc> rest = sent.rest(doc);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, doc);
}

TEST(SentDocument, ARestCarriesTheWholeHeaderAndOnlyWhatIsNew) {
    SentDocument sent;
    SessionDoc doc = session();
    sent.sent(doc);
    EXPECT_FALSE(sent.rest(doc)) << "nothing new: nothing to send";

    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, 1700000020, std::nullopt, std::nullopt, "MARK 1"));
    std::optional<SessionDoc> rest = sent.rest(doc);
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->cameras.empty());
    ASSERT_EQ(rest->events.size(), 1u);
    EXPECT_EQ(rest->events[0], doc.events.back());
    SessionDoc header = doc;
    header.cameras.clear();
    header.events.clear();
    SessionDoc restHeader = *rest;
    restHeader.cameras.clear();
    restHeader.events.clear();
    EXPECT_EQ(restHeader, header);
    EXPECT_EQ(SessionDoc::decode(rest->encoded()), *rest) << "a part is a session document";
    sent.sent(*rest);

    // A changed header alone is worth sending: the end for everyone is one.
    doc.endedForAll = 1700000030;
    rest = sent.rest(doc);
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->cameras.empty());
    EXPECT_TRUE(rest->events.empty());
    EXPECT_EQ(rest->endedForAll, doc.endedForAll);
    sent.sent(*rest);

    // A camera record goes again when it changed, whatever changed in it.
    doc.cameras[0].note = "lens 35";
    rest = sent.rest(doc);
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->cameras.size(), 1u);
    EXPECT_EQ(rest->cameras[0].note, "lens 35");
}

TEST(SentDocument, AnotherSessionOrAClearedRecordGetsTheWholeDocument) {
    SentDocument sent;
    sent.sent(session());
    const SessionDoc other = session();
    EXPECT_EQ(sent.rest(other), other);
    sent.sent(other);
    sent.clear();
    EXPECT_EQ(sent.rest(other), other);
}

// A sender whose document grows in every way combining allows (events at any time, cameras new and
// renewed, ends), and receivers that join at random moments: whole at first, parts after.
TEST(SentDocument, WholeThenPartsCombineToWhatTheWholeWouldGive) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        SessionDoc doc = session();
        SentDocument sent;
        std::vector<SessionDoc> receivers;
        for (int step = 0; step < 60; ++step) {
            for (int n = static_cast<int>(random() % 4); n > 0; --n) {
                const Camera& camera = doc.cameras[random() % doc.cameras.size()];
                doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, 1700000000.0 + static_cast<double>(random() % 500),
                                                       camera.id, "10:00:00:00"));
            }
            sortEvents(doc.events);
            if (chance(15)) doc.cameras.push_back(Camera::create("CAM " + std::to_string(step), Camera::Link::wifi));
            if (chance(15)) {
                Camera& camera = doc.cameras[random() % doc.cameras.size()];
                camera.name += "'";
                camera.updatedAt += 1;
            }
            if (step == 50) doc.endedForAll = 1700000600;
            if (chance(10) || receivers.empty()) {
                // A peer connects and is handed the whole current document.
                receivers.push_back(doc);
                if (receivers.size() == 1) {
                    sent.clear();
                    sent.sent(doc);
                }
            }
            if (chance(70)) {
                if (std::optional<SessionDoc> rest = sent.rest(doc)) {
                    sent.sent(*rest);
                    for (SessionDoc& receiver : receivers) receiver.merge(SessionDoc::decode(rest->encoded()));
                }
            }
        }
        std::optional<SessionDoc> rest = sent.rest(doc);
        if (rest) {
            sent.sent(*rest);
            for (SessionDoc& receiver : receivers) receiver.merge(*rest);
        }
        EXPECT_FALSE(sent.rest(doc)) << "seed " << seed;
        for (const SessionDoc& receiver : receivers) ASSERT_EQ(receiver, doc) << "seed " << seed;
    }
}

}  // namespace
}  // namespace tallyhive
