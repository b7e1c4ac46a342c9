#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "session/session_doc.h"
#include "session_fixtures.h"

namespace tallyhive {
namespace {

// Combining as the rules read, step by step, with no care for speed: what merge must equal.
void mergeAsWritten(SessionDoc& mine, const SessionDoc& other) {
    if (other.id != mine.id) return;
    for (const Camera& camera : other.cameras) {
        // Searches afresh for each record and stops at the first match, so a camera that other
        // lists twice meets the record this loop has just added. With equal times the record
        // already here stays.
        auto found = std::find_if(mine.cameras.begin(), mine.cameras.end(), [&](const Camera& c) { return c.id == camera.id; });
        if (found == mine.cameras.end())
            mine.cameras.push_back(camera);
        else if (found->updatedAt < camera.updatedAt)
            *found = camera;
    }
    // The ids are collected before anything is added, which is why repeats within other need their
    // own check against fresh.
    std::vector<Uuid> known;
    for (const SyncEvent& event : mine.events) known.push_back(event.id);
    std::vector<SyncEvent> fresh;
    for (const SyncEvent& event : other.events) {
        bool seen = std::find(known.begin(), known.end(), event.id) != known.end();
        bool repeated = std::any_of(fresh.begin(), fresh.end(), [&](const SyncEvent& f) { return f.id == event.id; });
        if (!seen && !repeated) fresh.push_back(event);
    }
    // Without a new event even an unsorted log keeps its order; one new event sorts the whole
    // list.
    if (!fresh.empty()) {
        mine.events.insert(mine.events.end(), fresh.begin(), fresh.end());
        std::stable_sort(mine.events.begin(), mine.events.end(), [](const SyncEvent& a, const SyncEvent& b) {
            if (a.at != b.at) return a.at < b.at;
            return a.id.string() < b.id.string();
        });
    }
    // The later end wins and a missing one never erases an end: 100 and 200 give 200, 100 and none
    // give 100.
    if (other.endedAt && (!mine.endedAt || *mine.endedAt < *other.endedAt)) mine.endedAt = other.endedAt;
    if (other.endedForAll && (!mine.endedForAll || *mine.endedForAll < *other.endedForAll))
        mine.endedForAll = other.endedForAll;
    if (!mine.ownerID) mine.ownerID = other.ownerID;
}

// The id is fixed, so two calls give logs of the same session that merge will combine; a test for
// another session must change it.
SessionDoc session() {
    SessionDoc doc;
    doc.id = numberedId(1000);
    doc.name = "Shoot";
    doc.startedAt = 1000;
    return doc;
}

Camera camera(unsigned n, const char* name, double updatedAt) {
    Camera c;
    c.id = numberedId(n);
    c.name = name;
    c.updatedAt = updatedAt;
    return c;
}

// The same n gives the same id, so two calls with one number and different times make two versions
// of one event.
SyncEvent event(unsigned n, double at, SyncEvent::Kind kind = SyncEvent::Kind::marker) {
    SyncEvent e;
    e.id = numberedId(n);
    e.at = at;
    e.kind = kind;
    return e;
}

std::vector<unsigned> eventNumbers(const SessionDoc& doc) {
    std::vector<unsigned> numbers;
    // Reads the number back from the last two id bytes, high byte first: 1 and 44 give 300.
    // Numbers above 65535 would not come back whole.
    for (const SyncEvent& e : doc.events) numbers.push_back(e.id.bytes[14] * 256u + e.id.bytes[15]);
    return numbers;
}

TEST(Merge, LogIntoItselfOrTwiceChangesNothing) {
    SessionFamily family(1);
    SessionDoc doc = family.log();
    SessionDoc before = doc;
    // Source and target are one object here, so merge must cope with reading the lists it may be
    // changing.
    doc.merge(doc);
    EXPECT_EQ(doc, before);
    EXPECT_TRUE(doc.covers(doc));
    doc.mergeLive(doc);
    EXPECT_EQ(doc, before);

    SessionDoc other = family.log();
    doc.merge(other);
    SessionDoc once = doc;
    doc.merge(other);
    EXPECT_EQ(doc, once);
    EXPECT_TRUE(doc.covers(other));
}

// The rule compares each record with this log's first record of that camera, so a log that lists a
// camera twice takes the newer record into the first place once, and then no more.
TEST(Merge, CameraListedTwiceSettlesAfterOneMerge) {
    SessionDoc doc = session();
    doc.cameras = {camera(1, "OLD", 0), camera(1, "NEW", 5)};
    SessionDoc copy = doc, self = doc;
    // The incoming record with time 5 is compared with the first one here, with time 0, so even an
    // identical log counts as news.
    EXPECT_FALSE(doc.covers(copy));
    EXPECT_FALSE(doc.covers(doc));
    copy.merge(doc);
    self.merge(self);
    EXPECT_EQ(self, copy);  // merging itself is merging an identical log
    ASSERT_EQ(copy.cameras.size(), 2u);
    EXPECT_EQ(copy.cameras[0].name, "NEW");
    EXPECT_EQ(copy.cameras[1].name, "NEW");
    // The first record now has time 5 as well, and a tie is not news.
    EXPECT_TRUE(copy.covers(doc));
    SessionDoc again = copy;
    again.merge(doc);
    EXPECT_EQ(again, copy);
}

TEST(Merge, LogOfAnotherSessionChangesNothing) {
    SessionDoc mine = session(), other = session();
    other.id = numberedId(2000);
    // The other log has an end, an owner, a camera and an event that this one lacks, so a merge
    // that ignored the session id would show.
    other.endedAt = 5;
    other.endedForAll = 6;
    other.ownerID = "PHONE";
    other.cameras = {camera(1, "A", 1)};
    other.events = {event(1, 10)};
    SessionDoc before = mine;
    mine.merge(other);
    EXPECT_EQ(mine, before);
    mine.mergeLive(other);
    EXPECT_EQ(mine, before);
    EXPECT_TRUE(mine.covers(other));
}

TEST(Merge, CameraRecordsNewestWinsTiesKeepThisLogs) {
    SessionDoc mine = session(), other = session();
    mine.cameras = {camera(1, "A", 5), camera(2, "B", 5), camera(3, "C", 5)};
    Camera newer = camera(2, "B ROLL", 6);
    newer.removed = true;  // a removal travels like any newer record
    // Listed in another order than this log's, with the new camera first, so records have to be
    // matched by id and not by position.
    other.cameras = {camera(4, "D", 0), camera(1, "A TIED", 5), newer, camera(3, "C OLD", 4)};
    mine.merge(other);
    ASSERT_EQ(mine.cameras.size(), 4u);
    EXPECT_EQ(mine.cameras[0].name, "A");  // tie: this log's record stays
    EXPECT_EQ(mine.cameras[1], newer);     // replaced whole, in its place
    EXPECT_EQ(mine.cameras[2].name, "C");
    EXPECT_EQ(mine.cameras[3].name, "D");  // new cameras go to the end
    // Four records but three active cameras: B's newer record marks it removed, and the record
    // itself stays in the list.
    EXPECT_EQ(mine.activeCameras().size(), 3u);
}

TEST(Merge, SharedEventKeepsThisLogsContents) {
    SessionDoc mine = session(), other = session();
    mine.events = {event(1, 10)};
    mine.events[0].label = "mine";
    // Event 1 comes with another time and label, and event 2 is new so that the merge has
    // something to add. Had time 99 been taken over, event 1 would sort behind event 2.
    other.events = {event(1, 99), event(2, 20)};
    other.events[0].label = "theirs";
    mine.merge(other);
    ASSERT_EQ(mine.events.size(), 2u);
    EXPECT_EQ(mine.events[0].label, "mine");
    EXPECT_EQ(mine.events[0].at, 10);
}

TEST(Merge, NewEventsAtOneTimeAreOrderedByIdText) {
    SessionDoc mine = session(), other = session();
    mine.events = {event(5, 10)};
    // 9, 2 and 7 are new and 5 is shared. Since the times are equal the id alone decides, and the
    // event already here is sorted in among the new ones.
    other.events = {event(9, 10), event(2, 10), event(7, 10), event(5, 10)};
    mine.merge(other);
    EXPECT_EQ(eventNumbers(mine), (std::vector<unsigned>{2, 5, 7, 9}));
}

TEST(Merge, IdOrderIsTheOrderOfTheText) {
    // 'A' sorts after '9' in the text, and so must the byte 0xA0 after 0x9F.
    SessionDoc mine = session(), other = session();
    SyncEvent a = event(0, 10), b = event(0, 10);
    a.id = uuidOf("9FFFFFFF-0000-0000-0000-000000000000");
    b.id = uuidOf("A0000000-0000-0000-0000-000000000000");
    // Handed over in the wrong order, so that keeping the order of arrival would fail the test.
    other.events = {b, a};
    mine.merge(other);
    EXPECT_EQ(mine.events[0].id, a.id);
}

TEST(Merge, NothingNewLeavesEvenAnUnsortedOrderAlone) {
    SessionDoc mine = session(), other = session();
    mine.events = {event(3, 30), event(1, 10), event(2, 20)};
    // Both ids are known, so nothing is added and the sort must not run; sorting would give 1, 2,
    // 3.
    other.events = {event(2, 20), event(1, 10)};
    mine.merge(other);
    EXPECT_EQ(eventNumbers(mine), (std::vector<unsigned>{3, 1, 2}));
}

TEST(Merge, SomethingNewSortsTheWholeStably) {
    SessionDoc mine = session(), other = session();
    // This log is unsorted and holds one id twice; the sort is stable, so the twins keep their order.
    mine.events = {event(3, 30), event(1, 10), event(3, 30), event(2, 20)};
    mine.events[2].label = "twin";
    other.events = {event(4, 15), event(4, 16), event(5, 5)};  // their own repeat arrives once
    mine.merge(other);
    // By time: 5 at 5, 1 at 10, 4 at 15, 2 at 20, then both copies of 3 at 30. The second event 4,
    // at 16, is dropped because its id has already arrived.
    EXPECT_EQ(eventNumbers(mine), (std::vector<unsigned>{5, 1, 4, 2, 3, 3}));
    EXPECT_EQ(mine.events[2].at, 15);
    EXPECT_FALSE(mine.events[4].label);
    EXPECT_EQ(mine.events[5].label, "twin");
}

TEST(Merge, SharedIdAtAnotherTimeIsStillTheSameEvent) {
    SessionDoc mine = session(), other = session();
    mine.events = {event(1, 10), event(2, 20), event(3, 30)};
    // Only event 4 is new. Events 1 and 2 sit at other times and places than in this log, so a
    // merge that walked both lists by time and compared neighbours would take them for new.
    other.events = {event(2, 5), event(3, 30), event(4, 40), event(1, 45)};
    mine.merge(other);
    EXPECT_EQ(eventNumbers(mine), (std::vector<unsigned>{1, 2, 3, 4}));
    EXPECT_EQ(mine.events[1].at, 20);
}

TEST(Merge, TimesThatAreNotNumbersSortLastWithoutHarm) {
    SessionDoc mine = session(), other = session();
    mine.events = {event(1, 10)};
    // NaN is neither less than nor equal to a number, so comparing with a plain < gives std's
    // sorts no valid order. The numbers must come first, 2 at 5 and 1 at 10, and then 3 before 4.
    other.events = {event(3, std::nan("")), event(2, 5), event(4, std::nan(""))};
    mine.merge(other);
    EXPECT_EQ(eventNumbers(mine), (std::vector<unsigned>{2, 1, 3, 4}));
}

TEST(Merge, EndTimesTakeTheLaterButALiveHostKeepsItsOwn) {
    struct Row {
        std::optional<double> mine, theirs, merged;
    };
    const Row rows[] = {
        {100, 50, 100}, {100, 200, 200}, {std::nullopt, 50, 50}, {100, std::nullopt, 100}, {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SessionDoc mine = session(), other = session();
        mine.endedAt = row.mine;
        other.endedAt = row.theirs;
        SessionDoc merged = mine, live = mine;
        merged.merge(other);
        live.mergeLive(other);
        EXPECT_EQ(merged.endedAt, row.merged);
        // A live host keeps its own value in each row, also when it has none and the other log
        // brings 50.
        EXPECT_EQ(live.endedAt, row.mine);
        EXPECT_TRUE(mine.covers(other));  // the end alone is nothing new to a live host

        // endedForAll follows the same rule, live or not.
        mine = session();
        // Both logs start afresh so that the ends set above play no part in this half.
        other = session();
        mine.endedForAll = row.mine;
        other.endedForAll = row.theirs;
        merged = mine;
        live = mine;
        merged.merge(other);
        live.mergeLive(other);
        EXPECT_EQ(merged.endedForAll, row.merged);
        EXPECT_EQ(live.endedForAll, row.merged);
        // It is news exactly when the merge would change the value: 200 against 100 is, 50 against
        // 100 is not.
        EXPECT_EQ(mine.covers(other), row.merged == row.mine);
    }
}

TEST(Merge, OwnerIsTakenOnlyWhenThisLogHasNone) {
    struct Row {
        std::optional<std::string> mine, theirs, merged;
    };
    const Row rows[] = {{std::nullopt, "B", "B"}, {"A", "B", "A"}, {"A", std::nullopt, "A"}, {std::nullopt, std::nullopt, std::nullopt}};
    for (const Row& row : rows) {
        SessionDoc mine = session(), other = session();
        mine.ownerID = row.mine;
        other.ownerID = row.theirs;
        // Asked before the merge, which may fill in the owner and so change the answer.
        EXPECT_EQ(mine.covers(other), row.merged == row.mine);
        mine.merge(other);
        EXPECT_EQ(mine.ownerID, row.merged);
    }
}

TEST(Merge, FirstOpenedLogKeepsNameRateStartAndZone) {
    SessionDoc mine = session(), other = session();
    mine.zone = 3600;
    other.name = "Other";
    other.fps = {30, true};
    other.startedAt = 1;
    other.zone = -3600;
    SessionDoc before = mine;
    mine.merge(other);
    EXPECT_EQ(mine, before);
    // A different name, rate, start or zone is not news either, since merging would not take it
    // over.
    EXPECT_TRUE(before.covers(other));
}

TEST(Merge, CoversSeesEachKindOfNews) {
    SessionDoc host = session();
    host.cameras = {camera(1, "A", 5)};
    host.events = {event(1, 10), event(2, 20)};
    host.endedAt = 30;

    SessionDoc same = host;
    std::reverse(same.events.begin(), same.events.end());
    // After the reversal this drops event 1 and leaves event 2 alone: a log that lacks something
    // has no news for the host.
    same.events.pop_back();
    same.cameras[0].name = "older";
    // Time 4 is older than the host's 5, so the changed name does not count.
    same.cameras[0].updatedAt = 4;
    same.endedAt = 99;  // a phone's own end is not news to a live host
    EXPECT_TRUE(host.covers(same));

    SessionDoc newEvent = host;
    // From here each copy of the host's log gets one change, so a false answer can come from that
    // change alone. This event lies before the host's others in time but last in the list.
    newEvent.events.push_back(event(3, 5));
    EXPECT_FALSE(host.covers(newEvent));
    SessionDoc newCamera = host;
    newCamera.cameras.push_back(camera(2, "B", 0));
    EXPECT_FALSE(host.covers(newCamera));
    SessionDoc newerCamera = host;
    newerCamera.cameras[0].updatedAt = 6;
    EXPECT_FALSE(host.covers(newerCamera));
    SessionDoc endedForAll = host;
    endedForAll.endedForAll = 40;
    EXPECT_FALSE(host.covers(endedForAll));
}

// What a phone sends back to the host: the host's own log, partly and in its own order, with older
// camera records and its own end, and now and then one piece of news.
SessionDoc echo(const SessionDoc& host, SessionFamily& family, bool news) {
    SessionDoc doc = host;
    doc.events.clear();
    for (const SyncEvent& e : host.events)
        if (family.pick(3)) doc.events.push_back(e);
    if (family.pick(2)) std::reverse(doc.events.begin(), doc.events.end());
    // Lowering the time makes the record lose against the host's, so it must not count as news.
    for (Camera& c : doc.cameras)
        if (family.pick(2)) c.updatedAt -= 1;
    if (family.pick(2) && !doc.cameras.empty()) doc.cameras.pop_back();
    doc.endedAt = family.pick(2) ? std::optional<double>(1700009999) : std::nullopt;
    if (!news) return doc;
    // The change is not news in each case: without cameras, or with an owner already set, the log
    // stays as it was. The caller therefore compares covers with what mergeLive really did and
    // does not rely on the flag.
    switch (family.pick(5)) {
        case 0: doc.events.insert(doc.events.begin(), event(60000, 1700000001)); break;
        case 1: doc.cameras.push_back(camera(60001, "NEW", 0)); break;
        case 2:
            // Cameras were dropped from the end, so index 0 is the same camera in both logs.
            // Starting from the host's time makes up for the step back above.
            if (!doc.cameras.empty()) doc.cameras[0].updatedAt = host.cameras[0].updatedAt + 1;
            break;
        case 3: doc.endedForAll = host.endedForAll.value_or(1700000000) + 1; break;
        default: doc.ownerID = host.ownerID ? *host.ownerID : "NEW OWNER";  // news only when the host had none
    }
    return doc;
}

// Ids alone, without order or contents, so that logs merged in different orders can be compared.
std::set<Uuid> idsOf(const SessionDoc& doc) {
    std::set<Uuid> ids;
    for (const SyncEvent& e : doc.events) ids.insert(e.id);
    for (const Camera& c : doc.cameras) ids.insert(c.id);
    return ids;
}

// Laws on generated logs of one session, checked against combining as the rules read.
TEST(Merge, LawsOnGeneratedLogs) {
    int covered = 0, notCovered = 0;
    for (uint64_t seed = 0; seed < 400; ++seed) {
        // The arguments vary with the seed: the second runs from 1 to 5, the third is 0 for each
        // seventh seed and otherwise 10 to 59. Seed 13 gives 4 and 23.
        SessionFamily family(seed, 1 + seed % 5, seed % 7 == 0 ? 0 : 10 + seed % 50);
        SessionDoc mine = family.log();
        // Of four seeds in a row one takes a second log, one a stranger and two an echo. The echo
        // carries news in the upper half of each eight: seed 10 gives a plain one, seed 14 one
        // with news.
        SessionDoc other = seed % 4 == 0 ? family.log() : seed % 4 == 1 ? family.stranger() : echo(mine, family, seed % 8 >= 4);

        SessionDoc live = mine;
        live.mergeLive(other);
        bool unchanged = live == mine;
        // covers has to be false exactly when mergeLive changes something: a wrong true would lose
        // news, a wrong false would report some where there is none.
        ASSERT_EQ(mine.covers(other), unchanged) << seed;
        (unchanged ? covered : notCovered)++;

        SessionDoc merged = mine, reference = mine;
        merged.merge(other);
        mergeAsWritten(reference, other);
        ASSERT_EQ(merged, reference) << seed;
        SessionDoc liveReference = mine;
        mergeAsWritten(liveReference, other);
        // Live merging differs from the plain rules in the end time alone, so the reference gets
        // the host's own end back.
        liveReference.endedAt = mine.endedAt;
        ASSERT_EQ(live, liveReference) << seed;

        // Again changes nothing, and the host then covers what it merged.
        SessionDoc twice = merged;
        twice.merge(other);
        EXPECT_EQ(twice, merged) << seed;
        EXPECT_TRUE(live.covers(other)) << seed;

        // Each event once (the generated logs repeat none), sorted whenever something was added.
        std::set<Uuid> ids;
        for (const SyncEvent& e : merged.events) EXPECT_TRUE(ids.insert(e.id).second) << seed;
        // A longer list means something was added, and that is when the order is promised;
        // otherwise the log's own order stays.
        if (merged.events.size() > mine.events.size()) {
            EXPECT_TRUE(std::is_sorted(merged.events.begin(), merged.events.end(), eventBefore)) << seed;
        }

        // Logs that arrive in any order end up with the same events.
        SessionDoc third = family.log(), ab = mine, ba = mine;
        ab.merge(other);
        ab.merge(third);
        ba.merge(third);
        ba.merge(other);
        // Contents may depend on the order of merging, because a shared event keeps the version
        // that came first, so the ids are compared.
        EXPECT_EQ(idsOf(ab), idsOf(ba)) << seed;

        // A merged log must survive being written and read back without any change.
        EXPECT_EQ(SessionDoc::decode(merged.encoded()), merged) << seed;
    }
    // Both answers came up often enough to mean something.
    EXPECT_GT(covered, 40);
    EXPECT_GT(notCovered, 40);
}

}  // namespace
}  // namespace tallyhive

namespace tallyhive {
namespace {

// A note that a phone's final log never reached the laptop stays true of that laptop's log: merging
// keeps every phone once, whoever's log brings it, and a log that brings a new one is news.
TEST(Merge, MissingLogsAreKeptOncePerPhone) {
    SessionDoc laptop = SessionDoc::create("DAY 1", FrameRate::pal, 1700000000);
    SessionDoc other = laptop;
    const MissingLog anna{"ANNA", "1A2B", false, 1700000100};
    const MissingLog page{"PAGE", "0B7E6D9A-5C4F-4E21-9A3B-2D1C0F9E8D7A", true, 1700000101};
    laptop.missingLogs = {anna};
    other.missingLogs = {MissingLog{"ANNA", "1A2B", false, 1700000200}, page};
    EXPECT_FALSE(laptop.covers(other)) << "the page phone is news";
    EXPECT_TRUE(other.covers(laptop)) << "the same phone given up later is not";
    laptop.merge(other);
    EXPECT_EQ(laptop.missingLogs, (std::vector<MissingLog>{anna, page})) << "first time kept";
    laptop.merge(other);
    EXPECT_EQ(laptop.missingLogs.size(), 2u);
    EXPECT_TRUE(laptop.covers(other));

    const std::vector<std::string> lines = laptop.missingLogReport();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("did not get the final log of ANNA"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("the log its Tallyhive app keeps"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("DOWNLOAD LOG on the phone page"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace tallyhive
