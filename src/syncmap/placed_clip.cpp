/*
 * Translates placement methods to labels and back through one table, builds a clip row's text from
 * label, LTC channel and note, and hashes a clip.
 */
#include "syncmap/placed_clip.h"

#include <array>
#include <utility>

namespace tallyhive {
namespace {

// Labels must stay distinct, or methodFromLabel would return the first method sharing the text.
constexpr std::array<std::pair<PlacedClip::Method, std::string_view>, 5> kLabels{{
    {PlacedClip::Method::timecode, "TIMECODE"},
    {PlacedClip::Method::logged, "LOGGED"},
    {PlacedClip::Method::learned, "TIMECODE + LOG"},
    {PlacedClip::Method::audio, "AUDIO"},
    {PlacedClip::Method::unplaced, "NOT PLACED"},
}};

}  // namespace

std::string_view PlacedClip::label(Method method) {
    for (const auto& [m, text] : kLabels)
        if (m == method) return text;
    return {};
}

std::string PlacedClip::methodText() const {
    // A placed clip's note says more of how it was placed; an unplaced one's says why not.
    if (note && !start) return *note;
    std::string text(label(method));
    // LTC is mentioned only where timecode took part in the placing; a clip placed by log or audio
    // may carry LTC that decided nothing.
    const bool byTimecode = method == Method::timecode || method == Method::learned;
    if (byTimecode && file.startTCSource == TimecodeSource::ltc && file.ltc)
        text += " from LTC ch " + std::to_string(file.ltc->channel);
    if (note) text += ". " + *note;
    return text;
}

std::optional<PlacedClip::Method> PlacedClip::methodFromLabel(std::string_view text) {
    for (const auto& [m, label] : kLabels)
        if (label == text) return m;
    return std::nullopt;
}

}  // namespace tallyhive

size_t std::hash<tallyhive::PlacedClip>::operator()(const tallyhive::PlacedClip& clip) const noexcept {
    size_t h = std::hash<tallyhive::ClipFile>{}(clip.file);
    // An absent start or note mixes in a fixed number instead. Should a real value hash alike, the
    // two merely collide and operator== still tells them apart.
    h = h * 1000003u ^ (clip.start ? std::hash<double>{}(*clip.start) : 0x5bd1e995u);
    h = h * 1000003u ^ static_cast<size_t>(clip.method);
    h = h * 1000003u ^ (clip.note ? std::hash<std::string>{}(*clip.note) : 0x27d4eb2fu);
    return h;
}
