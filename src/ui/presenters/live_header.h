#pragma once

#include <cstdint>
#include <string>

#include "session/session_doc.h"
#include "ui/presenters/tone.h"

namespace tallyhive {

// The live view's header at one instant.
struct LiveHeader {
    // "25 FPS / 3 DEVICES / 1 PHONE LINKED / CLOCK SYNCED"
    std::string summary;
    // Time-of-day timecode of now at the session's rate and zone.
    std::string timecode;
    // "RUNNING 04:12" before any camera rolls, "2 ROLLING" while some do.
    std::string status;
    Tone statusTone = Tone::secondary;

    bool operator==(const LiveHeader&) const = default;
};

LiveHeader liveHeader(const SessionDoc& doc, double now, int64_t linkedPhones, bool clockSynced);

}  // namespace tallyhive
