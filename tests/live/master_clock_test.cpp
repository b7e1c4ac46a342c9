/*
 * Checks how a session's clock offset is measured from an SNTP server, stored, restored, retried
 * and refreshed. The fixture points the `clock.server` setting at a scripted responder and builds
 * the clock on an environment whose timers run only in advance(), so a test triggers retries and
 * refreshes itself while the network exchanges run in real time through the Qt event loop. A
 * typical test scripts the server, calls begin(), waits with waitSynced() or settleAfter() and
 * compares the clock with the settings. The tests share one settings store, so whatever needs an
 * empty one clears it first.
 */
#include "live/master_clock.h"
#include "live/sntp_check.h"

#include "chrony_server.h"
#include "fake_clock_environment.h"
#include "sntp_responder.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <vector>

namespace tallyhive {
namespace {

const Uuid sessionA = *Uuid::parse("0F0E0D0C-0B0A-4908-8706-050403020100");
const Uuid sessionB = *Uuid::parse("11111111-2222-4333-8444-555555555555");
// The texts expected under `clock.session`. They are compared exactly, so the letters have to be
// in upper case.
const QString textA = QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100");
const QString textB = QStringLiteral("11111111-2222-4333-8444-555555555555");

double realNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The tests plant and read the clock's stored state here, so both names must match the ones the
// clock itself uses.
QSettings store() { return QSettings(QStringLiteral("Tallyhive"), QStringLiteral("Tallyhive Desk")); }

// A server whose clock runs `seconds` before ours, taking `delayMs` to answer (and saying so in T3).
SntpResponder::Answer ahead(double seconds, int delayMs = 0) {
    // The time is read for each request, so every reply is ahead of the moment it was asked.
    // Because T3 is later than T2 by the delay, the wait cancels out: with 1.5 s and 100 ms the
    // server's times are 1.5 and 1.6 s after sending, the reply arrives 0.1 s after sending, and
    // (1.5 + (1.6 - 0.1)) / 2 is still 1.5.
    return [seconds, delayMs](int) -> std::optional<ScriptedReply> {
        double t = realNow() + seconds;
        return ScriptedReply{sntpReplyBytes(t, t + delayMs / 1000.0), delayMs};
    };
}

// No value means no reply. The request still counts, so settleAfter() works with a silent server
// too.
SntpResponder::Answer silent() {
    return [](int) -> std::optional<ScriptedReply> { return std::nullopt; };
}

class MasterClockTest : public testing::Test {
protected:
    void SetUp() override {
        // Clearing comes first, because the address that useServer() stores lives in the same
        // settings.
        store().clear();
        useServer(server);
        clock = std::make_unique<MasterClock>(env);
    }

    void useServer(const SntpResponder& responder) { store().setValue("clock.server", responder.address()); }

    // Waits for `n` requests and for the check that sent the last one to end, answered or timed out.
    void settleAfter(int n, const SntpResponder& responder) {
        // The responder's count runs on through a test and a check sends four requests, so callers
        // pass the running total: 4 after the first check, 8 after the second.
        ASSERT_TRUE(QTest::qWaitFor([&] { return responder.requests() >= n; }, 10000))
            << "only " << responder.requests() << " of " << n << " requests";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !checking(); }, 10000)) << "the check never ended";
        // The first wait is content with more than n requests; this catches a surplus once the
        // check has ended.
        EXPECT_EQ(responder.requests(), n);
    }

    // A check of the server is under way. Checks start on the call that asks for them (begin, or a
    // timer the test runs with advance), so right after such a call this tells whether one was asked.
    bool checking() const { return !clock->findChildren<SntpCheck*>().isEmpty(); }

    // qWaitFor() runs the event loop while it waits, which the sockets need to deliver the
    // replies; a plain sleep would not do.
    bool waitSynced(int ms = 5000) {
        return QTest::qWaitFor([&] { return clock->synced(); }, ms);
    }

    // Declared before the clock, so that it is destroyed after it: the clock keeps using the
    // environment it was built on.
    FakeClockEnvironment env;
    SntpResponder server;
    std::unique_ptr<MasterClock> clock;
};

TEST_F(MasterClockTest, RunsUncorrectedBeforeTheFirstSession) {
    EXPECT_EQ(clock->offset(), 0);
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
    EXPECT_FALSE(clock->setAt());
    EXPECT_FALSE(clock->synced());
    // Set after the clock was made, so now() has to ask the environment at the time of the call.
    // With offset 0 the value comes back unchanged.
    env.fixed = 1700000000.25;
    EXPECT_EQ(clock->now(), 1700000000.25);
}

