// Taking in the phones' documents during a live session, each beside decoding the same bytes once.
//
// The model hosts a live session of 8 cameras and is fed 1,000 documents as the peer link delivers
// them: the bytes are decoded (on the peer link's workers in the application) and the decoded
// document goes to the model's receive handler on the main thread. The session grows from 10,000 to
// 20,000 events: every other document brings the next 20 events (merged, saved as the automatic copy,
// sent on); the ones between repeat an older phone log that brings nothing.
//
//   receive_ms_nothing_new, receive_ms_news: the main thread's receive alone, per document;
//   sent_ms_news: from a document's arrival to its news going back out, saved on the way;
//   decode_ms: one decode of the same bytes, per document;
//   nothing_new/decode: receive of a document that brings nothing ÷ its decode (goal: at most 2);
//   news/decode: the same for a document that brings something (the save is off the main thread);
//   delivered/decode: decode + receive of a document that brings nothing ÷ decode alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "desk/desk_model.h"
#include "live/master_clock_environment.h"
#include "media/media_reader.h"
#include "support/desk_stand_ins.h"
#include "support/run_home.h"

namespace tallyhive {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int cameraCount = 8;
constexpr size_t startEvents = 10000;
constexpr size_t endEvents = 20000;
constexpr int documentCount = 1000;
constexpr size_t eventsPerNews = (endEvents - startEvents) / (documentCount / 2);

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The whole day as the phones will have logged it by the end: recordings and timecode scans of
// every camera, interleaved in time, and markers.
SessionDoc wholeDay(const SessionDoc& started) {
    std::mt19937_64 random(7);
    SessionDoc doc = started;
    for (int c = 0; c < cameraCount; ++c) {
        Camera camera =
            Camera::create("CAM " + std::string(1, static_cast<char>('A' + c)), Camera::Link::bluetooth);
        camera.ownerID = "PHONE " + std::to_string(c);
        camera.updatedAt = doc.startedAt;
        doc.cameras.push_back(camera);
    }
    double t = doc.startedAt + 5;
    while (doc.events.size() < endEvents) {
        const Camera& camera = doc.cameras[random() % cameraCount];
        const double length = 10 + static_cast<double>(random() % 60000) / 1000.0;
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, t, camera.id));
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, t + length, camera.id));
        if (random() % 4 == 0)
            doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, t + 1, camera.id, "09:00:00:00"));
        if (random() % 8 == 0)
            doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, t + 2, std::nullopt, std::nullopt,
                                                   "MARK " + std::to_string(doc.events.size())));
        t += 0.5 + static_cast<double>(random() % 3000) / 1000.0;
    }
    doc.events.resize(endEvents);
    sortEvents(doc.events);
    return doc;
}

// A phone's log of the first `events` events of the day.
SessionDoc phoneLog(const SessionDoc& day, size_t events) {
    SessionDoc log = day;
    log.events.resize(events);
    return log;
}

void BM_ReceiveGrowingSession(benchmark::State& state) {
    StillClock time;
    MasterClock clock(time);
    NoPorts ports;
    NoPhones phones;
    double newsTime = 0, quietTime = 0, newsDecode = 0, quietDecode = 0, newsSent = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        DeskModel model(ports, phones, clock, &MediaReader::scan);
        model.startLive("BENCH DAY", FrameRate{25, false});
        const SessionDoc day = wholeDay(*model.doc());
        phones.deliver(phoneLog(day, startEvents));

        double iteration = 0;
        for (int k = 0; k < documentCount; ++k) {
            const bool news = k % 2 == 0;
            // What the model holds once it has the document. News brings the next events; nothing
            // new comes from a phone that has not heard the last news yet.
            const size_t held = startEvents + static_cast<size_t>(k / 2 + 1) * eventsPerNews;
            const std::string encoded = phoneLog(day, news ? held : held - eventsPerNews).encoded();
            bytes += encoded.size();

            auto start = Clock::now();
            SessionDoc received = SessionDoc::decode(encoded);
            const double decoded = secondsSince(start);

            const size_t sentBefore = phones.broadcasts;
            start = Clock::now();
            phones.deliver(received);
            const double took = secondsSince(start);
            iteration += took;
            (news ? newsTime : quietTime) += took;
            (news ? newsDecode : quietDecode) += decoded;
            if (model.doc()->events.size() != held)
                state.SkipWithError("the model did not take in the document");
            // News goes back out once the automatic copy, written off the main thread, holds it.
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            while (news && phones.broadcasts == sentBefore && Clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (news) newsSent += secondsSince(start);
            QCoreApplication::processEvents();
            if (phones.broadcasts != sentBefore + (news ? 1 : 0))
                state.SkipWithError("news goes back to the phones, repeats do not");
        }
        if (model.doc()->events.size() != endEvents)
            state.SkipWithError("the session did not grow to its end");
        state.SetIterationTime(iteration);
    }
    const double perKind = static_cast<double>(state.iterations()) * documentCount / 2;
    state.counters["receive_ms_nothing_new"] = benchmark::Counter(quietTime * 1e3 / perKind);
    state.counters["receive_ms_news"] = benchmark::Counter(newsTime * 1e3 / perKind);
    state.counters["sent_ms_news"] = benchmark::Counter(newsSent * 1e3 / perKind);
    state.counters["decode_ms"] = benchmark::Counter((newsDecode + quietDecode) * 1e3 / (2 * perKind));
    state.counters["nothing_new/decode"] = quietTime / quietDecode;
    state.counters["news/decode"] = newsTime / newsDecode;
    state.counters["delivered/decode"] = (quietTime + quietDecode) / quietDecode;
    state.counters["MB_per_doc"] = benchmark::Counter(static_cast<double>(bytes) / 1e6 / (2 * perKind));
}
BENCHMARK(BM_ReceiveGrowingSession)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tallyhive

// The session's automatic copies, the clock's settings and the device identity go to a home of the
// run's own, never the user's.
int main(int argc, char** argv) {
    const tallyhive::testing::RunHome home("desk-live-bench");
    QCoreApplication app(argc, argv);
    tallyhive::testing::useRunHomeSettings(home.path());

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
