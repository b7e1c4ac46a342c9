#include "ffmpeg/ffmpeg_module.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace tallyhive {
namespace {

namespace fs = std::filesystem;

constexpr const char* moduleFile = "libtallyhive_ffmpeg.so";
constexpr const char* entrySymbol = "tallyhive_ffmpeg_entry_points";

struct Loaded {
    const FfmpegEntryPoints* entries = nullptr;
    std::string problem;
};

std::string dlProblem() {
    const char* text = ::dlerror();
    return text ? text : "unknown reason";
}

Loaded load() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return {nullptr, std::string("the FFmpeg module ") + moduleFile +
                             " could not be found: the program's own path is unknown (/proc/self/exe: " +
                             error.message() + ")."};
    // Beside the program in a build tree; in the library folder once installed.
    const fs::path folder = program.parent_path();
    const fs::path candidates[] = {
        folder / moduleFile, (folder / TALLYHIVE_FFMPEG_MODULE_FROM_PROGRAM / moduleFile).lexically_normal()};
    for (const fs::path& candidate : candidates) {
        if (!fs::exists(candidate, error)) continue;
        // Bound lazily, as the libraries would be at a program's start (binding all of FFmpeg's at
        // once costs another 4 ms), and kept to itself, so that FFmpeg's symbols stay out of the
        // program's namespace. FFmpeg's sonames carry their major versions: a library that is
        // missing or of another major version fails here.
        void* handle = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (!handle) return {nullptr, "the FFmpeg module could not be loaded: " + dlProblem() + "."};
        using Entry = const FfmpegEntryPoints* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, entrySymbol));
        if (!entry)
            return {nullptr,
                    "the FFmpeg module " + candidate.string() + " is not Tallyhive's: " + dlProblem() + "."};
        const FfmpegEntryPoints* entries = entry();
        if (!entries || std::strcmp(entries->build, TALLYHIVE_FFMPEG_BUILD) != 0)
            return {nullptr, "the FFmpeg module " + candidate.string() +
                                 " comes from another version of Tallyhive (" +
                                 (entries ? entries->build : "none") + ", not " + TALLYHIVE_FFMPEG_BUILD +
                                 "); install both from one build."};
        return {entries, {}};
    }
    return {nullptr, std::string("the FFmpeg module ") + moduleFile +
                         ", which reads MXF and some MP4 and QuickTime files, is missing: it belongs in " +
                         candidates[0].parent_path().string() + " or " +
                         candidates[1].parent_path().string() +
                         ". Reinstall Tallyhive, or build it again (scripts/build)."};
}

}  // namespace

const FfmpegEntryPoints& ffmpegModule() {
    static const Loaded loaded = load();
    if (!loaded.entries) throw FfmpegModuleError(loaded.problem);
    return *loaded.entries;
}

}  // namespace tallyhive