TEST(MasterClockChrony, NewSessionSyncsAgainstARealServer) {
    ChronyServer chrony;
    // Without chronyd or without root this test fails; it is not skipped.
    ASSERT_TRUE(chrony.start()) << "cannot run the SNTP server for this test: " << chrony.error().toStdString();
    store().clear();
    store().setValue("clock.server", chrony.address());
    FakeClockEnvironment env;
    env.timeout = 2.0;
    MasterClock clock(env);

    clock.begin(sessionA);
    // Nothing can have been received yet, as the event loop first runs in the wait below.
    EXPECT_EQ(clock.source(), MasterClock::Source::device);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.synced(); }, 10000)) << "no answer from chronyd";
    EXPECT_EQ(clock.source(), MasterClock::Source::server);
    // chronyd serves this machine's own clock.
    EXPECT_NEAR(clock.offset(), 0, 0.05);
    EXPECT_EQ(store().value("clock.session").toString(), textA);
    EXPECT_EQ(store().value("clock.source").toString(), "server");
    EXPECT_EQ(store().value("clock.offset").toDouble(), clock.offset());
    // A time measured from a server carries no setAt, so the key must be absent, not empty or 0.
    EXPECT_FALSE(store().contains("clock.setAt"));
}

TEST_F(MasterClockTest, ServerAheadMovesNowAheadOfTheSystemClock) {
    server.setAnswer(ahead(1.5));
    QSignalSpy changes(clock.get(), &MasterClock::changed);
    clock->begin(sessionA);
    ASSERT_TRUE(waitSynced());
    EXPECT_NEAR(clock->offset(), 1.5, 0.05);
    // The two times are read one after the other from a running clock, so the difference includes
    // the moment between the calls; the tolerance covers it.
    EXPECT_NEAR(clock->now() - env.systemNow(), 1.5, 0.05);
    EXPECT_EQ(clock->property("offset").toDouble(), clock->offset());
    EXPECT_TRUE(clock->property("synced").toBool());
    // Through the property system an unset setAt has to be an invalid QVariant, so that a reader
    // can tell it from time 0.
    EXPECT_FALSE(clock->property("setAt").isValid());
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(server.requestsWellFormed());
    settleAfter(4, server);
    EXPECT_EQ(store().value("clock.offset").toDouble(), clock->offset());
}

// Per sample: the round-trip delay the server makes it take, or a failed exchange (negative).
struct BestCase {
    std::vector<double> delays;
    // Counted from 0, so the offset to expect is 0.1 * (expected + 1).
    int expected;  // which sample's offset ends up applied
    const char* why;
};
void PrintTo(const BestCase& c, std::ostream* os) { *os << c.why; }

class MasterClockBestOfFour : public MasterClockTest, public testing::WithParamInterface<BestCase> {};

TEST_P(MasterClockBestOfFour, AppliesTheSampleWithTheSmallestDelay) {
    // A frozen wall clock that only the server moves on, by exactly the delay it wants to show; every
    // sample's offset names the sample: 0.1 for the first, 0.2 for the second...
    env.fixed = 1800000000.0;
    const std::vector<double> delays = GetParam().delays;
    server.setAnswer([&](int n) -> std::optional<ScriptedReply> {
        // The responder numbers requests from 0. at() throws if a fifth request comes, where plain
        // indexing would read past the end.
        double delay = delays.at(static_cast<size_t>(n));
        // One byte short of the 48 that an SNTP packet needs, so the sample fails; the frozen time
        // stays where it is.
        if (delay < 0) return ScriptedReply{sntpReplyBytes(*env.fixed, *env.fixed, 2, 47)};
        double sent = *env.fixed;
        *env.fixed += delay;
        // The client sees the request leave at `sent` and the reply arrive at sent + delay, so a
        // server time at the midpoint would measure as offset 0 and the added part is the offset.
        // For the second sample of the first case the delay is 0.012 and the server time is sent +
        // 0.206, which gives (0.206 + (0.206 - 0.012)) / 2 = 0.2.
        double serverTime = sent + delay / 2 + 0.1 * (n + 1);
        return ScriptedReply{sntpReplyBytes(serverTime, serverTime)};
    });
    clock->begin(sessionA);
    ASSERT_TRUE(waitSynced());
    // Neighbouring samples differ by 0.1, so a wrong choice cannot pass, and there is still room
    // for rounding: a double near 1.8e9 moves in steps of about 2.4e-7.
    EXPECT_NEAR(clock->offset(), 0.1 * (GetParam().expected + 1), 1e-5) << GetParam().why;
    EXPECT_EQ(server.requests(), 4);
}

