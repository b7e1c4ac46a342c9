/*
 * Turns a shoot's camera plans into whole frame numbers and holds what melt renders against them.
 * The planned positions come first: an origin on a whole second, then a start and length in frames
 * per placed clip, from which the sequence's end and the top picture follow. The two render checks
 * share one path: delete the old output, have melt write raw data into the work folder, read it
 * back and compare it with those positions. Raw output has no header, so the rates and formats in
 * the melt arguments must match the constants used to read it.
 */
#include "rendered_plan.h"

#include <gtest/gtest.h>

#include "time/master_time.h"
#include "time/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// The amplitude of `frequency` in the window of `samples` from `first` (Goertzel's single bin).
double toneAmplitude(const std::vector<int16_t>& samples, size_t first, size_t count, double frequency) {
    // Radians per sample at the 48000 Hz the render asks for: 1000 Hz gives about 0.131, or 48
    // samples a cycle.
    const double w = 2 * std::numbers::pi * frequency / 48000;
    double re = 0, im = 0;
    for (size_t k = 0; k < count && first + k < samples.size(); ++k) {
        re += samples[first + k] * std::cos(w * static_cast<double>(k));
        im += samples[first + k] * std::sin(w * static_cast<double>(k));
    }
    // A sine of peak A sums to about A * count / 2, so doubling and dividing by the count gives A
    // back, and 32768 scales full level to 1. Samples past the end count as silence, since the
    // divisor stays the full count.
    return 2 * std::hypot(re, im) / static_cast<double>(count) / 32768;
}

std::string outArgument(std::optional<int64_t> out) { return out ? " out=" + std::to_string(*out) : std::string(); }

}  // namespace

double plannedOrigin(const ColourShoot& shoot) {
    double origin = shoot.doc.startedAt;
    for (const CameraPlan& plan : shoot.plans)
        for (const PlacedClip& clip : plan.placed()) origin = std::min(origin, *clip.start);
    // A session started at 100.4 with a clip at 99.7 gives 99; rounding down keeps planned starts
    // from going negative.
    return std::floor(origin);
}

int64_t plannedMarkerFrame(const ColourShoot& shoot) {
    return roundHalfAway((shoot.doc.markers().at(0).at - plannedOrigin(shoot)) * shoot.doc.fps.fps());
}

std::vector<Planned> planned(const ColourShoot& shoot) {
    const double origin = plannedOrigin(shoot);
    const double fps = shoot.doc.fps.fps();
    std::vector<Planned> out;
    // Start and length round separately, and a clip keeps at least one frame: 0.01 s at 25 fps is
    // 0.25 frames, which becomes 1. The entries point into the shoot, so it must outlive them.
    for (size_t c = 0; c < shoot.plans.size(); ++c)
        for (const PlacedClip& clip : shoot.plans[c].clips)
            if (clip.start)
                out.push_back({&clip, c, roundHalfAway((*clip.start - origin) * fps),
                               std::max<int64_t>(1, roundHalfAway(clip.file.duration * fps))});
    return out;
}

int64_t plannedEnd(const ColourShoot& shoot) {
    int64_t end = 0;
    for (const Planned& clip : planned(shoot)) end = std::max(end, clip.end());
    return end;
}

double plannedOriginOfDay(const ColourShoot& shoot) {
    return MasterTime::secondsOfDay(plannedOrigin(shoot), shoot.doc.timeZone());
}

