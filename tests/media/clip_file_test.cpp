/*
 * Pins down the value behaviour of ClipFile: the defaults behind its first three fields, equality
 * over its fields, a matching hash and the name taken from the path. It also covers the path from
 * a file name through lowerExtension to the two extension predicates, which decide whether a file
 * counts as video, audio or neither.
 */
#include "media/clip_file.h"

#include <gtest/gtest.h>

#include "os/file_name.h"
#include "support/printers.h"

#include <unordered_set>

namespace tallyhive {
namespace {

TEST(ClipFile, DefaultsAfterTheRequiredFields) {
    // Aggregate initialization: path, duration in seconds and frame count come first, so
    // reordering the fields would change what such lines mean.
    ClipFile f{"/card/A001.MOV", 10.0, 250};
    EXPECT_FALSE(f.rate);
    EXPECT_FALSE(f.startTC);
    EXPECT_FALSE(f.created);
    EXPECT_EQ(f.width, 1920);
    EXPECT_EQ(f.height, 1080);
    EXPECT_EQ(f.audioChannels, 2);
    EXPECT_FALSE(f.slowMotion);
    EXPECT_FALSE(f.audioOnly);
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_FALSE(f.startTCSeconds);
}

TEST(ClipFile, IdentityNameAndEquality) {
    ClipFile a{"/card/day 1/A001.MOV", 10.0, 250, FrameRate{25, false}};
    ClipFile b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ClipFile>{}(a), std::hash<ClipFile>{}(b));
    b.created = 1.0;
    EXPECT_NE(a, b) << "records differing only in created";
    EXPECT_EQ(a.name(), "A001.MOV");
    // A path without a slash is its own name.
    EXPECT_EQ((ClipFile{"A002.MOV", 1, 1}).name(), "A002.MOV");

    // Every field takes part in equality; the hash tells most of them apart too.
    std::unordered_set<ClipFile> set;
    ClipFile base{"/x.mov", 1.0, 25};
    // Changes one field of a fresh copy, so a field left out of the comparison fails at its own
    // call.
    auto vary = [&](auto change) {
        ClipFile f = base;
        change(f);
        EXPECT_NE(f, base);
        set.insert(f);
    };
    vary([](ClipFile& f) { f.url = "/y.mov"; });
    vary([](ClipFile& f) { f.duration = 2; });
    vary([](ClipFile& f) { f.frames = 26; });
    vary([](ClipFile& f) { f.rate = FrameRate::pal; });
    // A present zero timecode must differ from an absent one. The same holds for created and
    // startTCSeconds below, which are set to 0.0.
    vary([](ClipFile& f) { f.startTC = Timecode{}; });
    vary([](ClipFile& f) { f.created = 0.0; });
    vary([](ClipFile& f) { f.model = "m"; });
    vary([](ClipFile& f) { f.serial = "s"; });
    vary([](ClipFile& f) { f.width = 1; });
    vary([](ClipFile& f) { f.height = 1; });
    vary([](ClipFile& f) { f.audioChannels = 1; });
    vary([](ClipFile& f) { f.slowMotion = true; });
    vary([](ClipFile& f) { f.audioOnly = true; });
    vary([](ClipFile& f) { f.sampleRate = 1; });
    vary([](ClipFile& f) { f.startTCSeconds = 0.0; });
    set.insert(base);
    // Fifteen variants plus the base. The set tells elements apart by equality, so a hash
    // collision would not lower this number.
    EXPECT_EQ(set.size(), 16u);
}

TEST(ClipFile, ExtensionsCompareInLowerCase) {
    struct Row {
        const char* path;
        const char* ext;
        bool video, audio;
    };
    // Only the part after the last dot of the file name counts: x.tar.wav gives wav, while the dot
    // in the folder c.d is ignored. A leading dot, as in .mov, starts a hidden name and no
    // extension, and a trailing dot gives an empty one.
    const Row rows[] = {
        {"/c/A.WAV", "wav", false, true},   {"/c/a.Bwf", "bwf", false, true},   {"/c/C0001.MP4", "mp4", true, false},
        {"/c/x.MoV", "mov", true, false},   {"/c/x.mxf", "mxf", true, false},   {"/c/x.m4v", "m4v", true, false},
        {"/c/x.mp3", "mp3", false, false},  {"/c/x.XML", "xml", false, false},  {"/c/noext", "", false, false},
        {"/c.d/noext", "", false, false},   {"/c/.mov", "", false, false},      {"/c/x.tar.wav", "wav", false, true},
        {"/c/x.", "", false, false},
    };
    for (const Row& row : rows) {
        std::string ext = lowerExtension(row.path);
        EXPECT_EQ(ext, row.ext) << row.path;
        EXPECT_EQ(ClipFile::isVideoExtension(ext), row.video) << row.path;
        EXPECT_EQ(ClipFile::isAudioExtension(ext), row.audio) << row.path;
    }
    // Fixes the sizes of both lists, so adding an extension fails here until the rows above are
    // looked at again.
    EXPECT_EQ(ClipFile::videoExtensions.size(), 4u);
    EXPECT_EQ(ClipFile::audioExtensions.size(), 2u);
}

}  // namespace
}  // namespace tallyhive