// The expected index is that of the smallest delay that is not negative. In the first case samples
// 1 and 2 tie at 0.012, so 1 must win with an offset of 0.2; preferring the later one would give
// 0.3.
INSTANTIATE_TEST_SUITE_P(
    Delays, MasterClockBestOfFour,
    testing::Values(BestCase{{0.030, 0.012, 0.012, 0.050}, 1, "a tie keeps the earlier of the two"},
                    BestCase{{0.010, 0.020, 0.030, 0.040}, 0, "the first sample counts as better than none"},
                    BestCase{{0.050, 0.040, 0.030, 0.020}, 3, "the last can still win"},
                    BestCase{{-1, 0.040, -1, 0.045}, 1, "failed samples are skipped"},
                    BestCase{{-1, -1, -1, 0.2}, 3, "one good sample is enough"}));

struct BadReply {
    QByteArray bytes;
    const char* why;
};
void PrintTo(const BadReply& c, std::ostream* os) { *os << c.why; }

class MasterClockBadReplies : public MasterClockTest, public testing::WithParamInterface<BadReply> {};

TEST_P(MasterClockBadReplies, LeaveTheClockOnTheSystemTime) {
    const QByteArray bytes = GetParam().bytes;
    server.setAnswer([bytes](int) { return std::optional<ScriptedReply>(ScriptedReply{bytes}); });
    clock->begin(sessionA);
    settleAfter(4, server);
    // All four requests were answered, so the check failed because of what the replies held and
    // not for want of one.
    EXPECT_EQ(server.replies(), 4);
    EXPECT_EQ(clock->source(), MasterClock::Source::device) << GetParam().why;
    EXPECT_EQ(clock->offset(), 0);
    EXPECT_EQ(env.pendingOnce(), 1) << "a failed first try is retried";
}

// Well ahead of the system time, so a reply accepted by mistake would show as an offset other than
// 0.
double later() { return realNow() + 1.5; }

INSTANTIATE_TEST_SUITE_P(
    Replies, MasterClockBadReplies,
    testing::Values(BadReply{sntpReplyBytes(later(), later(), 2, 47), "47 bytes"},
                    BadReply{sntpReplyBytes(later(), later(), 0), "stratum 0"},
                    BadReply{QByteArray(48, '\0'), "all zero, no timestamps"},
                    BadReply{QByteArray(), "an empty datagram"},
                    BadReply{QByteArray(1000, '\xff').replace(1, 1, QByteArray(1, '\0')), "long noise, stratum 0"}));

TEST_F(MasterClockTest, FailedFirstTryIsRetriedOnceAfter12Seconds) {
    server.setAnswer(silent());
    clock->begin(sessionA);
    settleAfter(4, server);
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
    // An assertion rather than an expectation, because the steps below mean nothing without a
    // waiting retry.
    ASSERT_EQ(env.pendingOnce(), 1);

    // The two steps lie on either side of the 12 s mark: 11.9 runs nothing, and 0.2 more makes
    // 12.1, which starts the retry.
    env.advance(11.9);
    EXPECT_FALSE(checking()) << "no retry before 12 s";
    env.advance(0.2);
    settleAfter(8, server);
    EXPECT_EQ(env.pendingOnce(), 0) << "the retry is not retried";
    env.advance(600);  // two refresh ticks: the source is not `server`, so nothing is asked
    EXPECT_FALSE(checking());
    EXPECT_EQ(server.requests(), 8);
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
}

TEST_F(MasterClockTest, RetryThatSucceedsSyncs) {
    auto answering = ahead(1.5);
    // Requests are numbered across checks, so 0 to 3, the first try, stay unanswered and 4 to 7,
    // the retry, get their answer.
    server.setAnswer([answering](int n) { return n < 4 ? std::nullopt : answering(n); });
    clock->begin(sessionA);
    settleAfter(4, server);
    env.advance(12);
    ASSERT_TRUE(waitSynced());
    EXPECT_NEAR(clock->offset(), 1.5, 0.05);
}

