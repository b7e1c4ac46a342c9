// Desk model figures, each beside decoding the same log bytes alone, timed in the same iterations:
//   open of 20 logs of a 50k-event session, merged into one, with 8 cameras of 500 clips each
//   planned again afterwards ÷ decode of the 20 logs;
//   the same open with no camera planned ÷ decode of the 20 logs (so the replan's share shows).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/desk_stand_ins.h"
#include "desk/desk_model.h"
#include "live/master_clock_environment.h"
#include "time/timecode.h"

namespace tallyhive {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int logCount = 20;
constexpr int cameraCount = 8;
constexpr int clipsPerCamera = 500;
// Recordings give 8 × 500 × 2 = 8,000 events and scans 8 × 10 = 80, so markers make up the other
// 41,920. Keep this above 8,080: the filling loop only adds, and runOpen expects exactly this many
// events.
constexpr size_t eventCount = 50000;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A finished day of 8 cameras, each with 500 recordings and timecode scans, and many markers; with
// every camera's card as the folder reader would find it.
struct Shoot {
    SessionDoc whole;
    std::vector<std::vector<ClipFile>> cards;
};

// The fixed seed gives the same recording lengths in every run, so figures from different runs
// measure the same session.
Shoot makeShoot() {
    std::mt19937_64 random(11);
    Shoot shoot;
    SessionDoc& doc = shoot.whole;
    doc = SessionDoc::create("BENCH DAY", FrameRate{25, false}, 1'715'932'800);
    doc.zone = 0;
    const FrameRate rate{25, false};
    for (int c = 0; c < cameraCount; ++c) {
        Camera camera =
            Camera::create("CAM " + std::string(1, static_cast<char>('A' + c)), Camera::Link::bluetooth);
        camera.updatedAt = doc.startedAt;
        doc.cameras.push_back(camera);
        shoot.cards.emplace_back();
        const double offset = 3600.0 * c + 0.4;  // each camera's timecode runs its own way from the clock
        double t = doc.startedAt + 10 + c;
        for (int k = 0; k < clipsPerCamera; ++k) {
            // Between 20 and 59.999 seconds, in whole milliseconds.
            const double length = 20 + static_cast<double>(random() % 40000) / 1000.0;
            doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, t, camera.id));
            doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, t + length, camera.id));
            ClipFile file;
            file.url = "/cards/" + camera.name + "/C" + std::to_string(1000 + k) + ".MP4";
            file.duration = length + 0.2;
            // The cast drops a part frame: a length of 20.05 s makes a file of 20.25 s, which is
            // 506.25 frames and so 506.
            file.frames = static_cast<int64_t>(file.duration * 25);
            file.rate = rate;
            // Timecode reads 09:00 at the session's start, plus the camera's offset. The second
            // camera's first clip starts 11 s in: 11 + 32400 + 3600.4 = 36011.4 s, or 10:00:11.4.
            // The fmod keeps a clip that passes midnight within one day.
            const double dayTC = std::fmod(t - doc.startedAt + 9 * 3600 + offset, 86400);
            file.startTC = Timecode::fromSeconds(dayTC, rate, false);
            file.created = t + 0.3;
            file.model = "ILME-FX6";
            shoot.cards.back().push_back(file);
            // Clips 0, 50, up to 450 get a scan, ten for each camera.
            if (k % 50 == 0) {
                // Taken one second into the recording with the same offset as the file's timecode,
                // so scans and files agree on how far the camera runs from the clock.
                const double scanTC = std::fmod(t + 1 - doc.startedAt + 9 * 3600 + offset, 86400);
                doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, t + 1, camera.id,
                                                       Timecode::fromSeconds(scanTC, rate, false).string()));
            }
            // The five second gap keeps one camera's recordings from overlapping.
            t += length + 5;
        }
    }
    double at = doc.startedAt;
    while (doc.events.size() < eventCount) {
        at += 0.5;
        doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, at, std::nullopt, std::nullopt,
                                               "MARK " + std::to_string(doc.events.size())));
    }
    // Events were added camera by camera with the markers last, so they must be sorted before the
    // line below takes the last one as the session's end.
    sortEvents(doc.events);
    doc.endedAt = doc.events.back().at + 60;
    return shoot;
}

// The 20 phones' logs: each misses a different twentieth of the events, so together they hold all.
struct Logs {
    fs::path folder;
    std::vector<fs::path> files;
    std::vector<std::string> bytes;
};

