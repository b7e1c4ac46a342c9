// LTC found on a card's recorders and cameras, beside a baseline measured in the same run: ffmpeg
// decoding the same files' sound to nothing (`ffmpeg -i F -vn -f null -`, one process a file, as a
// person would check them). The scan reads only the first seconds, so the goal is well under the
// baseline: <= 0.5x. Every start timecode must be exact to the frame. A card of the same files
// with music instead of LTC shows what a scan that finds nothing costs.
//
//   bench_ltc [repetitions]
#include "media/media_reader.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/quiet_run.h"
#include "support/timing.h"


namespace fs = std::filesystem;
using namespace tallyhive;
using testing::median;
using testing::seconds;

namespace {

struct Made {
    std::string name;
    std::string expected;  // the start timecode the file was written with
};

// Writes `count` recorder WAVs and `count` camera movies into `card`; with `ltc` off, music only.
std::vector<Made> makeCard(const fs::path& card, int count, bool ltc) {
    fs::create_directories(card);
    std::vector<Made> made;
    struct Kind {
        const char* fps;
        const char* videoRate;  // empty: a recorder's WAV
        const char* seconds;
    };
    const Kind kinds[] = {{"25", "", "60"}, {"29.97", "30000/1001", "30"}};
    for (int i = 0; i < count; ++i) {
        for (const Kind& kind : kinds) {
            char start[16];
            bool drop = std::string(kind.fps) == "29.97";
            std::snprintf(start, sizeof start, "%02d:%02d:%02d%c%02d", 10 + i % 8, (i * 7) % 60, (i * 13) % 60,
                          drop ? ';' : ':', 10 + i % 10);
            std::string stem = (kind.videoRate[0] ? "CAM_" : "REC_") + std::to_string(i);
            fs::path wav = card / (stem + ".WAV");
            std::vector<std::string> writer{LTC_FIXTURE_WRITER, wav.string(), kind.fps, start, "--seconds", kind.seconds,
                                            "--ltc-channel", "1"};
            if (!ltc) writer.push_back("--no-ltc");
            if (!testing::runsQuietly(writer)) return {};
            if (!kind.videoRate[0]) {
                made.push_back({wav.filename().string(), start});
                continue;
            }
            fs::path mov = card / (stem + ".MOV");
            if (!testing::runsQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                      std::string("testsrc=size=160x120:rate=") + kind.videoRate, "-i", wav.string(), "-map", "0:v",
                      "-map", "1:a", "-shortest", "-c:v", "mpeg4", "-q:v", "31", "-c:a", "pcm_s24le", mov.string()}))
                return {};
            fs::remove(wav);
            made.push_back({mov.filename().string(), start});
        }
    }
    return made;
}

bool measure(const char* label, const fs::path& card, const std::vector<Made>& made, bool ltc, int repetitions) {
    std::vector<fs::path> files;
    for (const Made& m : made) files.push_back(card / m.name);
    std::vector<ClipFile> clips = MediaReader::clips(card);  // warms the page cache for both
    std::vector<double> base, scan;
    for (int i = 0; i < repetitions; ++i) {
        base.push_back(seconds([&] {
            for (const fs::path& f : files)
                if (!testing::runsQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", f.string(), "-vn", "-f", "null",
                          "-"}))
                    std::abort();
        }));
        scan.push_back(seconds([&] { clips = MediaReader::clips(card); }));
    }
    size_t exact = 0;
    for (const Made& m : made) {
        for (const ClipFile& clip : clips) {
            if (clip.name() != m.name) continue;
            bool found = clip.ltc && clip.startTCSource == TimecodeSource::ltc;
            if (ltc ? found && clip.ltc->startTC.string() == m.expected : !found && !clip.ltc) ++exact;
        }
    }
    double b = median(base), s = median(scan), ratio = s / b;
    const double goal = 0.5;
    bool met = ratio <= goal && exact == made.size();
    std::printf("%-22s %3zu files: ffmpeg decoding the sound %8.1f ms, LTC scan %7.1f ms (%5.2f ms a file), ratio %5.3fx "
                "(goal <= %.1fx), %s %zu of %zu: %s\n",
                label, made.size(), b * 1e3, s * 1e3, s * 1e3 / static_cast<double>(made.size()), ratio, goal,
                ltc ? "starts exact" : "no false timecode", exact, made.size(), met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    fs::path root = fs::temp_directory_path() / ("tallyhive-bench-audio-" + std::to_string(::getpid()));
    fs::remove_all(root);
    std::vector<Made> withLtc = makeCard(root / "ltc-card", 4, true);
    std::vector<Made> withMusic = makeCard(root / "music-card", 4, false);
    if (withLtc.empty() || withMusic.empty()) {
        std::fprintf(stderr, "bench_ltc: ltc_fixture_writer or ffmpeg (on PATH) could not write the cards\n");
        fs::remove_all(root);
        return 1;
    }
    bool met = measure("LTC card", root / "ltc-card", withLtc, true, repetitions);
    met = measure("music card, no LTC", root / "music-card", withMusic, false, repetitions) && met;
    fs::remove_all(root);
    return met ? 0 : 1;
}
