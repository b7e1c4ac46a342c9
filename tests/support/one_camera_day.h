#pragma once

// A long day on one Bluetooth camera without scans, for the planning and export benchmarks: n
// recordings, every 20th cut short by a lost link, and n files whose timecode runs free with the
// clock, so that the offset is learned and the lost ones recovered.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "media/clip_file.h"
#include "session/session_doc.h"
#include "time/timecode.h"

namespace tallyhive::bench {

struct OneCameraDay {
    SessionDoc doc;
    Camera camera;
    std::vector<ClipFile> files;
};

inline OneCameraDay makeOneCameraDay(size_t n, uint64_t seed) {
    constexpr double T = 1715932800.0;
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> length(5, 600), gap(3, 120), lag(-0.4, 0.4);
    OneCameraDay c;
    c.camera = Camera::create("A", Camera::Link::bluetooth);
    c.doc.name = "Bench";
    c.doc.fps = {25, false};
    c.doc.startedAt = T;
    c.doc.cameras.push_back(c.camera);
    const FrameRate rate{25, false};
    double t = T;
    for (size_t k = 0; k < n; ++k) {
        t += gap(random);
        double recording = length(random);
        c.doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, t, c.camera.id));
        bool lost = k % 20 == 19;
        c.doc.events.push_back(SyncEvent::create(lost ? SyncEvent::Kind::linkLost : SyncEvent::Kind::recStop,
                                                 t + (lost ? recording / 2 : recording), c.camera.id));
        ClipFile file;
        file.url = "/media/card/CLIP" + std::to_string(100000 + k) + ".MP4";
        file.duration = recording + lag(random);
        file.frames = static_cast<int64_t>(file.duration * 25);
        file.rate = rate;
        file.startTC = Timecode::fromSeconds(std::fmod(t - T + 8 * 3600.0 + lag(random), 86400.0), rate, false);
        file.created = t + lag(random);
        c.files.push_back(file);
        t += recording;
    }
    std::reverse(c.files.begin(), c.files.end());  // planning sorts them
    return c;
}

}  // namespace tallyhive::bench
