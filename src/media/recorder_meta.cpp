/*
 * Joins a take's slate fields into one line and merges two records of the same take, the
 * receiver's values winning and the fallback filling only gaps; both work on copies.
 */
#include "media/recorder_meta.h"

namespace tallyhive {
namespace {

void fill(std::string& field, const std::string& fallback) {
    if (field.empty()) field = fallback;
}

void part(std::string& text, const std::string& piece) {
    if (piece.empty()) return;
    if (!text.empty()) text += " / ";
    text += piece;
}

}  // namespace

std::string RecorderMeta::slate() const {
    std::string text;
    // The field is tested here because "SC " plus an empty scene is not empty and would pass the
    // check in part().
    if (!scene.empty()) part(text, "SC " + scene);
    if (!take.empty()) part(text, "TK " + take);
    if (circled) part(text, "CIRCLED");
    if (!tape.empty()) part(text, "TAPE " + tape);
    return text;
}

RecorderMeta RecorderMeta::orElse(const RecorderMeta& fallback) const {
    RecorderMeta out = *this;
    fill(out.project, fallback.project);
    fill(out.scene, fallback.scene);
    fill(out.take, fallback.take);
    fill(out.tape, fallback.tape);
    fill(out.note, fallback.note);
    // Recorders write the flag for a circled take; where one source lacks it, it says nothing.
    out.circled = circled || fallback.circled;
    // Rate and drop-frame flag move as a pair, so a flag never ends up beside the other source's
    // rate.
    if (!out.timecodeRate) {
        out.timecodeRate = fallback.timecodeRate;
        out.dropFrame = fallback.dropFrame;
    }
    if (out.timestampRate == 0) out.timestampRate = fallback.timestampRate;
    if (!out.timestamp) out.timestamp = fallback.timestamp;
    // Only grows, so extra names here survive; {"Boom", ""} with {"A", "Lav", "X"} gives {"Boom",
    // "Lav", "X"}.
    if (out.trackNames.size() < fallback.trackNames.size()) out.trackNames.resize(fallback.trackNames.size());
    for (size_t i = 0; i < fallback.trackNames.size(); ++i) fill(out.trackNames[i], fallback.trackNames[i]);
    fill(out.fileUid, fallback.fileUid);
    // Count and index only mean something within their own family, so all three are replaced
    // together.
    if (out.family.empty()) {
        out.family = fallback.family;
        out.familyFiles = fallback.familyFiles;
        out.familyIndex = fallback.familyIndex;
    }
    return out;
}

}  // namespace tallyhive
