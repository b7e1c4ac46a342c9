// Sound figures, each beside a baseline of the same run:
//   accuracy: every camera of the scene fixture (tests/audio/make_scene.sh) placed against the
//     recorder that heard it all, the error in samples at 48 kHz (goal: within one frame, 1920);
//     the loop, the foreign sound, silence, DC and full-scale noise left unplaced;
//   hearing a card ÷ `ffmpeg -i F -vn -f null -` on the same files, its sound only (goal: ≤ 1.5);
//   matching 8 cameras of n hours against each other, n = ¼, ½, 1 (seconds; goal: ≤ 2.2× per
//     doubling), and the peak resident memory at 8 × 1 h beside the signatures' own size;
//   drifting long takes placed by sound: the long take of tests/audio/make_long_scene.sh (recorders
//     +300 and −150 millionths fast over ten minutes) and 6 h of the room at ±200 millionths (4.3 s),
//     the error at the take's first sample in samples at 48 kHz (goal: within one frame, 1920) and
//     the drift found beside the drift made.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio/file_sound.h"
#include "audio/sound_match.h"
#include "syncmap/sound_sync.h"

namespace tallyhive {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

constexpr double T = 1715932800.0;
const FrameRate k25{25, false};

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Scene {
    fs::path folder;
    std::map<std::string, double> start;
};

const Scene& scene() {
    static const Scene made = [] {
        Scene s;
        std::string pattern = (fs::temp_directory_path() / "tallyhive-bench-audio-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        s.folder = fs::path(pattern) / "scene";
        // Removed at the end of the run, whatever the benchmarks did.
        static const fs::path top = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(top, ignored);
        });
        const std::string script = std::string(TALLYHIVE_TEST_SOURCE_DIR) + "/audio/make_scene.sh";
        if (std::system((quoted(script) + " " + quoted(s.folder.string()) + " >/dev/null").c_str()) != 0) std::abort();
        std::ifstream expected(s.folder / "expected.txt");
        std::string name;
        double at;
        while (expected >> name >> at) s.start[name] = at;
        return s;
    }();
    return made;
}

ClipFile fileOf(const fs::path& path, double duration) {
    ClipFile file;
    file.url = path.string();
    file.duration = duration;
    file.frames = std::llround(duration * 25);
    file.rate = k25;
    return file;
}

void BM_SceneAccuracy(benchmark::State& state) {
    const Scene& s = scene();
    for (auto _ : state) {
        SyncMap::ClipSounds sounds;
        auto hear = [&](const std::string& name) {
            const fs::path path = s.folder / name;
            sounds[path.string()] = Audio::hear(path, std::nullopt, nullptr);
            return fileOf(path, sounds[path.string()].signature ? sounds[path.string()].signature->seconds() : 10);
        };
        std::vector<CameraPlan> plans;
        plans.push_back({Camera::create("SOUND", Camera::Link::scan),
                         {{hear("A001.WAV"), T, PlacedClip::Method::timecode, std::nullopt}}});
        const char* names[] = {"B0001.MP4", "C0001.MOV", "D001.WAV", "DRIFT.WAV", "LOOP.WAV",
                               "OTHER.WAV", "SILENT.WAV", "DC.WAV",   "ROAR.WAV"};
        for (const char* name : names)
            plans.push_back({Camera::create(name, Camera::Link::bluetooth),
                             {{hear(name), std::nullopt, PlacedClip::Method::unplaced, "No timecode found in this file."}}});
        SyncMap::syncBySound(plans, SessionDoc{}, sounds);
        double worst = 0;
        int wronglyPlaced = 0;
        for (size_t p = 1; p < plans.size(); ++p) {
            const PlacedClip& clip = plans[p].clips[0];
            const std::string stem = clip.file.name().substr(0, clip.file.name().find('.'));
            const bool shouldPlace = stem == "B0001" || stem == "C0001" || stem == "D001" || stem == "DRIFT";
            if (!shouldPlace) {
                if (clip.start) ++wronglyPlaced;
                continue;
            }
            const double error = clip.start ? (*clip.start - T - s.start.at(stem)) * 48000 : 1e9;
            state.counters[stem + "_err_samples"] = error;
            worst = std::max(worst, std::fabs(error));
        }
        state.counters["worst_err_samples"] = worst;
        state.counters["frame_samples"] = 48000.0 / 25;
        state.counters["wrongly_placed"] = wronglyPlaced;
    }
}
BENCHMARK(BM_SceneAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond);

