// The tallyhive command as a user meets it, whole processes timed from spawn to exit, each beside
// a baseline program run in the same loop:
//   `tallyhive --version` against a C program that does nothing (goal <= 3x);
//   `tallyhive probe --json` of a card of 1,000 QuickTime movies against read_card, which walks the
//   card, opens every file and reads its first 4 KiB (goal <= 1.5x);
// and without a goal, what reading files that need FFmpeg costs: one MXF file (the FFmpeg module
// loads) against one QuickTime movie (it does not), and a card of MXF files against read_card.
//
//   bench_startup [repetitions] [--tallyhive PROGRAM]
//
// --tallyhive measures another build's program (a main branch's, say) in the same way.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/quiet_run.h"
#include "support/timing.h"

namespace fs = std::filesystem;
using tallyhive::testing::median;

namespace {

using Command = std::vector<std::string>;

// Runs a program with its output thrown away; the seconds from spawn to exit, or a negative
// number when it could not start or did not exit 0.
double timedRun(const Command& command) {
    const auto start = std::chrono::steady_clock::now();
    const bool ran = tallyhive::testing::runsQuietly(command);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ran ? seconds : -1;
}

struct Figure {
    const char* name;
    Command baseline;
    Command measured;
    int runs;
    double goal;  // 0: reported without one
};

// Baseline and measured program in turn, so that both meet the same load on a busy machine; the
// median of each. False when the goal is missed or a run failed.
bool measure(const Figure& figure) {
    std::vector<double> base, measured;
    for (int i = 0; i <= figure.runs; ++i) {  // the first pair warms the caches and is not counted
        double b = timedRun(figure.baseline), m = timedRun(figure.measured);
        if (b < 0 || m < 0) {
            std::fprintf(stderr, "bench_startup: %s: %s failed\n", figure.name,
                         (b < 0 ? figure.baseline : figure.measured).front().c_str());
            return false;
        }
        if (i > 0) {
            base.push_back(b);
            measured.push_back(m);
        }
    }
    double b = median(base), m = median(measured), ratio = m / b;
    std::printf("%-34s baseline %8.2f ms, tallyhive %8.2f ms, ratio %6.2fx", figure.name, b * 1e3, m * 1e3,
                ratio);
    if (figure.goal > 0)
        std::printf(" (goal <= %.1fx: %s)", figure.goal, ratio <= figure.goal ? "met" : "MISSED");
    std::printf("\n");
    return figure.goal == 0 || ratio <= figure.goal;
}

void copies(const fs::path& seed, const fs::path& card, int count, const char* folderPrefix, int perFolder,
            const char* extension) {
    for (int i = 0; i < count; ++i) {
        fs::path file = card / "DCIM" / (folderPrefix + std::to_string(i / perFolder)) /
                        ("A" + std::to_string(10000 + i) + extension);
        fs::create_directories(file.parent_path());
        fs::copy_file(seed, file);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 31;
    std::string tallyhive = TALLYHIVE_CLI;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--tallyhive" && i + 1 < argc)
            tallyhive = argv[++i];
        else if (int n = std::atoi(argv[i]); n > 0)
            repetitions = n;
    }

    fs::path root = fs::temp_directory_path() / ("tallyhive-bench-startup-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path mov = root / "clip.mov", mxf = root / "clip.mxf";
    bool made = tallyhive::testing::writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "1", "-c:v",
                        "libx264", "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00", "-metadata",
                        "creation_time=2024-05-12T10:15:30Z"},
                       mov.string()) &&
                tallyhive::testing::writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg2video",
                        "-timecode", "10:00:00:00"},
                       mxf.string());
    if (!made) {
        std::fprintf(
            stderr,
            "bench_startup: ffmpeg (on PATH, from scripts/packages) could not write the seed files\n");
        fs::remove_all(root);
        return 1;
    }
    // The card of bench_media's movie figure: 1,000 QuickTime movies with a timecode track.
    const fs::path movieCard = root / "movie-card", mxfCard = root / "mxf-card";
    copies(mov, movieCard, 1000, "D", 250, ".MOV");
    copies(mxf, mxfCard, 100, "D", 50, ".MXF");

    std::printf("tallyhive: %s\n", tallyhive.c_str());
    const Figure figures[] = {
        {"tallyhive --version", {DO_NOTHING}, {tallyhive, "--version"}, repetitions * 10, 3.0},
        {"probe --json, 1,000-movie card",
         {READ_CARD, movieCard.string()},
         {tallyhive, "probe", "--json", movieCard.string()},
         repetitions,
         1.5},
        {"probe, one MXF beside one movie",
         {tallyhive, "probe", "--json", mov.string()},
         {tallyhive, "probe", "--json", mxf.string()},
         repetitions,
         0},
        {"probe --json, 100-MXF card",
         {READ_CARD, mxfCard.string()},
         {tallyhive, "probe", "--json", mxfCard.string()},
         repetitions,
         0},
    };
    bool met = true;
    for (const Figure& figure : figures) met = measure(figure) && met;
    fs::remove_all(root);
    return met ? 0 : 2;
}
