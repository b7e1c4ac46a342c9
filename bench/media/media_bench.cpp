// Scanning a generated card of 1,000 files, beside a baseline measured in the same run that walks
// the same card, opens every file and reads its first 4 KiB. Goals: a card of WAV files and MP4s
// with sidecars within 2x the baseline; a card of QuickTime movies with timecode within 5x. Files
// without a timecode of their own have their first seconds read for LTC, which the baseline does
// not do: a second line shows the baseline reading those files whole as well, the least such a
// scan can cost.
//
//   bench_media [repetitions]
#include "media/bwf_meta.h"
#include "media/libav_movie_reader.h"
#include "media/media_reader.h"
#include "media/read_only_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sony_sidecar.h"
#include "support/quiet_run.h"
#include "support/timing.h"


namespace fs = std::filesystem;
using namespace tallyhive;
using testing::median;
using testing::seconds;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Walks the card as the scan does and reads the first 4 KiB of every file.
size_t baseline(const fs::path& card) {
    size_t files = 0;
    std::array<char, 4096> buffer{};
    for (auto it = fs::recursive_directory_iterator(card); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::read(fd, buffer.data(), buffer.size()) > 0) ++files;
        ::close(fd);
    }
    return files;
}

// Reads every byte of the files, in large reads: the least that looking at their sound costs.
void readWhole(const std::vector<fs::path>& files) {
    static std::array<char, 1 << 20> buffer{};
    for (const fs::path& file : files) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        off_t at = 0;
        for (ssize_t got; (got = ::pread(fd, buffer.data(), buffer.size(), at)) > 0;) at += got;
        ::close(fd);
    }
}

struct Card {
    const char* name;
    fs::path folder;
    size_t files;  // every file on the card, sidecars included
    double goal;
    // Files without a timecode of their own, whose first seconds the scan reads for LTC.
    std::vector<fs::path> readForLtc{};
};

