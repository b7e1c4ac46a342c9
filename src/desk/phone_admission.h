#pragma once

#include <optional>
#include <string_view>

#include "live/phone_sender.h"
#include "session/session_doc.h"

namespace tallyhive {

// How far ahead of the session clock a received instant may be: a phone's clock is kept within
// milliseconds of it, so more is a wrong clock or a forged record. A phone sends again what the desk
// has not taken, so an honest one held back by this gets in once the time has come.
constexpr double receivedTimeMargin = 60;

// What the host takes of a document `from` sent, before merging it into `held` (the host's own
// document; this laptop is `hostID`, the session clock reads `now`). Refused:
// - an end for everyone, unless it comes from the device that owns the session and that is not this
//   laptop: a phone's end ends only its own log;
// - an owner for a session that has none, which would let its sender end it for everyone;
// - any camera record or event stamped after now + receivedTimeMargin;
// - a camera record that would change a camera `from` does not operate, unless it only makes `from`
//   its operator (a phone taking over a camera, as the page does) or `from` owns the session. A
//   camera the host does not know yet is taken from anyone.
// Absent when everything is taken (no copy then); otherwise `received` without what is refused.
std::optional<SessionDoc> withoutRefused(const SessionDoc& received, const SessionDoc& held, const PhoneSender& from,
                                         std::string_view hostID, double now);

}  // namespace tallyhive
