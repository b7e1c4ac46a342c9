#include "media/media_reader.h"

#include "media/bwf_meta.h"
#include "media/byte_source.h"
#include "media/file_sets.h"
#include "media/parallel_reads.h"
#include "media/proxy_files.h"
#include "media/quicktime_reader.h"
#include "media/read_only_file.h"
#include "media/sony_clip_meta.h"
#include "media/sound_timecode.h"
#include "os/file_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace tallyhive::MediaReader {
namespace {

// A real sidecar is a few KiB; a larger file of that name is not read into memory.
constexpr size_t sidecarLimit = 16 << 20;

// Files read at once when the caller gives threads. Cold and remote storage answers each request
// late but serves many side by side; the card scan waits on storage, not on the processor
// (bench_media_cold).
constexpr size_t readsInFlight = 16;

// Whether a listed entry is a folder to enter: a real directory, never a link to one. The type
// comes from the listing where the file system gives it.
bool isFolder(const dirent& entry, const std::string& path) {
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What listing a tree gave: the media paths kept, the folders entered and those that could not be
// opened, and the files that are proxies by their extension.
struct Listing {
    std::vector<std::string> media;
    std::vector<std::string> unopened;
    std::vector<std::string> entered;
    std::vector<std::string> proxies;
};

// Every kept media path below `root`. Symbolic links are listed like files but never entered, so a
// link back up the tree cannot loop; a hidden folder is not entered. Read with readdir: the paths
// are the same text std::filesystem would give, without a path object per entry.
Listing mediaPaths(const std::string& root, const std::atomic<bool>& stop) {
    Listing listing;
    std::vector<std::string>& kept = listing.media;
    std::vector<std::string> folders{root};
    while (!folders.empty() && !stop.load(std::memory_order_relaxed)) {
        std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            // A folder the user may not enter can hold clips: it is named, never passed over.
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            listing.unopened.push_back(std::move(folder));
            continue;
        }
        listing.entered.push_back(folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder);
        if (folder.empty() || folder.back() != '/') folder += '/';
        while (const dirent* entry = ::readdir(dir)) {
            std::string_view name = entry->d_name;
            if (name.empty() || name.front() == '.') continue;  // hidden, and the . and .. entries
            std::string path = folder;
            path += name;
            if (isFolder(*entry, path)) folders.push_back(path);
            std::string ext = lowerExtension(name);
            if (ClipFile::isVideoExtension(ext) || ClipFile::isAudioExtension(ext)) kept.push_back(std::move(path));
            else if (ProxyFiles::isProxyExtension(ext)) listing.proxies.push_back(std::move(path));
        }
        ::closedir(dir);
    }
    return listing;
}

// The sidecar's bytes, trying SonyClipMeta's spellings in their order. Opening is the existence
// check (one lookup instead of two): only a missing file moves on to the next spelling, and one that
// exists but cannot be read counts as unreadable.
std::optional<std::string> sidecarContent(const std::string& clip) {
    for (const std::string& candidate : SonyClipMeta::sidecarCandidates(clip)) {
        bool missing = false;
        auto file = ReadOnlyFile::open(candidate.c_str(), missing);
        if (file) return file->readAll(sidecarLimit);
        if (!missing) return std::nullopt;
    }
    return std::nullopt;
}

// A kept entry no reader understood: a file worth telling about, unless it is a folder (or a link
// to one) that merely has a clip's name.
bool isUnreadableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

std::optional<ClipFile> readHeaders(const std::string& path, SonyClipMeta::Parser& sidecars) {
    if (ClipFile::isAudioExtension(lowerExtension(path))) {
        auto file = ReadOnlyFile::open(path.c_str());
        if (!file) return std::nullopt;
        auto clip = BWFMeta::read(*file, path);
        if (clip && clip->startTCSeconds) clip->startTCSource = TimecodeSource::bwf;
        return clip;
    }
    if (auto content = sidecarContent(path)) {
        if (auto clip = sidecars.read(path, *content)) {
            if (clip->startTC) clip->startTCSource = TimecodeSource::sidecar;
            // Its size tells a copy of a clip from another take.
            struct stat info {};
            if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) clip->fileSize = info.st_size;
            // The sidecar names the channels the camera was set to; only the movie's boxes tell
            // whether it holds sound at all, which editors refuse to find missing.
            if (auto movie = ReadOnlyFile::open(path.c_str())) {
                FileBytes source(*movie);
                QuickTimeRead quick = readQuickTime(source, path);
                if (!quick.declined && quick.clip) clip->soundless = quick.clip->soundless;
            }
            return clip;
        }
    }
    auto clip = read(path);
    if (clip && clip->startTC) clip->startTCSource = TimecodeSource::container;
    return clip;
}

