#include "live/sntp_packet.h"

namespace tallyhive {
namespace {

constexpr double secondsFrom1900To1970 = 2208988800.0;
constexpr double era = 4294967296.0;  // 2^32 seconds, also the fraction's denominator

uint32_t be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

bool isEmptyTimestamp(std::span<const uint8_t, 8> bytes) {
    for (uint8_t b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace

std::array<uint8_t, sntpPacketSize> sntpRequest() {
    std::array<uint8_t, sntpPacketSize> request{};
    request[0] = 0x23;
    return request;
}

double sntpTimestamp(std::span<const uint8_t, 8> bytes) {
    uint32_t seconds = be32(bytes.data());
    uint32_t fraction = be32(bytes.data() + 4);
    double value = static_cast<double>(seconds) - secondsFrom1900To1970 + static_cast<double>(fraction) / era;
    if ((seconds & 0x80000000u) == 0) value += era;
    return value;
}

std::optional<SntpReply> decodeSntpReply(std::span<const uint8_t> datagram) {
    if (datagram.size() < sntpPacketSize) return std::nullopt;
    if (datagram[1] == 0) return std::nullopt;
    auto receive = datagram.subspan<32, 8>();
    auto transmit = datagram.subspan<40, 8>();
    if (isEmptyTimestamp(receive) || isEmptyTimestamp(transmit)) return std::nullopt;
    return SntpReply{datagram[1], sntpTimestamp(receive), sntpTimestamp(transmit)};
}

SntpSample sntpSample(const SntpReply& reply, double sent, double received) {
    return SntpSample{((reply.receive - sent) + (reply.transmit - received)) * 0.5,
                      (received - sent) - (reply.transmit - reply.receive)};
}

}  // namespace tallyhive
