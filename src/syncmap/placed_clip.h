#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "media/clip_file.h"

namespace tallyhive {

// One media file of a camera's folder and where it sits on the session timeline, or why it does not.
struct PlacedClip {
    // How the clip was placed. The label is also what the desk shows beside the clip.
    enum class Method { timecode, logged, learned, audio, unplaced };

    ClipFile file;
    std::optional<double> start;  // session time of the first frame; absent when not placed
    Method method = Method::unplaced;
    std::optional<std::string> note;  // why it was not placed, or what its sound matched


    // "TIMECODE", "LOGGED", "TIMECODE + LOG", "AUDIO", "NOT PLACED".
    static std::string_view label(Method method);
    // The method whose label is exactly `text` (case and blanks count); absent for any other text.
    static std::optional<Method> methodFromLabel(std::string_view text);
    // What a clip row says of how it was placed: the note when it was not, else the label, with
    // " from LTC ch 2" when the timecode that placed it was read from its sound, then its note.
    std::string methodText() const;

    bool operator==(const PlacedClip&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::PlacedClip> {
    size_t operator()(const tallyhive::PlacedClip& clip) const noexcept;
};