// The headers, then the sound for LTC when they gave no timecode; the sound is read only then.
std::optional<ClipFile> readOne(const std::string& path, SonyClipMeta::Parser& sidecars) {
    auto clip = readHeaders(path, sidecars);
    if (clip && SoundTimecode::lacksTimecode(*clip)) SoundTimecode::read(*clip);
    return clip;
}

// Clips with a timecode of their own are checked against LTC only on cards whose sound carries it:
// where no clip took its timecode from LTC, the first such clip is read, and only when it has LTC
// are the others read too.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

void checkAgainstLtc(std::vector<ClipFile>& clips, const std::atomic<bool>* cancel) {
    bool fed = std::any_of(clips.begin(), clips.end(),
                           [](const ClipFile& clip) { return clip.startTCSource == TimecodeSource::ltc; });
    for (ClipFile& clip : clips) {
        if (clip.startTCSource == TimecodeSource::ltc || SoundTimecode::lacksTimecode(clip)) continue;
        if (cancelled(cancel)) return;
        SoundTimecode::read(clip, cancel);
        if (!fed && !clip.ltc) return;
        fed = true;
    }
}

// What the scan learnt of one listed path.
struct Entry {
    std::optional<ClipFile> clip;
    bool unreadable = false;
};

}  // namespace

std::optional<ClipFile> readEntry(const fs::path& file) {
    const std::string& path = file.native();
    const std::string extension = lowerExtension(path);
    if (!ClipFile::isAudioExtension(extension) && !ClipFile::isVideoExtension(extension)) return std::nullopt;
    SonyClipMeta::Parser sidecars;
    auto clip = readOne(path, sidecars);
    // One file asked for by name is always checked.
    if (clip && clip->startTCSource != TimecodeSource::ltc && !SoundTimecode::lacksTimecode(*clip))
        SoundTimecode::read(*clip);
    return clip;
}

FolderContents scanInParallel(const fs::path& folder, const StartThread& startThread, const Progress& progress,
                              const std::atomic<bool>* cancel) {
    std::error_code error;
    fs::path root = fs::absolute(folder, error);
    if (error) return {};
    // Listing goes through the same threads, so that a folder which never answers can be cancelled too.
    auto listed = readInParallel<Listing>(
        1, 1, startThread,
        [root = root.native()]() -> ItemReader<Listing> {
            return [root](size_t, const std::atomic<bool>& stop) { return mediaPaths(root, stop); };
        },
        {}, cancel);
    if (!listed) return {};
    auto paths = std::make_shared<std::vector<std::string>>(std::move(listed->front().media));
    std::vector<std::string> unopened = std::move(listed->front().unopened);
    std::sort(unopened.begin(), unopened.end());
    // std::string compares bytes as unsigned, which for UTF-8 is code-point order.
    std::sort(paths->begin(), paths->end());
    // Proxies are left out before anything is read of them.
    std::vector<std::string> proxies = ProxyFiles::leaveOut(*paths, listed->front().entered, root.native());
    proxies.insert(proxies.end(), listed->front().proxies.begin(), listed->front().proxies.end());
    std::sort(proxies.begin(), proxies.end());

    const size_t total = paths->size();
    if (progress) progress(0, total);
    auto entries = readInParallel<Entry>(
        total, readsInFlight, startThread,
        [paths = std::shared_ptr<const std::vector<std::string>>(paths)]() -> ItemReader<Entry> {
            auto sidecars = std::make_shared<SonyClipMeta::Parser>();
            return [paths, sidecars](size_t i, const std::atomic<bool>&) {
                const std::string& path = (*paths)[i];
                Entry entry;
                entry.clip = readOne(path, *sidecars);
                entry.unreadable = !entry.clip && isUnreadableFile(path);
                return entry;
            };
        },
        [&](size_t done) {
            if (progress) progress(done, total);
        },
        cancel);
    if (!entries) return {};

    FolderContents found;
    found.unreadableFolders = std::move(unopened);
    found.proxies = std::move(proxies);
    found.clips.reserve(total);
    for (size_t i = 0; i < total; ++i) {
        Entry& entry = (*entries)[i];
        if (entry.clip) found.clips.push_back(std::move(*entry.clip));
        else if (entry.unreadable) found.unreadable.push_back((*paths)[i]);
    }
    checkAgainstLtc(found.clips, cancel);
    if (cancelled(cancel)) return {};
    found.clips = FileSets::join(std::move(found.clips));
    return found;
}

FolderContents scan(const fs::path& folder, const Progress& progress, const std::atomic<bool>* cancel) {
    return scanInParallel(folder, {}, progress, cancel);
}

std::vector<ClipFile> clips(const fs::path& folder, const Progress& progress, const std::atomic<bool>* cancel) {
    return scan(folder, progress, cancel).clips;
}

}  // namespace tallyhive::MediaReader
