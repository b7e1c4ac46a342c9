// Movie bytes through both movie readers (the MP4/QuickTime box reader, and libavformat on custom
// I/O) and the MXF header scan. The box reader stands on the file format, so its answers may differ
// from libavformat's where that library has rules of its own (tests/media's tables say where and
// why); the length both take from the movie header must not.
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
    if (!quick.declined && quick.clip && libav && quick.clip->duration != libav->duration) {
        std::fprintf(stderr, "box reader and libavformat disagree on the movie's length: %.9g against %.9g\n",
                     quick.clip->duration, libav->duration);
        std::abort();
    }
    auto clip = tallyhive::MediaReader::readBytes(bytes, url);
    if (clip != (quick.declined ? libav : quick.clip)) std::abort();
    if (clip && (!(clip->duration > 0) || !clip->rate || clip->audioOnly || clip->width < 0 || clip->height < 0))
        std::abort();
    return 0;
}
