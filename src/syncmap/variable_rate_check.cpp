/*
 * Gathers the clips that carry a variable frame span and words one warning from them, in full for
 * a single clip and as a shortened list for several.
 */
#include "syncmap/variable_rate_check.h"

#include "session/counted.h"

#include <cstdio>

namespace tallyhive::SyncMap {
namespace {

constexpr size_t namedClips = 3;

// Takes seconds and keeps one decimal, so 0.03337 reads "33.4"; snprintf cuts a longer text to fit
// the buffer.
std::string milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds * 1000);
    return text;
}

}  // namespace

std::optional<std::string> variableRateWarning(const std::vector<const ClipFile*>& files) {
    std::vector<const ClipFile*> variable;
    for (const ClipFile* file : files)
        if (file->variableFrames) variable.push_back(file);
    if (variable.empty()) return std::nullopt;
    // Reads `variableFrames` unchecked, so it may be called only on clips the loop above let into
    // `variable`.
    auto spread = [](const ClipFile& file) {
        return milliseconds(file.variableFrames->shortest) + " to " +
               milliseconds(file.variableFrames->longest) + " ms";
    };
    if (variable.size() == 1)
        return variable[0]->name() + " has a variable frame rate, its frames lasting " +
               spread(*variable[0]) +
               ": convert it to a constant rate before it is edited, or it drifts in the editor.";
    std::string text =
        counted(static_cast<int64_t>(variable.size()), "clip has", "clips have") + " a variable frame rate: ";
    for (size_t i = 0; i < variable.size() && i < namedClips; ++i)
        text += (i == 0 ? "" : ", ") + variable[i]->name() + " (" + spread(*variable[i]) + ")";
    // With five clips, three are named and "and 2 more" follows; with exactly three, nothing is
    // added.
    if (variable.size() > namedClips)
        text += " and " + std::to_string(variable.size() - namedClips) + " more";
    return text + ". Convert them to a constant rate before they are edited, or they drift in the editor.";
}

}  // namespace tallyhive::SyncMap
