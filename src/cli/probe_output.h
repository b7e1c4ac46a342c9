#pragma once

#include <string>
#include <vector>

#include "media/clip_file.h"
#include "session/json_writer.h"

namespace tallyhive {

namespace ProbeOutput {

// A table with a header row: name, length, rate, start timecode, created (UTC), model and serial,
// picture size, audio channels, audio only, and what a sound recorder wrote of the take: scene,
// take (with "circled"), tape and track names.
std::string table(const std::vector<ClipFile>& clips);

// What a recorder wrote of the take, as a JSON object (null when it wrote nothing): project, scene,
// take, tape, note, circled, timecodeRate and dropFrame of its speed block, trackNames.
void recorderObject(JsonWriter& json, const RecorderMeta& recorder);

// One JSON array, an object per clip in the given order, keys as `tallyhive probe --help` lists them,
// then one {"path","url","name","unreadable":true} per file of a folder that no reader understood,
// then one {"path","url","name","unreadable":true,"folder":true} per folder that could not be entered,
// then one {"path","url","name","proxy":true} per proxy left out.
std::string json(const std::vector<ClipFile>& clips, const std::vector<std::string>& unreadable = {},
                 const std::vector<std::string>& unreadableFolders = {}, const std::vector<std::string>& proxies = {});

}  // namespace ProbeOutput
}  // namespace tallyhive
