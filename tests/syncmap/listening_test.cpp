#include "syncmap/listening.h"

#include <gtest/gtest.h>

#include <new>

namespace tallyhive::SyncMap {
namespace {

const FrameRate k25{25, false};

// The clip has no start and is not placed, so the tests show that a clip is wanted whether or not
// the plan could place it.
PlacedClip clipOf(const std::string& url) {
    ClipFile file{url, 10, 250};
    file.rate = k25;
    return {file, std::nullopt, PlacedClip::Method::unplaced, std::string("No timecode found in this file.")};
}

CameraPlan planOf(const std::string& name, std::vector<PlacedClip> clips) {
    return {Camera::create(name, Camera::Link::bluetooth), std::move(clips)};
}

// Five clips give three sounds: the slow one is dropped, and A001.MOV, which is in both plans, is
// wanted once. The order is that of the plans.
TEST(Listening, HearsEveryClipOnceButSlowMotionAndLeavesItsLtcChannelOut) {
    PlacedClip slow = clipOf("/B/SLOW.MP4");
    slow.file.slowMotion = true;
    PlacedClip withLtc = clipOf("/B/LTC.MOV");
    withLtc.file.ltc = LtcReading{2, k25, Timecode{10, 0, 0, 0, false}, 36000};
    const std::vector<CameraPlan> plans{planOf("A", {clipOf("/A/A001.MOV"), clipOf("/A/A002.MOV")}),
                                        planOf("B", {slow, withLtc, clipOf("/A/A001.MOV")})};
    const std::vector<Listening::Wanted> expected{{"/A/A001.MOV", std::nullopt, "/A/A001.MOV"},
                                                  {"/A/A002.MOV", std::nullopt, "/A/A002.MOV"},
                                                  {"/B/LTC.MOV", 2, "/B/LTC.MOV"}};
    EXPECT_EQ(Listening::wanted(plans), expected);
}

TEST(Listening, HearsAFileSetByItsFirstFileThatIsNotTheLtcs) {
    ClipFile set{"/S/T01_1.WAV", 10, 0};
    set.audioOnly = true;
    set.setFiles = {"/S/T01_1.WAV", "/S/T01_2.WAV", "/S/T01_3.WAV"};
    set.audioChannels = 3;
    EXPECT_EQ(Listening::wantedOf(set), (Listening::Wanted{"/S/T01_1.WAV", std::nullopt, "/S/T01_1.WAV"}));
    // Channel 1 is the set's first file, so the second file is heard instead. No channel is left
    // out, because that file does not hold the LTC.
    set.ltc = LtcReading{1, k25, Timecode{10, 0, 0, 0, false}, 36000};
    EXPECT_EQ(Listening::wantedOf(set), (Listening::Wanted{"/S/T01_1.WAV", std::nullopt, "/S/T01_2.WAV"}))
        << "the sound is the set's, kept under its url";
}

// Two clips of the same camera are not enough; a second camera is needed before anything is
// wanted.
TEST(Listening, OneCameraHasNothingToCompareWith) {
    EXPECT_TRUE(Listening::wanted({planOf("A", {clipOf("/A/A001.MOV"), clipOf("/A/A002.MOV")})}).empty());
    EXPECT_TRUE(Listening::wanted({}).empty());
}

// A hearing that throws for lack of memory must come back as a result with a message, and the
// exception must not reach the caller.
TEST(Listening, AHearingThatRunsOutOfMemorySaysSo) {
    const struct {
        const char* why;
        Listening::Hear hear;
        Audio::FileSound expected;
    } cases[] = {
        {"no memory for the signature",
         [](const std::filesystem::path&, std::optional<int64_t>,
            const std::atomic<bool>*) -> Audio::FileSound { throw std::bad_alloc(); },
         {std::nullopt, "There was not enough memory to hear this file."}},
        {"a hearing that works is passed on as it is",
         [](const std::filesystem::path& file, std::optional<int64_t> leftOut, const std::atomic<bool>*) {
             // Puts its arguments into the message, which shows that the clip's url and its LTC
             // channel, 2, were passed on. A missing channel would read as 0.
             return Audio::FileSound{std::nullopt,
                                     file.string() + " without " + std::to_string(leftOut.value_or(0))};
         },
         {std::nullopt, "/B/LTC.MOV without 2"}},
    };
    PlacedClip withLtc = clipOf("/B/LTC.MOV");
    withLtc.file.ltc = LtcReading{2, k25, Timecode{10, 0, 0, 0, false}, 36000};
    for (const auto& c : cases) EXPECT_EQ(Listening(c.hear).hear(withLtc.file), c.expected) << c.why;
}

}  // namespace
}  // namespace tallyhive::SyncMap
