#pragma once

#include <optional>
#include <string_view>

#include "media/recorder_meta.h"

namespace tallyhive {

// The iXML chunk production recorders write into their WAV files (the "BWFXML" document of
// ixml.info): scene, take, tape, circled, note, project, the speed block, the track list and the file
// set.
namespace IXmlMeta {

// The largest chunk read; real ones are a few KiB, padded for later edits.
inline constexpr size_t mostBytes = 1 << 20;

// What the document says; absent when it is not well-formed XML (UTF-8 or UTF-16 with its byte order
// mark; the padding recorders leave after it is allowed) or its root is not BWFXML. Texts are cut
// at a few KiB and the track list at 64 channels. No entity or DTD is ever loaded. Safe from any
// thread.
std::optional<RecorderMeta> read(std::string_view bytes);

}  // namespace IXmlMeta
}  // namespace tallyhive
