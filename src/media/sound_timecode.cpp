#include "media/sound_timecode.h"

#include "audio/ltc_reader.h"
#include "audio/sound_reader.h"

namespace tallyhive::SoundTimecode {
namespace {

// The LTC's start counted at the clip's own rate: frame for frame when both count alike (50p
// pictures count LTC at 25), else through real seconds.
Timecode atClipRate(const LtcRun& run, const std::optional<FrameRate>& clipRate, int64_t sampleRate) {
    if (!clipRate || clipRate->tcBase() == run.rate.tcBase()) return run.start();
    bool drop = run.dropFrame && clipRate->tcBase() == 30;
    return Timecode::fromSeconds(run.startSeconds(sampleRate), *clipRate, drop);
}

bool worthANote(SoundProblem::Reason reason) {
    return reason != SoundProblem::Reason::noSound && reason != SoundProblem::Reason::notMedia;
}

}  // namespace

bool lacksTimecode(const ClipFile& clip) { return !clip.startTC && !clip.startTCSeconds; }

void read(ClipFile& clip, const std::atomic<bool>* cancel) {
    if (clip.soundless) return;
    SoundOpening opened = openSound(clip.url);
    if (!opened.reader) {
        if (opened.problem && worthANote(opened.problem->reason)) clip.soundNote = opened.problem->message();
        return;
    }
    LtcScan scan = findLtc(*opened.reader, scanSeconds, ltcFirstLookSeconds, cancel);
    if (!scan.found) {
        if (scan.problem && worthANote(scan.problem->reason)) clip.soundNote = scan.problem->message();
        return;
    }
    const LtcFound& found = *scan.found;
    LtcReading reading;
    reading.channel = found.fileChannel + 1;
    reading.rate = found.run.rate;
    reading.startTC = atClipRate(found.run, clip.audioOnly ? std::nullopt : clip.rate, found.sampleRate);
    reading.startSeconds = found.run.startSeconds(found.sampleRate);
    const bool place = lacksTimecode(clip);
    clip.ltc = reading;
    if (!place) return;
    clip.startTCSource = TimecodeSource::ltc;
    // A sound file counts real seconds from midnight, as a Broadcast Wave time reference does; a movie
    // takes timecode digits at its rate.
    if (clip.audioOnly) clip.startTCSeconds = reading.startSeconds;
    else clip.startTC = reading.startTC;
}

}  // namespace tallyhive::SoundTimecode
