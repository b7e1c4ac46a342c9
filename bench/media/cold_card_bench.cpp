// Scanning a cold card of 1,400 files on slow storage, beside a baseline measured in the same run
// on the same storage: walking the card and reading the first 4 KiB of every file, one file after
// another. The scan is timed one file after another (the reading without threads, as it was) and as
// the command line and the desk read a card folder, several files in flight; the goals are theirs.
//
//   cold local disk: the page cache dropped before every run (or, where that is not allowed, every
//                    file of the card dropped from it). Goal: <= 1.2x baseline.
//   delayed storage: the card seen through delay_fs, 1 ms before every open and every read, nothing
//                    cached, mounted afresh for every run. Goal: <= 0.3x baseline.
//                    Skipped, with a message, where FUSE cannot mount (not root, no /dev/fuse).
//
//   bench_media_cold [repetitions]
#include "cli/card_folder.h"
#include "media/media_reader.h"
#include "support/delay_mount.h"
#ifdef TALLYHIVE_DESK_SCAN
#include "desk/card_folder_scan.h"
#endif

#include <dirent.h>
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
#include <iostream>
#include <optional>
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

// 400 sound files (half of them BWF), 300 MP4s with their sidecars and 400 QuickTime movies with a
// timecode track: 1,400 files laid out as recorders and cameras write them. The movies keep their
// header after 300 KB of pictures, as a camera that writes it when recording stops does, so it is
// not in the same disk read as the file's start.
constexpr size_t cardFiles = 1400;

bool makeCard(const fs::path& seeds, const fs::path& card) {
    bool made = testing::writesWithFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.5", "-c:a", "pcm_s24le"},
                       (seeds / "plain.wav").string()) &&
                testing::writesWithFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "0.5", "-c:a", "pcm_s24le",
                        "-write_bext", "1", "-metadata", "time_reference=1728000000"},
                       (seeds / "bwf.wav").string()) &&
                testing::writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "4", "-c:v", "libx264", "-preset",
                        "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"},
                       (seeds / "clip.mp4").string()) &&
                testing::writesWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001", "-t", "4", "-c:v", "libx264",
                        "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00",
                        "-metadata", "creation_time=2024-05-12T10:15:30Z"},
                       (seeds / "clip.mov").string());
    if (!made) return false;
    for (int i = 0; i < 400; ++i) {
        fs::path wav = card / "SOUND" / ("DAY" + std::to_string(i / 100)) / ("T" + std::to_string(1000 + i) + ".WAV");
        fs::create_directories(wav.parent_path());
        fs::copy_file(seeds / (i % 2 ? "bwf.wav" : "plain.wav"), wav);
    }
    fs::path clipFolder = card / "PRIVATE" / "M4ROOT" / "CLIP";
    fs::create_directories(clipFolder);
    for (int i = 0; i < 300; ++i) {
        char base[16];
        std::snprintf(base, sizeof base, "C%04d", i + 1);
        fs::copy_file(seeds / "clip.mp4", clipFolder / (std::string(base) + ".MP4"));
        std::ofstream(clipFolder / (std::string(base) + "M01.XML"), std::ios::binary) << testing::sonySidecar(i);
    }
    for (int i = 0; i < 400; ++i) {
        fs::path mov = card / "DCIM" / ("D" + std::to_string(i / 100)) / ("A" + std::to_string(10000 + i) + ".MOV");
        fs::create_directories(mov.parent_path());
        fs::copy_file(seeds / "clip.mov", mov);
    }
    return true;
}

// Walks the card and reads the first 4 KiB of every file, one after another.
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

FolderContents sequentialScan(const fs::path& card) { return MediaReader::scan(card); }

// How the command reads a card folder for probe, plan and export (no progress line).
FolderContents commandScan(const fs::path& card) {
    ProgressLine quiet(std::cerr, false);
    return CardFolder::read(card, "card", quiet);
}

#ifdef TALLYHIVE_DESK_SCAN
// How the window reads a camera's folder.
FolderContents deskScan(const fs::path& card) { return scanCardFolder(card, {}, nullptr); }
#endif

struct Reader {
    const char* name;
    std::function<FolderContents(const fs::path&)> scan;
};

// The two programs' readings, each against the baseline.
std::vector<Reader> readers() {
    std::vector<Reader> all{{"command line", commandScan}};
#ifdef TALLYHIVE_DESK_SCAN
    all.push_back({"desk", deskScan});
#endif
    return all;
}

