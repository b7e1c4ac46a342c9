// The three writers beside one another on one sequence of 1k, 10k and 100k placed clips over ten
// cameras (nine picture cameras, one sound recorder): each writer's time from the same layout, its
// growth per doubling of the clips (goal: ≤ 2.2× per doubling), and each against the xmeml writer,
// the baseline measured in the same run.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/premiere_xml.h"
#include "export/sequence_layout.h"
#include "generated_shoot.h"

namespace tallyhive {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<size_t, 3> kSizes{1000, 10000, 100000};

using bench::Shoot;

struct Figures {
    const char* name;
    std::array<double, kSizes.size()> total{};
};
std::array<Figures, 3> figures{{{"xmeml"}, {"mlt"}, {"otio"}}};
// The MLT and OpenTimelineIO writers alone, from a layout made beforehand: the layout is the larger
// share of an MLT export, so this shows what the writer itself adds.
std::array<Figures, 2> fromLayout{{{"mlt"}, {"otio"}}};
int64_t runs = 0;

std::string write(size_t writer, const Shoot& shoot) {
    switch (writer) {
    case 0: return PremiereXML::exportSequence(shoot.doc, shoot.plans);
    case 1: return MltXml::exportProject(shoot.doc, shoot.plans);
    default: return OtioJson::exportTimeline(shoot.doc, shoot.plans);
    }
}

void BM_Writer(benchmark::State& state) {
    Shoot shoot = bench::makeShoot(static_cast<size_t>(state.range(1)), 3, FrameRate{30, true});
    const auto writer = static_cast<size_t>(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = write(writer, shoot);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetLabel(figures[writer].name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Writer)->ArgsProduct({{0, 1, 2}, {1000, 10000, 100000}})->Unit(benchmark::kMillisecond);

// Every writer at every size in one iteration, so that the ratios compare like with like.
void BM_FormatsScaling(benchmark::State& state) {
    std::vector<Shoot> shoots;
    for (size_t n : kSizes) shoots.push_back(bench::makeShoot(n, 3, FrameRate{30, true}));
    for (auto _ : state) {
        double last = 0;
        for (size_t w = 0; w < figures.size(); ++w) {
            for (size_t i = 0; i < kSizes.size(); ++i) {
                auto start = Clock::now();
                std::string text = write(w, shoots[i]);
                benchmark::DoNotOptimize(text);
                last = std::chrono::duration<double>(Clock::now() - start).count();
                figures[w].total[i] += last;
            }
        }
        for (size_t i = 0; i < kSizes.size(); ++i) {
            const SequenceLayout layout = layoutSequence(shoots[i].doc, shoots[i].plans);
            for (size_t w = 0; w < fromLayout.size(); ++w) {
                auto start = Clock::now();
                std::string text = w == 0 ? MltXml::write(layout) : OtioJson::write(layout);
                benchmark::DoNotOptimize(text);
                fromLayout[w].total[i] += std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        ++runs;
        state.SetIterationTime(last);
    }
}
BENCHMARK(BM_FormatsScaling)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tallyhive

int main(int argc, char** argv) {
    // As bench_export: freed memory stays in the heap, so that growth measures the writers.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using namespace tallyhive;
    if (runs == 0) return 0;
    bool met = true;
    auto perDoubling = [](const Figures& f, size_t i) {
        return std::pow(f.total[i] / f.total[i - 1],
                        1.0 / std::log2(static_cast<double>(kSizes[i]) / static_cast<double>(kSizes[i - 1])));
    };
    for (const Figures& f : figures) {
        std::printf("%-6s", f.name);
        for (size_t i = 0; i < kSizes.size(); ++i) {
            std::printf("  n=%zu %.3f ms", kSizes[i], f.total[i] / static_cast<double>(runs) * 1e3);
            if (i > 0) {
                met = met && perDoubling(f, i) <= 2.2;
                std::printf(" (%.2fx per doubling)", perDoubling(f, i));
            }
        }
        std::printf("  ÷ xmeml at n=%zu: %.2f\n", kSizes.back(), f.total.back() / figures[0].total.back());
    }
    for (const Figures& f : fromLayout) {
        std::printf("%-6s from its layout", f.name);
        for (size_t i = 0; i < kSizes.size(); ++i) {
            std::printf("  n=%zu %.3f ms", kSizes[i], f.total[i] / static_cast<double>(runs) * 1e3);
            if (i > 0) std::printf(" (%.2fx per doubling)", perDoubling(f, i));
        }
        std::printf("\n");
    }
    std::printf("goal ≤ 2.2x per doubling for every writer's export: %s\n", met ? "met" : "NOT MET");
    return met ? 0 : 1;
}
