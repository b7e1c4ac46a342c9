/*
 * Combines two sets of recorder metadata field by field: this object's values win, and the
 * fallback fills only what is empty, zero or absent.
 */
#include "media/recorder_meta.h"

namespace tallyhive {
namespace {

void fill(std::string& field, const std::string& fallback) {
    if (field.empty()) field = fallback;
}

}  // namespace

RecorderMeta RecorderMeta::orElse(const RecorderMeta& fallback) const {
    RecorderMeta out = *this;
    fill(out.project, fallback.project);
    fill(out.scene, fallback.scene);
    fill(out.take, fallback.take);
    fill(out.tape, fallback.tape);
    fill(out.note, fallback.note);
    // Recorders write the flag only for a circled take: its absence says nothing.
    out.circled = circled || fallback.circled;
    // Rate and drop-frame flag move as a pair; without a rate, this side's own flag is
    // overwritten.
    if (!out.timecodeRate) {
        out.timecodeRate = fallback.timecodeRate;
        out.dropFrame = fallback.dropFrame;
    }
    if (out.timestampRate == 0) out.timestampRate = fallback.timestampRate;
    if (!out.timestamp) out.timestamp = fallback.timestamp;
    if (out.trackNames.empty()) out.trackNames = fallback.trackNames;
    // Names pair by index and a non-empty list never grows: {"", "Boom"} over {"Lav", "Mix",
    // "Spare"} gives {"Lav", "Boom"}.
    for (size_t i = 0; i < out.trackNames.size() && i < fallback.trackNames.size(); ++i)
        fill(out.trackNames[i], fallback.trackNames[i]);
    // Taken together, so one side's index is never set against the other's family.
    if (out.family.empty()) {
        out.family = fallback.family;
        out.familyFiles = fallback.familyFiles;
        out.familyIndex = fallback.familyIndex;
    }
    return out;
}

}  // namespace tallyhive
