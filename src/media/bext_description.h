#pragma once

#include <string_view>

#include "media/recorder_meta.h"

namespace tallyhive {

// The take's metadata as recorders repeat it in a Broadcast Wave description (EBU Tech 3285's 256
// bytes): lines of KEY=value, each key behind one lower-case letter naming the recorder's family
// ("sSCENE=12A", "zTAKE=003", "iTAPE=DAY01"), split by line feeds, carriage returns or NULs.
namespace BextDescription {

// Whatever of scene, take, tape, note, project, circled, speed ("sSPEED=023.976-ND") and track names
// ("sTRK1=BOOM") it holds; empty for a description in free prose. Text that is not UTF-8 is taken as
// Latin-1. Safe from any thread.
RecorderMeta read(std::string_view description);

// A recorder's speed text, "023.976-ND", "25.000ND", "29.97DF", "30000/1001": its rate, and whether
// it counts drop frame; absent for any other text.
struct Speed {
    FrameRate rate;
    bool dropFrame = false;
};
std::optional<Speed> speed(std::string_view text);

}  // namespace BextDescription
}  // namespace tallyhive
