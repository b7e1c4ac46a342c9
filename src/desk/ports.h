#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// A kind of file a chooser offers: what the user reads beside it and the extensions it stands for
// (lower case, no dot).
struct FileType {
    std::string name;
    std::vector<std::string> extensions;

    // Session logs: files ending in "tallyhive".
    static FileType sessionLog() { return {"Tallyhive session log", {"tallyhive"}}; }
    // The sync map for Premiere Pro.
    static FileType xml() { return {"XML", {"xml"}}; }
    // The sync map for Shotcut.
    static FileType mlt() { return {"MLT project", {"mlt"}}; }
    // The sync map for Final Cut Pro.
    static FileType fcpxml() { return {"Final Cut Pro XML", {"fcpxml"}}; }
    // The sync map for Avid Media Composer.
    static FileType ale() { return {"Avid Log Exchange", {"ale"}}; }
    // The sync map for Kdenlive.
    static FileType kdenlive() { return {"Kdenlive project", {"kdenlive"}}; }
    // The sync map for DaVinci Resolve and other OpenTimelineIO readers.
    static FileType otio() { return {"OpenTimelineIO", {"otio"}}; }

    bool operator==(const FileType&) const = default;
};

// Stands for one held keep-awake activity until it is handed back to `release`.
struct AwakeToken {
    uint64_t id = 0;
    bool operator==(const AwakeToken&) const = default;
};

// What the desk model asks of the desktop. The window implements it with modal file dialogs and
// D-Bus; tests pass a scripted fake. Every call is made on the main thread and the choosers return
// only when the user has closed them.
class DeskPorts {
public:
    virtual ~DeskPorts() = default;

    // Several files of `type`, in the order the chooser gives them; empty when cancelled.
    virtual std::vector<std::filesystem::path> chooseLogs(const FileType& type, std::string_view prompt) = 0;
    // One folder; absent when cancelled.
    virtual std::optional<std::filesystem::path> chooseFolder(std::string_view prompt) = 0;
    // Where to write a file of `type`, proposing `name`; absent when cancelled.
    virtual std::optional<std::filesystem::path> chooseSaveLocation(const FileType& type,
                                                                    std::string_view name,
                                                                    std::string_view prompt) = 0;
    // Shows `file` selected in the file manager. Failures are silent.
    virtual void reveal(const std::filesystem::path& file) = 0;
    // Keeps the system and the display from idle sleep until the token is released; `reason` is
    // what the system shows as the cause.
    virtual AwakeToken keepAwake(std::string_view reason) = 0;
    virtual void release(AwakeToken token) = 0;
};

}  // namespace tallyhive
