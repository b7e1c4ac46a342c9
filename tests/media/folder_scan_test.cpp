#include "media/media_reader.h"

#include <gtest/gtest.h>

#include "media_fixtures.h"
#include "test_threads.h"
#include "support/printers.h"

#include <sys/stat.h>

#include <thread>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// 400 bytes at a block align of 4 are 100 blocks. Callers vary the sample rate to tell otherwise
// equal files apart in the results.
std::string smallWav(uint32_t sampleRate = 48000) {
    return wavHeader() + chunk("fmt ", fmtBody(2, sampleRate, 4, 16)) + chunk("data", std::string(400, '\0'));
}

// The model name marks a clip as answered by its sidecar, since the movie fixtures used here yield
// an empty one. A frame count of 0 makes a well-formed sidecar that the scan must still pass over.
std::string sidecarXml(int frames, const char* model = "ILCE-FX3") {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?><NonRealTimeMeta><Duration value=")") +
           std::to_string(frames) + R"("/><VideoFrame formatFps="25p"/><Device modelName=")" + model +
           R"(" serialNo="42"/></NonRealTimeMeta>)";
}

// Keeps the order of the clips, so comparing the result checks the sorting as well as the
// selection.
std::vector<std::string> names(const std::vector<ClipFile>& clips, const fs::path& root) {
    std::vector<std::string> out;
    for (const ClipFile& c : clips) out.push_back(fs::path(c.url).lexically_relative(root).string());
    return out;
}

TEST(FolderScan, KeepsMediaInPathOrder) {
    fs::path card = freshFolder("card-basic");
    fs::copy_file(writerFixture("plain.mp4"), card / "A002C003.MP4");
    writeFile(card / "a001.wav", smallWav());
    writeFile(card / "notes.txt", "not media");
    writeFile(card / ".hidden.mov", "x");
    auto clips = MediaReader::clips(card);
    // The upper-case A sorts before the lower-case a. The text file is dropped for its extension
    // and the hidden movie for its leading dot.
    EXPECT_EQ(names(clips, card), (std::vector<std::string>{"A002C003.MP4", "a001.wav"}));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].url, (card / "A002C003.MP4").string());
    EXPECT_FALSE(clips[0].audioOnly);
    EXPECT_TRUE(clips[1].audioOnly);
}

TEST(FolderScan, NestingHiddenFoldersCaseAndCodePointOrder) {
    fs::path card = freshFolder("card-tree");
    for (const char* name : {"CLIP2.WAV", "CLIP10.wav", "Z.Bwf", "a.wav", "deep/er/still/x.wav", "B/y.wav", "B.wav",
                             ".Trash/gone.wav", "sub/.cache/gone.wav", "sub/.gone.wav", "\xC3\xA9t\xC3\xA9.wav",
                             "plain.WAVE", "noext"})
        writeFile(card / name, smallWav());
    // plain.WAVE is left out because its extension is wave, not wav. Digits are compared as
    // characters too, so CLIP10 comes before CLIP2.
    auto clips = MediaReader::clips(card);
    // Full paths compare byte by byte: '.' sorts before '/', upper case before lower, UTF-8 last.
    EXPECT_EQ(names(clips, card), (std::vector<std::string>{"B.wav", "B/y.wav", "CLIP10.wav", "CLIP2.WAV", "Z.Bwf",
                                                            "a.wav", "deep/er/still/x.wav", "\xC3\xA9t\xC3\xA9.wav"}));
}