TEST_F(MasterClockTest, RetryIsDroppedWhenTheSessionChanged) {
    server.setAnswer(silent());
    clock->begin(sessionA);
    settleAfter(4, server);
    // A second responder with its own count, so that the requests of the two sessions can be told
    // apart.
    SntpResponder other(ahead(1.5));
    useServer(other);
    clock->begin(sessionB);
    settleAfter(4, other);  // session B syncs, then A's retry falls due and finds B
    EXPECT_TRUE(clock->synced());
    env.advance(12);
    EXPECT_FALSE(checking());
    // Four requests for each session's first check. A retry for A would raise one of the two
    // counts, whichever address it used, so the sum catches it.
    EXPECT_EQ(other.requests() + server.requests(), 8);
}

TEST_F(MasterClockTest, ServerOffsetIsMeasuredAgainEvery300Seconds) {
    server.setAnswer(ahead(1.5));
    clock->begin(sessionA);
    ASSERT_TRUE(waitSynced());
    settleAfter(4, server);

    // A different offset makes the second measurement recognisable: the wait for more than 2.0
    // below cannot be met by the old 1.5.
    server.setAnswer(ahead(2.5));
    // 299 and then 1 land exactly on 300. advance() also runs a timer that is due at the very end
    // of the step, so the refresh starts in the second call.
    env.advance(299);
    EXPECT_FALSE(checking());
    EXPECT_EQ(server.requests(), 4);
    env.advance(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->offset() > 2.0; }, 5000));
    EXPECT_NEAR(clock->offset(), 2.5, 0.05);
    settleAfter(8, server);

    // A refresh that fails keeps the last measurement and is not retried.
    server.setAnswer(silent());
    env.advance(300);
    settleAfter(12, server);
    EXPECT_NEAR(clock->offset(), 2.5, 0.05);
    EXPECT_TRUE(clock->synced());
    EXPECT_EQ(env.pendingOnce(), 0);
}

TEST_F(MasterClockTest, OneRefreshTimerHowEverOftenASessionBegins) {
    server.setAnswer(silent());
    clock->begin(sessionA);
    clock->begin(sessionB);
    clock->begin(sessionA);
    // One timer serves all sessions. If each begin() added its own, every refresh would ask the
    // server several times over.
    EXPECT_EQ(env.repeating(), 1);
}

TEST_F(MasterClockTest, AnswerArrivingAfterASwitchOfSessionIsDropped) {
    // Holding each reply for 100 ms keeps the check for A open while B begins.
    server.setAnswer(ahead(1.5, 100));
    clock->begin(sessionA);
    SntpResponder mute(silent());
    useServer(mute);
    clock->begin(sessionB);
    // The abandoned check still goes through its four samples. Waiting for all four replies makes
    // sure that there was a result to drop; looking earlier would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.replies() == 4; }, 5000));
    settleAfter(4, mute);
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
    EXPECT_EQ(clock->offset(), 0);
    EXPECT_EQ(store().value("clock.session").toString(), textB);
    EXPECT_EQ(store().value("clock.offset").toDouble(), 0);
    EXPECT_EQ(store().value("clock.source").toString(), "device");
}

TEST_F(MasterClockTest, AnswerArrivingWhileTheSourceIsMasterIsDropped) {
    // A stored server state makes begin() restore 0.7 and start a check at once, which the 100 ms
    // delay then keeps running.
    store().setValue("clock.session", textA);
    store().setValue("clock.source", "server");
    store().setValue("clock.offset", 0.7);
    server.setAnswer(ahead(1.5, 100));
    clock->begin(sessionA);  // a restored server offset is measured again
    EXPECT_EQ(clock->offset(), 0.7);
    // Waits for the first request only, so that the state changes in the middle of the check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() == 1; }, 5000));

    // Another device's master clock set ours meanwhile (as a stored state the next begin restores).
    store().setValue("clock.source", "master");
    store().setValue("clock.setAt", 1700000000.5);
    // Beginning the same session again reads the store anew, which is how the planted master state
    // reaches the clock.
    clock->begin(sessionA);
    EXPECT_EQ(clock->source(), MasterClock::Source::master);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.replies() == 4; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !checking(); }, 10000));
    EXPECT_EQ(server.requests(), 4) << "a master state is not checked";
    // 0.7 and not 1.5: the check that was under way ended without its result being applied.
    EXPECT_EQ(clock->offset(), 0.7);
    EXPECT_EQ(clock->source(), MasterClock::Source::master);
    EXPECT_EQ(clock->setAt(), 1700000000.5);
    env.advance(300);
    EXPECT_FALSE(checking()) << "no refresh while master";
    EXPECT_EQ(server.requests(), 4);
}

