#include "syncmap/sound_sync.h"

#include "audio/sound_match.h"
#include "syncmap/count_text.h"
#include "time/master_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <utility>

namespace tallyhive::SyncMap {
namespace {

using Audio::OffsetRange;
using Audio::OnsetPeak;
using Audio::SoundSignature;

// What planning says of the clips that sound may place.
const char* const kWantedNotes[] = {"No timecode found in this file.", "No scan or log for this device.",
                                    "No matching logged recording."};

const char* const kMatchesNothing = "Its sound matches nothing placed.";
const char* const kMatchesTwo = "Its sound matches two places equally";

// Onset envelopes of the same sound heard by two microphones correlate at 0.7 and more even at
// 0 dB signal to noise; those of different sounds reach about 0.25 over ten seconds, and more over
// less, by chance: a match must beat both.
constexpr double kLeastCorrelation = 0.4;
constexpr double kChanceOverOneSecond = 1.2;
// A second place this nearly as good as the best makes the match ambiguous.
constexpr double kAmbiguity = 0.8;
// Two peaks nearer than this in session time are one place heard twice.
constexpr double kSamePlace = 0.5;
// How far a clip's camera clock may have moved between its clips: its creation time bounds the search.
constexpr double kCreationReach = 120.0;
// How far outside a camera's logged recordings an unlogged clip may lie.
constexpr double kRecordingReach = 60.0;
// Checking a placed clip needs this much shared sound.
constexpr double kLeastCheckOverlap = 2.0;

bool strongEnough(const OnsetPeak& peak) {
    return peak.correlation >= std::max(kLeastCorrelation, kChanceOverOneSecond / std::sqrt(std::max(peak.overlap, 1.0)));
}

struct Ref {
    size_t plan, clip;
};

bool placedByEvidence(const PlacedClip& clip) {
    return clip.start && std::isfinite(*clip.start) &&
           (clip.method == PlacedClip::Method::timecode || clip.method == PlacedClip::Method::logged ||
            clip.method == PlacedClip::Method::learned);
}

bool wantsSound(const PlacedClip& clip) {
    if (clip.method != PlacedClip::Method::unplaced || clip.file.slowMotion || !clip.note) return false;
    return std::any_of(std::begin(kWantedNotes), std::end(kWantedNotes), [&](const char* n) { return *clip.note == n; });
}

FrameRate rateOf(const PlacedClip& clip, const SessionDoc& doc) { return clip.file.rate.value_or(doc.fps); }

std::string twoDecimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Where the clip at `at` may start in session time, from what its camera and log say.
OffsetRange searchWindow(const CameraPlan& plan, size_t at, const SessionDoc& doc) {
    OffsetRange window;
    const PlacedClip& clip = plan.clips[at];
    // Clips of one camera follow each other in planning order and never overlap.
    for (size_t i = at; i-- > 0;)
        if (plan.clips[i].start && placedByEvidence(plan.clips[i])) {
            window.lo = *plan.clips[i].start + plan.clips[i].file.duration - 1.0;
            break;
        }
    for (size_t i = at + 1; i < plan.clips.size(); ++i)
        if (plan.clips[i].start && placedByEvidence(plan.clips[i])) {
            window.hi = *plan.clips[i].start - clip.file.duration + 1.0;
            break;
        }
    // The camera's clock, learnt from its placed clips, puts this one near its creation time.
    if (clip.file.created && std::isfinite(*clip.file.created)) {
        std::vector<double> offsets;
        for (const PlacedClip& other : plan.clips)
            if (placedByEvidence(other) && other.file.created && std::isfinite(*other.file.created))
                offsets.push_back(*other.start - *other.file.created);
        if (!offsets.empty()) {
            std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2), offsets.end());
            const double expected = *clip.file.created + offsets[offsets.size() / 2];
            window.lo = std::max(window.lo, expected - kCreationReach);
            window.hi = std::min(window.hi, expected + kCreationReach);
        }
    }
    const std::vector<LoggedClip> recordings = doc.clips(plan.camera.id);
    if (!recordings.empty() && window.lo < -1e11 && window.hi > 1e11) {
        double first = recordings.front().start, last = recordings.front().start;
        for (const LoggedClip& r : recordings) {
            first = std::min(first, r.start);
            last = std::max(last, r.end.value_or(doc.endedAt.value_or(r.start)));
        }
        window.lo = first - kRecordingReach - clip.file.duration;
        window.hi = last + kRecordingReach;
    }
    return window;
}

struct Heard {
    double at;  // session time of the clip's first sample
    OnsetPeak peak;
    Ref reference;
};

void appendNote(PlacedClip& clip, const std::string& sentence) {
    clip.note = clip.note ? *clip.note + " " + sentence : sentence;
}

std::string driftWarning(const PlacedClip& clip, const PlacedClip& reference, double drift, double span,
                         const SessionDoc& doc) {
    const auto frames = std::llround(std::fabs(drift) * rateOf(clip, doc).fps());
    return clip.file.name() + " and " + reference.file.name() + " drift " + framesText(frames) + " apart over " +
           durationText(span) + ": their clocks run at different speeds.";
}

