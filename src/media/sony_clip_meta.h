#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "media/clip_file.h"
#include "time/timecode.h"

namespace tallyhive {

// Sony's non-real-time metadata sidecar: C0001.MP4 has C0001M01.XML beside it. The only source of
// a clip's camera model, serial number and capture rate.
struct SonyClipMeta {
    // Where a clip's sidecar may be, in the order to try: "<base>M01.XML", then "<base>M01.xml", in the
    // clip's folder, <base> being the clip's name without its extension, in its own case.
    static std::array<std::string, 2> sidecarCandidates(std::string_view clip);

    // The record a sidecar's bytes describe for `clip`. Absent when the document is not well-formed
    // XML, has no positive duration, or names no rate (neither a known format rate nor a positive
    // timecode base). No external entity or DTD is ever loaded. Synchronous; safe from any thread.
    static std::optional<ClipFile> read(const std::filesystem::path& clip, std::string_view xml);

    // A parser kept for many sidecars, as a folder scan reads them: one expat parser reset between
    // documents instead of one made per document, with answers identical to `read`'s. One thread at
    // a time.
    class Parser {
    public:
        Parser();
        ~Parser();
        Parser(const Parser&) = delete;
        Parser& operator=(const Parser&) = delete;
        // As SonyClipMeta::read; `url` becomes the record's url.
        std::optional<ClipFile> read(const std::string& url, std::string_view xml);

    private:
        void* parser_ = nullptr;  // XML_Parser
        unsigned long salt_ = 0;
    };

    // Eight hexadecimal digits holding an SMPTE linear timecode word in BCD, frames byte first
    // ("55141020" is 20:10:14;15). Absent for any other text; the fields are not range-checked.
    static std::optional<Timecode> timecode(std::string_view ltc);
};

}  // namespace tallyhive
