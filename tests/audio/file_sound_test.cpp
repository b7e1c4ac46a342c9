#include "audio/file_sound.h"

#include <gtest/gtest.h>

#include "audio/sound_scene.h"
#include "support/scratch_folder.h"

namespace tallyhive {
namespace {

using testing::soundScene;
namespace fs = std::filesystem;

TEST(FileSound, HearsWhatCanBeHeardAndSaysWhyNot) {
    const struct {
        const char* name;
        bool signature;
        bool problem;
        const char* why;
    } cases[] = {
        {"A001.WAV", true, false, "24-bit WAV"},
        {"B0001.MP4", true, false, "AAC in MP4"},
        {"C0001.MOV", true, false, "PCM in MOV"},
        {"MUTE.MP4", false, false, "a movie without sound has nothing to say"},
        {"JUNK.MOV", false, true, "bytes that are no movie"},
        {"missing.WAV", false, false, "a file that is not there"},
    };
    for (const auto& c : cases) {
        const Audio::FileSound sound = Audio::hear(soundScene().file(c.name), nullptr);
        EXPECT_EQ(sound.signature.has_value(), c.signature) << c.why;
        EXPECT_EQ(sound.problem.has_value(), c.problem) << c.why << ": " << sound.problem.value_or("");
        if (sound.problem) {
            EXPECT_EQ(sound.problem->rfind("Its sound could not be read", 0), 0u) << *sound.problem;
        }
    }
}

TEST(FileSound, ACutOffMovieNeverPassesForWhole) {
    const Audio::FileSound whole = Audio::hear(soundScene().file("B0001.MP4"), nullptr);
    const Audio::FileSound cut = Audio::hear(soundScene().file("CUT.MP4"), nullptr);
    ASSERT_TRUE(whole.signature);
    // Cut before the index (MP4 writes it last), the movie does not open; otherwise what came
    // before the cut is heard and the problem said.
    if (cut.signature) {
        EXPECT_LT(cut.signature->seconds(), whole.signature->seconds());
        EXPECT_TRUE(cut.problem);
    } else {
        EXPECT_TRUE(cut.problem);
    }
}

TEST(FileSound, TheCacheSavesTheSecondDecodeAndIsIgnoredWhenStale) {
    const fs::path folder = testing::freshFolder("file-sound-cache");
    const fs::path file = folder / "D001.WAV";
    fs::copy_file(soundScene().file("D001.WAV"), file);
    const Audio::SignatureCache cache(folder / "cache");
    const Audio::FileSound first = Audio::hear(file, &cache);
    ASSERT_TRUE(first.signature);
    ASSERT_EQ(cache.find(file), first.signature) << "stored on the first hearing";

    // A stored entry is what the next hearing returns: make it tell, and see it come back.
    Audio::SoundSignature marked = *first.signature;
    marked.samples[0] = static_cast<int16_t>(marked.samples[0] ^ 1);
    ASSERT_TRUE(cache.store(file, marked));
    EXPECT_EQ(Audio::hear(file, &cache).signature, marked);

    // The file changed: the entry is stale and the file is decoded again.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(3));
    EXPECT_EQ(Audio::hear(file, &cache).signature, first.signature);
}

TEST(FileSound, StopsWhenCancelled) {
    std::atomic<bool> cancel{true};
    const Audio::FileSound sound = Audio::hear(soundScene().file("A001.WAV"), nullptr, &cancel);
    EXPECT_FALSE(sound.signature);
    EXPECT_FALSE(sound.problem);
}

}  // namespace
}  // namespace tallyhive
