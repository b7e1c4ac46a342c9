/*
 * Makes small media files with ffmpeg, each of one colour and one tone, so that a test can tell
 * from a picture or a sound which clip it came from. For each shoot it builds a session with
 * timecode scans, writes the takes into one folder per camera, then reads the folders back through
 * the media reader and plans them against the session. A finished shoot is kept for the rest of
 * the run under its case's name. The shell helpers at the end serve the ffmpeg calls here and runs
 * of melt.
 */
#include "colour_shoot.h"

#include "media/media_reader.h"
#include "support/scratch_folder.h"
#include "syncmap/plan.h"
#include "time/timecode.h"

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// 14 November 2023, 10:00:00 UTC, or 4 seconds before that day's midnight.
constexpr double kMorning = 1699956000;
// From here a take at 1 s starts before midnight, one at 4 s exactly on it and one at 7 s on the
// next day.
constexpr double kBeforeMidnight = 1700006400 - 4;
constexpr double kSampleRate = 48000;

struct Take {
    int camera;       // index in the cameras below
    double at;        // whole seconds of timecode after the session start
    double seconds;   // length
    uint8_t red, green, blue;
    double tone;
};

// Each camera's clips apart from one another, the cameras overlapping: B over A, C over B, gaps
// between; the recorder runs under them all.
constexpr Take kTakes[] = {
    {0, 1, 3, 255, 0, 0, 300},    {0, 7, 2, 255, 255, 0, 500},   {1, 2, 3, 0, 255, 0, 700},
    {1, 8, 2, 0, 255, 255, 900},  {2, 4, 2, 0, 0, 255, 1100},    {2, 10, 1, 255, 0, 255, 1300},
    {3, 0, 11, 0, 0, 0, 1700},
};
// How far behind each camera's timecode was read: fractions of a second, so that clips start
// between frames.
constexpr double kScanLag[] = {0.37, 0.61, 0.13, 0.29};
// Indexed by Take::camera, like the scan lags. The spaces and the ampersand mean that a path has
// to pass through shellWord before it enters a command.
const char* const kCameraFolders[] = {"CAM A", "CAM B & C", "Kamera Ö", "SOUND"};

// Wraps at midnight: 86396 + 7 = 86403 s becomes 00:00:03:00. The added day keeps the remainder
// positive for a slightly negative input. Frames are always 0, so the input should be whole
// seconds.
std::string timecodeText(double secondsOfDay, const ShootCase& c) {
    const auto whole = static_cast<int64_t>(std::fmod(secondsOfDay + 86400, 86400));
    Timecode tc{whole / 3600, whole / 60 % 60, whole % 60, 0, c.dropFrame};
    return tc.string();
}

// Written as ffmpeg takes it: a timebase of 30 gives "30000/1001" with ntsc set and "30" without.
std::string rateText(const FrameRate& rate) {
    return rate.ntsc ? std::to_string(rate.timebase * 1000) + "/1001" : std::to_string(rate.timebase);
}

// The arguments go through a shell, so any path in them must be quoted already. A failure throws,
// which abandons the shoot.
void ffmpeg(const std::string& args) {
    if (runCommand("ffmpeg -hide_banner -loglevel error -nostdin -y " + args) != 0)
        throw std::runtime_error("ffmpeg failed: " + args);
}

