#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "session/camera.h"
#include "session/join_secret.h"
#include "session/session_doc.h"
#include "session/session_link.h"
#include "session/sync_event.h"
#include "session/uuid.h"

namespace tallyhive::phone {

// One scripted step: wait `delay` seconds after the step before (the first: after the phone first
// connects), then log an event of `kind` for the phone's camera.
struct Step {
    double delay = 0;
    SyncEvent::Kind kind = SyncEvent::Kind::marker;
    std::optional<std::string> timecode;  // scan
    std::optional<std::string> label;     // marker
    bool operator==(const Step&) const = default;
};

// Ways to upset the peers this phone connects to, once it has connected, to test that they cope.
enum class Misbehaviour {
    garbage,    // a well-framed payload that is not a session document
    oversize,   // a frame header beyond the size limit
    halfFrame,  // half of a frame, then silence (the test kills the phone then)
};

struct Options {
    std::optional<SessionLink> join;  // joined by the join link...
    std::optional<Uuid> session;      // ...or by the session id alone
    // The session's join secret: the link's, or the one given with the session id.
    std::optional<JoinSecret> secret;
    std::string operatorName = "PHONE";
    std::optional<std::string> deviceID;  // a new one when absent
    std::string camera = "CAM";
    Camera::Kind kind = Camera::Kind::camera;
    Camera::Link link = Camera::Link::bluetooth;
    std::vector<Step> steps;
    std::optional<double> limit;  // seconds; stays until the session ends when absent
    std::optional<SessionDoc> log;  // the phone's own log kept from before, of the same session
    std::optional<std::filesystem::path> out;
    std::optional<std::filesystem::path> trace;
    std::optional<Misbehaviour> misbehave;
    bool help = false;
};

// The steps of a script: one step a line (or separated by ";"), "<seconds> <action> [argument]" with
// the actions start, stop, scan <timecode>, marker [label], lostlink; "#" begins a comment. Fails with
// the line at fault.
std::variant<std::vector<Step>, std::string> parseScript(std::string_view text);

// The command line without the program name. Fails with a message for the user.
std::variant<Options, std::string> parseArguments(const std::vector<std::string>& arguments);

extern const char* const usage;

}  // namespace tallyhive::phone
