#include "media/file_sets.h"

#include "bytes/ascii.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace tallyhive::FileSets {
namespace {

// Members of a set are one recording: they share a length and a start to within this.
constexpr double sameInstant = 0.001;
// Recorders split at most this many tracks into files.
constexpr int64_t mostTracks = 64;

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// "T01_3.WAV" is "T01" track 3, "ZOOM0001_Tr2.WAV" is "ZOOM0001" track 2; absent for other names.
std::optional<std::pair<std::string, int64_t>> trackOfName(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    std::string_view stem = name.substr(0, dot);
    size_t digits = 0;
    while (digits < stem.size() && digits < 3 &&
           std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits])))
        ++digits;
    if (digits == 0 || digits == 3) return std::nullopt;
    const int64_t track = std::stoll(std::string(stem.substr(stem.size() - digits)));
    stem.remove_suffix(digits);
    std::string form;
    if (stem.size() >= 3 && equalsIgnoringAsciiCase(stem.substr(stem.size() - 3), "_tr")) {
        form = "_Tr";
        stem.remove_suffix(3);
    } else if (!stem.empty() && stem.back() == '_') {
        form = "_";
        stem.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    if (stem.empty() || track < 1 || track > mostTracks) return std::nullopt;
    return std::pair{std::string(stem) + form, track};
}

bool candidate(const ClipFile& clip) {
    return clip.audioOnly && clip.audioChannels == 1 && clip.setFiles.empty();
}

// The start a recorder stamped, not one read from LTC: only the member that carries the LTC has that.
std::optional<double> stamped(const ClipFile& clip) {
    return clip.startTCSource == TimecodeSource::ltc ? std::nullopt : clip.startTCSeconds;
}

bool sameRecording(const ClipFile& a, const ClipFile& b) {
    if (a.sampleRate != b.sampleRate || std::fabs(a.duration - b.duration) > sameInstant) return false;
    const std::optional<double> startA = stamped(a), startB = stamped(b);
    if (startA.has_value() != startB.has_value()) return false;
    return !startA || std::fabs(*startA - *startB) <= sameInstant;
}

struct Member {
    size_t index;   // in the clips given
    int64_t place;  // its track in the set
};

ClipFile joined(const std::vector<ClipFile>& clips, const std::vector<Member>& members) {
    ClipFile set = clips[members.front().index];
    set.setFiles.clear();
    set.fileSize = 0;
    std::vector<std::string> names;
    for (size_t m = 0; m < members.size(); ++m) {
        const ClipFile& member = clips[members[m].index];
        set.setFiles.push_back(member.url);
        names.push_back(member.recorder.trackNames.empty() ? std::string() : member.recorder.trackNames[0]);
        set.recorder = set.recorder.orElse(member.recorder);
        set.fileSize += member.fileSize;
        // The LTC of the set is that of the first member that carries it, on its channel of the set.
        if (member.ltc && !set.ltc) {
            set.ltc = member.ltc;
            set.ltc->channel = static_cast<int64_t>(m) + member.ltc->channel;
            if (set.startTCSource == TimecodeSource::none && member.startTCSource == TimecodeSource::ltc) {
                set.startTCSource = TimecodeSource::ltc;
                set.startTCSeconds = member.startTCSeconds;
            }
        }
        if (set.soundNote.empty()) set.soundNote = member.soundNote;
    }
    set.recorder.trackNames = std::move(names);
    set.audioChannels = static_cast<int64_t>(members.size());
    return set;
}

}  // namespace

std::vector<ClipFile> join(std::vector<ClipFile> clips) {
    // Candidates by what makes them one set: the family, the file identifier, or folder and stem.
    std::map<std::tuple<int, std::string, std::string>, std::vector<Member>> sets;
    for (size_t i = 0; i < clips.size(); ++i) {
        const ClipFile& clip = clips[i];
        if (!candidate(clip)) continue;
        const std::string folder = folderOf(clip.url);
        const auto byName = trackOfName(clip.name());
        if (!clip.recorder.family.empty()) {
            sets[{0, folder, clip.recorder.family}].push_back({i, clip.recorder.familyIndex > 0
                                                                      ? clip.recorder.familyIndex
                                                                  : byName ? byName->second
                                                                           : 0});
        } else if (!clip.recorder.fileUid.empty() && byName) {
            sets[{1, folder, clip.recorder.fileUid}].push_back({i, byName->second});
        } else if (byName) {
            sets[{2, folder, byName->first}].push_back({i, byName->second});
        }
    }
    // An identifier shared by one file only is that file's own: it may still pair by its name.
    for (auto it = sets.begin(); it != sets.end();) {
        const int kind = std::get<0>(it->first);
        if (kind == 1 && it->second.size() == 1) {
            const ClipFile& clip = clips[it->second[0].index];
            sets[{2, std::get<1>(it->first), trackOfName(clip.name())->first}].push_back(it->second[0]);
            it = sets.erase(it);
        } else {
            ++it;
        }
    }

    std::vector<std::optional<ClipFile>> joinedAt(clips.size());
    std::vector<bool> taken(clips.size(), false);
    for (auto& [key, members] : sets) {
        std::stable_sort(members.begin(), members.end(), [&](const Member& a, const Member& b) {
            return a.place != b.place ? a.place < b.place : clips[a.index].url < clips[b.index].url;
        });
        // Only files of the first member's recording, each place once.
        std::vector<Member> kept;
        for (const Member& member : members) {
            if (!kept.empty() && (!sameRecording(clips[kept.front().index], clips[member.index]) ||
                                  (member.place > 0 && member.place == kept.back().place)))
                continue;
            kept.push_back(member);
        }
        if (kept.size() < 2) continue;
        size_t first = kept.front().index;
        for (const Member& member : kept) {
            first = std::min(first, member.index);
            taken[member.index] = true;
        }
        joinedAt[first] = joined(clips, kept);
    }

    std::vector<ClipFile> out;
    out.reserve(clips.size());
    for (size_t i = 0; i < clips.size(); ++i) {
        if (joinedAt[i])
            out.push_back(std::move(*joinedAt[i]));
        else if (!taken[i])
            out.push_back(std::move(clips[i]));
    }
    return out;
}

}  // namespace tallyhive::FileSets
