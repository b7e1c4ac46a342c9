#pragma once

// The shoot the export benchmarks write, made the same way for each so their figures compare.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "session/session_doc.h"
#include "syncmap/camera_plan.h"

namespace tallyhive::bench {

constexpr double shootStart = 1715932800.0;

struct Shoot {
    SessionDoc doc;
    std::vector<CameraPlan> plans;
};

// Ten cameras (nine picture cameras, one sound recorder), `clips` placed clips in all: clips of 5 s to
// 5 min with gaps, now and then overlapping the one before by up to a second, and a marker every
// hundred clips. NTSC rates count drop-frame timecode.
inline Shoot makeShoot(size_t clips, uint64_t seed, FrameRate rate) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> length(5, 300), gap(-1, 60);
    Shoot s;
    s.doc.name = "Shoot 2024-05-17 / stage 2 & yard";
    s.doc.fps = rate;
    s.doc.startedAt = shootStart;
    s.doc.zone = 7200;
    for (size_t c = 0; c < 10; ++c) {
        CameraPlan plan{Camera::create("CAM " + std::string(1, static_cast<char>('A' + c)), Camera::Link::bluetooth), {}};
        const bool recorder = c == 9;
        double t = shootStart + static_cast<double>(c);
        for (size_t k = 0; k < clips / 10; ++k) {
            ClipFile file;
            file.url = "/media/crew/Shoot Day 1/CARD " + std::to_string(c) + "/C" + std::to_string(1000 + k) +
                       (recorder ? ".WAV" : ".MP4");
            file.duration = length(random);
            if (recorder) {
                file.audioOnly = true;
                file.startTCSeconds = std::fmod(t - shootStart + 36000, 86400);
            } else {
                file.rate = rate;
                file.frames = std::llround(file.duration * rate.fps());
                file.startTC = Timecode::fromSeconds(std::fmod(t - shootStart + 36000, 86400), rate, rate.ntsc);
                file.width = 3840;
                file.height = 2160;
            }
            plan.clips.push_back({file, t, PlacedClip::Method::timecode, std::nullopt});
            t += file.duration + gap(random);
            if (k % 100 == 0)
                s.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, t, std::nullopt, std::nullopt,
                                                         "Take " + std::to_string(k)));
        }
        s.plans.push_back(std::move(plan));
    }
    return s;
}

}  // namespace tallyhive::bench
