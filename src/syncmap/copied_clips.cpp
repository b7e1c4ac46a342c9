#include "syncmap/copied_clips.h"

#include "syncmap/count_text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

namespace tallyhive::SyncMap {
namespace {

// Enough clips named to find the copies; the rest are counted.
constexpr size_t namedClips = 3;

const char* const kAdvice =
    "The card folder may hold a copy of itself: remove the copies, then read the folder again.";
const char* const kSame = "(same length, size and start timecode)";

// Only a picture file whose size and start are known can be told to be a copy.
bool comparable(const ClipFile& file) {
    return !file.audioOnly && file.fileSize > 0 && file.startTC && std::isfinite(file.duration);
}

auto identity(const ClipFile& file) {
    const Timecode& tc = *file.startTC;
    const FrameRate rate = file.rate.value_or(FrameRate{0, false});
    return std::tuple(file.fileSize, file.frames, file.duration, file.rate.has_value(), rate.timebase, rate.ntsc,
                      tc.hours, tc.minutes, tc.seconds, tc.frames, tc.dropFrame);
}

// The folder every file lies in, with its closing '/': what the names are shown below.
size_t commonFolderLength(const std::vector<const ClipFile*>& files) {
    if (files.empty()) return 0;
    std::string_view common = files.front()->url;
    for (const ClipFile* file : files) {
        const std::string_view url = file->url;
        size_t same = 0;
        while (same < common.size() && same < url.size() && common[same] == url[same]) ++same;
        common = common.substr(0, same);
    }
    const size_t slash = common.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::optional<std::string> copiedClipsWarning(const std::vector<const ClipFile*>& files) {
    std::vector<const ClipFile*> candidates;
    for (const ClipFile* file : files)
        if (comparable(*file)) candidates.push_back(file);
    std::sort(candidates.begin(), candidates.end(), [](const ClipFile* a, const ClipFile* b) {
        const auto ka = identity(*a), kb = identity(*b);
        return ka != kb ? ka < kb : a->url < b->url;
    });

    // Runs of one identity, each in the order it is named: the shortest path first, which is the
    // clip in its own place rather than its copy ("C0003.MP4" before "C0003 copy.MP4" or "CAM A/C0003.MP4").
    std::vector<std::vector<const ClipFile*>> groups;
    for (size_t from = 0; from < candidates.size();) {
        size_t to = from + 1;
        while (to < candidates.size() && identity(*candidates[to]) == identity(*candidates[from])) ++to;
        std::vector<const ClipFile*> group;
        for (size_t i = from; i < to; ++i)
            if (group.empty() || candidates[i]->url != group.back()->url) group.push_back(candidates[i]);
        if (group.size() > 1) {
            std::sort(group.begin(), group.end(), [](const ClipFile* a, const ClipFile* b) {
                return std::pair(a->url.size(), std::string_view(a->url)) <
                       std::pair(b->url.size(), std::string_view(b->url));
            });
            groups.push_back(std::move(group));
        }
        from = to;
    }
    if (groups.empty()) return std::nullopt;
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front()->url < b.front()->url; });

    const size_t below = commonFolderLength(files);
    auto shown = [below](const ClipFile* file) { return file->url.substr(std::min(below, file->url.size())); };
    // "C0003.MP4 and C0003 copy.MP4", "C0003.MP4 and 399 others"; the groups apart by "; ".
    auto described = [&](const std::vector<const ClipFile*>& group) {
        std::string text = shown(group[0]) + " and ";
        if (group.size() == 2) return text + shown(group[1]);
        return text + std::to_string(group.size() - 1) + " others";
    };

    if (groups.size() == 1) return described(groups[0]) + " are copies of one clip " + kSame + ". " + kAdvice;
    std::string text = counted(static_cast<int64_t>(groups.size()), "clip", "clips") +
                       " are on the card more than once " + kSame + ": ";
    for (size_t g = 0; g < groups.size() && g < namedClips; ++g) text += (g == 0 ? "" : "; ") + described(groups[g]);
    if (groups.size() > namedClips)
        text += "; and " + counted(static_cast<int64_t>(groups.size() - namedClips), "more clip", "more clips");
    return text + ". " + kAdvice;
}

}  // namespace tallyhive::SyncMap
