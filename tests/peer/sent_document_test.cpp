// Sending only what the peers lack: a receiver that combines the whole document and then every part
// holds what the whole documents would have given it.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "live/final_log.h"
#include "live/sent_document.h"

#include <functional>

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

namespace tallyhive {
namespace {

// What a receiver of everything sent holds by content: events by id, cameras by a record at least
// as new; the header is never asked.
TEST(SentDocument, HoldsWhatWasSentByContent) {
    SentDocument sent;
    SessionDoc doc = session();
    EXPECT_FALSE(sent.holds(doc));
    sent.sent(doc);
    EXPECT_TRUE(sent.holds(doc));
    SessionDoc header = doc.header();
    header.endedAt = 1700000100;
    EXPECT_TRUE(sent.holds(header)) << "a new header alone owes nothing";
    SessionDoc newer = doc;
    newer.cameras[0].updatedAt += 1;
    EXPECT_FALSE(sent.holds(newer)) << "a newer record of the camera";
    newer = doc;
    newer.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, 1700000020, doc.cameras[0].id));
    EXPECT_FALSE(sent.holds(newer)) << "an event not sent";
}

// A phone's final log through its stages, as the phone's documents are handed over in whatever order
// their decoding finishes.
TEST(FinalLog, IsDeliveredOnlyOnceTheEndedLogAndAllBeforeItAreInAndSentOn) {
    const SessionDoc doc = session();
    SessionDoc ended = doc.header();
    ended.endedAt = 1700000100;
    SessionDoc otherSession = ended;
    otherSession.id = Uuid::random();
    const auto yes = [] { return true; };
    const auto no = [] { return false; };
    using Stage = FinalLog::Stage;

    struct Case {
        const char* why;
        bool relays;
        std::vector<std::pair<const SessionDoc*, int>> handed;  // documents handed over, with those still decoding
        std::function<bool()> caughtUp;
        Stage stage;
    };
    const Case cases[] = {
        {"a part of the log is not the end", true, {{&doc, 0}}, yes, Stage::awaited},
        {"another session's end is not this one's", true, {{&otherSession, 0}}, yes, Stage::awaited},
        {"a phone: the ended log alone delivers", false, {{&ended, 0}}, no, Stage::delivered},
        {"the laptop: delivered once all it holds is sent on", true, {{&ended, 0}}, yes, Stage::delivered},
        {"the laptop: what it took is not all sent on yet", true, {{&ended, 0}}, no, Stage::acknowledging},
        {"the end came first, a long part is still decoding", true, {{&ended, 1}}, yes, Stage::awaited},
        {"...and then that part is handed over", true, {{&ended, 1}, {&doc, 0}}, yes, Stage::delivered},
        {"a part that did not decode still counts as handed over", true, {{&ended, 1}, {nullptr, 0}}, yes, Stage::delivered},
    };
    for (const Case& c : cases) {
        FinalLog final(c.relays);
        for (const auto& [handed, decoding] : c.handed)
            final.received(handed ? *handed : SessionDoc{}, doc.id, decoding, c.caughtUp);
        EXPECT_EQ(final.stage(), c.stage) << c.why;
    }

    FinalLog final(true);
    final.received(ended, doc.id, 0, no);
    final.check(false);
    EXPECT_EQ(final.stage(), Stage::acknowledging);
    final.check(true);
    EXPECT_EQ(final.stage(), Stage::delivered);
    final.giveUp();
    EXPECT_EQ(final.stage(), Stage::delivered) << "a delivered log stays so";
    FinalLog waiting(true);
    waiting.giveUp();
    EXPECT_EQ(waiting.stage(), Stage::missing);
    waiting.received(ended, doc.id, 0, yes);
    EXPECT_EQ(waiting.stage(), Stage::missing) << "too late: the laptop said it is missing";
}

}  // namespace
}  // namespace tallyhive
