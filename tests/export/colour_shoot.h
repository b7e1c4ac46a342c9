#pragma once

// A multi-camera shoot made with ffmpeg in which every clip is a solid colour of its own with a tone
// of its own frequency, read and planned as the desk does it, so that a renderer's picture and sound
// tell which clip plays where. Made once per rate and kept for the test program's run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "time/frame_rate.h"

namespace tallyhive::testing {

struct ShootCase {
    const char* name;  // for the test's name: letters, digits and "_"
    FrameRate rate;
    bool dropFrame = false;
    bool acrossMidnight = false;  // the session runs over midnight, and the cameras' timecode with it
};

// Every rate the desk offers a crew, drop-frame, and a session over midnight.
inline constexpr ShootCase kShootCases[] = {
    {"at_23_976", {24, true}},
    {"at_25", {25, false}},
    {"at_29_97_drop_frame", {30, true}, true},
    {"at_50", {50, false}},
    {"at_59_94", {60, true}},
    {"at_29_97_drop_frame_across_midnight", {30, true}, true, true},
};

struct ColourClip {
    std::string path;
    uint8_t red = 0, green = 0, blue = 0;
    double tone = 0;  // Hz
};

struct ColourShoot {
    std::filesystem::path folder;
    SessionDoc doc;
    std::vector<CameraPlan> plans;
    std::vector<ColourClip> clips;  // every file of the shoot

    const ColourClip& clip(const std::string& path) const;
};

// The shoot at `shootCase`'s rate, made on first use.
const ColourShoot& colourShoot(const ShootCase& shootCase);

// Runs a shell command line; its exit status.
int runCommand(const std::string& commandLine);
// Runs melt with `arguments`; its exit status. melt 7.12 now and then finishes its work and then
// never exits (its main loop keeps waiting for a consumer that has stopped), so a run that has not
// ended within a generous deadline is stopped and tried again, up to three times.
int runMelt(const std::string& arguments);
// A path quoted for the shell.
std::string shellWord(const std::string& path);

}  // namespace tallyhive::testing
