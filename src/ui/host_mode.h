#pragma once

namespace tallyhive {

struct DeskArguments;

// `tallyhive-desk --host NAME [--fps RATE] [--port PORT] [--resume LOG]`: a live session with no
// window, for a cart machine or a small computer without a screen. The same desk model, master clock,
// peer link and phone page as the window; the join link on the first line of standard output, the
// automatic copy's path on the next, and on standard error the window's warnings of what keeps the
// phones from finding this laptop or taking its clock. SIGINT or SIGTERM ends the session for
// everyone and waits for each phone's final log for as long as it still arrives (at most 10 minutes),
// saying on standard error whom it waits for; a second signal stops waiting, a third leaves at once.
// Then it saves and exits. An automatic copy that cannot be written is said on standard error when
// it starts failing and when it works again.
//
// `arguments` are of Action::host. Returns the exit status: 0; 2 when the session could not start or
// be served (the log to resume cannot be carried on, the phone page's port is taken); 3 when the last
// save failed, said on standard error with what to collect instead; 4 when it saved but a phone's
// final log did not arrive, each such phone named on standard error with what to collect from it
// (and noted in the saved log). A new session that never served leaves no automatic copy. Call
// before any application object exists.
int runHostMode(const DeskArguments& arguments, int argc, char** argv);

}  // namespace tallyhive