class SoundSync {
public:
    SoundSync(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds)
        : plans_(plans), doc_(doc), sounds_(sounds) {}

    void run() {
        // Placed first, so that a clip placed by its sound is never the evidence for another.
        std::vector<Ref> placed;
        std::vector<Ref> wanting;
        for (size_t p = 0; p < plans_.size(); ++p)
            for (size_t c = 0; c < plans_[p].clips.size(); ++c) {
                const PlacedClip& clip = plans_[p].clips[c];
                if (placedByEvidence(clip) && signatureOf(clip)) placed.push_back({p, c});
                if (wantsSound(clip) && sounds_.count(clip.file.url)) wanting.push_back({p, c});
            }
        // A clip its witnesses hear off places nothing by its sound: what matched it would be off too.
        const std::vector<bool> off = check(placed);
        std::vector<Ref> references;
        for (size_t i = 0; i < placed.size(); ++i)
            if (!off[i]) references.push_back(placed[i]);
        std::vector<std::pair<Ref, PlacedClip>> results;
        for (const Ref& ref : wanting) results.emplace_back(ref, heard(ref, references));
        for (auto& [ref, clip] : results) plans_[ref.plan].clips[ref.clip] = std::move(clip);
    }

private:
    const SoundSignature* signatureOf(const PlacedClip& clip) const {
        auto it = sounds_.find(clip.file.url);
        if (it == sounds_.end() || !it->second.signature) return nullptr;
        return &*it->second.signature;
    }
    PlacedClip& clipAt(Ref ref) { return plans_[ref.plan].clips[ref.clip]; }
    // A session time as the clip rows show a start: time-of-day timecode at the session's rate.
    std::string timeOfDay(double at) const { return MasterTime::timeOfDay(at, doc_.fps, doc_.timeZone()).string(); }

    PlacedClip heard(Ref ref, const std::vector<Ref>& placed) {
        PlacedClip clip = clipAt(ref);
        const Audio::FileSound& sound = sounds_.at(clip.file.url);
        // A file without sound has nothing to add to why it was not placed.
        if (!sound.signature) {
            if (sound.problem) appendNote(clip, *sound.problem);
            return clip;
        }
        const OffsetRange window = searchWindow(plans_[ref.plan], ref.clip, doc_);
        std::vector<Heard> places;
        for (const Ref& other : placed) {
            if (other.plan == ref.plan) continue;
            const PlacedClip& reference = clipAt(other);
            const double start = *reference.start;
            // The reference must overlap the clip somewhere the window allows.
            if (window.hi + clip.file.duration < start || window.lo > start + reference.file.duration) continue;
            for (const OnsetPeak& peak :
                 Audio::onsetPeaks(*sound.signature, *signatureOf(reference), {window.lo - start, window.hi - start}))
                places.push_back({start + peak.offset, peak, other});
        }
        std::sort(places.begin(), places.end(), [](const Heard& a, const Heard& b) {
            return a.peak.correlation > b.peak.correlation;
        });
        if (places.empty() || !strongEnough(places[0].peak)) {
            appendNote(clip, kMatchesNothing);
            return clip;
        }
        const Heard& best = places[0];
        for (const Heard& other : places)
            if (std::fabs(other.at - best.at) > kSamePlace && other.peak.correlation >= kAmbiguity * best.peak.correlation) {
                // Said with both places, so that whoever places it by hand knows where to choose.
                const double first = std::min(best.at, other.at), second = std::max(best.at, other.at);
                appendNote(clip, std::string(kMatchesTwo) + ": " + timeOfDay(first) + " and " + timeOfDay(second) + ".");
                return clip;
            }

        const PlacedClip& reference = clipAt(best.reference);
        double start = best.at;
        if (auto refined = Audio::refine(*sound.signature, *signatureOf(reference), best.peak)) {
            start = *reference.start + refined->offset;
            if (std::fabs(refined->drift) * rateOf(clip, doc_).fps() > 1.0)
                plans_[ref.plan].warnings.push_back(
                    driftWarning(clip, reference, refined->drift, refined->driftSpan, doc_) +
                    " It is placed by its first sound.");
        }
        clip.start = start;
        clip.method = PlacedClip::Method::audio;
        clip.note = "Its sound matches " + reference.file.name() + " (" + plans_[best.reference.plan].camera.name +
                    "): onsets correlate " + twoDecimals(best.peak.correlation) + " over " +
                    durationText(best.peak.overlap) + ".";
        return clip;
    }

