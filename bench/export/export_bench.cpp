// Premiere export figures: the sequence of 1k, 10k and 100k placed clips over ten cameras (nine
// picture cameras with two channels, one sound recorder), each time beside the growth from the size
// before and that growth per doubling of the clips (goal: ≤ 2.2× per doubling), and the document's
// size against a memcpy of it. BM_Layout times the sequence layout alone, the part every writer shares.
// BM_ExportBigDay exports the plan of one camera's 16000 files and recordings in a process of its own
// and sets the resident peak that the export adds beside the size of the document (goal: < 3×).
//
// glibc hands out blocks above 32 MB as fresh pages on every call, and the kernel's first touch of
// those pages costs about 0.3 ms per MB, while smaller blocks come back from the heap already touched.
// So that the growth measures the exporter and not which side of that line a size falls on, the bench
// keeps freed memory in the heap for every size; the first, cold export of each size is printed too.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "export/premiere_xml.h"
#include "export/sequence_layout.h"
#include "generated_shoot.h"
#include "support/one_camera_day.h"
#include "support/peak_memory.h"
#include "syncmap/plan.h"

namespace tallyhive {
namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr std::array<size_t, 3> kSizes{1000, 10000, 100000};

using bench::Shoot;

void BM_Export(benchmark::State& state) {
    Shoot shoot = bench::makeShoot(static_cast<size_t>(state.range(0)), 1, FrameRate{25, false});
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = PremiereXML::exportSequence(shoot.doc, shoot.plans);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_Export)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The decisions alone, without writing: what every sequence writer pays before its first byte.
void BM_Layout(benchmark::State& state) {
    Shoot shoot = bench::makeShoot(static_cast<size_t>(state.range(0)), 1, FrameRate{25, false});
    for (auto _ : state) {
        SequenceLayout layout = layoutSequence(shoot.doc, shoot.plans);
        benchmark::DoNotOptimize(layout);
    }
}
BENCHMARK(BM_Layout)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

std::array<double, kSizes.size()> totals{};
std::array<double, kSizes.size()> cold{};  // the first export of each size, on untouched pages
int64_t runs = 0;
double copyTotal = 0;

void BM_ExportScaling(benchmark::State& state) {
    std::vector<Shoot> shoots;
    for (size_t n : kSizes) shoots.push_back(bench::makeShoot(n, 2, FrameRate{25, false}));
    std::string copy;
    for (auto _ : state) {
        std::array<double, kSizes.size()> times{};
        for (size_t i = 0; i < kSizes.size(); ++i) {
            auto start = Clock::now();
            std::string text = PremiereXML::exportSequence(shoots[i].doc, shoots[i].plans);
            times[i] = secondsSince(start);
            if (i + 1 == kSizes.size()) {
                copy.resize(text.size());
                start = Clock::now();
                std::memcpy(copy.data(), text.data(), text.size());
                benchmark::ClobberMemory();
                copyTotal += secondsSince(start);
            }
            benchmark::DoNotOptimize(text);
            totals[i] += times[i];
        }
        if (runs == 0) cold = times;
        ++runs;
        for (size_t i = 0; i < kSizes.size(); ++i) {
            state.counters["n" + std::to_string(kSizes[i]) + "_ms"] = times[i] * 1e3;
            if (i > 0) state.counters["x" + std::to_string(i)] = times[i] / times[i - 1];
        }
        state.SetIterationTime(times.back());
    }
}
BENCHMARK(BM_ExportScaling)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr size_t kBigDayClips = 16000;
double bigDayPeakBytes = 0;
double bigDayDocumentBytes = 0;

// The child's part: plans the day, then exports it, and prints the bytes the export's peak rose by and
// the document's size.
int exportBigDay(size_t n) {
    bench::OneCameraDay day = bench::makeOneCameraDay(n, 5);
    const std::vector<CameraPlan> plans{SyncMap::plan(day.camera, day.files, day.doc)};
    bench::PeakSince peak;
    std::string text = PremiereXML::exportSequence(day.doc, plans);
    std::printf("%zu %zu\n", peak.added(), text.size());
    return 0;
}

void BM_ExportBigDay(benchmark::State& state) {
    for (auto _ : state) {
        std::string out = bench::runSelf({"--export-big-day=" + std::to_string(kBigDayClips)});
        if (std::sscanf(out.c_str(), "%lf %lf", &bigDayPeakBytes, &bigDayDocumentBytes) != 2) {
            state.SkipWithError("the export process failed");
            return;
        }
    }
    state.counters["peak_MB"] = bigDayPeakBytes / 1e6;
    state.counters["document_MB"] = bigDayDocumentBytes / 1e6;
}
BENCHMARK(BM_ExportBigDay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallyhive

int main(int argc, char** argv) {
    // Before the heap is told to keep what is freed: the big day's peak is measured as a user meets it.
    constexpr std::string_view kBigDayArgument = "--export-big-day=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(kBigDayArgument))
        return tallyhive::exportBigDay(std::stoul(argv[1] + kBigDayArgument.size()));
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using namespace tallyhive;
    bool met = true;
    if (bigDayDocumentBytes > 0) {
        const double ratio = bigDayPeakBytes / bigDayDocumentBytes;
        met = ratio < 3;
        std::printf("export of one camera's %zu clips: resident peak %.1f MB, %.2fx its %.1f MB document — goal < 3x: %s\n",
                    kBigDayClips, bigDayPeakBytes / 1e6, ratio, bigDayDocumentBytes / 1e6, met ? "met" : "NOT MET");
    }
    if (runs == 0) return met ? 0 : 1;
    bool growthMet = true;
    std::printf("export:");
    for (size_t i = 0; i < kSizes.size(); ++i) {
        std::printf("  n=%zu %.3f ms", kSizes[i], totals[i] / static_cast<double>(runs) * 1e3);
        if (i > 0) {
            double growth = totals[i] / totals[i - 1];
            double doublings = std::log2(static_cast<double>(kSizes[i]) / static_cast<double>(kSizes[i - 1]));
            double perDoubling = std::pow(growth, 1.0 / doublings);
            growthMet = growthMet && perDoubling <= 2.2;
            std::printf(" (%.2fx, %.2fx per doubling)", growth, perDoubling);
        }
    }
    std::printf("  — goal ≤ 2.2x per doubling: %s\n", growthMet ? "met" : "NOT MET");
    std::printf("cold, first export:");
    for (size_t i = 0; i < kSizes.size(); ++i) std::printf("  n=%zu %.3f ms", kSizes[i], cold[i] * 1e3);
    std::printf("\n");
    std::printf("export of %zu clips ÷ memcpy of its document: %.1f\n", kSizes.back(), totals.back() / copyTotal);
    return met && growthMet ? 0 : 1;
}
