// Every datagram a time server (or anyone on the path) sends goes through this decoder.

#include "live/sntp_packet.h"

#include <cmath>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto reply = tallyhive::decodeSntpReply(std::span(data, size));
    if (!reply) return 0;
    if (size < tallyhive::sntpPacketSize || reply->stratum == 0) std::abort();
    if (!std::isfinite(reply->receive) || !std::isfinite(reply->transmit)) std::abort();
    auto sample = tallyhive::sntpSample(*reply, 1.7e9, 1.7e9 + 0.02);
    if (!std::isfinite(sample.offset) || !std::isfinite(sample.delay)) std::abort();
    return 0;
}
