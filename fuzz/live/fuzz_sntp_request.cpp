// Every datagram that reaches the desk's session clock goes through this reader: what it answers must
// be a reply its own client takes, carrying the times it was given and the request's transmit time.

#include "live/sntp_packet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const double receive = 1'800'000'000.125, transmit = 1'800'000'000.25;
    auto reply = tallyhive::sntpServerReply(std::span(data, size), receive, transmit);
    if (!reply) return 0;
    if (size < tallyhive::sntpPacketSize || (data[0] & 0x07) != 3) std::abort();
    if (!std::equal(data + 40, data + 48, reply->begin() + 24)) std::abort();
    auto read = tallyhive::decodeSntpReply(*reply);
    if (!read || std::fabs(read->receive - receive) > 1e-6 || std::fabs(read->transmit - transmit) > 1e-6)
        std::abort();
    return 0;
}
