// Sidecar bytes to the XML reader, both fresh and through one parser reused for every input (as a
// folder scan reuses it), and their first bytes to the timecode decoder.
#include "media/sony_clip_meta.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tallyhive::SonyClipMeta::Parser reused;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto clip = tallyhive::SonyClipMeta::read("/card/C0001.MP4", bytes);
    if (clip && (clip->frames < 1 || !clip->rate || clip->audioOnly)) std::abort();
    if (reused.read("/card/C0001.MP4", bytes) != clip) std::abort();
    tallyhive::SonyClipMeta::timecode(bytes.substr(0, 8));
    return 0;
}
