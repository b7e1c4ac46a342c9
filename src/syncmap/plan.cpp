#include "syncmap/plan.h"

#include "syncmap/align.h"
#include "syncmap/anchor.h"
#include "syncmap/place.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tallyhive::SyncMap {
namespace {

const char* const kUnmatched = " logged recording(s) have no matching file.";
const char* const kOneLearned =
    "Only one logged recording to learn this camera's timecode from. Check the clips marked TIMECODE + LOG.";
const char* const kNotFreeRun =
    "This camera's timecode does not follow the clock (not FREE RUN), so clips shot while Bluetooth was down "
    "cannot be placed.";
const char* const kChanged = "Timecode was changed during the session. Clips use the scan nearest their recording time.";

const char* const kSlowMotion = "Slow & quick motion clip: place by hand.";
const char* const kNoTimecode = "No timecode found in this file.";
const char* const kNoEvidence = "No scan or log for this device.";
const char* const kNoMatch = "No matching logged recording.";

// A recording lost with the link may have run on for this long after the phone last heard of it.
constexpr double kLostLinkSlack = 10.0;
// How near its recording's start a file's timecode must place it to take that recording.
constexpr double kLearnedReach = 3.0;

// Creation time first, a file without one before every dated file, then name. A creation time that
// is not a number counts as none, which keeps the order strict.
std::vector<size_t> planningOrder(const std::vector<ClipFile>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const ClipFile& file : files) names.push_back(file.name());
    auto dated = [&](size_t i) { return files[i].created && !std::isnan(*files[i].created); };

    std::vector<size_t> order(files.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        bool aDated = dated(a);
        bool bDated = dated(b);
        if (aDated != bDated) return !aDated;
        if (aDated && *files[a].created != *files[b].created) return *files[a].created < *files[b].created;
        return names[a] < names[b];
    });
    return order;
}

}  // namespace