// Event i is left out of log i % 20 alone, so event 43 is missing only from log 3. Each log holds
// 47,500 events. If no folder can be made, the file list stays empty, which runOpen checks.
Logs writeLogs(const Shoot& shoot) {
    Logs logs;
    std::string pattern = (fs::temp_directory_path() / "desk-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return logs;
    logs.folder = pattern;
    for (int k = 0; k < logCount; ++k) {
        SessionDoc log = shoot.whole;
        log.events.clear();
        for (size_t i = 0; i < shoot.whole.events.size(); ++i)
            if (static_cast<int>(i % logCount) != k) log.events.push_back(shoot.whole.events[i]);
        // The encoded bytes are kept in memory too, so that the decoding baseline reads no disk.
        logs.bytes.push_back(log.encoded());
        logs.files.push_back(logs.folder / ("phone " + std::to_string(k) + ".tallyhive"));
        std::ofstream(logs.files.back(), std::ios::binary) << logs.bytes.back();
    }
    return logs;
}

const Shoot& theShoot() {
    static const Shoot shoot = makeShoot();
    return shoot;
}

const Logs& theLogs() {
    static const Logs logs = writeLogs(theShoot());
    return logs;
}

// Decodes each log on its own and merges nothing, which makes it the floor that opening is
// compared with.
double decodeAll(const Logs& logs) {
    auto start = Clock::now();
    for (const std::string& bytes : logs.bytes) {
        SessionDoc doc = SessionDoc::decode(bytes);
        benchmark::DoNotOptimize(doc);
    }
    return secondsSince(start);
}

// A model with the first log open and, when asked, every camera planned from its card.
void prepare(DeskModel& model, const Logs& logs, bool planned) {
    model.open({logs.files.front()});
    if (!planned) return;
    // The folder's last part is the camera's index, which the card reader in runOpen turns back
    // into a number.
    for (int c = 0; c < cameraCount; ++c)
        model.setFolder(fs::path("/cards") / std::to_string(c), model.doc()->cameras[static_cast<size_t>(c)]);
    while (!model.reading().empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void runOpen(benchmark::State& state, bool planned) {
    const Logs& logs = theLogs();
    if (logs.files.empty()) {
        state.SkipWithError("could not write the logs");
        return;
    }
    StillClock time;
    MasterClock clock(time);
    NoPorts ports;
    NoPhones phones;
    // Each camera's card, made up once: no media is read.
    const Shoot& shoot = theShoot();
    auto cards = [&shoot](const fs::path& folder, const MediaReader::Progress&, const std::atomic<bool>*) {
        return FolderContents{shoot.cards[static_cast<size_t>(std::stoi(folder.filename().string()))], {}};
    };
    double openTime = 0, decodeTime = 0;
    for (auto _ : state) {
        // A fresh model for every iteration, since one that already held the whole session would
        // have nothing left to merge.
        DeskModel model(ports, phones, clock, cards);
        prepare(model, logs, planned);

        auto start = Clock::now();
        model.open(logs.files);
        double opened = secondsSince(start);
        // The first log was opened in prepare and comes again among the 20, hence one more than
        // logCount, while its repeated events must not add to the total.
        if (model.logCount() != logCount + 1 || model.doc()->events.size() != eventCount)
            state.SkipWithError("the logs did not combine into the whole session");
        if (planned && model.cameraPlans().size() != cameraCount)
            state.SkipWithError("a camera lost its plan");

        // Decoded in the same iteration, so a slow spell of the machine weighs on both sides of
        // the ratio, but left out of the reported iteration time.
        decodeTime += decodeAll(logs);
        openTime += opened;
        state.SetIterationTime(opened);
    }
    state.counters["decode_ms"] =
        benchmark::Counter(decodeTime * 1e3 / static_cast<double>(state.iterations()));
    state.counters["open/decode"] = openTime / decodeTime;
}

void BM_OpenMergeReplan(benchmark::State& state) {
    runOpen(state, true);
}
BENCHMARK(BM_OpenMergeReplan)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenMergeNoPlans(benchmark::State& state) {
    runOpen(state, false);
}
BENCHMARK(BM_OpenMergeNoPlans)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace tallyhive

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // Both benchmarks share these logs, so they can go only after the last has run.
    if (!tallyhive::theLogs().folder.empty())
        std::filesystem::remove_all(tallyhive::theLogs().folder, ignored);
    return 0;
}
