/*
 * Turns SNTP packets into times and back, for both ends of an exchange. On the client side the
 * answer to a request passes through decodeSntpReply, and sntpSample combines its two server times
 * with the two local ones. On the server side sntpServerReply checks a request and builds the
 * answer, writing its times with sntpTimestampBytes. The functions share constants only and keep
 * no state between calls.
 */
#include "live/sntp_packet.h"

#include "bytes/byte_cursor.h"

#include <algorithm>
#include <cmath>

namespace tallyhive {
namespace {

constexpr double secondsFrom1900To1970 = 2208988800.0;
constexpr double era = 4294967296.0;  // 2^32 seconds, also the fraction's denominator

// Leap indicator, version and mode 1, stratum 1, poll 1, precision 1, root delay 4, root
// dispersion 4, reference identifier 4, then the reference and originate timestamps, 8 each.
constexpr size_t referenceTimestampAt = 16;
constexpr size_t originateTimestampAt = 24;
constexpr size_t receiveTimestampAt = 32;
constexpr size_t transmitTimestampAt = 40;

}  // namespace

std::array<uint8_t, sntpPacketSize> sntpRequest() {
    std::array<uint8_t, sntpPacketSize> request{};
    request[0] = 0x23;
    return request;
}

double sntpTimestamp(std::span<const uint8_t, 8> bytes) {
    ByteCursor in(bytes);
    uint32_t seconds = 0, fraction = 0;
    in.readBe32(seconds);
    in.readBe32(fraction);
    double value = static_cast<double>(seconds) - secondsFrom1900To1970 + static_cast<double>(fraction) / era;
    // Seconds of 0 give -2208988800 + 4294967296 = 2085978496, an instant in February 2036;
    // 0x80000000 gets no era added and lands in January 1968.
    if ((seconds & 0x80000000u) == 0) value += era;
    return value;
}

std::optional<SntpReply> decodeSntpReply(std::span<const uint8_t> datagram) {
    if (datagram.size() < sntpPacketSize) return std::nullopt;
    ByteCursor in(datagram);
    uint8_t stratum = 0;
    uint64_t receive = 0, transmit = 0;
    if (!in.skip(1) || !in.readU8(stratum) || !in.skip(receiveTimestampAt - 2) || !in.readBe64(receive) ||
        !in.readBe64(transmit))
        return std::nullopt;
    // Emptiness is tested on the raw 64-bit values, because sntpTimestamp would turn an empty
    // timestamp into a plausible date in 2036.
    if (stratum == 0 || receive == 0 || transmit == 0) return std::nullopt;
    return SntpReply{stratum, sntpTimestamp(datagram.subspan<receiveTimestampAt, 8>()),
                     sntpTimestamp(datagram.subspan<receiveTimestampAt + 8, 8>())};
}

std::array<uint8_t, 8> sntpTimestampBytes(double seconds) {
    double since1900 = seconds + secondsFrom1900To1970;
    if (since1900 >= era) since1900 -= era;  // the era from 2036 on
    // NaN fails both comparisons and ends here too; the casts below need a value in range. The
    // eight zero bytes returned count as an empty timestamp in decodeSntpReply.
    if (!(since1900 >= 0 && since1900 < era)) return {};
    const double whole = std::floor(since1900);
    const auto integer = static_cast<uint32_t>(whole);
    // Half a second becomes 0x80000000; the cap keeps the cast within 32 bits.
    const auto fraction = static_cast<uint32_t>(std::min((since1900 - whole) * era, era - 1));
    std::array<uint8_t, 8> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(integer >> (24 - 8 * i));
        bytes[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(fraction >> (24 - 8 * i));
    }
    return bytes;
}

std::optional<std::array<uint8_t, sntpPacketSize>> sntpServerReply(std::span<const uint8_t> request,
                                                                   double receive, double transmit) {
    ByteCursor in(request);
    uint8_t modeAndVersion = 0, poll = 0;
    std::span<const uint8_t> clientTransmit;
    // Three bytes are consumed before the second skip, so 40 - 3 = 37 more lead to the transmit
    // timestamp.
    if (request.size() < sntpPacketSize || !in.readU8(modeAndVersion) || !in.skip(1) || !in.readU8(poll) ||
        !in.skip(transmitTimestampAt - 3) || !in.readBytes(8, clientTransmit))
        return std::nullopt;
    // A first byte of 0x23 splits into version 4 and mode 3, and is answered with 4 << 3 | 4 =
    // 0x24.
    const int version = (modeAndVersion >> 3) & 0x07;
    if ((modeAndVersion & 0x07) != 3 || version < 1 || version > 4) return std::nullopt;
    std::array<uint8_t, sntpPacketSize> reply{};
    reply[0] = static_cast<uint8_t>(version << 3 | 4);
    reply[1] = sntpServerStratum;
    reply[2] = poll;  // poll interval, as asked
    reply[3] = 0xEC;  // precision: 2^-20 s
    // Reference id "LOCL": a local clock, not a radio or another server.
    reply[12] = 'L';
    reply[13] = 'O';
    reply[14] = 'C';
    reply[15] = 'L';
    const std::array<uint8_t, 8> sent = sntpTimestampBytes(transmit);
    std::copy(sent.begin(), sent.end(), reply.begin() + referenceTimestampAt);  // the clock is set now
    // The client's transmit time comes back as the originate time, so it can match the reply.
    std::copy(clientTransmit.begin(), clientTransmit.end(), reply.begin() + originateTimestampAt);
    const std::array<uint8_t, 8> received = sntpTimestampBytes(receive);
    std::copy(received.begin(), received.end(), reply.begin() + receiveTimestampAt);
    std::copy(sent.begin(), sent.end(), reply.begin() + transmitTimestampAt);
    return reply;
}

SntpSample sntpSample(const SntpReply& reply, double sent, double received) {
    // Halving the sum cancels the travel time when both directions take equally long. With sent
    // 100, receive 105.1, transmit 105.2 and received 100.3, the offset is (5.1 + 4.9) / 2 = 5 and
    // the delay 0.3 - 0.1 = 0.2.
    return SntpSample{((reply.receive - sent) + (reply.transmit - received)) * 0.5,
                      (received - sent) - (reply.transmit - reply.receive)};
}

}  // namespace tallyhive
