#include "live/final_log.h"

namespace tallyhive {

void FinalLog::received(const SessionDoc& doc, const Uuid& session, int decoding,
                        const std::function<bool()>& caughtUp) {
    if (stage_ != Stage::awaited) return;
    if (doc.endedAt && doc.id == session) ended_ = true;
    // What the phone sent before its ended log may still be on a worker: it is part of the log.
    if (!ended_ || decoding > 0) return;
    stage_ = relays_ ? Stage::acknowledging : Stage::delivered;
    if (relays_ && caughtUp) check(caughtUp());
}

void FinalLog::check(bool caughtUp) {
    if (stage_ == Stage::acknowledging && caughtUp) stage_ = Stage::delivered;
}

void FinalLog::giveUp() {
    if (stage_ != Stage::delivered) stage_ = Stage::missing;
}

}  // namespace tallyhive
