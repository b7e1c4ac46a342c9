#include "session/session_doc.h"

#include <algorithm>

#include "session/uuid_index.h"

namespace tallyhive {
namespace {

// The later of two optional instants, as combining takes it: the other's only when it is later.
bool takesLater(const std::optional<double>& mine, const std::optional<double>& theirs) {
    return theirs && (!mine || *mine < *theirs);
}

UuidIndex cameraIndex(const std::vector<Camera>& cameras, size_t more) {
    UuidIndex index(cameras.size() + more);
    for (size_t i = 0; i < cameras.size(); ++i) index.insert(cameras[i].id, static_cast<uint32_t>(i));
    return index;
}

UuidIndex eventIndex(const std::vector<SyncEvent>& events, size_t more) {
    UuidIndex index(events.size() + more);
    for (size_t i = 0; i < events.size(); ++i) index.insert(events[i].id, static_cast<uint32_t>(i));
    return index;
}

// Sorting moves these small keys rather than whole events (each with its optional texts); the
// events themselves move once, into their final places.
struct SortKey {
    double at;
    Uuid id;
    uint32_t index;
    bool fromOther;
};

SortKey keyOf(const SyncEvent& event, size_t index, bool fromOther) {
    return {event.at, event.id, static_cast<uint32_t>(index), fromOther};
}

bool keyBefore(const SortKey& a, const SortKey& b) { return beforeByTimeAndId(a.at, a.id, b.at, b.id); }

// Adds to `mine` the events of `theirs` whose ids it lacks (an id that `theirs` repeats counts
// once, its first time) and leaves the whole in the order that a stable sort of `mine` followed by
// them gives. Long logs do not fit in the cache, so this passes over them as few times as it can:
// logs are usually sorted, and a walk through both in step pairs off most shared events; only the
// rest need an id look-up. The walk pairs events of equal id only, so an unsorted log leaves more
// to look up but never gives a wrong answer.
void addFresh(std::vector<SyncEvent>& mine, const std::vector<SyncEvent>& theirs) {
    std::vector<uint32_t> candidates;  // events of theirs with no event of the same time and id in mine
    size_t i = 0;
    for (size_t j = 0; j < theirs.size(); ++j) {
        while (i < mine.size() && eventBefore(mine[i], theirs[j])) ++i;
        if (i < mine.size() && mine[i].id == theirs[j].id && !eventBefore(theirs[j], mine[i])) continue;
        candidates.push_back(static_cast<uint32_t>(j));
    }
    if (candidates.empty()) return;

    // A candidate is known after all when it repeats an id, or mine holds its id at another time.
    UuidIndex index(candidates.size());
    std::vector<char> known(candidates.size(), 0);
    for (size_t c = 0; c < candidates.size(); ++c)
        if (!index.insert(theirs[candidates[c]].id, static_cast<uint32_t>(c)).second) known[c] = 1;
    bool sorted = true;
    for (size_t k = 0; k < mine.size(); ++k) {
        if (const uint32_t* c = index.find(mine[k].id)) known[*c] = 1;
        if (k && eventBefore(mine[k], mine[k - 1])) sorted = false;
    }
    std::vector<SortKey> incoming;
    for (size_t c = 0; c < candidates.size(); ++c)
        if (!known[c]) incoming.push_back(keyOf(theirs[candidates[c]], candidates[c], true));
    if (incoming.empty()) return;
    if (!std::is_sorted(incoming.begin(), incoming.end(), keyBefore))
        std::stable_sort(incoming.begin(), incoming.end(), keyBefore);

    auto take = [&](const SortKey& key) -> SyncEvent { return key.fromOther ? theirs[key.index] : std::move(mine[key.index]); };
    std::vector<SyncEvent> merged;
    merged.reserve(mine.size() + incoming.size());
    if (sorted) {
        // Only the newcomers needed sorting; merge them in, this log's events first among equals.
        size_t k = 0;
        for (const SortKey& key : incoming) {
            while (k < mine.size() && !keyBefore(key, keyOf(mine[k], k, false))) merged.push_back(std::move(mine[k++]));
            merged.push_back(take(key));
        }
        while (k < mine.size()) merged.push_back(std::move(mine[k++]));
    } else {
        // Among the newcomers no two compare equal (their ids differ), so having sorted them first
        // does not change the stable order of the whole.
        std::vector<SortKey> all;
        all.reserve(mine.size() + incoming.size());
        for (size_t k = 0; k < mine.size(); ++k) all.push_back(keyOf(mine[k], k, false));
        all.insert(all.end(), incoming.begin(), incoming.end());
        std::stable_sort(all.begin(), all.end(), keyBefore);
        for (const SortKey& key : all) merged.push_back(take(key));
    }
    mine = std::move(merged);
}

}  // namespace

void SessionDoc::merge(const SessionDoc& other) {
    if (other.id != id) return;
    if (&other == this) {
        // As with any identical log; a log that lists a camera twice can still change.
        SessionDoc copy = other;
        merge(copy);
        return;
    }

    UuidIndex known = cameraIndex(cameras, other.cameras.size());
    for (const Camera& camera : other.cameras) {
        auto [at, added] = known.insert(camera.id, static_cast<uint32_t>(cameras.size()));
        if (added)
            cameras.push_back(camera);
        else if (cameras[at].updatedAt < camera.updatedAt)
            cameras[at] = camera;
    }

    addFresh(events, other.events);

    if (takesLater(endedAt, other.endedAt)) endedAt = other.endedAt;
    if (takesLater(endedForAll, other.endedForAll)) endedForAll = other.endedForAll;
    if (!ownerID) ownerID = other.ownerID;
    for (const MissingLog& missing : other.missingLogs)
        if (std::none_of(missingLogs.begin(), missingLogs.end(), [&](const MissingLog& m) { return m.samePhone(missing); }))
            missingLogs.push_back(missing);
}

void SessionDoc::mergeLive(const SessionDoc& other) {
    std::optional<double> ownEnd = endedAt;
    merge(other);
    endedAt = ownEnd;
}

// Every step of merge only ever adds or raises, so nothing changes exactly when no step would act;
// checking each step is far cheaper than merging a copy and comparing.
bool SessionDoc::covers(const SessionDoc& other) const {
    if (other.id != id) return true;
    if (takesLater(endedForAll, other.endedForAll)) return false;
    if (!ownerID && other.ownerID) return false;
    for (const MissingLog& missing : other.missingLogs)
        if (std::none_of(missingLogs.begin(), missingLogs.end(), [&](const MissingLog& m) { return m.samePhone(missing); }))
            return false;

    UuidIndex known = cameraIndex(cameras, 0);
    for (const Camera& camera : other.cameras) {
        const uint32_t* at = known.find(camera.id);
        if (!at || cameras[*at].updatedAt < camera.updatedAt) return false;
    }

    // A phone usually sends back the host's own events in the host's order.
    size_t same = 0;
    while (same < other.events.size() && same < events.size() && other.events[same].id == events[same].id) ++same;
    if (same == other.events.size()) return true;
    UuidIndex seen = eventIndex(events, 0);
    for (size_t i = same; i < other.events.size(); ++i)
        if (!seen.find(other.events[i].id)) return false;
    return true;
}

}  // namespace tallyhive
