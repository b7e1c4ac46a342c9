// Any file's bytes, through an in-memory file, to the sound reader and the LTC scan: WAV, QuickTime
// and MXF demuxers, every decoder they lead to, the resampler and libltc, and hearing it whole with
// and without a channel left out. It must never crash or hang, and what it finds must hold together.
#include "audio/file_sound.h"
#include "audio/ltc_reader.h"
#include "audio/sound_reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        int made = ::memfd_create("fuzz.sound", MFD_CLOEXEC);
        if (made < 0) std::abort();
        return made;
    }();
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (::ftruncate(fd, 0) != 0) std::abort();
    size_t written = 0;
    while (written < size) {
        ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0) std::abort();
        written += static_cast<size_t>(n);
    }
    tallyhive::SoundOpening opened = tallyhive::openSound(path);
    if (!opened.reader) {
        if (!opened.problem) std::abort();
        return 0;
    }
    if (opened.reader->tracks().empty()) std::abort();
    tallyhive::LtcScan scan = tallyhive::findLtc(*opened.reader, 2.0);
    if (scan.found) {
        if (scan.problem) std::abort();
        if (scan.found->track >= opened.reader->tracks().size()) std::abort();
        if (scan.found->channel >= opened.reader->tracks()[scan.found->track].channels) std::abort();
    }
    // A second decode of the first track from a later position must also end.
    int64_t seen = 0;
    opened.reader->decode({.startSample = 100, .maxSamples = 20000}, [&](const tallyhive::SoundBlock& block) {
        if (block.frames <= 0 || block.channels.empty()) std::abort();
        seen += block.frames;
        return true;
    });
    if (seen > 20000) std::abort();
    for (std::optional<int64_t> leftOut : {std::optional<int64_t>(), std::optional<int64_t>(1 + size % 3)}) {
        const tallyhive::Audio::FileSound sound = tallyhive::Audio::hear(path, leftOut, nullptr);
        if (sound.signature && sound.signature->samples.size() !=
                                   sound.signature->onsets.size() * tallyhive::Audio::SoundSignature::samplesPerStep)
            std::abort();
    }
    return 0;
}
