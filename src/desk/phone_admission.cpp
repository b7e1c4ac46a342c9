#include "desk/phone_admission.h"

#include <algorithm>

#include "session/uuid_index.h"

namespace tallyhive {
namespace {

// Taking over changes who operates a camera and when, nothing else.
bool onlyTakesOver(const Camera& held, const Camera& sent, const PhoneSender& from) {
    Camera same = sent;
    same.ownerID = held.ownerID;
    same.ownerName = held.ownerName;
    same.updatedAt = held.updatedAt;
    return same == held && !sent.removed && from.is(sent.ownerID);
}

}  // namespace

std::optional<SessionDoc> withoutRefused(const SessionDoc& received, const SessionDoc& held, const PhoneSender& from,
                                         std::string_view hostID, double now) {
    const double latest = now + receivedTimeMargin;
    // NaN compares false, so it is refused too.
    auto tooLate = [latest](double at) { return !(at <= latest); };
    const bool fromSessionOwner = held.ownerID && *held.ownerID != hostID && from.is(*held.ownerID);

    UuidIndex known(held.cameras.size());
    for (size_t i = 0; i < held.cameras.size(); ++i) known.insert(held.cameras[i].id, static_cast<uint32_t>(i));
    auto refusedCamera = [&](const Camera& camera) {
        if (tooLate(camera.updatedAt)) return true;
        if (fromSessionOwner) return false;
        const uint32_t* at = known.find(camera.id);
        // A camera new here changes nothing anyone had; a desk started again from its copy learns
        // the cameras it lacked from any phone's whole document.
        if (!at) return false;
        const Camera& mine = held.cameras[*at];
        // A record that would not win changes nothing; refusing it would only cost a copy.
        if (!(mine.updatedAt < camera.updatedAt)) return false;
        return !from.is(mine.ownerID) && !onlyTakesOver(mine, camera, from);
    };
    auto refusedEvent = [&](const SyncEvent& event) { return tooLate(event.at); };
    const bool refusesEnd = received.endedForAll && (!fromSessionOwner || tooLate(*received.endedForAll));
    const bool refusesOwner = received.ownerID && !held.ownerID;

    const bool anyCamera = std::any_of(received.cameras.begin(), received.cameras.end(), refusedCamera);
    const bool anyEvent = std::any_of(received.events.begin(), received.events.end(), refusedEvent);
    if (!anyCamera && !anyEvent && !refusesEnd && !refusesOwner) return std::nullopt;

    SessionDoc taken = received;
    if (refusesEnd) taken.endedForAll.reset();
    if (refusesOwner) taken.ownerID.reset();
    if (anyCamera) std::erase_if(taken.cameras, refusedCamera);
    if (anyEvent) std::erase_if(taken.events, refusedEvent);
    return taken;
}

}  // namespace tallyhive
