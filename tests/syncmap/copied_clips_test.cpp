/*
 * Checks the warning about clips that are on a card more than once. Two tests give invented files
 * to copiedClipsWarning: one settles what counts as a copy, the other that the text stays short
 * however many copies there are. The last test writes movies with ffmpeg, copies them on disk and
 * reads them back through MediaReader::clips and plan, so that the warning is seen where a plan
 * reports it.
 */
#include "syncmap/copied_clips.h"

#include <gtest/gtest.h>

#include "media/media_reader.h"
#include "support/quiet_run.h"
#include "support/scratch_folder.h"
#include "syncmap/plan.h"

#include <filesystem>

namespace tallyhive::SyncMap {
namespace {

namespace fs = std::filesystem;

// Ends each warning expected here. The texts are compared whole, so a change of wording must be
// made here as well.
const char* const kAdvice = "The card folder may hold a copy of itself: remove the copies, then read the folder again.";

// The path is the part below the card folder, which is how the warnings name a clip. The duration
// is worked out from the frames so that the two agree: 250 frames are 10 s, 251 are 10.04 s.
ClipFile movie(const std::string& path, int64_t bytes, Timecode tc, int64_t frames = 250) {
    ClipFile file;
    file.url = "/cards/CAM A/" + path;
    file.duration = static_cast<double>(frames) / 25;
    file.frames = frames;
    file.rate = FrameRate{25, false};
    file.startTC = tc;
    file.fileSize = bytes;
    return file;
}

// Gives the warning for the files in the order listed, or nothing when there are no copies to tell
// of. The pointers are used only while the list is alive.
std::optional<std::string> warningOf(const std::vector<ClipFile>& files) {
    std::vector<const ClipFile*> pointers;
    for (const ClipFile& file : files) pointers.push_back(&file);
    return copiedClipsWarning(pointers);
}

const Timecode ten{10, 0, 0, 0, false};
const Timecode tenPastTen{10, 10, 0, 0, false};

// Each row: the clips of one card folder, the warning or none, and why.
TEST(CopiedClips, RepeatsOfLengthSizeAndTimecodeAreNamed) {
    // The two tracks differ in their path alone. Equal length, size and timecode must therefore
    // not be enough to call sound files copies.
    ClipFile sound = movie("ZOOM0001_Tr1.WAV", 2'880'044, ten);
    sound.audioOnly = true;
    ClipFile soundTrack2 = sound;
    soundTrack2.url = "/cards/CAM A/ZOOM0001_Tr2.WAV";
    ClipFile noSize = movie("C0001.MP4", 0, ten);
    // A size of 0 stands for one that is not known. The clip without timecode keeps the size and
    // length of the copy in its row, so that the missing timecode alone decides.
    ClipFile noTimecode = movie("C0001.MP4", 9000, ten);
    noTimecode.startTC.reset();
    // The order of the files need not be the order in the text: the subfolder row lists the nested
    // copy first, yet the warning names PRIVATE/C0001.MP4 first.
    struct Row {
        std::vector<ClipFile> files;
        std::optional<std::string> warning;
        const char* why;
    } rows[] = {
        {{movie("C0001.MP4", 9000, ten), movie("C0002.MP4", 8000, tenPastTen)}, std::nullopt, "two takes"},
        {{movie("C0001.MP4", 9000, ten), movie("C0001 copy.MP4", 9000, ten)},
         std::string("C0001.MP4 and C0001 copy.MP4 are copies of one clip (same length, size and start timecode). ") +
             kAdvice,
         "a copy under another name is named after the clip"},
        {{movie("CAM A/PRIVATE/C0001.MP4", 9000, ten), movie("PRIVATE/C0001.MP4", 9000, ten)},
         std::string("PRIVATE/C0001.MP4 and CAM A/PRIVATE/C0001.MP4 are copies of one clip (same length, size and "
                     "start timecode). ") +
             kAdvice,
         "a copy in a subfolder is named by its path below the card folder"},
        {{movie("C0001.MP4", 9000, ten), movie("C0001.MP4", 9000, ten)}, std::nullopt, "one file listed twice is one file"},
        {{movie("A001.MP4", 9000, ten), movie("B001.MP4", 9100, ten)}, std::nullopt,
         "two cameras' clips of one take: same timecode and length, other sizes"},
        {{movie("C0001.MP4", 9000, ten), movie("C0002.MP4", 8800, ten)}, std::nullopt,
         "a take recorded again over the same timecode"},
        {{movie("C0001.MP4", 9000, ten), movie("C0002.MP4", 9000, tenPastTen)}, std::nullopt,
         "same size, other timecode"},
        {{movie("C0001.MP4", 9000, ten, 250), movie("C0002.MP4", 9000, ten, 251)}, std::nullopt,
         "same size and timecode, a frame longer"},
        {{sound, soundTrack2}, std::nullopt, "a recorder's file per track: uncompressed sound has the size of its length"},
        {{noSize, noSize}, std::nullopt, "sizes not known"},
        {{noTimecode, movie("C0001 copy.MP4", 9000, ten)}, std::nullopt, "one of them has no timecode"},
    };
    for (const Row& row : rows) EXPECT_EQ(warningOf(row.files), row.warning) << row.why;
}

// A card folder copied twice into itself: 2,000 files of five clips. One warning, a few names, a count.
TEST(CopiedClips, ThousandsOfCopiesStayOneBoundedWarning) {
    std::vector<ClipFile> files;
    // Each clip has its own size (9001 to 9005) and its own timecode (10:01 to 10:05), so the five
    // groups cannot run together. Each group is the clip and 399 copies, 400 files in all.
    for (int64_t clip = 1; clip <= 5; ++clip) {
        const std::string name = "C000" + std::to_string(clip) + ".MP4";
        const Timecode tc{10, clip, 0, 0, false};
        files.push_back(movie(name, 9000 + clip, tc));
        // Half in copies of the folder, half beside the clip under other names.
        for (int copy = 1; copy < 400; ++copy) {
            // Odd numbers give paths such as CAM A 1/C0001.MP4, even ones names such as C0001.MP4
            // 2.MP4.
            const std::string number = std::to_string(copy);
            const std::string path = copy % 2 ? "CAM A " + number + "/" + name : name + " " + number + ".MP4";
            files.push_back(movie(path, 9000 + clip, tc));
        }
    }
    files.push_back(movie("C0099.MP4", 4321, ten));  // a clip of its own
    // Three clips are named, each by one file and a count of the others; the remaining two are
    // only counted. The single clip C0099.MP4 must not be among them.
    EXPECT_EQ(warningOf(files),
              std::string("5 clips are on the card more than once (same length, size and start timecode): C0001.MP4 "
                          "and 399 others; C0002.MP4 and 399 others; C0003.MP4 and 399 others; and 2 more clips. ") +
                  kAdvice);

    // The files were added clip by clip, so the first 1200 are the first three clips with all
    // their copies. The new pair makes a fourth group, which leaves exactly one clip unnamed and
    // tests the singular "1 more clip".
    files.resize(3 * 400);
    files.push_back(movie("C0004.MP4", 7000, tenPastTen));
    files.push_back(movie("C0004 (1).MP4", 7000, tenPastTen));
    EXPECT_EQ(warningOf(files),
              std::string("4 clips are on the card more than once (same length, size and start timecode): C0001.MP4 "
                          "and 399 others; C0002.MP4 and 399 others; C0003.MP4 and 399 others; and 1 more clip. ") +
                  kAdvice);
}

// Real movies written by ffmpeg and copied as a file manager copies them, read by the folder scan.
TEST(CopiedClips, ACardFolderCopiedIntoItselfIsToldTheCamera) {
    const fs::path card = testing::freshFolder("copied-card");
    const fs::path clips = card / "PRIVATE" / "M4ROOT" / "CLIP";
    fs::create_directories(clips);
    // Returns nothing because ASSERT_TRUE leaves the function it stands in with a plain return.
    auto take = [](const char* pattern, const fs::path& out) {
        ASSERT_TRUE(testing::writesWithFfmpeg({"-f", "lavfi", "-i", std::string(pattern) + "=size=160x120:rate=25", "-t",
                                               "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                               "-timecode", "10:00:00:00"},
                                              out.string()))
            << out;
    };
    // Two takes over the same timecode and length but of other pictures: never copies of each other.
    take("testsrc", clips / "C0001.MP4");
    take("testsrc2", clips / "C0002.MP4");
    // Makes sure of what the test rests on: length and timecode are equal, so only the size can
    // keep the two takes apart.
    ASSERT_NE(fs::file_size(clips / "C0001.MP4"), fs::file_size(clips / "C0002.MP4"));
    const Camera camera = Camera::create("CAM A", Camera::Link::bluetooth);
    SessionDoc doc;
    doc.cameras.push_back(camera);
    // Before anything is copied the plan must have no warning at all, so the one found later comes
    // from the copies.
    EXPECT_EQ(plan(camera, MediaReader::clips(card), doc).warnings, std::vector<std::string>{});

    // The parent folder has to exist first, since the copy makes only the last folder of its
    // destination.
    fs::create_directories(card / "CAM A");
    fs::copy(card / "PRIVATE", card / "CAM A" / "PRIVATE", fs::copy_options::recursive);
    // Made after the folder was copied, so the nested folder holds two files and not three. That
    // gives 3 + 2 = 5 files: C0001 twice and C0002 three times.
    fs::copy_file(clips / "C0002.MP4", clips / "C0002 copy.MP4");
    const std::vector<ClipFile> found = MediaReader::clips(card);
    ASSERT_EQ(found.size(), 5u);
    // Copies are told by size, so the scan must report the size that is on disk.
    for (const ClipFile& file : found) EXPECT_EQ(file.fileSize, static_cast<int64_t>(fs::file_size(file.url)));
    const std::vector<std::string> warnings = plan(camera, found, doc).warnings;
    ASSERT_FALSE(warnings.empty());
    // Only the first warning is compared; what may follow it is left open.
    EXPECT_EQ(warnings[0],
              std::string("2 clips are on the card more than once (same length, size and start timecode): "
                          "PRIVATE/M4ROOT/CLIP/C0001.MP4 and CAM A/PRIVATE/M4ROOT/CLIP/C0001.MP4; "
                          "PRIVATE/M4ROOT/CLIP/C0002.MP4 and 2 others. ") +
                  kAdvice);
}

}  // namespace
}  // namespace tallyhive::SyncMap
