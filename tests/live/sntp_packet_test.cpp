/*
 * Checks the SNTP packet code in both roles: the client's request, the decoding of replies and the
 * offset computed from them, then the server's answers. Packets are built byte by byte here, so
 * the decoder is tested against the wire layout and not merely against its own encoder. The server
 * tests close the circle by feeding sntpServerReply's output to decodeSntpReply. Times are seconds
 * since 1970 as doubles, while the wire counts from 1900 in 32 bits and wraps in 2036.
 */
#include "live/sntp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace tallyhive {
namespace {

// Overwrites four existing bytes, highest first, so `at + 4` must not exceed the size of the
// vector.
void putBe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// A server reply as a server would write it: header byte, stratum, receive and transmit timestamps.
std::vector<uint8_t> reply(uint8_t stratum, uint32_t receiveSeconds, uint32_t receiveFraction, uint32_t transmitSeconds,
                           uint32_t transmitFraction, size_t length = 48) {
    // The buffer starts with at least 48 bytes so that the timestamp writes stay inside it even
    // when a shorter reply is wanted; the final resize cuts it to `length`.
    std::vector<uint8_t> bytes(std::max<size_t>(length, 48), 0);
    bytes[0] = 0x24;  // version 4, mode 4 (server)
    bytes[1] = stratum;
    putBe32(bytes, 32, receiveSeconds);
    putBe32(bytes, 36, receiveFraction);
    putBe32(bytes, 40, transmitSeconds);
    putBe32(bytes, 44, transmitFraction);
    bytes.resize(length);
    return bytes;
}

TEST(SntpRequest, IsVersion4ClientModeAndOtherwiseEmpty) {
    auto request = sntpRequest();
    ASSERT_EQ(request.size(), 48u);
    // Leap indicator 0, version 4 and mode 3 (client) pack as 4 << 3 | 3 = 0x23.
    EXPECT_EQ(request[0], 0x23);
    for (size_t i = 1; i < request.size(); ++i) EXPECT_EQ(request[i], 0) << "byte " << i;
}

TEST(SntpTimestamp, DecodesSecondsSince1900AndTheFraction) {
    struct Case {
        uint32_t seconds, fraction;
        double expected;
        const char* why;
    };
    // 2208988800 is the number of seconds from 1900 to 1970. Small second counts belong to era 1
    // and gain 2^32: 0 becomes 4294967296 - 2208988800 = 2085978496, not a date in 1900.
    const Case cases[] = {
        {2208988800u, 0, 0.0, "the Unix epoch"},
        {2208988800u + 1700000000u, 0x80000000u, 1700000000.5, "half a second in the fraction"},
        {3913056000u, 0x40000000u, 1704067200.25, "2024-01-01 and a quarter second"},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 4294967295.0 - 2208988800.0 + 4294967295.0 / 4294967296.0, "last second of era 0"},
        {0, 1, 4294967296.0 - 2208988800.0 + 1.0 / 4294967296.0, "era 1 starts on 2036-02-07 06:28:16"},
        {0x7FFFFFFFu, 0, 4294967296.0 + 2147483647.0 - 2208988800.0, "era 1 runs to 2104"},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 8> bytes{};
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<uint8_t>(c.seconds >> (24 - 8 * i));
            bytes[4 + i] = static_cast<uint8_t>(c.fraction >> (24 - 8 * i));
        }
        // Near 2^31 a double steps by about 0.24 µs, so a fraction of 1/2^32 is lost in rounding;
        // this comparison allows four such steps.
        EXPECT_DOUBLE_EQ(sntpTimestamp(bytes), c.expected) << c.why;
    }
}

TEST(DecodeSntpReply, ReadsStratumAndBothTimestamps) {
    // The two times differ in both seconds and fraction, so swapped fields or a misplaced offset
    // would show.
    auto bytes = reply(2, 3913056000u, 0x80000000u, 3913056001u, 0x40000000u);
    auto decoded = decodeSntpReply(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->stratum, 2);
    EXPECT_DOUBLE_EQ(decoded->receive, 1704067200.5);
    EXPECT_DOUBLE_EQ(decoded->transmit, 1704067201.25);

    // Extensions and authenticators may follow the 48 bytes.
    EXPECT_EQ(decodeSntpReply(reply(2, 3913056000u, 0x80000000u, 3913056001u, 0x40000000u, 68)), decoded);
}

TEST(DecodeSntpReply, RefusesRepliesThatCarryNoTime) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* why;
    };
    // Each row built by reply() spoils one condition and keeps the others valid, so a failure
    // names the check that is missing.
    const Case cases[] = {
        {reply(2, 3913056000u, 0, 3913056000u, 0, 47), "one byte short"},
        {{}, "an empty datagram"},
        {reply(0, 3913056000u, 0, 3913056000u, 0), "stratum 0: kiss-o'-death or no time"},
        {reply(3, 3913056000u, 0, 0, 0), "no transmit timestamp: the server never set its clock"},
        {reply(3, 0, 0, 3913056000u, 0), "no receive timestamp"},
    };
    for (const Case& c : cases) EXPECT_FALSE(decodeSntpReply(c.bytes)) << c.why;
}