TEST_F(MasterClockTest, NewSessionResetsBeforeTheServerAnswers) {
    server.setAnswer(ahead(1.5));
    clock->begin(sessionA);
    ASSERT_TRUE(waitSynced());
    settleAfter(4, server);

    server.setAnswer(ahead(3.0, 200));
    // Created after the first sync, so that it counts only what the second begin() emits.
    QSignalSpy changes(clock.get(), &MasterClock::changed);
    clock->begin(sessionB);
    // The reset of offset and source is announced once, before begin() returns and before any
    // answer can arrive.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(clock->offset(), 0);
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
    EXPECT_EQ(store().value("clock.session").toString(), textB);
    EXPECT_EQ(store().value("clock.source").toString(), "device");
    ASSERT_TRUE(waitSynced());
    EXPECT_NEAR(clock->offset(), 3.0, 0.05);
}

TEST_F(MasterClockTest, BeginTwiceKeepsADeviceStateWithoutAskingAgain) {
    server.setAnswer(silent());
    clock->begin(sessionA);
    settleAfter(4, server);
    QSignalSpy changes(clock.get(), &MasterClock::changed);
    clock->begin(sessionA);
    EXPECT_FALSE(checking());
    EXPECT_EQ(server.requests(), 4);
    // A device state is restored without a check, so nothing changes and nothing is announced. A
    // server state is measured again, as the next test shows.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
}

TEST_F(MasterClockTest, BeginTwiceKeepsAServerOffsetAndMeasuresAgain) {
    server.setAnswer(ahead(1.5));
    clock->begin(sessionA);
    ASSERT_TRUE(waitSynced());
    settleAfter(4, server);
    double first = clock->offset();

    server.setAnswer(ahead(1.5, 50));
    clock->begin(sessionA);
    // Exact equality is meant: a new measurement would hardly give the very same double, so this
    // shows that the first one stays in use until the second is done.
    EXPECT_EQ(clock->offset(), first) << "not reset";
    EXPECT_TRUE(clock->synced());
    settleAfter(8, server);
    EXPECT_NEAR(clock->offset(), 1.5, 0.05);
}

TEST_F(MasterClockTest, AStoredOffsetComesBackAfterARestart) {
    server.setAnswer(ahead(1.5));
    clock->begin(sessionA);
    ASSERT_TRUE(waitSynced());
    settleAfter(4, server);
    double measured = clock->offset();

    server.setAnswer(ahead(1.5, 300));
    // A second clock on the same settings plays the restarted program, since it can know the first
    // one's result only through the store.
    MasterClock restarted(env);
    restarted.begin(sessionA);
    // The event loop has not run since begin(), so this value comes from the settings and must
    // survive being written and read without losing a digit.
    EXPECT_EQ(restarted.offset(), measured);
    EXPECT_TRUE(restarted.synced());
}

// What is stored for the session, and what `begin` of that same session restores.
struct Stored {
    // An invalid QVariant, written {} in the cases, means that the key is left out of the store.
    QVariant source, offset, setAt;
    MasterClock::Source expectedSource;
    double expectedOffset;
    std::optional<double> expectedSetAt;
    bool checksServer;
    const char* why;
};
void PrintTo(const Stored& c, std::ostream* os) { *os << c.why; }

class MasterClockRestore : public MasterClockTest, public testing::WithParamInterface<Stored> {};

