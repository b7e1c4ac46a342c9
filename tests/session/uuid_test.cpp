/*
 * Checks the text form of ids in both directions, their ordering, and the marks of randomly
 * generated ones. Fixed rows cover known good and bad texts, while a simple second parser serves
 * as the reference for many generated ones. The generators have fixed seeds, so a failing round
 * comes back on the next run.
 */
#include "session/uuid.h"

#include <gtest/gtest.h>

#include <random>

#include "session_fixtures.h"

namespace tallyhive {
namespace {

// The plain reading of the 8-4-4-4-12 form, to hold the fast parser against.
std::optional<Uuid> parseSlowly(const std::string& text) {
    // Settling the length first keeps every index below within the text.
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        auto value = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // The groups have even digit counts, so a pair never straddles a hyphen and i + 1 is at
        // most 35. "6B" gives 6 * 16 + 11 = 107; a misplaced hyphen yields -1 and is refused.
        int high = value(text[i]), low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        id.bytes[byte++] = static_cast<uint8_t>(high * 16 + low);
        i += 2;
    }
    return id;
}

TEST(Uuid, ParsesEitherCaseAndWritesUpperCase) {
    for (const char* text : {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8",
                             "6Ba7B810-9dAd-11D1-80b4-00C04fD430C8"}) {
        auto id = Uuid::parse(text);
        ASSERT_TRUE(id) << text;
        EXPECT_EQ(id->string(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
        EXPECT_EQ(id->bytes[0], 0x6B);
        EXPECT_EQ(id->bytes[15], 0xC8);
    }
}

TEST(Uuid, RefusesEverythingElse) {
    // The rows with the brace, the leading space and the moved hyphen still have 36 characters, so
    // length alone cannot refuse them. The byte 0xC8 is negative where char is signed.
    const char* rows[] = {
        "",
        "6BA7B810-9DAD-11D1-80B4-00C04FD430C",    // one digit short
        "6BA7B810-9DAD-11D1-80B4-00C04FD430C88",  // one digit long
        "6BA7B8109DAD11D180B400C04FD430C8",       // no hyphens
        "6BA7B810-9DAD-11D1-80B400-C04FD430C8",   // hyphen moved
        "6BA7B810_9DAD-11D1-80B4-00C04FD430C8",   // another separator
        "6BA7B810-9DAD-11D1-80B4-00C04FD430CG",   // not a hexadecimal digit
        "{BA7B810-9DAD-11D1-80B4-00C04FD430C8",   // braces are not part of the text form
        " 6BA7B810-9DAD-11D1-80B4-00C04FD430C",   // leading space
        "6BA7B810-9DAD-11D1-80B4-00C04FD430C\xC8",
        "6BA7B810-9DAD-11D1-80B4-00C04FD430:8",  // ':' follows '9' in ASCII
        "6BA7B810-9DAD-11D1-80B4-00C04FD430@8",  // '@' precedes 'A'
        "6BA7B810-9DAD-11D1-80B4-00C04FD430`8",  // '`' precedes 'a'
    };
    for (const char* text : rows) EXPECT_FALSE(Uuid::parse(text)) << text;
}

TEST(Uuid, FastParserAgreesWithThePlainReadingOnRandomTexts) {
    std::mt19937_64 random(7);
    const char alphabet[] = "0123456789abcdefABCDEF-";
    for (int round = 0; round < 200000; ++round) {
        std::string text(36, '0');
        // Indexes 0 to 21 cover the digits and both letter cases; the hyphen at 22 is left out, as
        // the next line places the hyphens.
        for (char& c : text) c = alphabet[random() % 22];
        text[8] = text[13] = text[18] = text[23] = '-';
        // Now and then one byte of anything, anywhere.
        if (random() % 3 == 0) text[random() % 36] = static_cast<char>(random() % 256);
        EXPECT_EQ(Uuid::parse(text), parseSlowly(text)) << text;
    }
}

TEST(Uuid, OrderOfIdsIsTheOrderOfTheirTexts) {
    std::mt19937_64 random(8);
    for (int round = 0; round < 2000; ++round) {
        Uuid a, b;
        for (auto& byte : a.bytes) byte = static_cast<uint8_t>(random());
        // The two ids share all but at most one byte, which makes the comparison reach late bytes
        // too; independent ids would nearly always be decided by the first.
        b = a;
        b.bytes[random() % 16] = static_cast<uint8_t>(random());
        // This can hold because the hyphens sit at fixed places and '0' to '9' sort before 'A' to
        // 'F' in ASCII.
        EXPECT_EQ(a < b, a.string() < b.string());
        EXPECT_EQ(Uuid::parse(a.string()), a);
    }
}

TEST(Uuid, RandomIdsAreVersionFourAndDiffer) {
    Uuid a = Uuid::random(), b = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.bytes[6] >> 4, 4);
    // The top two bits are binary 10, so this byte's first digit is 8, 9, A or B.
    EXPECT_EQ(a.bytes[8] & 0xC0, 0x80);
    // Six bytes make twelve digits, and two hyphens precede the third group, so byte 6 starts at
    // index 14.
    EXPECT_EQ(a.string()[14], '4');
}

}  // namespace
}  // namespace tallyhive
