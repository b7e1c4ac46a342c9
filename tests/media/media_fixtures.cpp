/*
 * Supplies the media tests with input files in two ways: by running ffmpeg or sox from a table of
 * recipes, and by assembling WAV bytes in memory. writerFixture looks a name up in a process-wide
 * cache guarded by a mutex; on a miss it takes the recipe, puts the output path in place of "@",
 * runs the tool and remembers the path. The byte builders keep no state and nest: number encoders
 * feed the chunk bodies, and a body goes into a chunk.
 */
#include "media_fixtures.h"

#include "support/quiet_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>


namespace fs = std::filesystem;

namespace tallyhive::testing {
namespace {

// The name is both the lookup key and the file name on disk, so its extension matters: ffmpeg
// picks the container from it unless the arguments force one with -f, as for ipod.m4v.
struct Recipe {
    const char* name;
    std::vector<std::string> args;  // program and arguments; "@" stands for the output file
};

// -nostdin keeps ffmpeg off the terminal of the test run, and -y lets it replace a leftover output
// file instead of asking.
const std::vector<std::string> ff{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};

// The placeholder goes last because ffmpeg applies options to the next file named. A tool with
// another order needs its own list, like the sox row, where "@" stands before the trim effect.
std::vector<std::string> ffmpeg(std::initializer_list<std::string> args) {
    std::vector<std::string> all = ff;
    all.insert(all.end(), args);
    all.push_back("@");
    return all;
}

// Small movies: a second or two of test pattern. Timecode tracks come from -timecode; ffmpeg
// writes them as QuickTime tmcd tracks in MOV and MP4, and as the material package's timecode in MXF.
const std::vector<Recipe>& recipes() {
    // Built on the first call. Tests expect numbers that follow from these rows, so change both
    // together: 2 s at 30000/1001 fps is 59.94 frames, written as 60, and a semicolon in -timecode
    // asks for drop-frame counting. In bwf.wav the time reference counts samples: 172800000 /
    // 48000 = 3600 s, one hour.
    static const std::vector<Recipe> table{
        {"ntsc_df.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-t", "2", "-c:v", "libx264",
                                "-pix_fmt", "yuv420p", "-timecode", "01:00:00;00"})},
        {"pal.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", "-timecode", "10:00:00:00", "-metadata", "creation_time=2024-05-12T10:15:30Z"})},
        {"film.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=24000/1001", "-t", "1", "-c:v", "libx264",
                             "-pix_fmt", "yuv420p", "-timecode", "12:34:56:23"})},
        {"hfr_df.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=60000/1001", "-t", "1", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p", "-timecode", "01:23:45;46"})},
        {"plain.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                              "yuv420p"})},
        {"mpeg4.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mpeg4"})},
        {"faststart.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264",
                                  "-pix_fmt", "yuv420p", "-timecode", "10:00:00:00", "-movflags", "faststart"})},
        {"rate48.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=48", "-t", "1", "-c:v", "libx264",
                               "-pix_fmt", "yuv420p"})},
        // Two seconds of picture, 2.5 s of sound: the movie lasts 2.5 s, 62.5 frames at 25.
        {"long_sound.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                                   "anullsrc=r=48000:cl=mono:d=2.5", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
                                   "pcm_s16le"})},
        {"sound.mp4", ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "1", "-c:a", "aac"})},
        {"cover.png", ffmpeg({"-f", "lavfi", "-i", "color=red:s=16x16", "-frames:v", "1"})},
        {"empty.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v", "0", "-c:v", "libx264"})},
        {"pal.mxf", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25", "-t", "0.2", "-c:v", "mpeg2video",
                            "-b:v", "1M", "-timecode", "10:00:00:00", "-metadata", "creation_time=2024-05-12T10:15:30Z"})},
        {"ntsc_df.mxf", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001", "-t", "0.2", "-c:v",
                                "mpeg2video", "-timecode", "10:00:00;00"})},
        {"hfr.mxf", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=50", "-t", "0.2", "-c:v", "mpeg2video",
                            "-timecode", "10:00:00:40"})},
        // More writers and layouts for comparing the box reader with libavformat.
        {"hevc.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx265", "-x265-params",
                             "log-level=none", "-tag:v", "hvc1", "-timecode", "10:00:00:00"})},
        // H.263 leaves its picture size to the decoder in libavformat, like MPEG-4 Part 2.
        {"h263.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25", "-t", "1", "-c:v", "h263"})},
        {"mjpeg.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "mjpeg", "-timecode",
                              "10:00:00:00"})},
        {"aac.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30000/1001", "-f", "lavfi", "-i",
                            "anullsrc=r=48000:cl=stereo", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                            "-video_track_timescale", "90000", "-timecode", "01:00:00;00"})},
        // Every third frame of 30 fps: sample times of unequal length.
        {"vfr.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30", "-t", "2", "-vf", "select='not(mod(n\\,3))'",
                            "-vsync", "vfr", "-c:v", "libx264", "-pix_fmt", "yuv420p"})},
        {"hfr50.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=50", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                              "yuv420p", "-timecode", "10:00:00:40"})},
        // Ten minutes of tiny frames: a movie box larger than the reader's first read, after the media
        // and (faststart) before it.
        {"long.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-t", "600", "-c:v", "libx264", "-preset",
                             "ultrafast", "-pix_fmt", "yuv420p", "-timecode", "10:00:00:00"})},
        {"long_faststart.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-t", "600", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-timecode", "10:00:00:00",
                                       "-movflags", "faststart"})},
        {"two_video.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
                                  "testsrc=size=64x48:rate=30", "-map", "0", "-map", "1", "-t", "1", "-c:v", "libx264",
                                  "-pix_fmt", "yuv420p"})},
        {"ipod.m4v", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                             "yuv420p", "-f", "ipod"})},
        // QuickTime metadata keys, as phones write the recording's local time.
        {"apple_date.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", "-movflags", "use_metadata_tags", "-metadata",
                                   "com.apple.quicktime.creationdate=2024-05-12T10:15:30+0200", "-metadata",
                                   "creation_time=2023-01-01T00:00:00Z"})},
        // "creation_time" both in the movie header and as a metadata key.
        {"key_time.mov", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264",
                                 "-pix_fmt", "yuv420p", "-movflags", "use_metadata_tags", "-metadata",
                                 "creation_time=2023-01-01T00:00:00Z"})},
        {"fragmented.mp4", ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264",
                                   "-pix_fmt", "yuv420p", "-timecode", "10:00:00:00", "-movflags",
                                   "frag_keyframe+empty_moov"})},
        {"plain.wav", ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "1", "-c:a", "pcm_s24le"})},
        {"bwf.wav", ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "1", "-c:a", "pcm_s16le",
                            "-write_bext", "1", "-metadata", "time_reference=172800000"})},
        {"rf64.wav", ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=96000:cl=mono", "-t", "0.5", "-c:a", "pcm_s24le", "-rf64",
                             "always", "-write_bext", "1", "-metadata", "time_reference=96000"})},
        {"sox.wav", {"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", "@", "trim", "0", "0.5"}},
    };
    return table;
}

