#include "cli/media_file.h"

#include "media/bwf_meta.h"
#include "media/media_reader.h"
#include "media/read_only_file.h"
#include "media/sony_clip_meta.h"

namespace tallyhive::MediaFile {
namespace {

// A real sidecar is a few KiB; a larger file of that name is not read into memory.
constexpr size_t sidecarLimit = 16 << 20;

}  // namespace

std::optional<ClipFile> read(const std::filesystem::path& file) {
    const std::string extension = ClipFile::lowerExtension(file.native());
    if (ClipFile::isAudioExtension(extension)) return BWFMeta::read(file);
    if (!ClipFile::isVideoExtension(extension)) return std::nullopt;
    if (auto xml = SonyClipMeta::sidecar(file)) {
        if (auto sidecar = ReadOnlyFile::open(*xml)) {
            if (auto content = sidecar->readAll(sidecarLimit)) {
                if (auto clip = SonyClipMeta::read(file, *content)) return clip;
            }
        }
    }
    return MediaReader::read(file);
}

}  // namespace tallyhive::MediaFile
