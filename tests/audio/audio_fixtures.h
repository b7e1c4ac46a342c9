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
