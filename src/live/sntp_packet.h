#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tallyhive {

// The bytes of an SNTP exchange (RFC 4330), kept apart from the socket so that every datagram the
// network hands us goes through one plain decoder. No Qt; safe to call from any thread.

inline constexpr size_t sntpPacketSize = 48;

// The client request: leap indicator 0, version 4, mode 3 (client), every other byte zero. RFC 4330
// lets a client leave its transmit timestamp empty.
std::array<uint8_t, sntpPacketSize> sntpRequest();

// An NTP timestamp (seconds since 1900 and a 32-bit fraction, both big-endian) as seconds since 1970.
// Seconds with the top bit clear belong to the era that starts in February 2036 (RFC 4330, section 3),
// so the decoder keeps working past the 32-bit wrap instead of answering with dates before 1968.
double sntpTimestamp(std::span<const uint8_t, 8> bytes);

// What a usable server reply tells us, timestamps in seconds since 1970.
struct SntpReply {
    int stratum = 0;
    double receive = 0;   // T2, when the request reached the server
    double transmit = 0;  // T3, when the reply left it

    bool operator==(const SntpReply&) const = default;
};

// Absent for anything shorter than 48 bytes, a stratum of 0 (the server has no time to give, or sends
// a kiss-o'-death), or an empty receive or transmit timestamp (a server that never set its clock would
// otherwise move ours back to 1900).
std::optional<SntpReply> decodeSntpReply(std::span<const uint8_t> datagram);

// One measured exchange: how far the server's clock is ahead of ours, and the round-trip delay.
struct SntpSample {
    double offset = 0;
    double delay = 0;

    bool operator==(const SntpSample&) const = default;
};

// `sent` (t1) and `received` (t4) are our own clock's readings around the exchange.
SntpSample sntpSample(const SntpReply& reply, double sent, double received);

// Seconds since 1970 as an NTP timestamp; the inverse of sntpTimestamp for instants from 1968 to 2104.
std::array<uint8_t, 8> sntpTimestampBytes(double seconds);

// The stratum the desk answers with: a reference of the local network for its session, whatever
// its own source.
inline constexpr uint8_t sntpServerStratum = 8;

// The answer of a server whose clock read `receive` (T2) when `request` arrived and `transmit` (T3)
// as the answer leaves: the request's version, mode 4, the request's transmit timestamp as the
// originate timestamp (RFC 4330, section 5). Absent unless `request` is a client request (mode 3,
// versions 1 to 4) of at least 48 bytes.
std::optional<std::array<uint8_t, sntpPacketSize>> sntpServerReply(std::span<const uint8_t> request,
                                                                   double receive, double transmit);

}  // namespace tallyhive