// The audio-only movie with cover art needs the picture made first.
std::vector<std::string> coverRecipe() {
    // This calls writerFixture for the picture, which takes the cache mutex, so the caller must
    // not hold it. attached_pic marks the picture as cover art rather than a video track to play.
    return ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-i", writerFixture("cover.png").string(), "-map",
                   "0", "-map", "1", "-t", "1", "-c:a", "aac", "-c:v", "png", "-disposition:v", "attached_pic"});
}

// Takes the PATH entries in order and stops at the first match. An unset PATH finds nothing, and
// empty entries are passed over instead of meaning the current directory.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
    return false;
}

}  // namespace

int runTool(const std::vector<std::string>& args) { return runQuietly(args); }

// The returned reference stays valid between calls because a std::map does not move its nodes and
// no entry is erased. A path is stored only after its file was written, so after a failure the
// next call tries again.
const fs::path& writerFixture(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, fs::path, std::less<>> made;
    std::unique_lock lock(mutex);
    if (auto it = made.find(name); it != made.end()) return it->second;

    std::vector<std::string> args;
    if (name == "cover.mp4") {
        // coverRecipe calls back into writerFixture for cover.png. With the lock still held, the
        // nested call would lock the same std::mutex twice on one thread, which it does not allow.
        lock.unlock();
        args = coverRecipe();
        lock.lock();
    } else {
        // Copies the arguments, since "@" is overwritten below and the shared table must keep it.
        for (const Recipe& r : recipes())
            if (name == r.name) args = r.args;
    }
    if (args.empty()) throw std::logic_error("no recipe for fixture " + std::string(name));
    if (!onPath(args[0])) {
        // ADD_FAILURE records the message but lets execution go on, so the throw must follow to
        // leave the function.
        ADD_FAILURE() << args[0] << " is not on PATH: the media tests need it to write their fixtures "
                      << "(scripts/setup installs it from scripts/packages)";
        throw std::runtime_error(args[0] + " missing");
    }
    fs::create_directories(scratch() / "writers");
    fs::path out = scratch() / "writers" / std::string(name);
    for (std::string& a : args)
        if (a == "@") a = out.string();
    // The mutex is held here, so tools run one at a time and other callers wait meanwhile.
    int status = runTool(args);
    if (status != 0 || !fs::exists(out)) {
        ADD_FAILURE() << args[0] << " failed (status " << status << ") writing fixture " << name;
        throw std::runtime_error("fixture " + std::string(name) + " not written");
    }
    return made.emplace(std::string(name), out).first->second;
}

