// The folder scan over a small card tree made from each input: up to eight entries, each a file (a
// media, sidecar or other name, with bytes of the input as its content), a folder named like a clip
// or a symbolic link, at a depth of up to three folders, hidden names included. Whatever the tree
// holds, the scan must not crash or hang, and its answer must hold together: clips and unreadable
// files are media names below the card, in path order, never both, every clip as one entry's read
// gives it, and a second scan gives the same.
#include "media/media_reader.h"
#include "os/file_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace fs = std::filesystem;
using namespace tallyhive;

namespace {

constexpr size_t maxEntries = 8;
constexpr size_t maxContent = 4096;

// How an entry is named (the low four bits of its first byte): a media extension in several cases,
// a sidecar of the clip of the same number, a name no reader takes, or a folder or link.
constexpr std::array<std::string_view, 16> kinds{"mp4", "MP4", "mov", "MOV", "mxf", "m4v", "wav", "WAV",
                                                 "bwf", "Bwf", "M01.XML", "M01.xml", "txt", "", "dir", "link"};
constexpr std::array<std::string_view, 4> folders{"", "PRIVATE/M4ROOT/CLIP/", "A/B/C/", ".hidden/"};

const fs::path& root() {
    static const fs::path folder = fs::temp_directory_path() / ("tallyhive-fuzz-scan-" + std::to_string(::getpid()));
    return folder;
}

void fail(const char* why) {
    std::fprintf(stderr, "folder scan: %s\n", why);
    std::abort();
}

bool isMediaName(const std::string& path) {
    std::string ext = lowerExtension(path);
    return ClipFile::isVideoExtension(ext) || ClipFile::isAudioExtension(ext);
}

void makeTree(std::string_view input) {
    std::error_code ignored;
    fs::remove_all(root(), ignored);
    fs::create_directories(root());
    std::string previous;
    for (size_t n = 0; n < maxEntries && input.size() >= 4; ++n) {
        const auto kind = static_cast<uint8_t>(input[0]);
        const auto number = static_cast<uint8_t>(input[1]);
        size_t length = (static_cast<uint8_t>(input[2]) | static_cast<uint8_t>(input[3]) << 8) % maxContent;
        input.remove_prefix(4);
        length = std::min(length, input.size());
        const std::string_view content = input.substr(0, length);
        input.remove_prefix(length);

        std::string_view what = kinds[kind & 0x0F];
        std::string name = (number & 0x80 ? "." : "") + std::string("C") + std::to_string(number & 0x07);
        fs::path folder = root() / std::string(folders[kind >> 4 & 0x03]);
        fs::create_directories(folder, ignored);
        fs::path path;
        if (what == "dir") {
            path = folder / (name + ".mov");
            fs::create_directories(path, ignored);
        } else if (what == "link") {
            path = folder / (name + ".wav");
            fs::create_symlink(previous.empty() ? fs::path("nowhere") : fs::path(previous), path, ignored);
        } else {
            path = folder / (what.starts_with("M01") ? name + std::string(what) : what.empty() ? name : name + "." + std::string(what));
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) continue;
            if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) fail("write");
            ::close(fd);
        }
        previous = path.string();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    makeTree(std::string_view(reinterpret_cast<const char*>(data), size));
    const FolderContents found = MediaReader::scan(root());
    const std::string prefix = root().string() + "/";
    std::set<std::string> seen;
    for (const std::vector<std::string>* paths : {&found.unreadable}) {
        if (!std::is_sorted(paths->begin(), paths->end())) fail("unreadable files out of path order");
        for (const std::string& path : *paths) {
            if (!path.starts_with(prefix) || !isMediaName(path)) fail("an unreadable file that was never a media name");
            if (!seen.insert(path).second) fail("a file told twice");
        }
    }
    std::string last;
    for (const ClipFile& clip : found.clips) {
        if (!clip.url.starts_with(prefix) || !isMediaName(clip.url)) fail("a clip that was never a media name");
        // A set stands where the first of its files in path order stood.
        const std::string& at = clip.setFiles.empty() ? clip.url : *std::min_element(clip.setFiles.begin(), clip.setFiles.end());
        if (at <= last && !last.empty()) fail("clips out of path order");
        last = at;
        if (!seen.insert(clip.url).second) fail("a clip that is also unreadable");
        if (clip.url.find("/.") != std::string::npos) fail("a hidden entry was read");
        // A recorder's file set is one clip of several files, each of them read as an entry is.
        if (clip.setFiles.empty()) {
            if (MediaReader::readEntry(clip.url) != clip) fail("a clip the scan and one entry's read disagree on");
        } else {
            if (clip.setFiles.size() < 2 || clip.setFiles.front() != clip.url) fail("a file set not led by its clip");
            for (size_t m = 1; m < clip.setFiles.size(); ++m)
                if (!clip.setFiles[m].starts_with(prefix) || !seen.insert(clip.setFiles[m]).second)
                    fail("a file of a set outside the card or told twice");
            if (clip.audioChannels != static_cast<int64_t>(clip.setFiles.size())) fail("a set's channels are not its files");
        }
        if (!(clip.duration > 0) && !clip.audioOnly) fail("a video clip without a length");
    }
    if (MediaReader::scan(root()) != found) fail("two scans of one tree differ");
    return 0;
}
