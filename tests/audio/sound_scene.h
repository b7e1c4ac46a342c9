#pragma once

// The scene fixture of the sound tests: speech in a room (espeak-ng, sox) and what several cameras
// and recorders heard of it (ffmpeg), made once per test process by make_scene.sh.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/sound_signature.h"

namespace tallyhive::testing {

struct SoundScene {
    std::filesystem::path folder;
    std::map<std::string, double> startInScene;  // by file stem, as the script placed it
    // By file stem: how many millionths fast the recorder's clock ran against the scene's, where the
    // script made it drift.
    std::map<std::string, double> ppm;

    std::filesystem::path file(const std::string& name) const { return folder / name; }
    // Seconds into `reference` at which `clip`'s first sample was heard.
    double offset(const std::string& clip, const std::string& reference) const;
};

// Made on first use; fails the test loudly when a writer is missing or fails.
const SoundScene& soundScene();

// A take of twelve minutes and recorders of it whose clocks drift (make_long_scene.sh), and another
// day's take as long that shares nothing with it; made on first use, like soundScene().
const SoundScene& longScene();

// The file's first sound track as ffmpeg decodes it, at its own rate and channels, handed to a
// signature builder in pieces: the tests of the signature and the match do not depend on the
// program's own decoder.
Audio::SoundSignature signatureByFfmpeg(const std::filesystem::path& file);

}  // namespace tallyhive::testing
