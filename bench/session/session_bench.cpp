// Session log figures, each beside a baseline timed in the same iterations:
//   decode ÷ simdjson's own parse of the same bytes (goal ≤ 2),
//   encode MB/s and encode ÷ a memcpy of the output,
//   covers of a log that brings nothing new ÷ decode of the receiving session (goal ≤ 1),
//   merge of two 100k-event logs ÷ merge of two 50k-event logs (goal ≤ 2.5).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "session/session_doc.h"

namespace tallyhive {
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Two 64-bit draws fill the 16 bytes, so an id depends only on the generator's state. No version
// or variant bits are set.
Uuid randomId(std::mt19937_64& random) {
    Uuid id;
    for (size_t i = 0; i < 16; i += 8) {
        uint64_t bits = random();
        std::memcpy(id.bytes.data() + i, &bits, 8);
    }
    return id;
}

// A day's shoot at the given size: eight cameras, recordings, scans, markers and the odd lost link.
SessionDoc makeSession(size_t eventCount, uint64_t seed) {
    // The draws below use the engine's raw output with a modulus instead of a standard
    // distribution, so one seed gives the same sequence under any standard library.
    std::mt19937_64 random(seed);
    SessionDoc doc;
    doc.id = randomId(random);
    doc.name = "Shoot 2024-05-17 / stage 2";
    doc.fps = {25, false};
    doc.startedAt = 1715932800.125;
    doc.zone = 7200;
    doc.ownerID = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    for (int i = 0; i < 8; ++i) {
        Camera camera;
        camera.id = randomId(random);
        camera.kind = i == 7 ? Camera::Kind::recorder : Camera::Kind::camera;
        camera.name = "CAM " + std::string(1, static_cast<char>('A' + i));
        camera.model = "ILME-FX6";
        // The cast cycles through the values 0, 1 and 2, so Link must keep a meaning for each of
        // them.
        camera.link = static_cast<Camera::Link>(i % 3);
        camera.ownerID = "PHONE-" + std::to_string(i);
        camera.ownerName = "Operator " + std::to_string(i);
        camera.updatedAt = doc.startedAt + i;
        doc.cameras.push_back(camera);
    }
    // One flag per camera, at the same index as in doc.cameras and false at first. It decides
    // whether the next recording event is a start or a stop.
    std::vector<bool> rolling(doc.cameras.size());
    double t = doc.startedAt;
    doc.events.reserve(eventCount);
    while (doc.events.size() < eventCount) {
        // Each step adds 0.5 to 100.499 seconds. The step is above zero, so the events come out in
        // time order.
        t += 0.5 + static_cast<double>(random() % 100000) / 1000.0;
        size_t c = random() % doc.cameras.size();
        SyncEvent event;
        event.id = randomId(random);
        event.cameraID = doc.cameras[c].id;
        event.at = t;
        // Out of eight equally likely draws, three give a recording event, three a scan, one a
        // marker and one a lost link.
        switch (random() % 8) {
            case 0:
            case 1:
            case 2:
                event.kind = rolling[c] ? SyncEvent::Kind::recStop : SyncEvent::Kind::recStart;
                rolling[c] = !rolling[c];
                break;
            case 3:
            case 4:
            case 5:
                event.kind = SyncEvent::Kind::tcScan;
                event.timecode = "14:03:27:11";
                break;
            case 6:
                event.kind = SyncEvent::Kind::marker;
                // The event is appended only after the switch, so the number is its own index in
                // the log. Takes therefore skip numbers.
                event.label = "Take " + std::to_string(doc.events.size());
                // About half of the markers belong to no camera. This extra draw happens only for
                // markers, so moving or removing it changes everything generated after it for the
                // same seed.
                if (random() % 2) event.cameraID.reset();
                break;
            default:
                event.kind = SyncEvent::Kind::linkLost;
                // Clearing the flag makes this camera's next recording event a recStart, so a
                // recording cut off by a lost link has no recStop.
                rolling[c] = false;
        }
        doc.events.push_back(std::move(event));
    }
    return doc;
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

void BM_Decode(benchmark::State& state) {
    std::string json = makeSession(static_cast<size_t>(state.range(0)), 1).encoded();
    // The parser lives outside the loop because it keeps its buffers between parses; creating it
    // inside would add their allocation to every baseline time.
    simdjson::dom::parser parser;
    double decodeTime = 0, parseTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        SessionDoc doc = SessionDoc::decode(json);
        // The clock is read while doc is still alive, so destroying it is not part of the decode
        // time.
        double decoded = secondsSince(start);
        benchmark::DoNotOptimize(doc);

        start = Clock::now();
        auto parsed = parser.parse(json.data(), json.size());
        benchmark::DoNotOptimize(parsed);
        parseTime += secondsSince(start);

        decodeTime += decoded;
        // Only the decode is reported as the iteration's time, so the byte rate below is the
        // decode's too, and the baseline shows up in the counters alone.
        state.SetIterationTime(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
    state.counters["simdjson_us"] = benchmark::Counter(parseTime * 1e6 / static_cast<double>(state.iterations()));
    state.counters["decode/simdjson"] = decodeTime / parseTime;
}
BENCHMARK(BM_Decode)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Encode(benchmark::State& state) {
    SessionDoc doc = makeSession(static_cast<size_t>(state.range(0)), 2);
    std::string sample = doc.encoded();
    // The buffer is allocated once at the size of the sample, so the baseline measures copying
    // without allocation. The memcpy below needs each encoding to be no longer than this, which is
    // why doc must not change in the loop.
    std::string copy(sample.size(), '\0');
    double encodeTime = 0, copyTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::string json = doc.encoded();
        double encoded = secondsSince(start);
        benchmark::DoNotOptimize(json);

        start = Clock::now();
        std::memcpy(copy.data(), json.data(), json.size());
        benchmark::DoNotOptimize(copy);
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
        copyTime += secondsSince(start);

        encodeTime += encoded;
        state.SetIterationTime(encoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.size()));
    state.counters["memcpy_us"] = benchmark::Counter(copyTime * 1e6 / static_cast<double>(state.iterations()));
    state.counters["encode/memcpy"] = encodeTime / copyTime;
}
BENCHMARK(BM_Encode)->Apply(sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The received log holds a part of the host's events, in another order (a phone's own copy), so
// the check cannot take the shortcut of a shared order.
void BM_CoversNothingNew(benchmark::State& state) {
    SessionDoc host = makeSession(50000, 3);
    // Copying the whole session keeps its id, cameras and other fields equal to the host's,
    // leaving the events as the only difference.
    SessionDoc phone = host;
    phone.events.clear();
    // Takes indexes 0, 2, 4 up to 49998, which is 25,000 of the 50,000 events.
    for (size_t i = 0; i < host.events.size(); i += 2) phone.events.push_back(host.events[i]);
    std::reverse(phone.events.begin(), phone.events.end());
    std::string json = host.encoded();
    double coversTime = 0, decodeTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bool covered = host.covers(phone);
        double checked = secondsSince(start);
        // This call does not leave the loop body; the rest of the pass still runs and the loop
        // ends afterwards.
        if (!covered) state.SkipWithError("covers said the phone brought something new");
        benchmark::DoNotOptimize(covered);

        start = Clock::now();
        SessionDoc decoded = SessionDoc::decode(json);
        benchmark::DoNotOptimize(decoded);
        decodeTime += secondsSince(start);

        coversTime += checked;
        state.SetIterationTime(checked);
    }
    state.counters["decode_us"] = benchmark::Counter(decodeTime * 1e6 / static_cast<double>(state.iterations()));
    state.counters["covers/decode"] = coversTime / decodeTime;
}
BENCHMARK(BM_CoversNothingNew)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Two logs of one session with `count` events each, a third of each log's events also in the other.
struct LogPair {
    SessionDoc a, b;
};

LogPair makePair(size_t count, uint64_t seed) {
    // For a count of 50,000 this makes 75,000 events. The count should be even, so that the total
    // divides by three and both logs get exactly `count` events.
    SessionDoc whole = makeSession(count * 3 / 2, seed);
    LogPair pair{whole, whole};
    pair.a.events.clear();
    pair.b.events.clear();
    for (size_t i = 0; i < whole.events.size(); ++i) {
        // Remainder 0 goes to a alone, 1 to b alone and 2 to both. From 75,000 events, each log
        // gets 50,000, of which 25,000 are shared.
        if (i % 3 != 1) pair.a.events.push_back(whole.events[i]);
        if (i % 3 != 0) pair.b.events.push_back(whole.events[i]);
    }
    return pair;
}

double timeMerge(const LogPair& pair) {
    // The merge changes its target, so each run starts from a new copy, made before the clock
    // starts. Reusing the target would time a merge of events it already holds.
    SessionDoc target = pair.a;
    auto start = Clock::now();
    target.merge(pair.b);
    double elapsed = secondsSince(start);
    benchmark::DoNotOptimize(target);
    return elapsed;
}

void BM_Merge(benchmark::State& state) {
    LogPair pair = makePair(static_cast<size_t>(state.range(0)), 4);
    for (auto _ : state) state.SetIterationTime(timeMerge(pair));
}
BENCHMARK(BM_Merge)->Arg(50000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both sizes are merged in every iteration, so a slow spell of the machine tends to affect both
// sides of the ratio. Linear cost would give a ratio near 2, quadratic near 4.
void BM_MergeScaling(benchmark::State& state) {
    LogPair small = makePair(50000, 5), large = makePair(100000, 6);
    double smallTime = 0, largeTime = 0;
    for (auto _ : state) {
        smallTime += timeMerge(small);
        double elapsed = timeMerge(large);
        largeTime += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["merge50k_ms"] = benchmark::Counter(smallTime * 1e3 / static_cast<double>(state.iterations()));
    state.counters["100k/50k"] = largeTime / smallTime;
}
BENCHMARK(BM_MergeScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallyhive

// Expands to main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
