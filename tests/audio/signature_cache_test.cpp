/*
 * Checks a cache of sound signatures kept in a folder: an entry is found again only while the
 * sound's size, its modification time and the channel left out are those it was stored with. Short
 * text files serve as the sounds, since the signatures are made up here. The encoded form is also
 * tested directly, where damage must read as absent.
 */
#include "audio/signature_cache.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_folder.h"

namespace tallyhive {
namespace {

using Audio::SignatureCache;
using Audio::SoundSignature;
namespace fs = std::filesystem;

// Gives the same signature at each call, so tests compare against a fresh one. The remainder less
// 32768 stays within int16_t: i = 0 gives -32768 and i = 1 gives -31771.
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
    EXPECT_FALSE(cache.find(sound, std::nullopt));
    ASSERT_TRUE(cache.store(sound, std::nullopt, someSignature()));
    EXPECT_EQ(cache.find(sound, std::nullopt), someSignature());
    EXPECT_EQ(SignatureCache(folder / "entries").find(sound, std::nullopt), someSignature()) << "a second run reads it too";

    // 14 bytes after 5, so the size differs even if both writes get the same modification time.
    write(sound, "second, longer");
    EXPECT_FALSE(cache.find(sound, std::nullopt)) << "another size";
    ASSERT_TRUE(cache.store(sound, std::nullopt, someSignature()));
    const auto before = fs::last_write_time(sound);
    // The entry was just stored for this content, so the new time alone can cause the miss.
    fs::last_write_time(sound, before + std::chrono::seconds(5));
    EXPECT_FALSE(cache.find(sound, std::nullopt)) << "another modification time";
    EXPECT_FALSE(cache.find(folder / "missing.WAV", std::nullopt));
}

// A signature heard with a channel left out is another sound than the file's whole mix: the two never
// stand for each other, entries written before channels were left out included (they are the mix).
TEST(SignatureCache, AnEntryServesOnlyTheChannelLeftOutItWasHeardWith) {
    const fs::path folder = testing::freshFolder("cache-left-out");
    const fs::path sound = folder / "A001.MOV";
    write(sound, "sound");
    const std::optional<int64_t> none;
    const struct {
        std::optional<int64_t> stored, asked;
        bool found;
    } cases[] = {
        {none, none, true}, {2, 2, true}, {none, 2, false}, {2, none, false},
        {1, 2, false},      {2, 1, false}, {1, 1, true},
    };
    // The folder carries over between cases. The second stores with channel 2 left out, the third
    // stores the whole mix and must no longer find channel 2, so a store replaces the sound's
    // earlier entry.
    for (const auto& c : cases) {
        SignatureCache cache(folder / "entries");
        ASSERT_TRUE(cache.store(sound, c.stored, someSignature()));
        EXPECT_EQ(cache.find(sound, c.asked).has_value(), c.found)
            << "stored with " << c.stored.value_or(0) << " left out, asked with " << c.asked.value_or(0);
    }
}

TEST(SignatureCache, ADamagedEntryReadsAsAbsent) {
    const std::string key = "key";
    const std::string good = SignatureCache::encode(key, someSignature());
    ASSERT_EQ(SignatureCache::decode(good, key), someSignature());
    EXPECT_FALSE(SignatureCache::decode(good, "another key"));
    for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, good.size() / 2, good.size() - 1})
        EXPECT_FALSE(SignatureCache::decode(good.substr(0, cut), key)) << "cut at " << cut;
    // One bit changes in each byte in turn while the length stays the same, so damage to the
    // content must be noticed as surely as a cut.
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
    // A regular file stands where a parent folder is needed, so creating the entries folder must
    // fail. The failure shows as a false store and an empty find.
    SignatureCache cache(folder / "file" / "entries");
    EXPECT_FALSE(cache.store(sound, std::nullopt, someSignature()));
    EXPECT_FALSE(cache.find(sound, std::nullopt));
}

}  // namespace
}  // namespace tallyhive
