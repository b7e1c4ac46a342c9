#pragma once

#include <functional>

#include "session/session_doc.h"

namespace tallyhive {

// One phone's final log at the end of a session, as one connection sees it: awaited until the
// phone's ended log (a document of the session carrying its `endedAt`) has come and everything the
// phone sent before it has been handed over too (documents are decoded side by side, and may be
// done out of order). On a device that relays (the laptop) it is then delivered only once what the
// laptop holds has all been sent on: a phone counts its log delivered when a document from the
// laptop holds it, by content, so the laptop must not close before that document is on its way.
// Plain C++, one thread.
class FinalLog {
public:
    enum class Stage {
        awaited,        // the ended log has not come, or not all before it has been handed over
        acknowledging,  // it has; what the laptop took is not all sent on yet
        delivered,      // it has, and (relaying) all that the laptop holds has been sent on
        missing,        // waiting stopped before it was delivered
    };

    explicit FinalLog(bool relays = false) : relays_(relays) {}

    Stage stage() const { return stage_; }
    bool settled() const { return stage_ == Stage::delivered || stage_ == Stage::missing; }
    // Whether the ended log has come, handed over or not.
    bool ended() const { return ended_; }

    // A document of the phone's on this connection, handed over (an empty one for what did not
    // decode); `decoding` of its documents are still on their way. `caughtUp` tells, when asked,
    // whether everything the laptop's log holds has been sent on.
    void received(const SessionDoc& doc, const Uuid& session, int decoding, const std::function<bool()>& caughtUp);
    // More has been sent on.
    void check(bool caughtUp);
    // No more waiting: missing unless delivered.
    void giveUp();

private:
    bool relays_;
    Stage stage_ = Stage::awaited;
    bool ended_ = false;
};

}  // namespace tallyhive
