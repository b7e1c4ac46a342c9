#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "syncmap/camera_plan.h"

namespace tallyhive {

// An input of an export that writing to a chosen output would destroy: one of the session logs
// it was made from, or a clip of a camera folder (or the clip's camera XML sidecar).
struct ReplacedInput {
    enum class Kind { log, clip, sidecar };
    Kind kind = Kind::log;
    std::filesystem::path path;  // as the caller gave the log, or where the clip was read
    std::string camera;          // for a clip or a sidecar: its camera's name

    // Absent when `output` is none of them. Links are followed: the output is an input when both
    // are one file. A file not there yet is no input.
    static std::optional<ReplacedInput> at(const std::filesystem::path& output,
                                           std::span<const std::filesystem::path> logs,
                                           std::span<const CameraPlan> plans);
};

}  // namespace tallyhive
