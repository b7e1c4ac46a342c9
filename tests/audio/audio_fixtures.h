#pragma once

// Fixtures for the audio tests: sound written by ffmpeg (and, for timecode, by libltc's encoder),
// made once per test process on first use in its scratch folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive::testing {

// A sound fixture by name (see the table in audio_fixtures.cpp). Fails the test loudly when the
// writer is missing or fails; never skips.
const std::filesystem::path& soundFixture(std::string_view name);

}  // namespace tallyhive::testing

namespace tallyhive::testing {

// A file with LTC from libltc's encoder, made once per process for each distinct set of arguments:
// `writerArgs` go to ltc_fixture_writer after the output path (FPS START [options]); a `videoRate`
// ("25", "30000/1001") muxes the sound beside a test picture into a QuickTime movie without a
// timecode track (unless `muxArgs`, given to ffmpeg before the output, add one), else the file is the
// WAV itself.
const std::filesystem::path& ltcFixture(const std::vector<std::string>& writerArgs, const std::string& videoRate = {},
                                        const std::vector<std::string>& muxArgs = {});

}  // namespace tallyhive::testing

namespace tallyhive::testing {

// What a camera with a timecode box on one input heard: `seconds` of `speech` (its first channel)
// from `from` seconds in, at `gain`, on the channels marked 'S', and LTC from libltc's encoder (25
// fps from `ltcStart`, at -6 dBFS) on those marked 'L'. `tracks` lists each sound track's channels
// in order ({"SL"}: one stereo track, LTC on its second channel; {"L", "S"}: two mono tracks).
struct SpeechBesideLtc {
    std::filesystem::path speech;
    double from = 0;
    double seconds = 20;
    double gain = 0.1;
    std::vector<std::string> tracks;
    std::string ltcStart = "10:00:00:00";
    std::string name = "ltc-camera.mov";     // a .mov puts a 25 fps test picture first; a .wav is the sound alone
    std::vector<std::string> muxArgs = {};  // to ffmpeg before the output ("-timecode", …)
};

// The file, made once per process for each distinct description, in its own folder.
const std::filesystem::path& speechBesideLtc(const SpeechBesideLtc& made);

}  // namespace tallyhive::testing