TEST_P(MasterClockRestore, BeginOfTheStoredSession) {
    const Stored& c = GetParam();
    store().setValue("clock.session", textA);
    using Entry = std::pair<const char*, QVariant>;
    for (const auto& [key, value] : {Entry{"clock.source", c.source}, Entry{"clock.offset", c.offset},
                                     Entry{"clock.setAt", c.setAt}})
        if (value.isValid()) store().setValue(key, value);
    server.setAnswer(silent());

    clock->begin(sessionA);
    EXPECT_EQ(clock->source(), c.expectedSource) << c.why;
    EXPECT_EQ(clock->offset(), c.expectedOffset) << c.why;
    EXPECT_EQ(clock->setAt(), c.expectedSetAt) << c.why;
    // begin() also writes back what it made of the store: after `gps` the stored source is
    // `device`, and a setAt that cannot be used is removed.
    EXPECT_EQ(store().value("clock.source").toString(), MasterClock::text(c.expectedSource)) << c.why;
    EXPECT_EQ(store().contains("clock.setAt"), c.expectedSetAt.has_value()) << c.why;

    if (c.checksServer) {
        settleAfter(4, server);
        EXPECT_EQ(env.pendingOnce(), 0) << "a restored session's check is no first try";
    } else {
        // This holds right after begin(), where a check would already exist if one had been
        // started.
        EXPECT_FALSE(checking()) << c.why;
        EXPECT_EQ(server.requests(), 0) << c.why;
    }
    EXPECT_EQ(clock->offset(), c.expectedOffset) << "a failed check keeps the offset";
}

using Source = MasterClock::Source;
// "nan" and "inf" are cases of their own beside "ten", because Qt converts them to a double
// without an error. Only a test for finite numbers turns them into offset 0 or no setAt.
INSTANTIATE_TEST_SUITE_P(
    Settings, MasterClockRestore,
    testing::Values(
        Stored{"device", 0.25, 1234.5, Source::device, 0.25, 1234.5, false, "a device state stays as it is"},
        Stored{"master", -0.75, 1700000000.5, Source::master, -0.75, 1700000000.5, false, "a master state stays"},
        Stored{"server", 1.125, {}, Source::server, 1.125, std::nullopt, true, "a server offset is measured again"},
        Stored{"gps", 0.5, {}, Source::device, 0.5, std::nullopt, false, "an unknown source restores device"},
        Stored{{}, 0.5, {}, Source::device, 0.5, std::nullopt, false, "a missing source restores device"},
        Stored{"device", {}, "soon", Source::device, 0, std::nullopt, false, "no offset, a setAt that is no number"},
        Stored{"server", "nan", {}, Source::server, 0, std::nullopt, true, "an offset that is no finite number"},
        Stored{"master", "ten", "inf", Source::master, 0, std::nullopt, false, "text where numbers belong"}));

TEST_F(MasterClockTest, UnusableServerSettingFailsLikeNoAnswer) {
    // Port numbers end at 65535, so this text names no usable server.
    store().setValue("clock.server", "127.0.0.1:99999");
    clock->begin(sessionA);
    // There is no responder whose requests could be counted, so the waiting retry is the sign that
    // the check has failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.pendingOnce() == 1; }, 5000));
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
}

TEST_F(MasterClockTest, NoServerListeningFailsLikeNoAnswer) {
    {
        // Takes a free port and gives it up at the end of the block, which leaves a well-formed
        // address with no responder behind it.
        SntpResponder gone;
        useServer(gone);
    }
    clock->begin(sessionA);
    ASSERT_TRUE(QTest::qWaitFor([&] { return env.pendingOnce() == 1; }, 5000));
    EXPECT_EQ(clock->source(), MasterClock::Source::device);
    EXPECT_EQ(clock->offset(), 0);
}

TEST(MasterClockShared, OneClockForTheProcessStartingUncorrected) {
    MasterClock& clock = MasterClock::shared();
    EXPECT_EQ(&clock, &MasterClock::shared());
    EXPECT_EQ(clock.source(), MasterClock::Source::device);
    // The property has to hold the enum itself; a value of another type that does not convert
    // would come out as a default.
    EXPECT_EQ(clock.property("source").value<MasterClock::Source>(), MasterClock::Source::device);
    EXPECT_NEAR(clock.now(), realNow(), 0.5);
}

// text() and sourceNamed() must undo each other, or a stored source would not be recognised by the
// next begin(). Names match by exact case, and an empty one matches none.
TEST(MasterClockSource, TextsAreTheStoredOnes) {
    for (auto source : {Source::device, Source::server, Source::master})
        EXPECT_EQ(MasterClock::sourceNamed(MasterClock::text(source)), source);
    EXPECT_EQ(MasterClock::text(Source::server), "server");
    EXPECT_FALSE(MasterClock::sourceNamed("Server"));
    EXPECT_FALSE(MasterClock::sourceNamed(""));
}

}  // namespace
}  // namespace tallyhive