// The card: every sound file of the scene, heard without the cache, against ffmpeg decoding each.
void BM_HearingVersusFfmpeg(benchmark::State& state) {
    const Scene& s = scene();
    std::vector<fs::path> card;
    for (const char* name : {"A001.WAV", "B0001.MP4", "C0001.MOV", "D001.WAV", "DRIFT.WAV", "OTHER.WAV"})
        card.push_back(s.folder / name);
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const fs::path& file : card) benchmark::DoNotOptimize(Audio::hear(file, std::nullopt, nullptr));
        ours += secondsSince(start);
        start = Clock::now();
        for (const fs::path& file : card)
            if (std::system(("ffmpeg -v error -nostdin -i " + quoted(file.string()) + " -vn -f null - </dev/null").c_str()) != 0)
                std::abort();
        theirs += secondsSince(start);
    }
    state.counters["ours_s"] = ours / static_cast<double>(state.iterations());
    state.counters["ffmpeg_s"] = theirs / static_cast<double>(state.iterations());
    state.counters["ours/ffmpeg"] = ours / theirs;
}
BENCHMARK(BM_HearingVersusFfmpeg)->Iterations(3)->Unit(benchmark::kMillisecond);

// A room heard for hours: bursts of tones of random pitch and length, the same for every camera,
// each camera adding its own hiss. Built at 8 kHz straight into signatures, so that material of
// hours costs no disk.
struct Burst {
    double at, length, pitch;
};
std::vector<Burst> room(double seconds) {
    std::vector<Burst> bursts;
    uint64_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (double at = 0.3; at < seconds;) {
        const double length = 0.05 + 0.3 * next();
        bursts.push_back({at, length, 150 + 1200 * next()});
        at += length + 0.05 + 0.6 * next() + (next() < 0.05 ? 3 * next() : 0);
    }
    return bursts;
}

// `ppm`: how many millionths fast the camera's clock runs, so that each of its seconds holds
// 1 + ppm / 10⁶ seconds of the room.
Audio::SoundSignature heardBy(const std::vector<Burst>& bursts, double from, double seconds, uint32_t seed,
                              double ppm = 0) {
    constexpr int64_t rate = 8000;
    Audio::SignatureBuilder builder(rate, 1);
    std::vector<float> piece(8192);
    const auto total = static_cast<int64_t>(seconds * rate);
    size_t b = 0;
    uint32_t noise = seed;
    for (int64_t done = 0; done < total;) {
        const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece.size()), total - done));
        for (size_t i = 0; i < n; ++i) {
            const double t =
                from + (1 + ppm * 1e-6) * static_cast<double>(done + static_cast<int64_t>(i)) / rate;
            while (b < bursts.size() && bursts[b].at + bursts[b].length < t) ++b;
            double v = 0;
            if (b < bursts.size() && t >= bursts[b].at) {
                const double x = (t - bursts[b].at) / bursts[b].length;
                v = 0.3 * std::sin(M_PI * x) * std::sin(2 * M_PI * bursts[b].pitch * (t - bursts[b].at));
            }
            noise = noise * 1664525u + 1013904223u;
            v += 0.05 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
            piece[i] = static_cast<float>(v);
        }
        builder.add(std::span<const float>(piece.data(), n));
        done += static_cast<int64_t>(n);
    }
    return builder.finish();
}

struct Material {
    std::vector<CameraPlan> plans;
    SyncMap::ClipSounds sounds;
    size_t signatureBytes = 0;
};

// 8 cameras, each one clip of `hours` started up to five minutes apart, placed right by timecode.
Material material(double hours) {
    const double seconds = hours * 3600;
    const std::vector<Burst> bursts = room(seconds + 400);
    Material m;
    for (uint32_t c = 0; c < 8; ++c) {
        const double from = 37.0 * c;
        ClipFile file = fileOf("/bench/CAM" + std::to_string(c) + "/CLIP.MP4", seconds);
        Audio::FileSound sound{heardBy(bursts, from, seconds, 99 + c), std::nullopt};
        m.signatureBytes += sound.signature->samples.size() * 2 + sound.signature->onsets.size() * 4;
        m.sounds[file.url] = std::move(sound);
        m.plans.push_back({Camera::create("CAM " + std::to_string(c), Camera::Link::bluetooth),
                           {{file, T + from, PlacedClip::Method::timecode, std::nullopt}}});
    }
    return m;
}

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_MatchingEightCameras(benchmark::State& state) {
    const double sizes[] = {0.25, 0.5, 1.0};
    std::vector<Material> inputs;
    for (double hours : sizes) inputs.push_back(material(hours));
    double times[3] = {0, 0, 0};
    int warnings = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < 3; ++i) {
            std::vector<CameraPlan> plans = inputs[i].plans;
            const auto start = Clock::now();
            SyncMap::syncBySound(plans, SessionDoc{}, inputs[i].sounds);
            times[i] += secondsSince(start);
            for (const CameraPlan& plan : plans) warnings += static_cast<int>(plan.warnings.size());
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["h0.25_s"] = times[0] / runs;
    state.counters["h0.5_s"] = times[1] / runs;
    state.counters["h1_s"] = times[2] / runs;
    state.counters["0.5/0.25"] = times[1] / times[0];
    state.counters["1/0.5"] = times[2] / times[1];
    state.counters["false_warnings"] = warnings;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["signatures_8x1h_MiB"] = static_cast<double>(inputs[2].signatureBytes) / (1 << 20);
}
BENCHMARK(BM_MatchingEightCameras)->Iterations(1)->Unit(benchmark::kSecond);

