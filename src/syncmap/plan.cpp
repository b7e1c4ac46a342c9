#include "syncmap/plan.h"

#include "syncmap/align.h"
#include "syncmap/anchor.h"
#include "syncmap/chapters.h"
#include "syncmap/copied_clips.h"
#include "syncmap/count_text.h"
#include "syncmap/ltc_check.h"
#include "syncmap/place.h"
#include "syncmap/tape_check.h"
#include "syncmap/variable_rate_check.h"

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

// What planning knows of one camera before it decides anything.
struct Inputs {
    std::vector<const ClipFile*> files;               // planning order
    std::vector<std::optional<StartTimecode>> start;  // beside `files`
    std::vector<LoggedClip> recordings;               // log order, every one with an end
    FrameRate sessionRate;
    FrameRate cameraRate;  // the first file's, else the session's
    // Chapters of one take: each file's chain (its first file's index; its own index when it is in
    // none) and where it starts in the take, in seconds.
    std::vector<size_t> takeOf;
    std::vector<double> intoTake;
    std::vector<double> takeDuration;  // beside `files`: its take's whole length for a first chapter

    bool firstOfTake(size_t f) const { return takeOf[f] == f; }
};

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

Inputs gather(const Camera& camera, const std::vector<ClipFile>& files, const SessionDoc& doc) {
    Inputs in;
    in.sessionRate = doc.fps;
    for (size_t i : planningOrder(files)) {
        in.files.push_back(&files[i]);
        in.start.push_back(startTimecode(files[i], in.sessionRate));
    }
    in.cameraRate = !in.files.empty() && in.files[0]->rate ? *in.files[0]->rate : in.sessionRate;
    in.takeOf.resize(in.files.size());
    std::iota(in.takeOf.begin(), in.takeOf.end(), size_t{0});
    in.intoTake.assign(in.files.size(), 0);
    in.takeDuration.resize(in.files.size());
    for (size_t f = 0; f < in.files.size(); ++f) in.takeDuration[f] = in.files[f]->duration;
    for (const std::vector<size_t>& chain : chapterChains(in.files)) {
        double into = 0;
        for (size_t f : chain) {
            in.takeOf[f] = chain.front();
            in.intoTake[f] = into;
            into += in.files[f]->duration;
        }
        in.takeDuration[chain.front()] = into;
    }

    // A recording still open when the log ended ran at least until then.
    in.recordings = doc.clips(camera.id);
    for (LoggedClip& recording : in.recordings) {
        if (recording.end) continue;
        recording.end = doc.endedAt ? std::max(recording.start, *doc.endedAt) : recording.start;
        recording.openEnded = true;
    }
    return in;
}

std::vector<Anchor> scanAnchors(const Camera& camera, const SessionDoc& doc) {
    std::vector<Anchor> anchors;
    for (const SyncEvent& scan : doc.scans(camera.id))
        if (auto anchor = scanAnchor(scan)) anchors.push_back(*anchor);
    return anchors;
}

// Files paired with logged recordings, and the anchors the pairs teach, in pair order.
struct Matching {
    explicit Matching(const Inputs& in) : matched(in.files.size(), false), learned(in.cameraRate) {}

    // A take's first file, for the whole take: its other chapters go with it.
    void take(const Inputs& in, size_t file, size_t recording) {
        pairs.emplace_back(file, recording);
        for (size_t f = file; f < in.files.size(); ++f)
            if (in.takeOf[f] == file) matched[f] = true;
        if (auto anchor = learnedAnchor(*in.files[file], in.recordings[recording], in.sessionRate)) learned.add(*anchor);
    }
    bool allPaired() const { return std::all_of(matched.begin(), matched.end(), [](bool m) { return m; }); }

    std::vector<std::pair<size_t, size_t>> pairs;  // (file index, recording index)
    std::vector<bool> matched;                     // by file index
    AnchorIndex learned;
};

