// The three writers on one colour-and-tone shoot, at every rate the desk offers a crew: melt renders
// the MLT project and each frame must show the clip the sync map puts on top there (black in a gap),
// the sound at chosen times must carry the tones of the clips placed there; the OpenTimelineIO
// timeline and the xmeml sequence must hold the same clips at the same frames.

#include <gtest/gtest.h>

#include "colour_shoot.h"
#include "export/mlt_xml.h"
#include "export/otio_json.h"
#include "export/premiere_xml.h"
#include "export/sequence_format.h"
#include "mlt_reader.h"
#include "otio_reader.h"
#include "support/scratch_folder.h"
#include "time/rounding.h"
#include "xmeml_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

namespace tallyhive::testing {
namespace {

namespace fs = std::filesystem;

// Where the plan puts a clip: frames of the session's rate from the sequence's frame 0.
struct Planned {
    const PlacedClip* clip;
    size_t camera;
    int64_t start;
    int64_t length;
    int64_t end() const { return start + length; }
};

std::vector<Planned> planned(const ColourShoot& shoot) {
    double origin = shoot.doc.startedAt;
    for (const CameraPlan& plan : shoot.plans)
        for (const PlacedClip& clip : plan.placed()) origin = std::min(origin, *clip.start);
    origin = std::floor(origin);
    const double fps = shoot.doc.fps.fps();
    std::vector<Planned> out;
    for (size_t c = 0; c < shoot.plans.size(); ++c)
        for (const PlacedClip& clip : shoot.plans[c].clips)
            if (clip.start)
                out.push_back({&clip, c, roundHalfAway((*clip.start - origin) * fps),
                               std::max<int64_t>(1, roundHalfAway(clip.file.duration * fps))});
    return out;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void save(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The amplitude of `frequency` in the window of `samples` from `first` (Goertzel's single bin).
double toneAmplitude(const std::vector<int16_t>& samples, size_t first, size_t count, double frequency) {
    const double w = 2 * std::numbers::pi * frequency / 48000;
    double re = 0, im = 0;
    for (size_t k = 0; k < count && first + k < samples.size(); ++k) {
        re += samples[first + k] * std::cos(w * static_cast<double>(k));
        im += samples[first + k] * std::sin(w * static_cast<double>(k));
    }
    return 2 * std::hypot(re, im) / static_cast<double>(count) / 32768;
}

const ShootCase kCases[] = {
    {"at_23_976", {24, true}},
    {"at_25", {25, false}},
    {"at_29_97_drop_frame", {30, true}, true},
    {"at_50", {50, false}},
    {"at_59_94", {60, true}},
    {"at_29_97_drop_frame_across_midnight", {30, true}, true, true},
};

class EditorsAgree : public ::testing::TestWithParam<ShootCase> {
protected:
    const ColourShoot& shoot() const { return colourShoot(GetParam()); }
    fs::path output(const std::string& name) const { return shoot().folder.parent_path() / name; }
};

TEST_P(EditorsAgree, EveryClipIsPlanned) {
    // The shoot is only a proof when the sync map placed all of it, one track per camera.
    size_t placed = 0;
    for (const CameraPlan& plan : shoot().plans) placed += plan.placed().size();
    EXPECT_EQ(placed, shoot().clips.size());
    std::vector<Planned> clips = planned(shoot());
    for (const Planned& a : clips)
        for (const Planned& b : clips)
            if (a.clip != b.clip && a.camera == b.camera) {
                EXPECT_TRUE(a.end() <= b.start || b.end() <= a.start);
            }
}

TEST_P(EditorsAgree, MeltRendersEveryFrameFromTheTopClip) {
    const fs::path project = output("project.mlt");
    save(project, MltXml::exportProject(shoot().doc, shoot().plans));
    const fs::path frames = output("frames.rgb");
    ASSERT_EQ(runMelt(shellWord(project.string()) + " -consumer " + shellWord("avformat:" + frames.string()) +
                      " f=rawvideo vcodec=rawvideo pix_fmt=rgb24 an=1 real_time=0"),
              0);
    const std::string pixels = slurp(frames);
    const size_t frameBytes = 64 * 36 * 3;
    std::vector<Planned> clips = planned(shoot());
    int64_t end = 0;
    for (const Planned& clip : clips) end = std::max(end, clip.end());
    ASSERT_EQ(pixels.size(), static_cast<size_t>(end) * frameBytes) << "melt rendered another length";

    int64_t wrong = 0;
    for (int64_t f = 0; f < end; ++f) {
        // The top picture is that of the last camera with a clip here: its tracks lie above the others'.
        const ColourClip* top = nullptr;
        for (const Planned& clip : clips)
            if (!clip.clip->file.audioOnly && clip.start <= f && f < clip.end()) top = &shoot().clip(clip.clip->file.url);
        const uint8_t want[3] = {top ? top->red : uint8_t(0), top ? top->green : uint8_t(0),
                                 top ? top->blue : uint8_t(0)};
        const size_t centre = static_cast<size_t>(f) * frameBytes + (18 * 64 + 32) * 3;
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::abs(static_cast<uint8_t>(pixels[centre + k]) - want[k]) <= 48;
        if (!same && ++wrong <= 5)
            ADD_FAILURE() << "frame " << f << ": " << int(uint8_t(pixels[centre])) << ","
                          << int(uint8_t(pixels[centre + 1])) << "," << int(uint8_t(pixels[centre + 2])) << " instead of "
                          << (top ? fs::path(top->path).filename().string() : std::string("the background"));
    }
    EXPECT_EQ(wrong, 0) << "frames off";
}

TEST_P(EditorsAgree, MeltMixesTheTonesOfTheClipsPlacedThere) {
    const fs::path project = output("sound.mlt");
    save(project, MltXml::exportProject(shoot().doc, shoot().plans));
    const fs::path sound = output("sound.raw");
    ASSERT_EQ(runMelt(shellWord(project.string()) + " -consumer " + shellWord("avformat:" + sound.string()) +
                      " f=s16le acodec=pcm_s16le ac=1 ar=48000 vn=1 real_time=0"),
              0);
    const std::string bytes = slurp(sound);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    std::vector<Planned> clips = planned(shoot());
    const double fps = shoot().doc.fps.fps();
    // The middle of each clip, and the instants just inside each end.
    std::vector<double> instants;
    for (const Planned& clip : clips) {
        instants.push_back((static_cast<double>(clip.start) + static_cast<double>(clip.length) / 2) / fps);
        instants.push_back(static_cast<double>(clip.start) / fps + 0.06);
        instants.push_back(static_cast<double>(clip.end()) / fps - 0.06);
    }
    constexpr size_t window = 2400;  // 50 ms, centred on the instant
    for (double t : instants) {
        const auto first = static_cast<size_t>(std::llround(t * 48000)) - window / 2;
        for (const Planned& clip : clips) {
            const double from = static_cast<double>(clip.start) / fps, to = static_cast<double>(clip.end()) / fps;
            const double amplitude = toneAmplitude(samples, first, window, shoot().clip(clip.clip->file.url).tone);
            const std::string name = fs::path(clip.clip->file.url).filename().string();
            if (t - 0.03 >= from && t + 0.03 <= to) {
                EXPECT_GT(amplitude, 0.06) << name << " should sound at " << t << " s";
            } else if (t + 0.03 < from || t - 0.03 > to) {
                EXPECT_LT(amplitude, 0.01) << name << " should be silent at " << t << " s";
            }
        }
    }
}

TEST_P(EditorsAgree, TheMltProjectHoldsThePlan) {
    const std::string text = MltXml::exportProject(shoot().doc, shoot().plans);
    EXPECT_EQ(text, MltXml::exportProject(shoot().doc, shoot().plans)) << "not byte-stable";
    const fs::path project = output("lint.mlt");
    save(project, text);
    EXPECT_EQ(runCommand("xmllint --noout " + shellWord(project.string())), 0);
    std::string error;
    std::optional<testing_mlt::Project> read = testing_mlt::read(text, &error);
    ASSERT_TRUE(read) << error;
    const FrameRate& rate = shoot().doc.fps;
    EXPECT_EQ(read->rateNum, rate.ntsc ? rate.timebase * 1000 : rate.timebase);
    EXPECT_EQ(read->rateDen, rate.ntsc ? 1001 : 1);
    EXPECT_EQ(read->width, 64);
    EXPECT_EQ(read->height, 36);
    EXPECT_EQ(read->producers, shoot().clips.size()) << "one producer per file";
    for (const Planned& clip : planned(shoot())) {
        int found = 0;
        for (const testing_mlt::Track& track : read->tracks)
            for (const testing_mlt::Entry& entry : track.entries)
                if (entry.resource == clip.clip->file.url && entry.start == clip.start && entry.length == clip.length)
                    found += track.hide == "audio" ? 10 : 1;
        // On one picture track (unless sound only) and one sound track.
        EXPECT_EQ(found, clip.clip->file.audioOnly ? 1 : 11) << clip.clip->file.url;
    }
    ASSERT_EQ(read->markers.size(), 1u);
    EXPECT_EQ(read->markers[0].text, "B & C <both> \"on\"");
}

TEST_P(EditorsAgree, TheOtioTimelineHoldsThePlan) {
    const std::string text = OtioJson::exportTimeline(shoot().doc, shoot().plans);
    EXPECT_EQ(text, OtioJson::exportTimeline(shoot().doc, shoot().plans)) << "not byte-stable";
    const fs::path timeline = output("timeline.otio");
    save(timeline, text);
    EXPECT_EQ(runCommand("python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " + shellWord(timeline.string())), 0);
    std::string error;
    std::optional<testing_otio::Timeline> read = testing_otio::read(text, shoot().doc.fps.fps(), &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->name, "COLOUR & TONE SYNC MAP");
    for (const Planned& clip : planned(shoot())) {
        int found = 0;
        for (const testing_otio::Track& track : read->tracks) {
            for (const testing_otio::Clip& c : track.clips) {
                if (c.path != clip.clip->file.url || c.start != clip.start || c.length != clip.length) continue;
                found += track.kind == "Video" ? 10 : 1;
                const Camera& camera = shoot().plans[clip.camera].camera;
                EXPECT_EQ(c.camera, camera.name) << "multicam tools group by it";
                EXPECT_EQ(c.role, camera.kind == Camera::Kind::recorder ? "dialogue" : "") << camera.name;
                // The media from its first frame, named by the file's own timecode.
                const ClipFile& file = clip.clip->file;
                const FrameRate fileRate = file.rate.value_or(shoot().doc.fps);
                EXPECT_DOUBLE_EQ(c.mediaRate, fileRate.fps());
                if (file.startTC) {
                    EXPECT_EQ(c.mediaStart, static_cast<double>(file.startTC->frameCount(fileRate.tcBase()) *
                                                                (fileRate.timebase / fileRate.tcBase())));
                }
            }
        }
        EXPECT_EQ(found, clip.clip->file.audioOnly ? 1 : 11) << clip.clip->file.url;
    }
    // The sequence starts at its origin's time of day.
    double origin = shoot().doc.startedAt;
    for (const Planned& clip : planned(shoot())) origin = std::min(origin, *clip.clip->start);
    const double secondsOfDay = std::fmod(std::floor(origin), 86400);
    const FrameRate& rate = shoot().doc.fps;
    EXPECT_EQ(read->globalStart,
              static_cast<double>(roundHalfAway(secondsOfDay * rate.tcFps()) * (rate.timebase / rate.tcBase())));
    EXPECT_DOUBLE_EQ(read->globalRate, rate.fps());
    ASSERT_EQ(read->markers.size(), 1u);
    EXPECT_EQ(read->markers[0].name, "B & C <both> \"on\"");
}

TEST_P(EditorsAgree, TheXmemlSequenceHoldsThePlan) {
    const std::string text = PremiereXML::exportSequence(shoot().doc, shoot().plans);
    PremiereXML::xmeml_check::verified(text, shoot().doc, shoot().plans);
    // The same frames as the other two, exactly: no clip of this shoot is moved within its track.
    std::optional<testing_xml::Element> root = testing_xml::parse(text);
    ASSERT_TRUE(root);
    for (const Planned& clip : planned(shoot())) {
        bool found = false;
        for (const testing_xml::Element* item : root->descendants("clipitem"))
            found = found || (item->childText("start") == std::to_string(clip.start) &&
                              item->childText("end") == std::to_string(clip.end()) &&
                              item->childText("name") == fs::path(clip.clip->file.url).filename().string());
        EXPECT_TRUE(found) << clip.clip->file.url;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, EditorsAgree, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ShootCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tallyhive::testing