const ColourClip* topPicture(const ColourShoot& shoot, const std::vector<Planned>& clips, int64_t f) {
    const ColourClip* top = nullptr;
    // The loop runs on after a match, so a later plan covers an earlier one. A clip at 10 of
    // length 5 covers frames 10 to 14.
    for (const Planned& clip : clips)
        if (!clip.clip->file.audioOnly && clip.start <= f && f < clip.end()) top = &shoot.clip(clip.clip->file.url);
    return top;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void save(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

void expectEveryFrameFromTheTopClip(const ColourShoot& shoot, const fs::path& project, const fs::path& work,
                                    std::optional<int64_t> out) {
    const fs::path frames = work / "frames.rgb";
    // An earlier render left here must not pass for this one.
    fs::remove(frames);
    ASSERT_EQ(runMelt(shellWord(project.string()) + outArgument(out) + " -consumer " +
                      shellWord("avformat:" + frames.string()) + " f=rawvideo vcodec=rawvideo pix_fmt=rgb24 an=1 real_time=0"),
              0);
    const std::string pixels = slurp(frames);
    const size_t frameBytes = 64 * 36 * 3;
    const std::vector<Planned> clips = planned(shoot);
    const int64_t end = plannedEnd(shoot);
    // Ends the check on a wrong size, because the loop below indexes the bytes by frame number
    // alone.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(end) * frameBytes) << "melt rendered another length";

    int64_t wrong = 0;
    for (int64_t f = 0; f < end; ++f) {
        const ColourClip* top = topPicture(shoot, clips, f);
        const uint8_t want[3] = {top ? top->red : uint8_t(0), top ? top->green : uint8_t(0),
                                 top ? top->blue : uint8_t(0)};
        // Row 18, column 32 is pixel 1184, 3552 bytes into the frame.
        const size_t centre = static_cast<size_t>(f) * frameBytes + (18 * 64 + 32) * 3;
        bool same = true;
        // char may be signed, so without the cast a byte of 200 could read as -56.
        for (int k = 0; k < 3; ++k)
            same = same && std::abs(static_cast<uint8_t>(pixels[centre + k]) - want[k]) <= 48;
        if (!same && ++wrong <= 5)
            ADD_FAILURE() << "frame " << f << ": " << int(uint8_t(pixels[centre])) << ","
                          << int(uint8_t(pixels[centre + 1])) << "," << int(uint8_t(pixels[centre + 2])) << " instead of "
                          << (top ? fs::path(top->path).filename().string() : std::string("the background"));
    }
    EXPECT_EQ(wrong, 0) << "frames off";
}

void expectTheTonesOfThePlacedClips(const ColourShoot& shoot, const fs::path& project, const fs::path& work,
                                    std::optional<int64_t> out) {
    const fs::path sound = work / "sound.raw";
    fs::remove(sound);
    ASSERT_EQ(runMelt(shellWord(project.string()) + outArgument(out) + " -consumer " +
                      shellWord("avformat:" + sound.string()) + " f=s16le acodec=pcm_s16le ac=1 ar=48000 vn=1 real_time=0"),
              0);
    const std::string bytes = slurp(sound);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    const std::vector<Planned> clips = planned(shoot);
    const double fps = shoot.doc.fps.fps();
    // The middle of each clip, and the instants just inside each end.
    std::vector<double> instants;
    for (const Planned& clip : clips) {
        instants.push_back((static_cast<double>(clip.start) + static_cast<double>(clip.length) / 2) / fps);
        instants.push_back(static_cast<double>(clip.start) / fps + 0.06);
        instants.push_back(static_cast<double>(clip.end()) / fps - 0.06);
    }
    constexpr size_t window = 2400;  // 50 ms, centred on the instant
    for (double t : instants) {
        // At 0.06 s the centre is sample 2880 and the window runs from 1680 to 4079.
        const auto first = static_cast<size_t>(std::llround(t * 48000)) - window / 2;
        for (const Planned& clip : clips) {
            const double from = static_cast<double>(clip.start) / fps, to = static_cast<double>(clip.end()) / fps;
            const double amplitude = toneAmplitude(samples, first, window, shoot.clip(clip.clip->file.url).tone);
            const std::string name = fs::path(clip.clip->file.url).filename().string();
            // Half the window is 25 ms, so 30 ms leaves 5 ms to spare. For a clip from 2 to 4 s,
            // its tone must sound at 2.06 and be silent at 1.9; 1.98 is not judged, as the window
            // there straddles the clip's edge.
            if (t - 0.03 >= from && t + 0.03 <= to) {
                EXPECT_GT(amplitude, 0.06) << name << " should sound at " << t << " s";
            } else if (t + 0.03 < from || t - 0.03 > to) {
                EXPECT_LT(amplitude, 0.01) << name << " should be silent at " << t << " s";
            }
        }
    }
}

}  // namespace tallyhive::testing
