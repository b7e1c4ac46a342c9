// Movie bytes through both movie readers (the MP4/QuickTime box reader, and libavformat on custom
// I/O) and the MXF header scan. Wherever the box reader answers instead of declining, its answer
// must be libavformat's.
#include "media/byte_source.h"
#include "media/libav_movie_reader.h"
#include "media/media_reader.h"
#include "media/mxf_picture_size.h"
#include "media/quicktime_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tallyhive::MemoryBytes source(bytes);
    tallyhive::mxfDisplaySize(source);
    const std::string url = "/card/fuzz.mov";
    auto quick = tallyhive::readQuickTime(source, url);
    auto libav = tallyhive::readMovieWithLibav(source, url);
    if (!quick.declined && quick.clip != libav) {
        std::fprintf(stderr, "box reader and libavformat disagree\n");
        std::abort();
    }
    auto clip = tallyhive::MediaReader::readBytes(bytes, url);
    if (clip != (quick.declined ? libav : quick.clip)) std::abort();
    if (clip && (!(clip->duration > 0) || !clip->rate || clip->audioOnly)) std::abort();
    return 0;
}
