/*
 * Checks parseInternetDate, which turns a date text into seconds since 1970 in UTC or gives
 * nothing. Without a second argument only the strict form passes; with true it also accepts the
 * looser spellings in the container tests.
 */
#include "media/internet_date.h"

#include <gtest/gtest.h>

namespace tallyhive {
namespace {

TEST(InternetDate, StrictForm) {
    struct Row {
        const char* text;
        // Absent means the text must be rejected, which keeps failure apart from the valid results
        // 0 and -1.
        std::optional<double> seconds;
    };
    // The zone offset is subtracted: 10:15:30+02:00 is 08:15:30 UTC, 7200 s less than the Z row,
    // and -05:30 adds 19800 s. The whole text must match, so even a trailing space is refused.
    const Row rows[] = {
        {"1970-01-01T00:00:00Z", 0.0},
        {"2024-05-12T10:15:30+02:00", 1715501730.0},
        {"2024-05-12T10:15:30Z", 1715508930.0},
        {"2024-05-12t10:15:30z", 1715508930.0},
        {"2024-05-12T10:15:30-05:30", 1715528730.0},
        {"2024-02-29T00:00:00Z", 1709164800.0},
        {"1969-12-31T23:59:59Z", -1.0},
        {"2016-12-31T23:59:60Z", 1483228800.0},  // a leap second counts as the next minute
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-05-12T24:00:00Z", std::nullopt},
        {"2024-05-12T10:60:00Z", std::nullopt},
        {"2024-05-12T10:15:30", std::nullopt},
        {"2024-05-12T10:15:30.5Z", std::nullopt},
        {"2024-05-12T10:15:30+0200", std::nullopt},
        {"2024-05-12 10:15:30Z", std::nullopt},
        {"2024-05-12T10:15:30Z ", std::nullopt},
        {"24-05-12T10:15:30Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(parseInternetDate(row.text), row.seconds) << row.text;
}

TEST(InternetDate, ContainerForm) {
    EXPECT_EQ(parseInternetDate("2024-05-12T10:15:30.000000Z", true), 1715508930.0);
    // A quarter of a second is exact in binary, so the plain comparison is sound.
    EXPECT_EQ(parseInternetDate("2024-05-12T10:15:30.250000Z", true), 1715508930.25);
    EXPECT_EQ(parseInternetDate("2024-05-12T10:15:30+0200", true), 1715501730.0);
    // A decimal point needs at least one digit after it, and the next line shows that a zone stays
    // mandatory.
    EXPECT_EQ(parseInternetDate("2024-05-12T10:15:30.Z", true), std::nullopt);
    EXPECT_EQ(parseInternetDate("2024-05-12T10:15:30", true), std::nullopt);
}

}  // namespace
}  // namespace tallyhive
