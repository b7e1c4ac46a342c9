// WAV bytes through an in-memory file to the header reader: it must never crash, hang or read
// outside what it asked for, whatever the chunk sizes say.
#include "media/bwf_meta.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = [] {
        int made = ::memfd_create("fuzz.wav", MFD_CLOEXEC);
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
    auto clip = tallyhive::BWFMeta::read(path);
    if (clip && (clip->sampleRate < 1 || clip->audioChannels < 1 || !clip->audioOnly)) std::abort();
    return 0;
}