TEST(SntpSampleFromReply, OffsetAndDelayFollowRfc4330) {
    // The server is 1.5 s ahead; 10 ms each way and 2 ms inside the server.
    SntpReply r{2, 1000.0 + 0.010 + 1.5, 1000.0 + 0.012 + 1.5};
    // With T1 = 1000 and T4 = 1000.022, the offset is the mean of T2 - T1 = 1.510 and T3 - T4 =
    // 1.490. The delay is the round trip of 0.022 less the 0.002 spent in the server.
    SntpSample s = sntpSample(r, 1000.0, 1000.022);
    EXPECT_NEAR(s.offset, 1.5, 1e-9);
    EXPECT_NEAR(s.delay, 0.020, 1e-9);

    // An asymmetric path shows as half its asymmetry in the offset.
    SntpSample skewed = sntpSample(SntpReply{2, 1000.030, 1000.030}, 1000.0, 1000.040);
    // 30 ms out and 10 ms back: (0.030 - 0.010) / 2 = 0.010, although the two clocks agree.
    EXPECT_NEAR(skewed.offset, 0.010, 1e-9);
    EXPECT_NEAR(skewed.delay, 0.040, 1e-9);
}

}  // namespace
}  // namespace tallyhive

namespace tallyhive {
namespace {

TEST(SntpServerReply, AnswersClientRequestsWithTheGivenTimesAndEchoesTheirTransmitTime) {
    std::array<uint8_t, sntpPacketSize> request = sntpRequest();
    // The bytes run from 0xC8 to 0xCF, all different, so a shifted or reversed echo cannot pass.
    for (size_t i = 40; i < 48; ++i)
        request[i] = static_cast<uint8_t>(0xA0 + i);  // the client's transmit time
    request[2] = 6;
    // The times lie 0.3 ms apart, far more than the 1e-6 tolerance below, so exchanging them would
    // fail.
    const double receive = 1'800'000'000.25, transmit = 1'800'000'000.2503;
    auto reply = sntpServerReply(request, receive, transmit);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 0x24) << "version 4, mode 4";
    EXPECT_EQ((*reply)[1], sntpServerStratum);
    EXPECT_EQ((*reply)[2], 6) << "the poll interval asked";
    // Bytes 40 to 47 of the request return as bytes 24 to 31, which lets a client match the answer
    // to its question.
    EXPECT_TRUE(std::equal(request.begin() + 40, request.end(), reply->begin() + 24))
        << "originate = their transmit";
    // This also needs a non-zero server stratum, since the decoder refuses stratum 0.
    std::optional<SntpReply> read = decodeSntpReply(*reply);
    ASSERT_TRUE(read) << "our own client takes it";
    EXPECT_NEAR(read->receive, receive, 1e-6);
    EXPECT_NEAR(read->transmit, transmit, 1e-6);
    EXPECT_EQ(read->stratum, sntpServerStratum);
}

TEST(SntpServerReply, AnswersNothingButClientRequests) {
    struct Case {
        const char* why;
        std::vector<uint8_t> request;
        std::optional<uint8_t> firstByte;  // of the reply
    };
    auto request = [](uint8_t first, size_t size = 48) {
        std::vector<uint8_t> bytes(size, 0);
        if (size > 0) bytes[0] = first;
        return bytes;
    };
    // An answer keeps the version bits and changes mode 3 to mode 4, so 0x1B (3 << 3 | 3) gives
    // 0x1C. The refused first bytes have another mode or a version outside the accepted ones.
    const Case cases[] = {
        {"version 4 client", request(0x23), 0x24},
        {"version 3 client gets a version 3 answer", request(0x1B), 0x1C},
        {"version 1 client", request(0x0B), 0x0C},
        {"longer, with an extension field", request(0x23, 68), 0x24},
        {"a server's reply is never answered (no reflection between servers)", request(0x24), std::nullopt},
        {"symmetric active mode", request(0x21), std::nullopt},
        {"broadcast mode", request(0x25), std::nullopt},
        {"version 0", request(0x03), std::nullopt},
        {"version 7", request(0x3B), std::nullopt},
        {"47 bytes", request(0x23, 47), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto reply = sntpServerReply(c.request, 1'800'000'000, 1'800'000'000);
        // Stops the test on a mismatch, so the first byte below is read only when one is expected.
        ASSERT_EQ(reply.has_value(), c.firstByte.has_value()) << c.why;
        if (reply) {
            EXPECT_EQ((*reply)[0], *c.firstByte) << c.why;
        }
    }
}

TEST(SntpTimestampBytes, ReadBackOnEitherSideOfThe2036Wrap) {
    // 2085978496 is the instant at which the 32-bit seconds wrap to 0. The neighbours at -0.25 and
    // +0.125 s check that the fraction survives on both sides.
    for (double instant :
         {0.0, 1'700'000'000.5, 2'085'978'495.75, 2'085'978'496.0, 2'085'978'496.125, 4'000'000'000.0}) {
        const std::array<uint8_t, 8> bytes = sntpTimestampBytes(instant);
        EXPECT_NEAR(sntpTimestamp(bytes), instant, 1e-6) << std::fixed << instant;
    }
}

}  // namespace
}  // namespace tallyhive
