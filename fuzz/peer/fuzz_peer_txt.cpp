// Any bytes as a peer's DNS-SD TXT record. What is read must announce and read back the same, as far
// as an announcement can hold it.

#include <cstdlib>
#include <string_view>

#include "live/peer_txt.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using tallyhive::PeerTxt;
    const PeerTxt txt = PeerTxt::read(std::string_view(reinterpret_cast<const char*>(data), size));
    const PeerTxt again = PeerTxt::read(txt.record());
    // Values fit an entry whole ("s=" or "n=" and 253 bytes), or are cut to a prefix of themselves.
    for (const auto& [read, reread] : {std::pair{&txt.session, &again.session}, std::pair{&txt.name, &again.name}}) {
        check(read->has_value() == reread->has_value());
        if (!*read) continue;
        check((*reread)->size() <= 253 && (*read)->starts_with(**reread));
        if ((*read)->size() <= 253) check(**read == **reread);
    }
    check(txt.timePort == again.timePort);
    return 0;
}
