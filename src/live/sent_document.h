#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "session/session_doc.h"
#include "session/uuid_index.h"

namespace tallyhive {

// What the peers of a link have been sent of one session document, so that a broadcast carries only
// the rest. The rest is itself a session document: the whole header (id, name, rate, start, zone,
// owner, both ends) and only the camera records and events not sent before. A receiver combines
// documents as a union by identity, so the rest combined into what was sent gives what the whole
// would, and sending something twice does no harm. Plain C++, no Qt; one thread at a time.
class SentDocument {
public:
    // The part of `doc` not sent yet: every event whose id was not sent, every camera whose record
    // differs from the one last sent under its id. Absent when that is nothing and the header is the
    // one last sent.
    std::optional<SessionDoc> rest(const SessionDoc& doc) const;
    // Records `part` (a rest, or a whole document) as sent.
    void sent(const SessionDoc& part);
    // Nothing sent: the next rest is the whole document.
    void clear();
    // Whether every event of `part` has been sent, and for each of its cameras a record at least as
    // new as its own: what a receiver of everything sent holds by content. The header is not asked.
    bool holds(const SessionDoc& part) const;

private:
    std::optional<SessionDoc> header_;  // the last header sent, without cameras or events
    std::unordered_map<Uuid, Camera> cameras_;
    // Every broadcast looks up each event of a long log here: a flat index, made anew twice as
    // large from `eventIds_` when it fills.
    std::vector<Uuid> eventIds_;
    UuidIndex events_{0};
    size_t eventRoom_ = 0;
};

}  // namespace tallyhive
