/*
 * Puts into sentences what another log would add to this one, and which phones' final logs are
 * lacking. Events of the other log whose ids this session lacks are counted, by camera or as
 * markers, and the counts are then worded line by line. Neither log is changed.
 */
#include "session/session_doc.h"

#include "session/counted.h"
#include "session/uuid_index.h"

namespace tallyhive {

std::vector<std::string> SessionDoc::report(const SessionDoc& other) const {
    // Recording starts and timecode scans among the fresh events, per camera of the other log.
    struct Counts {
        int64_t starts = 0;
        int64_t scans = 0;
    };
    UuidIndex cameraSlots(other.cameras.size());
    std::vector<Counts> counts;
    // `counts` grows only when an insert succeeds, so a camera listed twice shares one slot and
    // slot numbers stay equal to positions in `counts`.
    for (const Camera& camera : other.cameras)
        if (cameraSlots.insert(camera.id, static_cast<uint32_t>(counts.size())).second) counts.emplace_back();

    UuidIndex seen(events.size() + other.events.size());
    for (const SyncEvent& event : events) seen.insert(event.id, 0);
    int64_t markers = 0;
    for (const SyncEvent& event : other.events) {
        // This log's ids went in first, so the insert fails both for an event already here and for
        // one the other log repeats; each new id counts once.
        if (!seen.insert(event.id, 0).second) continue;
        if (event.kind == SyncEvent::Kind::marker) {
            ++markers;
            continue;
        }
        if (!event.cameraID) continue;
        const uint32_t* slot = cameraSlots.find(*event.cameraID);
        // An event may name a camera the other log does not list. It has no line to appear in, so
        // it is left out.
        if (!slot) continue;
        if (event.kind == SyncEvent::Kind::recStart) ++counts[*slot].starts;
        if (event.kind == SyncEvent::Kind::tcScan) ++counts[*slot].scans;
    }

    UuidIndex mine(cameras.size());
    for (size_t i = 0; i < cameras.size(); ++i) mine.insert(cameras[i].id, static_cast<uint32_t>(i));

    std::vector<std::string> lines;
    for (const Camera& camera : other.cameras) {
        if (camera.removed) continue;
        // The look-up cannot come back null: the first loop gave a slot to each camera of the
        // other log, removed ones too.
        const Counts& found = counts[*cameraSlots.find(camera.id)];
        std::string parts;
        if (found.starts > 0) parts = counted(found.starts, "recording");
        if (found.scans > 0) {
            if (!parts.empty()) parts += " and ";
            parts += counted(found.scans, "timecode scan");
        }

        std::string line;
        if (const uint32_t* at = mine.find(camera.id)) {
            const Camera& existing = cameras[*at];
            line = existing.name + " is already in this session. ";
            // One start and no scans sum to 1 and give "wasn't"; two starts and one scan sum to 3
            // and give "weren't".
            if (!parts.empty())
                line += "Added " + parts + " that " + (found.starts + found.scans == 1 ? "was" : "were") + "n't here.";
            else
                line += "This log had nothing new for it.";
            if (existing.name != camera.name) {
                // The same strict comparison as in merge. If the two drift apart, this line can
                // announce a name that the merged session does not carry.
                if (existing.updatedAt < camera.updatedAt)
                    line += " Renamed to " + camera.name + ", the newer name.";
                else
                    line += " Kept the name " + existing.name + ", which is newer than " + camera.name + ".";
            }
        } else {
            line = camera.name + " is new to this session";
            line += parts.empty() ? "." : ", with " + parts + ".";
        }
        lines.push_back(std::move(line));
    }

    if (markers > 0)
        lines.push_back("Added " + counted(markers, "marker") + ".");
    else if (lines.empty())
        lines.push_back("This log had no cameras or markers in it.");
    return lines;
}

std::vector<std::string> SessionDoc::missingLogReport() const {
    std::vector<std::string> lines;
    for (const MissingLog& missing : missingLogs) {
        // An unnamed phone would leave gaps in the sentence, which names it twice.
        const std::string phone = missing.name.empty() ? std::string("PHONE") : missing.name;
        lines.push_back("The laptop that saved this log did not get the final log of " + phone +
                        ", so it may miss what that phone logged last. Combine it with " + phone + "'s own log (" +
                        (missing.page ? "DOWNLOAD LOG on the phone page" : "the log its Tallyhive app keeps") +
                        ") if you have not.");
    }
    return lines;
}

}  // namespace tallyhive
