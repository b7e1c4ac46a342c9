#pragma once

#include <stdexcept>

#include "ffmpeg/ffmpeg_entry_points.h"

namespace tallyhive {

// The FFmpeg module could not be used: it is missing, does not load (a library of FFmpeg's is
// missing), or comes from another build. The text says which and where it was looked for.
class FfmpegModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The FFmpeg module's entry points. The first call loads the module, from beside the running program
// (the build tree) or from the installed library folder; calls from other threads meanwhile wait for
// it. Throws FfmpegModuleError when it cannot be used, on this call and every later one. The module
// stays loaded until the process ends.
const FfmpegEntryPoints& ffmpegModule();

}  // namespace tallyhive