// The recordings that ended with a logged stop, aligned with the takes by duration: a take in
// chapters is one recording, its length theirs together.
void matchClosedRecordings(const Inputs& in, Matching& matching) {
    std::vector<size_t> closed;
    std::vector<double> closedDurations;
    std::vector<double> closedStarts;
    for (size_t p = 0; p < in.recordings.size(); ++p) {
        if (in.recordings[p].openEnded) continue;
        closed.push_back(p);
        closedDurations.push_back(in.recordings[p].duration(0));
        closedStarts.push_back(in.recordings[p].start);
    }
    std::vector<size_t> takes;  // the first file of each
    std::vector<double> durations;
    std::vector<std::optional<double>> created;
    for (size_t f = 0; f < in.files.size(); ++f) {
        if (!in.firstOfTake(f)) continue;
        takes.push_back(f);
        durations.push_back(in.takeDuration[f]);
        created.push_back(in.files[f]->created);
    }
    for (auto [t, k] : align(durations, closedDurations, created, closedStarts)) matching.take(in, takes[t], closed[k]);
}

// The file an open-ended recording goes with: the one its timecode places near the recording's start
// where the learned anchors agree, else one long enough between the files of the recordings around it.
std::optional<size_t> fileOfOpenEnded(const Inputs& in, const Matching& matching, size_t p) {
    const LoggedClip& recording = in.recordings[p];
    const size_t n = in.files.size();
    if (!matching.learned.empty() && matching.learned.isConsistent()) {
        for (size_t f = 0; f < n; ++f) {
            if (matching.matched[f] || !in.firstOfTake(f) || in.files[f]->slowMotion || !in.start[f]) continue;
            double placed = matching.learned.place(in.start[f]->seconds, in.start[f]->day, true, std::nullopt);
            if (std::fabs(placed - recording.start) < kLearnedReach) return f;
        }
        return std::nullopt;
    }
    // Pairs never cross, so the file lies between the files of the recordings around it.
    int64_t lower = -1;
    auto upper = static_cast<int64_t>(n);
    for (auto [f, q] : matching.pairs) {
        auto file = static_cast<int64_t>(f);
        if (q < p) lower = std::max(lower, file);
        if (q > p) upper = std::min(upper, file);
    }
    for (int64_t f = lower + 1; f < upper; ++f) {
        auto i = static_cast<size_t>(f);
        if (!matching.matched[i] && in.firstOfTake(i) && in.takeDuration[i] >= recording.duration(0) - kLostLinkSlack)
            return i;
    }
    return std::nullopt;
}

// One after another in log order, each seeing the pairs the earlier ones added.
void matchOpenEndedRecordings(const Inputs& in, Matching& matching) {
    for (size_t p = 0; p < in.recordings.size(); ++p) {
        if (!in.recordings[p].openEnded) continue;
        if (auto f = fileOfOpenEnded(in, matching, p)) matching.take(in, *f, p);
    }
}

// Without scans, the learned anchors place the unmatched files when they agree; a camera whose
// anchors agree only across whole days of its timecode still runs free.
std::vector<Anchor> anchorsFromLearning(const Matching& matching, std::vector<std::string>& warnings) {
    const bool somethingUnpaired = !matching.allPaired();
    const AnchorIndex& learned = matching.learned;
    if (learned.size() == 1) {
        if (!somethingUnpaired) return {};
        warnings.emplace_back(kOneLearned);
        return learned.anchors();
    }
    if (learned.size() >= 2) {
        if (learned.runsFree()) return learned.anchors();
        if (somethingUnpaired) warnings.emplace_back(kNotFreeRun);
    }
    return {};
}

// How each file may be placed, once the camera's evidence is weighed.
struct Evidence {
    std::vector<Anchor> anchors;
    bool byScans = false;
    bool hasRecordings = false;
    std::unordered_map<std::string, double> loggedStart;  // by file url
};

