/*
 * Tracks what one link has already sent of a session, so that each broadcast can be cut down to
 * the difference. rest() computes that difference without recording it; only a later sent() with
 * the same part moves the state on. holds() then answers from the same records.
 */
#include "live/sent_document.h"

#include <algorithm>

namespace tallyhive {

std::optional<SessionDoc> SentDocument::rest(const SessionDoc& doc) const {
    // What was sent of another session tells nothing about this one.
    if (header_ && header_->id != doc.id) return doc;
    SessionDoc part = doc.header();
    for (const Camera& camera : doc.cameras) {
        auto it = cameras_.find(camera.id);
        if (it == cameras_.end() || !(it->second == camera)) part.cameras.push_back(camera);
    }
    // The document's order is kept: a sorted log gives a sorted rest.
    for (const SyncEvent& event : doc.events)
        if (!events_.find(event.id)) part.events.push_back(event);
    // `part` holds no cameras or events here, so this compares bare headers. A changed header
    // alone still yields a document.
    if (part.cameras.empty() && part.events.empty() && header_ && *header_ == part) return std::nullopt;
    return part;
}

void SentDocument::sent(const SessionDoc& part) {
    header_ = part.header();
    for (const Camera& camera : part.cameras) cameras_.insert_or_assign(camera.id, camera);
    for (const SyncEvent& event : part.events) {
        // Room goes 0, 1024, 2048 and so on; a new index starts empty, so the known ids are put
        // back first.
        if (eventIds_.size() >= eventRoom_) {
            eventRoom_ = std::max<size_t>(1024, eventRoom_ * 2);
            events_ = UuidIndex(eventRoom_);
            for (const Uuid& id : eventIds_) events_.insert(id, 0);
        }
        // A repeated id is not listed again, so the list's size stays the number of ids in the
        // index.
        if (events_.insert(event.id, 0).second) eventIds_.push_back(event.id);
    }
}

bool SentDocument::holds(const SessionDoc& part) const {
    for (const Camera& camera : part.cameras) {
        auto it = cameras_.find(camera.id);
        // An older record than the one sent counts as held, whereas rest() goes by any difference.
        if (it == cameras_.end() || it->second.updatedAt < camera.updatedAt) return false;
    }
    return std::all_of(part.events.begin(), part.events.end(),
                       [this](const SyncEvent& event) { return events_.find(event.id) != nullptr; });
}

void SentDocument::clear() {
    header_.reset();
    cameras_.clear();
    eventIds_.clear();
    events_ = UuidIndex(0);
    eventRoom_ = 0;
}

}  // namespace tallyhive