// One take placed by its sound against a reference placed at T: where it lands, less where it was
// made to start, in samples at 48 kHz (a billion when it is not placed), and the drift the
// refinement finds over it.
struct DriftFigures {
    double errorSamples = 1e9;
    double driftFoundMs = 0;
};

DriftFigures placedByItsSound(const Audio::SoundSignature& reference, const Audio::SoundSignature& take,
                              double start) {
    SyncMap::ClipSounds sounds{{"/bench/REF.WAV", {reference, std::nullopt}},
                               {"/bench/TAKE.WAV", {take, std::nullopt}}};
    std::vector<CameraPlan> plans{
        {Camera::create("SOUND", Camera::Link::scan),
         {{fileOf("/bench/REF.WAV", reference.seconds()), T, PlacedClip::Method::timecode, std::nullopt}}},
        {Camera::create("RECORDER 2", Camera::Link::bluetooth),
         {{fileOf("/bench/TAKE.WAV", take.seconds()), std::nullopt, PlacedClip::Method::unplaced,
           "No timecode found in this file."}}}};
    SyncMap::syncBySound(plans, SessionDoc{}, sounds);
    DriftFigures figures;
    if (const PlacedClip& clip = plans[1].clips[0]; clip.method == PlacedClip::Method::audio && clip.start)
        figures.errorSamples = (*clip.start - T - start) * 48000;
    const std::vector<Audio::OnsetPeak> peaks = Audio::onsetPeaks(take, reference, {});
    if (!peaks.empty())
        if (auto refined = Audio::refine(take, reference, peaks[0]))
            figures.driftFoundMs = refined->drift * 1e3;
    return figures;
}

void BM_DriftingLongTakes(benchmark::State& state) {
    // The long take of the test fixtures, written by espeak-ng, sox and ffmpeg.
    std::string pattern = (fs::temp_directory_path() / "tallyhive-bench-drift-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    const fs::path folder = fs::path(pattern) / "long";
    const std::string script = std::string(TALLYHIVE_TEST_SOURCE_DIR) + "/audio/make_long_scene.sh";
    if (std::system((quoted(script) + " " + quoted(folder.string()) + " >/dev/null 2>&1").c_str()) != 0)
        std::abort();
    std::map<std::string, double> made;
    {
        std::ifstream expected(folder / "expected.txt");
        std::string name;
        double value;
        while (expected >> name >> value) made[name] = value;
    }
    auto signature = [&](const std::string& name) {
        return *Audio::hear(folder / name, std::nullopt, nullptr).signature;
    };
    const Audio::SoundSignature whole = signature("LONG.WAV");
    const Audio::SoundSignature fast = signature("FAST.WAV");
    const Audio::SoundSignature slow = signature("SLOW.WAV");
    std::error_code ignored;
    fs::remove_all(pattern, ignored);

    // Six hours of the room, and what two cameras 200 millionths fast and slow heard of it.
    constexpr double hours = 6, seconds = hours * 3600;
    const std::vector<Burst> bursts = room(seconds + 120);
    const Audio::SoundSignature room6h = heardBy(bursts, 0, seconds + 60, 7);
    const Audio::SoundSignature fast6h = heardBy(bursts, 21.37, seconds - 60, 8, 200);
    const Audio::SoundSignature slow6h = heardBy(bursts, 42.11, seconds - 60, 9, -200);

    for (auto _ : state) {
        const struct {
            const char* name;
            const Audio::SoundSignature* reference;
            const Audio::SoundSignature* take;
            double start, ppm;
        } takes[] = {{"take_fast300", &whole, &fast, made.at("FAST"), made.at("FAST.ppm")},
                     {"take_slow150", &whole, &slow, made.at("SLOW"), made.at("SLOW.ppm")},
                     {"room6h_fast200", &room6h, &fast6h, 21.37, 200},
                     {"room6h_slow200", &room6h, &slow6h, 42.11, -200}};
        double worst = 0;
        for (const auto& take : takes) {
            const DriftFigures figures = placedByItsSound(*take.reference, *take.take, take.start);
            const std::string name = take.name;
            state.counters[name + "_err_samples"] = figures.errorSamples;
            state.counters[name + "_drift_found_ms"] = figures.driftFoundMs;
            state.counters[name + "_drift_made_ms"] = take.ppm * 1e-6 * take.take->seconds() * 1e3;
            worst = std::max(worst, std::fabs(figures.errorSamples));
        }
        state.counters["worst_err_samples"] = worst;
        state.counters["frame_samples"] = 48000.0 / 25;
    }
}
BENCHMARK(BM_DriftingLongTakes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tallyhive

BENCHMARK_MAIN();
