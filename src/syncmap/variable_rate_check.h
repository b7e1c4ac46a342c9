#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media/clip_file.h"

namespace tallyhive::SyncMap {

// The camera's warning about movies of a variable frame rate, which editors drift against: "C0001.MP4
// has a variable frame rate, its frames lasting 33.4 to 66.7 ms: convert it to a constant rate before
// it is edited." The first few are named, the rest counted. Absent when every movie's rate is constant.
std::optional<std::string> variableRateWarning(const std::vector<const ClipFile*>& files);

}  // namespace tallyhive::SyncMap