    // How far the sound puts `clip` from where it is placed, against `reference`: seconds, positive
    // when later; absent when their sound does not say so clearly.
    std::optional<double> disagreement(const PlacedClip& clip, const PlacedClip& reference, std::string& drift) {
        const double expected = *clip.start - *reference.start;
        const double shared = std::min(*clip.start + clip.file.duration, *reference.start + reference.file.duration) -
                              std::max(*clip.start, *reference.start);
        if (shared < kLeastCheckOverlap) return std::nullopt;
        const SoundSignature& a = *signatureOf(clip);
        const SoundSignature& b = *signatureOf(reference);
        std::vector<OnsetPeak> peaks = Audio::onsetPeaks(a, b, {});
        if (peaks.empty() || !strongEnough(peaks[0])) return std::nullopt;
        if (peaks.size() > 1 && peaks[1].correlation >= kAmbiguity * peaks[0].correlation) return std::nullopt;
        double found = peaks[0].offset;
        if (auto refined = Audio::refine(a, b, peaks[0])) {
            found = refined->offset;
            if (refined->driftSpan > 0) {
                // Where the clocks drift, the two are compared where they start to share sound: the
                // offset at the clip's first sample, if that is long before, is the drift's, not the
                // placing's.
                const double shareFrom = std::max(0.0, *reference.start - *clip.start);
                found += refined->drift / refined->driftSpan * shareFrom;
            }
            if (std::fabs(refined->drift) * rateOf(clip, doc_).fps() > 1.0)
                drift = driftWarning(clip, reference, refined->drift, refined->driftSpan, doc_);
        }
        return found - expected;
    }

    // What one witness heard of a clip: how much later (seconds) the clip sounds than it is placed.
    struct Vote {
        size_t witness;  // index into the placed clips
        double later;
    };

    bool withinAFrame(const PlacedClip& clip, double seconds) const {
        return std::llround(std::fabs(seconds) * rateOf(clip, doc_).fps()) <= 1;
    }

    // Every clip placed by timecode or the logs that shares sound with a clip on another camera is a
    // witness of where that clip lies. A clip is off when every witness hears it off, the same way,
    // and it is not one clip's word against its own: it has two witnesses or more, or its one witness
    // is borne out by another. Two clips that only have each other are said to disagree, naming both.
    // Returns whether each placed clip was found off.
    std::vector<bool> check(const std::vector<Ref>& placed) {
        std::vector<std::vector<Vote>> votes(placed.size());
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j) {
                if (placed[i].plan == placed[j].plan) continue;
                std::string drift;
                auto d = disagreement(clipAt(placed[i]), clipAt(placed[j]), drift);
                if (!d) continue;
                if (!drift.empty()) plans_[placed[i].plan].warnings.push_back(drift);
                votes[i].push_back({j, *d});
                votes[j].push_back({i, -*d});
            }
        // Heard off by every witness, the same way: by how much at least, else absent.
        auto heardOff = [&](size_t i) -> std::optional<double> {
            if (votes[i].empty()) return std::nullopt;
            const bool later = votes[i][0].later > 0;
            double least = std::numeric_limits<double>::infinity();
            for (const Vote& vote : votes[i]) {
                if ((vote.later > 0) != later || withinAFrame(clipAt(placed[i]), vote.later))
                    return std::nullopt;
                least = std::min(least, std::fabs(vote.later));
            }
            return later ? least : -least;
        };
        auto borneOut = [&](size_t i) {
            return std::any_of(votes[i].begin(), votes[i].end(),
                               [&](const Vote& vote) { return withinAFrame(clipAt(placed[i]), vote.later); });
        };

        std::vector<bool> off(placed.size(), false);
        std::vector<std::optional<double>> by(placed.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            by[i] = heardOff(i);
            off[i] = by[i] && (votes[i].size() >= 2 || borneOut(votes[i][0].witness));
        }
        for (size_t i = 0; i < placed.size(); ++i) {
            const PlacedClip& clip = clipAt(placed[i]);
            if (off[i]) {
                const auto frames = std::llround(std::fabs(*by[i]) * rateOf(clip, doc_).fps());
                plans_[placed[i].plan].warnings.push_back(clip.file.name() + " sounds " + framesText(frames) +
                                                          (*by[i] > 0 ? " later" : " earlier") +
                                                          " than it is placed.");
                continue;
            }
            // One clip's word against another's, neither borne out: said once, to both cameras.
            if (!by[i] || votes[i].size() != 1) continue;
            const size_t j = votes[i][0].witness;
            if (j < i || off[j] || votes[j].size() != 1 || !by[j]) continue;
            const PlacedClip& other = clipAt(placed[j]);
            const auto frames = std::llround(std::fabs(*by[i]) * rateOf(clip, doc_).fps());
            const std::string warning = clip.file.name() + " and " + other.file.name() + " disagree by " +
                                        framesText(frames) +
                                        " and no other clip heard both: one of their clocks is off.";
            plans_[placed[i].plan].warnings.push_back(warning);
            plans_[placed[j].plan].warnings.push_back(warning);
        }
        return off;
    }

    std::vector<CameraPlan>& plans_;
    const SessionDoc& doc_;
    const ClipSounds& sounds_;
};

}  // namespace

void syncBySound(std::vector<CameraPlan>& plans, const SessionDoc& doc, const ClipSounds& sounds) {
    SoundSync(plans, doc, sounds).run();
}

}  // namespace tallyhive::SyncMap
