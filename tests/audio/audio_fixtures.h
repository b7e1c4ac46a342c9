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