// Makes the card cold before a run: the whole page cache, dentries and inodes dropped where this
// process may (root), else every file of the card dropped from the page cache.
class Cooler {
public:
    explicit Cooler(fs::path card) : card_(std::move(card)) {
        ::sync();
        std::ofstream drop("/proc/sys/vm/drop_caches");
        dropCaches_ = static_cast<bool>(drop << "3" << std::flush);
    }
    const char* how() const { return dropCaches_ ? "page cache dropped" : "card's pages dropped by posix_fadvise"; }
    void cool() const {
        if (dropCaches_) {
            std::ofstream("/proc/sys/vm/drop_caches") << "3";
            return;
        }
        for (const auto& entry : fs::recursive_directory_iterator(card_)) {
            if (!entry.is_regular_file()) continue;
            int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }

private:
    fs::path card_;
    bool dropCaches_ = false;
};

struct Figures {
    std::vector<double> base, sequential;
    std::vector<std::vector<double>> programs = std::vector<std::vector<double>>(readers().size());
};

bool report(const char* storage, const Figures& f, double goal) {
    double b = median(f.base), s = median(f.sequential);
    std::printf("%-16s %zu files: baseline %8.1f ms | one file after another %8.1f ms, ratio %5.2fx\n", storage,
                cardFiles, b * 1e3, s * 1e3, s / b);
    bool met = true;
    for (size_t r = 0; r < f.programs.size(); ++r) {
        double p = median(f.programs[r]);
        std::printf("%-16s %zu files: baseline %8.1f ms | %-22s %8.1f ms, ratio %5.2fx (goal <= %.1fx: %s)\n",
                    storage, cardFiles, b * 1e3, readers()[r].name, p * 1e3, p / b, goal,
                    p / b <= goal ? "met" : "MISSED");
        met = met && p / b <= goal;
    }
    return met;
}

bool sameResults(const FolderContents& one, const FolderContents& other, const char* storage, const char* reader) {
    if (one == other && one.clips.size() == cardFiles - 300) return true;
    std::fprintf(stderr, "bench_media_cold: on %s the %s read other contents than one file after another (%zu and %zu clips)\n",
                 storage, reader, other.clips.size(), one.clips.size());
    return false;
}

bool coldLocal(const fs::path& card, int repetitions) {
    Cooler cooler(card);
    std::printf("cold local disk: %s before every run\n", cooler.how());
    Figures f;
    FolderContents one, other;
    bool same = true;
    for (int i = 0; i < repetitions; ++i) {
        cooler.cool();
        f.base.push_back(seconds([&] { baseline(card); }));
        cooler.cool();
        f.sequential.push_back(seconds([&] { one = sequentialScan(card); }));
        for (size_t r = 0; r < readers().size(); ++r) {
            cooler.cool();
            f.programs[r].push_back(seconds([&] { other = readers()[r].scan(card); }));
            same = sameResults(one, other, "the local disk", readers()[r].name) && same;
        }
    }
    return report("cold local disk", f, 1.2) && same;
}

// The clips name the mount they were read through, and every run reads through another.
FolderContents relative(FolderContents found, const fs::path& mount) {
    for (ClipFile& clip : found.clips) clip.url = fs::path(clip.url).lexically_relative(mount).string();
    return found;
}

bool delayed(const fs::path& program, const fs::path& card, const fs::path& mounts, int repetitions) {
    int mountsMade = 0;
    std::string whyNot;
    // A fresh mount for every run, so nothing of one run is cached for the next.
    auto timed = [&](const std::function<void(const fs::path&)>& work) -> std::optional<double> {
        auto mount = testing::DelayMount::start(program, card, mounts / ("m" + std::to_string(mountsMade++)), {},
                                                whyNot);
        if (!mount) return std::nullopt;
        return seconds([&] { work(mount->path()); });
    };
    Figures f;
    FolderContents one, other;
    bool same = true;
    for (int i = 0; i < repetitions; ++i) {
        auto b = timed([](const fs::path& at) { baseline(at); });
        if (!b) {
            std::printf("delayed storage: skipped, %s\n", whyNot.c_str());
            return true;
        }
        auto s = timed([&](const fs::path& at) { one = relative(sequentialScan(at), at); });
        if (!s) break;
        f.base.push_back(*b);
        f.sequential.push_back(*s);
        for (size_t r = 0; r < readers().size(); ++r) {
            auto p = timed([&](const fs::path& at) { other = relative(readers()[r].scan(at), at); });
            if (!p) break;
            f.programs[r].push_back(*p);
            same = sameResults(one, other, "the delayed storage", readers()[r].name) && same;
        }
    }
    if (f.programs.back().size() != f.base.size()) {
        std::printf("delayed storage: could not mount again (%s)\n", whyNot.c_str());
        return false;
    }
    return report("delayed storage", f, 0.3) && same;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    fs::path root = fs::temp_directory_path() / ("tallyhive-bench-cold-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "seeds");
    fs::path card = root / "card";
    if (!makeCard(root / "seeds", card)) {
        std::fprintf(stderr, "bench_media_cold: ffmpeg (on PATH, from scripts/packages) could not write the seed files\n");
        fs::remove_all(root);
        return 1;
    }
    bool met = coldLocal(card, repetitions);
    // Each delayed run takes seconds: fewer of them.
    met = delayed(TALLYHIVE_DELAY_FS, card, root / "mounts", std::max(1, (repetitions + 1) / 2)) && met;
    fs::remove_all(root);
    return met ? 0 : 2;
}
