// The tallyhive program loads FFmpeg (through its module, libtallyhive_ffmpeg.so) only when a file
// needs it, and says plainly what is wrong when the module is not there.

#include <gtest/gtest.h>

#include <future>

#include "cli/cli_runner.h"
#include "cli/shell_quote.h"

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// A QuickTime movie the box reader reads and an MXF movie only libavformat reads; beside them a
// card of plain PCM WAV files with no time reference, whose sound is read for LTC.
struct Movies {
    fs::path folder = freshFolder("ffmpeg module");
    fs::path mov = folder / "A001.MOV";
    fs::path mxf = folder / "B001.MXF";
    fs::path wavs = freshFolder("ffmpeg module wavs");

    Movies() {
        auto ffmpeg = [](const std::string& args) {
            Outcome run = shell("ffmpeg -hide_banner -loglevel error -nostdin -y " + args);
            if (run.status != 0) throw std::runtime_error("ffmpeg: " + run.err);
        };
        ffmpeg(
            "-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p -timecode "
            "10:00:00:00 " +
            shellQuoted(mov.string()));
        ffmpeg("-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v mpeg2video -timecode 10:00:00:00 " +
               shellQuoted(mxf.string()));
        ffmpeg("-f lavfi -i sine=f=440:r=48000:d=1 -c:a pcm_s16le " + shellQuoted((wavs / "S001.WAV").string()));
        ffmpeg("-f lavfi -i sine=f=440:r=48000:d=1 -ac 2 -c:a pcm_s24le " + shellQuoted((wavs / "S002.WAV").string()));
    }
};

const Movies& movies() {
    static const Movies made;
    return made;
}

// The run of `program ARGS...`, with the dynamic loader naming every library it loads on standard error.
Outcome tracedRun(const std::string& program, const std::vector<std::string>& args) {
    std::string line = "LD_DEBUG=files " + shellQuoted(program);
    for (const std::string& arg : args) line += " " + shellQuoted(arg);
    return shell(line);
}

TEST(FfmpegModule, LoadsOnlyWhenAFileNeedsIt) {
    struct Row {
        std::vector<std::string> args;
        bool loadsFfmpeg;
        const char* why;
    };
    const Row rows[] = {
        {{"--version"}, false, "nothing is read"},
        {{"probe", "--json", movies().mov.string()}, false, "the box reader reads QuickTime movies itself"},
        {{"probe", "--json", movies().folder.string()}, true, "the folder holds an MXF movie"},
        {{"probe", "--json", movies().mxf.string()}, true, "MXF is read by libavformat"},
        {{"probe", "--json", movies().wavs.string()}, false, "plain PCM WAV sound is decoded without FFmpeg"},
    };
    for (const Row& row : rows) {
        Outcome run = tracedRun(TALLYHIVE_CLI, row.args);
        ASSERT_EQ(run.status, 0) << row.why << "\n" << run.err;
        EXPECT_EQ(run.err.find("file=libavformat") != std::string::npos, row.loadsFfmpeg) << row.why;
        EXPECT_EQ(run.err.find("libtallyhive_ffmpeg.so") != std::string::npos, row.loadsFfmpeg) << row.why;
    }
}

TEST(FfmpegModule, WithoutItTheCommandStillStartsAndSaysWhatIsMissing) {
    const fs::path bin = freshFolder("no ffmpeg module") / "bin";
    fs::create_directories(bin);
    const fs::path lonely = bin / "tallyhive";
    fs::copy_file(TALLYHIVE_CLI, lonely);

    Outcome version = tracedRun(lonely.string(), {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;

    Outcome movie = tracedRun(lonely.string(), {"probe", "--json", movies().mov.string()});
    EXPECT_EQ(movie.status, 0) << movie.err;
    EXPECT_EQ(movie.out, tallyhive({"probe", "--json", movies().mov.string()}).out);

    Outcome mxf = tallyhive({"probe", movies().mxf.string()});
    ASSERT_EQ(mxf.status, 0) << mxf.err;
    Outcome missing = shell(shellQuoted(lonely.string()) + " probe " + shellQuoted(movies().mxf.string()));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("tallyhive: the FFmpeg module libtallyhive_ffmpeg.so, which reads MXF"),
              std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("is missing: it belongs in " + bin.string() + " or "), std::string::npos)
        << missing.err;
}

// The module is loaded on a reader thread; the command may end right after that thread's read. A
// thread ending as the process exits leaves what it frees on its way out (libsrt's per-thread
// object, loaded with FFmpeg) neither freed nor held, which the leak checker of a sanitized build
// reports. Many at once, as a busy machine runs them, so that the timing varies.
TEST(FfmpegModule, ACommandThatLoadedItOnAReaderThreadEndsClean) {
    const fs::path card = freshFolder("one empty movie");
    writeFile(card / "C0001.MP4", "");
    constexpr int atOnce = 12;
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::future<Outcome>> runs;
        for (int i = 0; i < atOnce; ++i)
            runs.push_back(std::async(std::launch::async, [&] { return tallyhive({"probe", card.string()}); }));
        for (auto& run : runs) {
            Outcome ended = run.get();
            EXPECT_EQ(ended.status, 2) << ended.err;
            EXPECT_NE(ended.err.find("1 file could not be read: C0001.MP4."), std::string::npos) << ended.err;
            ASSERT_EQ(ended.err.find("LeakSanitizer"), std::string::npos) << ended.err;
        }
    }
}

}  // namespace
}  // namespace tallyhive::testing
