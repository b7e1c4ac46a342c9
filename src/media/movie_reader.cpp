#include "media/media_reader.h"

#include "media/byte_source.h"
#include "media/libav_movie_reader.h"
#include "media/quicktime_reader.h"
#include "media/read_only_file.h"

#include <cmath>

namespace tallyhive::MediaReader {
namespace {

// MP4 and QuickTime headers are read box by box, which costs a few system calls; libavformat opens
// MXF and whatever the box reader leaves to it, at about a hundred microseconds a file.
std::optional<ClipFile> readFrom(const ByteSource& source, const std::string& url) {
    QuickTimeRead quick = readQuickTime(source, url);
    if (!quick.declined) return std::move(quick.clip);
    return readMovieWithLibav(source, url);
}

}  // namespace

FrameRate nearestRate(double nominal) {
    if (FrameRate::all.empty()) return FrameRate::pal;
    FrameRate best = FrameRate::all.front();
    double bestDistance = std::fabs(best.fps() - nominal);
    for (const FrameRate& candidate : FrameRate::all) {
        double distance = std::fabs(candidate.fps() - nominal);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<ClipFile> read(const std::filesystem::path& file) {
    auto handle = ReadOnlyFile::open(file);
    if (!handle) return std::nullopt;
    FileBytes source(*handle);
    return readFrom(source, file.string());
}

std::optional<ClipFile> readBytes(std::string_view bytes, const std::string& url) {
    MemoryBytes source(bytes);
    return readFrom(source, url);
}

}  // namespace tallyhive::MediaReader
