/*
 * Pins what FrameRate, a whole-number timebase with an NTSC flag, derives from its two fields and
 * how it is read from text. One table fixes the offered rates, their order, counting base and
 * label, and another fixes which rate texts are accepted. The remaining tests cover labels outside
 * the offered list, timebases of zero or less, and equality together with hashing. The tests share
 * no state.
 */
#include "time/frame_rate.h"

#include <gtest/gtest.h>

#include "support/printers.h"

namespace tallyhive {
namespace {

TEST(FrameRate, DerivedValuesOfTheOfferedRates) {
    struct Row {
        FrameRate rate;
        int64_t tcBase;
        const char* label;
    };
    const Row rows[] = {
        {{24, true}, 24, "23.976"}, {{24, false}, 24, "24"}, {{25, false}, 25, "25"}, {{30, true}, 30, "29.97"},
        {{30, false}, 30, "30"},    {{50, false}, 25, "50"}, {{60, true}, 30, "59.94"}, {{60, false}, 30, "60"},
    };
    // Must stay an ASSERT ahead of the loop: the index runs over rows and is used on
    // FrameRate::all, so a shorter list would be read past its end.
    ASSERT_EQ(std::size(rows), FrameRate::all.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(FrameRate::all[i], rows[i].rate) << i;
        EXPECT_EQ(rows[i].rate.tcBase(), rows[i].tcBase) << rows[i].label;
        EXPECT_EQ(rows[i].rate.label(), rows[i].label);
    }
    EXPECT_DOUBLE_EQ(FrameRate(30, true).fps(), 30 * 0.999000999000999);
    // At 60 the counting base is 30, so the timecode rate is about 29.97 while the picture rate is
    // about 59.94.
    EXPECT_DOUBLE_EQ(FrameRate(60, true).tcFps(), 30 * 0.999000999000999);
    EXPECT_EQ(FrameRate::pal, FrameRate(25, false));
}

TEST(FrameRate, LabelOfAnUnusualNtscRateCarriesAStar) {
    EXPECT_EQ(FrameRate(48, true).label(), "48*");
    EXPECT_EQ(FrameRate(120, false).label(), "120");
}

TEST(FrameRate, RatesBelowOneNeverGiveAZeroCountingBase) {
    for (int64_t timebase : {int64_t{0}, int64_t{-1}, int64_t{-60}, INT64_MIN}) {
        FrameRate rate{timebase, true};
        EXPECT_EQ(rate.tcBase(), 1) << timebase;
        EXPECT_GT(rate.tcFps(), 0) << timebase;
    }
}

TEST(FrameRate, SonyRateTexts) {
    struct Row {
        const char* text;
        std::optional<FrameRate> expected;
    };
    // A p or i ending in either case and outer spaces are ignored, and 50i means 50, not 25. 100
    // and 120 are accepted although FrameRate::all lacks them, while 48 and 47.952 are refused.
    const Row rows[] = {
        {"25P", FrameRate{25, false}},      {"50i", FrameRate{50, false}},   {"59.94p", FrameRate{60, true}},
        {"59.94i", FrameRate{60, true}},    {"23.98p", FrameRate{24, true}}, {"23.976", FrameRate{24, true}},
        {"29.97", FrameRate{30, true}},     {"25.00", FrameRate{25, false}}, {"100", FrameRate{100, false}},
        {" 120P ", FrameRate{120, false}},  {"24.0005", FrameRate{24, false}},  // within 0.001 of 24
        {"47.952", std::nullopt},           {"48", std::nullopt},            {"", std::nullopt},
        {"p", std::nullopt},                {"fast", std::nullopt},          {"25fps", std::nullopt},
        {"inf", std::nullopt},              {"nan", std::nullopt},           {"1e400", std::nullopt},
        {"-25", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(FrameRate::fromSony(row.text), row.expected) << '"' << row.text << '"';
}

TEST(FrameRate, EqualityAndHashCoverBothFields) {
    EXPECT_NE(FrameRate(30, true), FrameRate(30, false));
    // Unequal values may share a hash in general. Asking for different ones here catches a hash
    // that leaves out the NTSC flag.
    EXPECT_NE(std::hash<FrameRate>{}({30, true}), std::hash<FrameRate>{}({30, false}));
}

}  // namespace
}  // namespace tallyhive