bool measure(const Card& card, int repetitions) {
    size_t clips = 0;
    std::vector<double> base, floor, scan;
    baseline(card.folder);  // warm the page cache for both
    MediaReader::clips(card.folder);
    for (int i = 0; i < repetitions; ++i) {
        base.push_back(seconds([&] { baseline(card.folder); }));
        if (!card.readForLtc.empty())
            floor.push_back(seconds([&] {
                baseline(card.folder);
                readWhole(card.readForLtc);
            }));
        scan.push_back(seconds([&] { clips = MediaReader::clips(card.folder).size(); }));
    }
    double b = median(base), s = median(scan), ratio = s / b;
    std::printf("%-18s %5zu files, %4zu clips: baseline %7.2f ms, scan %7.2f ms, %8.0f files/s, ratio %5.2fx "
                "(goal <= %.0fx: %s)\n",
                card.name, card.files, clips, b * 1e3, s * 1e3, static_cast<double>(card.files) / s, ratio, card.goal,
                ratio <= card.goal ? "met" : "MISSED");
    // The baseline reads 4 KiB a file; a scan must also read the sound of files without timecode.
    if (!floor.empty())
        std::printf("%-18s the baseline reading also the %zu files read for LTC whole: %7.2f ms, %5.2fx the baseline; "
                    "scan %5.2fx this\n",
                    "", card.readForLtc.size(), median(floor) * 1e3, median(floor) / b, s / median(floor));
    return ratio <= card.goal;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    fs::path root = fs::temp_directory_path() / ("tallyhive-bench-media-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::path seeds = root / "seeds";
    fs::create_directories(seeds);

    // A few real files from ffmpeg, copied to make the cards.
    bool made = testing::writesWithFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.5", "-c:a", "pcm_s24le"},
                       (seeds / "plain.wav").string()) &&
                testing::writesWithFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.5", "-c:a", "pcm_s24le",
                        "-write_bext", "1", "-metadata", "time_reference=1728000000"},
                       (seeds / "bwf.wav").string()) &&
                testing::writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                        "yuv420p"},
                       (seeds / "clip.mp4").string()) &&
                testing::writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "1", "-c:v", "libx264",
                        "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00", "-metadata",
                        "creation_time=2024-05-12T10:15:30Z"},
                       (seeds / "clip.mov").string());
    if (!made) {
        std::fprintf(stderr, "bench_media: ffmpeg (on PATH, from scripts/packages) could not write the seed files\n");
        fs::remove_all(root);
        return 1;
    }

    // Card 1: 500 sound files and 250 MP4s, each with its sidecar, laid out as recorders and cameras do.
    Card sound{"WAV + sidecar card", root / "sound-card", 1000, 2.0};
    for (int i = 0; i < 500; ++i) {
        fs::path wav = sound.folder / "SOUND" / ("DAY" + std::to_string(i / 100)) / ("T" + std::to_string(1000 + i) + ".WAV");
        fs::create_directories(wav.parent_path());
        fs::copy_file(seeds / (i % 2 ? "bwf.wav" : "plain.wav"), wav);
        if (i % 2 == 0) sound.readForLtc.push_back(wav);
    }
    fs::path clipFolder = sound.folder / "PRIVATE" / "M4ROOT" / "CLIP";
    fs::create_directories(clipFolder);
    for (int i = 0; i < 250; ++i) {
        char base[16];
        std::snprintf(base, sizeof base, "C%04d", i + 1);
        fs::copy_file(seeds / "clip.mp4", clipFolder / (std::string(base) + ".MP4"));
        write(clipFolder / (std::string(base) + "M01.XML"), testing::sonySidecar(i));
    }

    // Card 2: 1,000 QuickTime movies with a timecode track, no sidecars.
    Card movies{"movie card", root / "movie-card", 1000, 5.0};
    for (int i = 0; i < 1000; ++i) {
        fs::path mov = movies.folder / "DCIM" / ("D" + std::to_string(i / 250)) / ("A" + std::to_string(10000 + i) + ".MOV");
        fs::create_directories(mov.parent_path());
        fs::copy_file(seeds / "clip.mov", mov);
    }

    bool met = measure(sound, repetitions);
    met = measure(movies, repetitions) && met;

    // The movie reader alone, and the WAV reader alone, per file.
    std::vector<fs::path> movieFiles, wavFiles;
    for (const auto& e : fs::recursive_directory_iterator(movies.folder))
        if (e.is_regular_file()) movieFiles.push_back(e.path());
    for (const auto& e : fs::recursive_directory_iterator(sound.folder / "SOUND"))
        if (e.is_regular_file()) wavFiles.push_back(e.path());
    std::vector<double> movieTimes, libavTimes, wavTimes;
    for (int i = 0; i < repetitions; ++i) {
        movieTimes.push_back(seconds([&] {
            for (const fs::path& f : movieFiles)
                if (!MediaReader::read(f)) std::abort();
        }));
        // What every movie cost before the box reader: libavformat opening it.
        libavTimes.push_back(seconds([&] {
            for (const fs::path& f : movieFiles) {
                auto file = ReadOnlyFile::open(f);
                if (!file || !readMovieWithLibav(FileBytes(*file), f.string())) std::abort();
            }
        }));
        wavTimes.push_back(seconds([&] {
            for (const fs::path& f : wavFiles)
                if (!BWFMeta::read(f)) std::abort();
        }));
    }
    std::printf("MediaReader::read   %7.1f us per movie\n", median(movieTimes) * 1e6 / static_cast<double>(movieFiles.size()));
    std::printf("libavformat alone   %7.1f us per movie\n", median(libavTimes) * 1e6 / static_cast<double>(movieFiles.size()));
    std::printf("BWFMeta::read       %7.1f us per WAV file\n", median(wavTimes) * 1e6 / static_cast<double>(wavFiles.size()));

    fs::remove_all(root);
    return met ? 0 : 2;
}
