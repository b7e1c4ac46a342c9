// Movie bytes through the in-memory reader (libavformat on custom I/O), and the MXF header scan.
#include "media/byte_source.h"
#include "media/media_reader.h"
#include "media/mxf_picture_size.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tallyhive::mxfDisplaySize(tallyhive::MemoryBytes(bytes));
    auto clip = tallyhive::MediaReader::readBytes(bytes, "/card/fuzz.mov");
    if (clip && (!(clip->duration > 0) || !clip->rate || clip->audioOnly)) std::abort();
    return 0;
}
