// Cache entries as a damaged disk or another program might leave them: the reader takes a whole,
// matching entry or none, and never reads outside the bytes or allocates what a count claims.
#include "audio/signature_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tallyhive::Audio::SignatureCache;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string key = "/card/A001.WAV";
    if (auto signature = SignatureCache::decode(bytes, key)) {
        // What decodes encodes back to the same bytes.
        if (SignatureCache::encode(key, *signature) != bytes) std::abort();
    }
    return 0;
}
