#pragma once

#include <optional>

namespace tallyhive {

// `tallyhive-desk --host "NAME" [--fps RATE] [--port PORT] [--resume LOG]`: a live session with no
// window, for a cart machine or a small computer without a screen. The same desk model, master clock,
// peer link and phone page as the window; the join link on the first line of standard output, the
// automatic copy's path on the next. SIGINT or SIGTERM ends the session for everyone, lets the phones'
// last documents arrive, saves and exits 0.
//
// The exit status when the arguments ask for it (0, 1 when the session could not be served, 2 for
// arguments it cannot use); absent otherwise, and the window starts. Call before any application
// object exists.
std::optional<int> runHostMode(int argc, char** argv);

}  // namespace tallyhive