TEST(FolderScan, ReaderDispatchAndFallbacks) {
    fs::path card = freshFolder("card-dispatch");
    // A good sidecar answers for its clip; the clip itself is not even a movie.
    writeFile(card / "C0001.MP4", "not a movie: the sidecar answers");
    writeFile(card / "C0001M01.XML", sidecarXml(250));
    // A sidecar with zero duration falls back to the movie.
    fs::copy_file(writerFixture("plain.mp4"), card / "C0002.MP4");
    writeFile(card / "C0002M01.XML", sidecarXml(0));
    // A broken sidecar falls back too.
    fs::copy_file(writerFixture("plain.mp4"), card / "C0003.MP4");
    writeFile(card / "C0003M01.XML", "<NonRealTimeMeta><Duration value=\"250\">");
    // Upper-case sidecar over lower-case one.
    writeFile(card / "C0004.MP4", "");
    writeFile(card / "C0004M01.XML", sidecarXml(50, "UPPER"));
    writeFile(card / "C0004M01.xml", sidecarXml(50, "lower"));
    // A lower-case sidecar alone is found.
    writeFile(card / "C0006.MP4", "");
    writeFile(card / "C0006M01.xml", sidecarXml(50, "only lower"));
    // A sidecar that is a folder is unreadable: the movie is read.
    fs::copy_file(writerFixture("plain.mp4"), card / "C0005.MP4");
    fs::create_directories(card / "C0005M01.XML");
    // A WAV whose header is no WAV is left out, never tried as a movie.
    fs::copy_file(writerFixture("plain.mp4"), card / "movie.wav");
    // A folder named like a clip is handed to the readers and left out.
    fs::create_directories(card / "X.mov");
    writeFile(card / "X.mov" / "inside.wav", smallWav(44100));

    auto clips = MediaReader::clips(card);
    ASSERT_EQ(names(clips, card), (std::vector<std::string>{"C0001.MP4", "C0002.MP4", "C0003.MP4", "C0004.MP4",
                                                            "C0005.MP4", "C0006.MP4", "X.mov/inside.wav"}));
    EXPECT_EQ(clips[0].model, "ILCE-FX3");
    EXPECT_EQ(clips[0].frames, 250);
    EXPECT_EQ(clips[1].model, "");
    EXPECT_EQ(clips[1].frames, 25) << "from the movie";
    EXPECT_EQ(clips[2].model, "");
    EXPECT_EQ(clips[3].model, "UPPER");
    EXPECT_EQ(clips[4].frames, 25);
    EXPECT_EQ(clips[5].model, "only lower");
    EXPECT_EQ(clips[6].sampleRate, 44100);
    // Every reader, the sidecar's too, tells how large the file is: copies of a clip are told by it.
    for (const ClipFile& clip : clips) EXPECT_EQ(clip.fileSize, static_cast<int64_t>(fs::file_size(clip.url))) << clip.url;

    // Of what the scan left out only the file is told about; the folder merely has a clip's name.
    EXPECT_EQ(MediaReader::scan(card).unreadable, (std::vector<std::string>{(card / "movie.wav").string()}));

    // One entry read alone gives what the scan gave for it; what the scan leaves out is absent.
    for (const ClipFile& clip : clips) EXPECT_EQ(MediaReader::readEntry(clip.url), clip) << clip.url;
    for (const char* name : {"movie.wav", "X.mov", "C0001M01.XML", "missing.mp4"})
        EXPECT_FALSE(MediaReader::readEntry(card / name)) << name;
}

TEST(FolderScan, ASidecarsClipStillSaysWhetherItsMovieHasSound) {
    // The sidecar names the channels the camera was set to; the movie's own tracks tell what it holds.
    struct Row {
        const char* why;
        const char* fixture;  // empty: bytes that are no movie
        bool soundless;
    };
    const Row rows[] = {
        {"a movie without a sound track", "plain.mp4", true},
        {"a movie with sound", "aac.mp4", false},
        {"bytes that are no movie say nothing", "", false},
    };
    for (const Row& row : rows) {
        fs::path card = freshFolder(std::string("card-sidecar-sound ") + row.fixture);
        if (*row.fixture)
            fs::copy_file(writerFixture(row.fixture), card / "C0001.MP4");
        else
            writeFile(card / "C0001.MP4", "not a movie");
        writeFile(card / "C0001M01.XML", sidecarXml(250));
        auto clips = MediaReader::clips(card);
        ASSERT_EQ(clips.size(), 1u) << row.why;
        EXPECT_EQ(clips[0].model, "ILCE-FX3") << row.why << ": the sidecar answers";
        EXPECT_EQ(clips[0].soundless, row.soundless) << row.why;
    }
}

