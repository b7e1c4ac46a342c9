// Bytes as a recorder's iXML chunk and as a Broadcast Wave description: neither reader may crash,
// hang or keep more than its bounds allow, and what they give must be a rate the system can count.
#include "media/bext_description.h"
#include "media/ixml_meta.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const tallyhive::RecorderMeta& meta) {
    if (meta.trackNames.size() > 64) std::abort();
    for (const std::string* text : {&meta.project, &meta.scene, &meta.take, &meta.tape, &meta.note})
        if (text->size() > 4096) std::abort();
    if (meta.timecodeRate && (meta.timecodeRate->timebase < 1 || meta.timecodeRate->timebase > 120))
        std::abort();
    if (meta.dropFrame &&
        !(meta.timecodeRate && meta.timecodeRate->ntsc && meta.timecodeRate->tcBase() == 30))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto meta = tallyhive::IXmlMeta::read(bytes)) check(*meta);
    check(tallyhive::BextDescription::read(bytes.substr(0, 256)));
    return 0;
}