CameraPlan plan(const Camera& camera, const std::vector<ClipFile>& input, const SessionDoc& doc) {
    CameraPlan result{camera, {}, {}};
    const FrameRate sessionRate = doc.fps;

    std::vector<const ClipFile*> files;
    files.reserve(input.size());
    for (size_t i : planningOrder(input)) files.push_back(&input[i]);
    const size_t n = files.size();

    std::vector<std::optional<double>> timecode(n);
    for (size_t f = 0; f < n; ++f) timecode[f] = startTimecodeSeconds(*files[f], sessionRate);
    const FrameRate cameraRate = n > 0 && files[0]->rate ? *files[0]->rate : sessionRate;

    // A recording still open when the log ended ran at least until then.
    std::vector<LoggedClip> recordings = doc.clips(camera.id);
    for (LoggedClip& recording : recordings) {
        if (recording.end) continue;
        recording.end = doc.endedAt ? std::max(recording.start, *doc.endedAt) : recording.start;
        recording.openEnded = true;
    }

    std::vector<Anchor> scanAnchors;
    for (const SyncEvent& scan : doc.scans(camera.id))
        if (auto anchor = scanAnchor(scan)) scanAnchors.push_back(*anchor);

    std::vector<Anchor> anchors;
    std::unordered_map<std::string, double> loggedStart;
    if (!recordings.empty()) {
        std::vector<size_t> closed;
        std::vector<double> closedDurations;
        for (size_t p = 0; p < recordings.size(); ++p) {
            if (recordings[p].openEnded) continue;
            closed.push_back(p);
            closedDurations.push_back(recordings[p].duration(0));
        }
        std::vector<double> fileDurations;
        fileDurations.reserve(n);
        for (const ClipFile* file : files) fileDurations.push_back(file->duration);

        std::vector<std::pair<size_t, size_t>> pairs;  // (file index, position among all recordings)
        for (auto [f, k] : align(fileDurations, closedDurations)) pairs.emplace_back(f, closed[k]);

        // The matched set and the learned anchors grow with every recovered recording, in pair order.
        std::vector<bool> matched(n, false);
        AnchorIndex learned(cameraRate);
        auto take = [&](size_t f, size_t p) {
            matched[f] = true;
            if (auto anchor = learnedAnchor(*files[f], recordings[p], sessionRate)) learned.add(*anchor);
        };
        for (auto [f, p] : pairs) take(f, p);

        for (size_t p = 0; p < recordings.size(); ++p) {
            const LoggedClip& recording = recordings[p];
            if (!recording.openEnded) continue;
            std::optional<size_t> found;
            if (!learned.empty() && learned.isConsistent()) {
                for (size_t f = 0; f < n && !found; ++f) {
                    if (matched[f] || files[f]->slowMotion || !timecode[f]) continue;
                    if (std::fabs(learned.place(*timecode[f], true, std::nullopt) - recording.start) < kLearnedReach)
                        found = f;
                }
            } else {
                // Pairs never cross, so the file lies between the files of the recordings around it.
                int64_t lower = -1;
                auto upper = static_cast<int64_t>(n);
                for (auto [f, q] : pairs) {
                    auto file = static_cast<int64_t>(f);
                    if (q < p) lower = std::max(lower, file);
                    if (q > p) upper = std::min(upper, file);
                }
                for (int64_t f = lower + 1; f < upper && !found; ++f) {
                    auto i = static_cast<size_t>(f);
                    if (!matched[i] && files[i]->duration >= recording.duration(0) - kLostLinkSlack) found = i;
                }
            }
            if (found) {
                pairs.emplace_back(*found, p);
                take(*found, p);
            }
        }

        for (auto [f, p] : pairs) loggedStart[files[f]->url] = recordings[p].start;

        if (pairs.size() < recordings.size())
            result.warnings.push_back(std::to_string(recordings.size() - pairs.size()) + kUnmatched);

        if (scanAnchors.empty()) {
            bool somethingUnpaired = pairs.size() < n;
            if (learned.size() == 1) {
                if (somethingUnpaired) {
                    result.warnings.emplace_back(kOneLearned);
                    anchors = learned.anchors();
                }
            } else if (learned.size() >= 2) {
                if (learned.isConsistent())
                    anchors = learned.anchors();
                else if (somethingUnpaired)
                    result.warnings.emplace_back(kNotFreeRun);
            }
        }
    }
    const bool byScans = !scanAnchors.empty();
    if (byScans) anchors = std::move(scanAnchors);

    // Files of one camera nearly always share a rate; each rate sorts the anchors once.
    std::unordered_map<FrameRate, AnchorIndex> indexByRate;
    auto indexAt = [&](const FrameRate& rate) -> const AnchorIndex& {
        auto it = indexByRate.find(rate);
        if (it == indexByRate.end()) it = indexByRate.emplace(rate, AnchorIndex(anchors, rate)).first;
        return it->second;
    };

    bool changed = false;
    result.clips.reserve(n);
    for (size_t f = 0; f < n; ++f) {
        const ClipFile& file = *files[f];
        auto logged = loggedStart.find(file.url);
        std::optional<double> logStart;
        if (logged != loggedStart.end()) logStart = logged->second;

        if (!file.slowMotion && timecode[f] && !anchors.empty()) {
            const AnchorIndex& index = indexAt(file.rate.value_or(sessionRate));
            bool consistent = index.isConsistent();
            if (!consistent) changed = true;
            double start = index.place(*timecode[f], consistent, file.created);
            if (byScans)
                result.clips.push_back({file, start, PlacedClip::Method::timecode, std::nullopt});
            else if (logStart)
                result.clips.push_back({file, logStart, PlacedClip::Method::logged, std::nullopt});
            else
                result.clips.push_back({file, start, PlacedClip::Method::learned, std::nullopt});
            continue;
        }

        if (logStart) {
            result.clips.push_back({file, logStart, PlacedClip::Method::logged, std::nullopt});
            continue;
        }
        const char* note = file.slowMotion                     ? kSlowMotion
                           : !timecode[f]                      ? kNoTimecode
                           : recordings.empty() && !byScans    ? kNoEvidence
                                                               : kNoMatch;
        result.clips.push_back({file, std::nullopt, PlacedClip::Method::unplaced, std::string(note)});
    }
    if (changed) result.warnings.emplace_back(kChanged);
    return result;
}

}  // namespace tallyhive::SyncMap