TEST(FolderScan, FilesNoReaderUnderstandsAreToldNotHidden) {
    fs::path card = freshFolder("card-damaged");
    const std::string movie = readFile(writerFixture("pal.mp4"));
    const std::string wav = readFile(writerFixture("bwf.wav"));
    fs::copy_file(writerFixture("ntsc_df.mov"), card / "A001.MOV");
    writeFile(card / "A002.MOV", "");
    fs::copy_file(writerFixture("cover.png"), card / "A003.WAV");
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 251);
    writeFile(card / "A004.MP4", noise);
    writeFile(card / "A005.MOV", movie.substr(0, movie.size() / 2));  // the movie box is at the end
    writeFile(card / "A006.WAV", wav.substr(0, 30));                   // cut inside the format chunk
    writeFile(card / "sub" / "A007.mxf", "not an MXF file either");
    fs::create_symlink(card / "nowhere.wav", card / "A008.wav");

    FolderContents found = MediaReader::scan(card);
    EXPECT_EQ(names(found.clips, card), (std::vector<std::string>{"A001.MOV"})) << "the clips stay as they are";
    std::vector<std::string> unreadable;
    for (const char* name : {"A002.MOV", "A003.WAV", "A004.MP4", "A005.MOV", "A006.WAV", "A008.wav", "sub/A007.mxf"})
        unreadable.push_back((card / name).string());
    EXPECT_EQ(found.unreadable, unreadable) << "in path order";
    EXPECT_EQ(MediaReader::clips(card), found.clips);

    EXPECT_EQ(unreadableFilesWarning(found.unreadable), "7 files could not be read: A002.MOV, A003.WAV, A004.MP4 and 4 more.");
    EXPECT_EQ(unreadableFilesWarning({unreadable[0]}), "1 file could not be read: A002.MOV.");
    EXPECT_EQ(unreadableFilesWarning({unreadable.begin(), unreadable.begin() + 3}),
              "3 files could not be read: A002.MOV, A003.WAV, A004.MP4.");
    EXPECT_EQ(unreadableFilesWarning({}), "");
    EXPECT_TRUE(found.unreadableFolders.empty()) << "every folder of it could be entered";

    // Folders that could not be entered are named the same way, after the files.
    const FolderContents both{{}, {unreadable[0]}, {(card / "PRIVATE").string(), (card / "sub" / "DCIM").string()}};
    EXPECT_EQ(unreadableWarning(both), "1 file could not be read: A002.MOV. 2 folders could not be read: PRIVATE, DCIM.");
    EXPECT_EQ(unreadableWarning(FolderContents{{}, {}, {(card / "CLIP").string()}}), "1 folder could not be read: CLIP.");
    EXPECT_EQ(unreadableWarning(FolderContents{}), "");
}

TEST(FolderScan, SymbolicLinks) {
    fs::path card = freshFolder("card-links");
    writeFile(card / "day1" / "a.wav", smallWav());
    // The relative target is resolved from day1, so the link leads back to the card itself.
    // Following it would visit day1 again and again.
    fs::create_directory_symlink("..", card / "day1" / "loop");         // back up the tree
    fs::create_directory_symlink(card / "day1", card / "day1-again");  // a second way into a folder
    fs::create_directory_symlink(card / "day1", card / "link.mov");    // a link to a folder named like a clip
    fs::create_symlink(card / "day1" / "a.wav", card / "b.wav");       // a link to a file is read through
    fs::create_symlink(card / "nowhere.wav", card / "dangling.wav");
    FolderContents found = MediaReader::scan(card);
    // a.wav appears once although three links to folders also lead to it, so folder links are not
    // entered. The link to the file is listed under its own path, b.wav.
    EXPECT_EQ(names(found.clips, card), (std::vector<std::string>{"b.wav", "day1/a.wav"}));
    EXPECT_EQ(found.unreadable, (std::vector<std::string>{(card / "dangling.wav").string()}))
        << "a link to nothing is told; a link to a folder is no file";
}

TEST(FolderScan, EmptyMissingAndFileFolders) {
    EXPECT_TRUE(MediaReader::clips(freshFolder("card-empty")).empty());
    EXPECT_TRUE(MediaReader::clips(scratch() / "no-such-card").empty());
    // The file is a valid WAV, so the empty result comes from its not being a folder and not from
    // a failed read.
    fs::path file = freshFolder("card-file") / "a.wav";
    writeFile(file, smallWav());
    EXPECT_TRUE(MediaReader::clips(file).empty()) << "a file is no folder";
}

