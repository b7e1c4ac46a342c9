#include "audio/signature_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_folder.h"

namespace tallyhive {
namespace {

using Audio::SignatureCache;
using Audio::SoundSignature;
namespace fs = std::filesystem;

SoundSignature someSignature() {
    SoundSignature s;
    for (int i = 0; i < 4 * SoundSignature::samplesPerStep; ++i) s.samples.push_back(int16_t(i * 997 % 65536 - 32768));
    s.onsets = {0.0f, 3.5f, 0.0f, 12.25f};
    return s;
}

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

TEST(SignatureCache, KeepsASignatureUntilTheFileChanges) {
    const fs::path folder = testing::freshFolder("cache");
    const fs::path sound = folder / "A001.WAV";
    write(sound, "first");
    SignatureCache cache(folder / "entries");
    EXPECT_FALSE(cache.find(sound));
    ASSERT_TRUE(cache.store(sound, someSignature()));
    EXPECT_EQ(cache.find(sound), someSignature());
    EXPECT_EQ(SignatureCache(folder / "entries").find(sound), someSignature()) << "a second run reads it too";

    write(sound, "second, longer");
    EXPECT_FALSE(cache.find(sound)) << "another size";
    ASSERT_TRUE(cache.store(sound, someSignature()));
    const auto before = fs::last_write_time(sound);
    fs::last_write_time(sound, before + std::chrono::seconds(5));
    EXPECT_FALSE(cache.find(sound)) << "another modification time";
    EXPECT_FALSE(cache.find(folder / "missing.WAV"));
}

TEST(SignatureCache, ADamagedEntryReadsAsAbsent) {
    const std::string key = "key";
    const std::string good = SignatureCache::encode(key, someSignature());
    ASSERT_EQ(SignatureCache::decode(good, key), someSignature());
    EXPECT_FALSE(SignatureCache::decode(good, "another key"));
    for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, good.size() / 2, good.size() - 1})
        EXPECT_FALSE(SignatureCache::decode(good.substr(0, cut), key)) << "cut at " << cut;
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x20);
        EXPECT_FALSE(SignatureCache::decode(bad, key)) << "byte " << at << " flipped";
    }
    EXPECT_FALSE(SignatureCache::decode(good + "x", key));
}

TEST(SignatureCache, AFolderThatCannotBeMadeOnlyLosesTheCache) {
    const fs::path folder = testing::freshFolder("cache-blocked");
    const fs::path sound = folder / "A001.WAV";
    write(sound, "sound");
    write(folder / "file", "not a folder");
    SignatureCache cache(folder / "file" / "entries");
    EXPECT_FALSE(cache.store(sound, someSignature()));
    EXPECT_FALSE(cache.find(sound));
}

}  // namespace
}  // namespace tallyhive
