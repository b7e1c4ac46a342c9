/*
 * Reads small fixed buffers through ByteCursor and checks both the value and how much is left
 * after it. Successful reads move the cursor on, so the order of calls within a test decides which
 * bytes each one sees. Reads that ask for too much are placed between good ones, to show that a
 * failure leaves the position alone.
 */
#include "bytes/byte_cursor.h"

#include <gtest/gtest.h>

#include <array>

namespace tallyhive {
namespace {

// Each byte holds its position counted from 1, so a value shows which bytes were read and in what
// order.
constexpr std::array<uint8_t, 15> bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                        0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};

TEST(ByteCursor, ReadsInTheNamedOrderAndMovesOn) {
    ByteCursor in(bytes);
    uint8_t u8 = 0;
    uint16_t be16 = 0, le16 = 0;
    uint32_t le32 = 0;
    uint64_t be64 = 0;
    // 1 + 2 + 2 + 4 bytes are read, which leaves 6 of the 15. Bytes 04 05 read as little-endian
    // give 0x0504.
    ASSERT_TRUE(in.readU8(u8) && in.readBe16(be16) && in.readLe16(le16) && in.readLe32(le32));
    EXPECT_EQ(u8, 0x01);
    EXPECT_EQ(be16, 0x0203);
    EXPECT_EQ(le16, 0x0504);
    EXPECT_EQ(le32, 0x09080706u);
    EXPECT_EQ(in.remaining(), 6u);
    EXPECT_FALSE(in.readBe64(be64)) << "six bytes are no 64-bit number";
    EXPECT_EQ(in.remaining(), 6u) << "a failed read moves nowhere";
    uint32_t be32 = 0;
    EXPECT_TRUE(in.readBe32(be32));
    EXPECT_EQ(be32, 0x0A0B0C0Du);

    ByteCursor whole(bytes);
    uint64_t le64 = 0;
    // After eight bytes seven remain, one too few for the second number.
    ASSERT_TRUE(whole.readBe64(be64) && whole.readLe64(le64) == false);
    EXPECT_EQ(be64, 0x0102030405060708u);
}

TEST(ByteCursor, TakesSpansTextAndSkipsOnlyWhatIsThere) {
    ByteCursor in(bytes);
    EXPECT_FALSE(in.skip(16));
    EXPECT_EQ(in.remaining(), 15u);
    EXPECT_TRUE(in.skip(3));
    ByteCursor part;
    ASSERT_TRUE(in.readCursor(4, part));
    uint32_t value = 0;
    EXPECT_TRUE(part.readBe32(value));
    EXPECT_EQ(value, 0x04050607u);
    EXPECT_TRUE(part.empty()) << "a part ends where it was cut";
    std::span<const uint8_t> span;
    // 3 skipped and 4 cut off leave 8, so nine are refused and eight then empty the cursor.
    EXPECT_FALSE(in.readBytes(9, span));
    ASSERT_TRUE(in.readBytes(8, span));
    EXPECT_EQ(span.front(), 0x08);
    EXPECT_TRUE(in.empty());

    // The length is given because the text contains zero bytes.
    const std::string_view text("RIFF\x10\0\0\0WAVE", 12);
    ByteCursor chunk(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // A tag that does not match must not be consumed, or the next line would fail.
    EXPECT_FALSE(chunk.skipIf("RIFX"));
    EXPECT_TRUE(chunk.skipIf("RIFF"));
    uint32_t size = 0;
    EXPECT_TRUE(chunk.readLe32(size));
    EXPECT_EQ(size, 16u);
    std::string_view type;
    EXPECT_FALSE(chunk.readText(5, type));
    EXPECT_TRUE(chunk.readText(4, type));
    EXPECT_EQ(type, "WAVE");
    EXPECT_FALSE(chunk.skipIf("x"));
}

TEST(ByteCursor, ReadsTextUpToADelimiterOnlyWhenOneIsThere) {
    const std::string_view text("A: 1\r\nB\r\n\r\n");
    ByteCursor in(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    std::string_view line;
    ASSERT_TRUE(in.readTextUntil("\r\n", line));
    EXPECT_EQ(line, "A: 1");
    EXPECT_FALSE(in.readTextUntil("\n\n", line));
    EXPECT_EQ(in.remaining(), 5u) << "a failed read moves nowhere";
    // The delimiter is consumed but is not part of the line, so the cursor ends up empty.
    ASSERT_TRUE(in.readTextUntil("\r\n\r\n", line));
    EXPECT_EQ(line, "B");
    EXPECT_TRUE(in.empty());
}

}  // namespace
}  // namespace tallyhive