TEST(FolderScan, ProgressAndCancel) {
    fs::path card = freshFolder("card-progress");
    for (const char* name : {"1.wav", "2.wav", "3.wav", "bad.wav"}) writeFile(card / name, smallWav());
    // Replaces the valid content with the first four bytes of a header, so this file is attempted
    // but gives no clip.
    writeFile(card / "bad.wav", "RIFF");
    auto plain = MediaReader::clips(card);

    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "reads on threads" : "reads on the calling thread");
        TestThreads threads;
        // Gives both ways of reading the same signature, so the checks below run unchanged for
        // each.
        auto clipsOf = [&](const MediaReader::Progress& progress, const std::atomic<bool>* cancel) {
            return threaded ? MediaReader::scanInParallel(card, threads.starter(), progress, cancel).clips
                            : MediaReader::scan(card, progress, cancel).clips;
        };
        // Filled without a lock, so on threads too the test relies on progress calls that do not
        // overlap.
        std::vector<std::pair<size_t, size_t>> seen;
        auto reported = clipsOf([&](size_t done, size_t total) { seen.emplace_back(done, total); }, nullptr);
        EXPECT_EQ(reported, plain) << "progress does not change the result";
        // The total is 4 although only three clips come out: progress counts files attempted, the
        // unreadable one included. The first call comes before any file is done, and the count
        // then rises by one per file.
        EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));

        std::atomic<bool> cancel = false;
        EXPECT_EQ(clipsOf({}, &cancel), plain) << "an unset flag changes nothing";
        size_t calls = 0;
        auto dropped = clipsOf(
            [&](size_t done, size_t) {
                ++calls;
                // The flag is set from inside the progress call, after the first file is done. The
                // calls for 0 and 1 have then happened, which gives the 2 expected below.
                if (done == 1) cancel = true;
            },
            &cancel);
        // A cancelled scan hands back nothing, not even the file that was already read, so a
        // partial list cannot be mistaken for a whole card.
        EXPECT_TRUE(dropped.empty());
        EXPECT_EQ(calls, 2u) << "no progress after the cancel";
    }
}

TEST(FolderScan, ReadingOnThreadsGivesTheSameContents) {
    // Many files in flight at once, of every kind the readers tell apart.
    fs::path card = freshFolder("card-parallel");
    // The rates 44100 to 44159 make the sounds distinguishable, so a result stored in the wrong
    // place fails the comparison.
    for (int i = 0; i < 60; ++i) writeFile(card / "SOUND" / ("T" + std::to_string(100 + i) + ".WAV"), smallWav(44100 + i));
    for (int i = 1; i <= 12; ++i) {
        const std::string base = "CLIP/C00" + std::to_string(10 + i);
        fs::create_directories(card / "CLIP");
        fs::copy_file(writerFixture(i % 3 ? "plain.mp4" : "pal.mp4"), card / (base + ".MP4"));
        // Odd numbers get a sidecar, so clips answered by XML and by the movie itself alternate
        // among the reads in flight.
        if (i % 2) writeFile(card / (base + "M01.XML"), sidecarXml(100 + i));
    }
    fs::copy_file(writerFixture("pal.mxf"), card / "m.mxf");
    fs::create_directories(card / "DCIM");
    fs::copy_file(writerFixture("ntsc_df.mov"), card / "DCIM" / "A001.MOV");
    writeFile(card / "DCIM" / "A002.MOV", "cut off");
    fs::create_directories(card / "DCIM" / "X.mov");
    fs::create_symlink(card / "nowhere.wav", card / "dangling.wav");
    ASSERT_EQ(::mkfifo((card / "live.wav").c_str(), 0600), 0) << "a pipe named like a clip";

    const FolderContents oneAfterAnother = MediaReader::scan(card);
    // 60 sounds, 12 MP4 files, the MXF and A001.MOV make 74.
    ASSERT_EQ(oneAfterAnother.clips.size(), 74u);
    // A002.MOV, the dangling link and the pipe. The folder X.mov is not counted.
    ASSERT_EQ(oneAfterAnother.unreadable.size(), 3u);
    // The order in which threads finish changes from run to run, so a single round could hide a
    // race.
    for (int round = 0; round < 3; ++round) {
        TestThreads threads;
        // Compares the clips and the unreadable files together, including their order.
        EXPECT_EQ(MediaReader::scanInParallel(card, threads.starter()), oneAfterAnother) << "round " << round;
    }
}

TEST(FolderScan, ScansRunSideBySide) {
    fs::path card = freshFolder("card-threads");
    for (int i = 0; i < 20; ++i) writeFile(card / ("w" + std::to_string(i) + ".wav"), smallWav());
    fs::copy_file(writerFixture("pal.mp4"), card / "m.mp4");
    fs::copy_file(writerFixture("pal.mxf"), card / "m.mxf");
    auto expected = MediaReader::clips(card);
    ASSERT_EQ(expected.size(), 22u);
    // Sized before the threads start and not changed afterwards, so the references they hold stay
    // valid. Each thread writes only its own element, which needs no lock.
    std::vector<std::vector<ClipFile>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r, &card] { r = MediaReader::clips(card); });
    // The results may be read only after the joins, which also make the writes of the threads
    // visible here.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace tallyhive
