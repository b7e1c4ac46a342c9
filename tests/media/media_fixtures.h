#pragma once

// Fixtures for the media tests: real files written by ffmpeg and sox, made once per test process on
// first use, and byte-built WAV files for what no writer makes.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_folder.h"

namespace tallyhive::testing {


// Runs a program found on PATH with `args`, output discarded; its exit status, -1 if it cannot run.
int runTool(const std::vector<std::string>& args);

// A fixture made by a real writer, by name (see the table in media_fixtures.cpp). Fails the test
// loudly when ffmpeg or sox is not on PATH or the writer fails; never skips.
const std::filesystem::path& writerFixture(std::string_view name);

void writeFile(const std::filesystem::path& file, std::string_view bytes);
std::string readFile(const std::filesystem::path& file);

// Little-endian bytes of a number, for building files.
std::string le16(uint16_t v);
std::string le32(uint32_t v);
std::string le64(uint64_t v);

// One RIFF chunk: id, the size as stated (by default the body's), the body, and a pad byte when
// the stated size is odd and `pad` is set.
std::string chunk(std::string_view id, std::string_view body);
std::string chunkWithSize(std::string_view id, uint32_t statedSize, std::string_view body, bool pad = false);
// A "fmt " body: PCM tag, channels, rate, byte rate, block align, bits.
std::string fmtBody(uint16_t channels, uint32_t sampleRate, uint16_t blockAlign, uint16_t bits = 24);
// A "bext" body of 602 bytes with the given time reference.
std::string bextBody(uint64_t timeReference);
// A "ds64" body of 28 bytes with the given data size.
std::string ds64Body(uint64_t dataSize);
// The 12-byte file header.
std::string wavHeader(std::string_view form = "RIFF", std::string_view type = "WAVE");

}  // namespace tallyhive::testing
