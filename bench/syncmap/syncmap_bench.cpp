// Sync map figures. Each scaling run times every size in the same iterations and prints the growth
// from one size to its double:
//   align of n files against n recordings, n = 250, 500, 1000, 2000 (goal: ≤ 4.4× per doubling),
//   plan of a camera with n files and n logged recordings, same sizes and goal,
//   the peak of memory allocated while aligning 2000 × 2000, beside the table's own size,
//   a big day: plan of one camera with n = 1000 to 16000 files and recordings, each in a process of its
//   own, its time's growth per doubling (goal ≤ 4.1×) and its resident peak (goal at 16000: < 100 MB),
//   beside the table of doubles the alignment once kept.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "syncmap/align.h"
#include "support/one_camera_day.h"
#include "support/peak_memory.h"
#include "syncmap/plan.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void noteAllocation(void* p) {
    size_t now = liveBytes += malloc_usable_size(p);
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
}

}  // namespace

// Counting every allocation of this program, so the align table's memory is measured, not assumed.
// GCC takes the replaced operators for a mismatch of new and free; they are the pair here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    noteAllocation(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    liveBytes -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace tallyhive {
namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr std::array<size_t, 4> kSizes{250, 500, 1000, 2000};
// The align table at 2000 × 2000: a back-trace step of two bits a cell.
constexpr double kTable2000Bytes = 2000.0 * 2000.0 / 4;

// A day of n recordings of 5 s to 10 min; the card lacks every 10th and holds a stray clip every 15th.
struct Durations {
    std::vector<double> files, logged;
};

Durations makeDurations(size_t n, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> length(5, 600), lag(-0.8, 0.8);
    Durations d;
    while (d.files.size() < n || d.logged.size() < n) {
        double recording = length(random);
        size_t k = d.logged.size();
        if (d.logged.size() < n) d.logged.push_back(recording);
        if (k % 10 != 9 && d.files.size() < n) d.files.push_back(recording + lag(random));
        if (k % 15 == 14 && d.files.size() < n) d.files.push_back(length(random));
    }
    return d;
}

using BenchCamera = bench::OneCameraDay;
BenchCamera makeCamera(size_t n, uint64_t seed) { return bench::makeOneCameraDay(n, seed); }

void BM_Align(benchmark::State& state) {
    Durations d = makeDurations(static_cast<size_t>(state.range(0)), 1);
    for (auto _ : state) benchmark::DoNotOptimize(SyncMap::align(d.files, d.logged));
}
BENCHMARK(BM_Align)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_Plan(benchmark::State& state) {
    BenchCamera c = makeCamera(static_cast<size_t>(state.range(0)), 2);
    for (auto _ : state) benchmark::DoNotOptimize(SyncMap::plan(c.camera, c.files, c.doc));
}
BENCHMARK(BM_Plan)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

// Each size's mean time over the scaling runs, for the summary printed at the end.
struct Scaling {
    const char* what;
    std::array<double, kSizes.size()> total{};
    int64_t runs = 0;
};
Scaling alignScaling{"align"};
Scaling planScaling{"plan"};
size_t alignPeakBytes = 0;

void reportRatios(benchmark::State& state, const std::array<double, kSizes.size()>& times) {
    for (size_t i = 0; i < kSizes.size(); ++i) {
        state.counters["n" + std::to_string(kSizes[i]) + "_ms"] = times[i] * 1e3;
        if (i > 0)
            state.counters[std::to_string(kSizes[i]) + "/" + std::to_string(kSizes[i - 1])] = times[i] / times[i - 1];
    }
}