void placeFiles(const Inputs& in, const Evidence& evidence, CameraPlan& result) {
    // Files of one camera nearly always share a rate; each rate sorts the anchors once.
    std::unordered_map<FrameRate, AnchorIndex> indexByRate;
    auto indexAt = [&](const FrameRate& rate) -> const AnchorIndex& {
        auto it = indexByRate.find(rate);
        if (it == indexByRate.end()) it = indexByRate.emplace(rate, AnchorIndex(evidence.anchors, rate)).first;
        return it->second;
    };

    bool changed = false;
    result.clips.reserve(in.files.size());
    for (size_t f = 0; f < in.files.size(); ++f) {
        const ClipFile& file = *in.files[f];
        const std::optional<StartTimecode>& start = in.start[f];
        auto logged = evidence.loggedStart.find(file.url);
        std::optional<double> logStart;
        if (logged != evidence.loggedStart.end()) logStart = logged->second;

        if (!file.slowMotion && start && !evidence.anchors.empty()) {
            const AnchorIndex& index = indexAt(file.rate.value_or(in.sessionRate));
            bool consistent = index.isConsistent();
            if (!index.runsFree()) changed = true;
            double placed = index.place(start->seconds, start->day, consistent, file.created);
            if (evidence.byScans)
                result.clips.push_back({file, placed, PlacedClip::Method::timecode, std::nullopt});
            else if (logStart)
                result.clips.push_back({file, logStart, PlacedClip::Method::logged, std::nullopt});
            else
                result.clips.push_back({file, placed, PlacedClip::Method::learned, std::nullopt});
            continue;
        }

        if (logStart) {
            result.clips.push_back({file, logStart, PlacedClip::Method::logged, std::nullopt});
            continue;
        }
        const char* note = file.slowMotion                                     ? kSlowMotion
                           : !start                                            ? kNoTimecode
                           : !evidence.hasRecordings && !evidence.byScans      ? kNoEvidence
                                                                               : kNoMatch;
        std::string why = note;
        // Sound that could not be read might have carried the timecode.
        if (note == kNoTimecode && !file.soundNote.empty()) why += " " + file.soundNote;
        result.clips.push_back({file, std::nullopt, PlacedClip::Method::unplaced, std::move(why)});
    }
    if (changed) result.warnings.emplace_back(kChanged);
}

}  // namespace

CameraPlan plan(const Camera& camera, const std::vector<ClipFile>& files, const SessionDoc& doc) {
    CameraPlan result{camera, {}, {}};
    const Inputs in = gather(camera, files, doc);
    std::vector<Anchor> scans = scanAnchors(camera, doc);
    // Said first: copies stack on one another, and every count and match below takes them for clips.
    if (std::optional<std::string> copies = copiedClipsWarning(in.files)) result.warnings.push_back(std::move(*copies));
    if (std::optional<std::string> tapes = otherTapeWarning(in.files)) result.warnings.push_back(std::move(*tapes));
    if (std::optional<std::string> vfr = variableRateWarning(in.files)) result.warnings.push_back(std::move(*vfr));

    Evidence evidence;
    evidence.hasRecordings = !in.recordings.empty();
    if (evidence.hasRecordings) {
        Matching matching(in);
        matchClosedRecordings(in, matching);
        matchOpenEndedRecordings(in, matching);
        // Each chapter of a take at its place in the recording.
        for (auto [first, p] : matching.pairs)
            for (size_t f = first; f < in.files.size(); ++f)
                if (in.takeOf[f] == first) evidence.loggedStart[in.files[f]->url] = in.recordings[p].start + in.intoTake[f];
        if (matching.pairs.size() < in.recordings.size()) {
            const auto unmatched = static_cast<int64_t>(in.recordings.size() - matching.pairs.size());
            result.warnings.push_back(counted(unmatched, "logged recording has", "logged recordings have") +
                                      " no matching file.");
        }
        if (scans.empty()) evidence.anchors = anchorsFromLearning(matching, result.warnings);
    }
    if (!scans.empty()) {
        evidence.anchors = std::move(scans);
        evidence.byScans = true;
    }
    placeFiles(in, evidence, result);
    for (std::string& warning : ltcDisagreements(in.files)) result.warnings.push_back(std::move(warning));
    return result;
}

}  // namespace tallyhive::SyncMap