void writeFile(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// A file that cannot be opened gives an empty string, just like an empty file, and no exception.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Low byte first: le16(0x1234) gives 34 12. The wider versions put their low half first, so
// le32(0x12345678) gives 78 56 34 12.
std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v & 0xFFFF)) + le16(static_cast<uint16_t>(v >> 16)); }
std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v & 0xFFFFFFFF)) + le32(static_cast<uint32_t>(v >> 32)); }

// Stated size and body are independent, so a test can build a chunk that claims more or less than
// follows. Padding goes by the stated size: a 3-byte body stated as 3 takes 4 + 4 + 3 + 1 = 12
// bytes, stated as 4 it takes 11.
std::string chunkWithSize(std::string_view id, uint32_t statedSize, std::string_view body, bool pad) {
    std::string out(id);
    out += le32(statedSize);
    out += body;
    if (pad && statedSize % 2 == 1) out += '\0';
    return out;
}

// Turns padding on, which chunkWithSize leaves off by default, because RIFF places the next chunk
// at an even offset.
std::string chunk(std::string_view id, std::string_view body) {
    return chunkWithSize(id, static_cast<uint32_t>(body.size()), body, true);
}

// 16 bytes in all. The byte rate is derived: 48000 Hz with a block align of 6 gives 288000. Block
// align itself is not checked against channels and bits.
std::string fmtBody(uint16_t channels, uint32_t sampleRate, uint16_t blockAlign, uint16_t bits) {
    return le16(1) + le16(channels) + le32(sampleRate) + le32(sampleRate * blockAlign) + le16(blockAlign) + le16(bits);
}

// The time reference must sit at offset 338, after the text fields, here all spaces. Its eight
// bytes bring the body to 346, and resize adds 256 zeros to reach 602.
std::string bextBody(uint64_t timeReference) {
    std::string body(338, ' ');
    body += le64(timeReference);
    body.resize(602, '\0');
    return body;
}

// In order: RIFF size, data size, sample count and table length. All but the data size stay zero.
std::string ds64Body(uint64_t dataSize) {
    return le64(0) + le64(dataSize) + le64(0) + le32(0);
}

// The size field stays 0 whatever follows, so it does not state the file's real length.
std::string wavHeader(std::string_view form, std::string_view type) {
    return std::string(form) + le32(0) + std::string(type);
}

}  // namespace tallyhive::testing