void BM_AlignScaling(benchmark::State& state) {
    std::vector<Durations> inputs;
    for (size_t n : kSizes) inputs.push_back(makeDurations(n, 3));
    for (auto _ : state) {
        std::array<double, kSizes.size()> times{};
        for (size_t i = 0; i < kSizes.size(); ++i) {
            size_t before = liveBytes.load();
            peakBytes = before;
            auto start = Clock::now();
            auto pairs = SyncMap::align(inputs[i].files, inputs[i].logged);
            times[i] = secondsSince(start);
            benchmark::DoNotOptimize(pairs);
            if (kSizes[i] == 2000) alignPeakBytes = peakBytes.load() - before;
            alignScaling.total[i] += times[i];
        }
        ++alignScaling.runs;
        reportRatios(state, times);
        state.SetIterationTime(times.back());
    }
    state.counters["peak2000_MB"] = static_cast<double>(alignPeakBytes) / 1e6;
    state.counters["table2000_MB"] = kTable2000Bytes / 1e6;
}
BENCHMARK(BM_AlignScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlanScaling(benchmark::State& state) {
    std::vector<BenchCamera> inputs;
    for (size_t n : kSizes) inputs.push_back(makeCamera(n, 4));
    for (auto _ : state) {
        std::array<double, kSizes.size()> times{};
        for (size_t i = 0; i < kSizes.size(); ++i) {
            auto start = Clock::now();
            CameraPlan plan = SyncMap::plan(inputs[i].camera, inputs[i].files, inputs[i].doc);
            times[i] = secondsSince(start);
            benchmark::DoNotOptimize(plan);
            planScaling.total[i] += times[i];
        }
        ++planScaling.runs;
        reportRatios(state, times);
        state.SetIterationTime(times.back());
    }
}
BENCHMARK(BM_PlanScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

// A big day, planned in a process of its own for each size so that the resident peak is its alone.
constexpr std::array<size_t, 5> kBigDay{1000, 2000, 4000, 8000, 16000};
struct BigDay {
    std::array<double, kBigDay.size()> seconds{};
    std::array<double, kBigDay.size()> peakBytes{};
    bool ran = false;
    bool failed = false;
} bigDay;

// The child's part: plans a day of `n` and prints its time in seconds and the bytes its peak rose by.
int planBigDay(size_t n) {
    BenchCamera c = makeCamera(n, 5);
    bench::PeakSince peak;
    auto start = Clock::now();
    CameraPlan plan = SyncMap::plan(c.camera, c.files, c.doc);
    double seconds = secondsSince(start);
    benchmark::DoNotOptimize(plan);
    std::printf("%.9f %zu\n", seconds, peak.added());
    return 0;
}

void BM_PlanBigDay(benchmark::State& state) {
    for (auto _ : state) {
        bigDay.ran = true;
        bigDay.seconds.fill(0);
        for (int round = 0; round < 5; ++round) {
            for (size_t i = 0; i < kBigDay.size(); ++i) {
                double seconds = 0, bytes = 0;
                std::string out = bench::runSelf({"--plan-big-day=" + std::to_string(kBigDay[i])});
                if (std::sscanf(out.c_str(), "%lf %lf", &seconds, &bytes) != 2) {
                    bigDay.failed = true;
                    state.SkipWithError("the planning process failed");
                    return;
                }
                if (round == 0 || seconds < bigDay.seconds[i]) bigDay.seconds[i] = seconds;
                bigDay.peakBytes[i] = std::max(bigDay.peakBytes[i], bytes);
            }
        }
        state.SetIterationTime(bigDay.seconds.back());
    }
    state.counters["n16000_peak_MB"] = bigDay.peakBytes.back() / 1e6;
    state.counters["n16000_ms"] = bigDay.seconds.back() * 1e3;
}
BENCHMARK(BM_PlanBigDay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

bool summarizeBigDay() {
    if (!bigDay.ran || bigDay.failed) return !bigDay.failed;
    constexpr double kGrowthGoal = 4.1;
    constexpr double kPeakGoalBytes = 100e6;
    bool growthMet = true;
    std::printf("plan of one camera, a process each (fastest of 5):");
    for (size_t i = 0; i < kBigDay.size(); ++i) {
        std::printf("  n=%zu %.1f ms %.1f MB", kBigDay[i], bigDay.seconds[i] * 1e3, bigDay.peakBytes[i] / 1e6);
        if (i > 0) {
            double growth = bigDay.seconds[i] / bigDay.seconds[i - 1];
            growthMet = growthMet && growth <= kGrowthGoal;
            std::printf(" (%.2fx)", growth);
        }
    }
    const double n = static_cast<double>(kBigDay.back());
    const bool peakMet = bigDay.peakBytes.back() < kPeakGoalBytes;
    std::printf("  — goal ≤ %.1fx per doubling: %s\n", kGrowthGoal, growthMet ? "met" : "NOT MET");
    std::printf("plan of %zu: resident peak %.1f MB, a table of doubles would be %.0f MB — goal < %.0f MB: %s\n",
                kBigDay.back(), bigDay.peakBytes.back() / 1e6, (n + 1) * (n + 1) * 8 / 1e6, kPeakGoalBytes / 1e6,
                peakMet ? "met" : "NOT MET");
    return growthMet && peakMet;
}

bool summarize(const Scaling& s, double goal) {
    if (s.runs == 0) return true;
    bool met = true;
    std::printf("%s:", s.what);
    for (size_t i = 0; i < kSizes.size(); ++i) {
        double mean = s.total[i] / static_cast<double>(s.runs);
        std::printf("  n=%zu %.3f ms", kSizes[i], mean * 1e3);
        if (i > 0) {
            double ratio = s.total[i] / s.total[i - 1];
            met = met && ratio <= goal;
            std::printf(" (%.2fx)", ratio);
        }
    }
    std::printf("  — goal ≤ %.1fx per doubling: %s\n", goal, met ? "met" : "NOT MET");
    return met;
}

}  // namespace
}  // namespace tallyhive

int main(int argc, char** argv) {
    constexpr std::string_view kBigDayArgument = "--plan-big-day=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(kBigDayArgument))
        return tallyhive::planBigDay(std::stoul(argv[1] + kBigDayArgument.size()));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using namespace tallyhive;
    bool met = summarize(alignScaling, 4.4);
    met = summarize(planScaling, 4.4) && met;
    met = summarizeBigDay() && met;
    if (alignPeakBytes)
        std::printf("align 2000 x 2000: peak allocation %.2f MB, table %.2f MB\n", static_cast<double>(alignPeakBytes) / 1e6,
                    kTable2000Bytes / 1e6);
    return met ? 0 : 1;
}