ColourShoot make(const ShootCase& c) {
    ColourShoot shoot;
    shoot.folder = freshFolder(std::string("colour shoot ") + c.name) / "Shoot · Tag 1";
    const double started = c.acrossMidnight ? kBeforeMidnight : kMorning;
    // 36000 for the morning, 86396 just before midnight.
    const double startOfDay = std::fmod(started, 86400);
    shoot.doc = SessionDoc::create("COLOUR & TONE", c.rate, started);
    shoot.doc.zone = 0;
    std::vector<Camera> cameras;
    for (int i = 0; i < 4; ++i) {
        Camera camera = Camera::create(i == 3 ? "SOUND" : std::string("CAM ") + static_cast<char>('A' + i),
                                       Camera::Link::scan);
        if (i == 3) camera.kind = Camera::Kind::recorder;
        cameras.push_back(camera);
        fs::create_directories(shoot.folder / kCameraFolders[i]);
        // Pairs a moment with the timecode a camera showed then. Camera 0 shows the session's
        // start 0.37 s late, so its take at 1 s of timecode belongs at about 1.37 s of session
        // time.
        shoot.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, started + kScanLag[i], camera.id,
                                                     timecodeText(startOfDay, c)));
    }
    // The note holds the characters that XML has to escape.
    shoot.doc.events.push_back(
        SyncEvent::create(SyncEvent::Kind::marker, started + 5.5, std::nullopt, std::nullopt, "B & C <both> \"on\""));
    sortEvents(shoot.doc.events);
    shoot.doc.cameras = cameras;

    // Counts across all cameras, so no two files share a number: the cameras get C001 to C006 and
    // the recorder T007. The fixed "00" keeps three digits only up to nine takes.
    int n = 0;
    for (const Take& take : kTakes) {
        const std::string tc = timecodeText(startOfDay + take.at, c);
        ColourClip clip{.path = {}, .red = take.red, .green = take.green, .blue = take.blue, .tone = take.tone};
        // Six hex digits and the closing null: 255, 255, 0 becomes FFFF00.
        char colour[8];
        std::snprintf(colour, sizeof colour, "%02X%02X%02X", take.red, take.green, take.blue);
        const fs::path folder = shoot.folder / kCameraFolders[take.camera];
        ++n;
        if (take.camera == 3) {
            // The recorder's start in real seconds since its midnight, read as its timecode is.
            const double start = Timecode::parse(tc)->secondsAt(c.rate);
            clip.path = (folder / ("T00" + std::to_string(n) + ".WAV")).string();
            // time_reference counts samples since midnight, and write_bext makes ffmpeg store it
            // in the WAV. A start of 36000 s gives 1,728,000,000; near midnight the count passes
            // 32 signed bits, hence llround.
            ffmpeg("-f lavfi -i sine=frequency=" + std::to_string(static_cast<int>(take.tone)) +
                   ":sample_rate=48000 -t " + std::to_string(take.seconds) +
                   " -c:a pcm_s24le -write_bext 1 -metadata time_reference=" +
                   std::to_string(std::llround(start * kSampleRate)) + " " + shellWord(clip.path));
        } else {
            clip.path = (folder / ("C00" + std::to_string(n) + " clip.mov")).string();
            ffmpeg("-f lavfi -i color=c=0x" + std::string(colour) + ":s=64x36:r=" + rateText(c.rate) +
                   " -f lavfi -i sine=frequency=" + std::to_string(static_cast<int>(take.tone)) +
                   ":sample_rate=48000 -t " + std::to_string(take.seconds) +
                   " -c:v libx264 -pix_fmt yuv420p -c:a pcm_s16le -timecode " + shellWord(tc) + " " + shellWord(clip.path));
        }
        shoot.clips.push_back(clip);
    }
    // Planned only now, because the reader needs the finished files and the plan needs the
    // session's events. Plans keep the cameras' order.
    for (size_t i = 0; i < cameras.size(); ++i)
        shoot.plans.push_back(SyncMap::plan(cameras[i], MediaReader::clips(shoot.folder / kCameraFolders[i]), shoot.doc));
    return shoot;
}

}  // namespace

// Compares the exact text of the path, and the reference lives as long as the shoot.
const ColourClip& ColourShoot::clip(const std::string& path) const {
    for (const ColourClip& c : clips)
        if (c.path == path) return c;
    throw std::out_of_range("no clip " + path);
}

// The name alone is the key, so cases that differ need different names. If making a shoot throws,
// its entry stays empty and the next call tries again.
const ColourShoot& colourShoot(const ShootCase& shootCase) {
    static std::map<std::string, std::unique_ptr<ColourShoot>> made;
    std::unique_ptr<ColourShoot>& shoot = made[shootCase.name];
    if (!shoot) shoot = std::make_unique<ColourShoot>(make(shootCase));
    return *shoot;
}

// Gives 128 when the command did not exit normally or could not be started.
int runCommand(const std::string& commandLine) {
    const int status = std::system(commandLine.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// 124 is what timeout returns when the 120 s run out. Only that is tried again, three runs at
// most; any other status, success or failure, is returned at once.
int runMelt(const std::string& arguments) {
    constexpr int kTimedOut = 124;
    int status = kTimedOut;
    for (int attempt = 0; attempt < 3 && status == kTimedOut; ++attempt)
        status = runCommand("timeout -k 10 120 melt -quiet " + arguments + " >/dev/null 2>&1");
    return status;
}

// Inside single quotes the shell treats only the quote itself as special, so each one closes the
// word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellWord(const std::string& path) {
    std::string out = "'";
    for (char ch : path) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

}  // namespace tallyhive::testing
