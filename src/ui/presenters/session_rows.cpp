/*
 * Flattens the session into cards and rows in one pass over the active cameras. The camera plans
 * are gathered first, because the sync map count and the frame labels need them before the first
 * clip row is made. Each camera then adds one card and a run of rows carrying that card's index.
 * Folder, plan and progress are looked up by camera id, and a missing entry leaves out its row or
 * text.
 */
#include "ui/presenters/session_rows.h"

#include "media/folder_contents.h"
#include "ui/presenters/card_subtitle.h"
#include "session/counted.h"
#include "ui/presenters/sync_map_count.h"

namespace tallyhive {
namespace {

constexpr double bodyPadding = 32;
constexpr double bodySpacing = 18;
constexpr double cardSpacing = 10;

SessionRow row(SessionRow::Kind kind, int card, double gapAbove, std::string text = {}, ClipRow clip = {}) {
    SessionRow out;
    out.kind = kind;
    out.card = card;
    out.gapAbove = gapAbove;
    out.text = std::move(text);
    out.clip = std::move(clip);
    return out;
}

}  // namespace

std::string hearingText(const FolderProgress& progress) {
    return countedOf(progress.done, progress.total, "CLIP") + " HEARD";
}

std::string progressText(const FolderProgress& progress) {
    // Without this, a scan that has found nothing yet would read "0 OF 0 FILES".
    if (progress.total <= 0) return {};
    return countedOf(progress.done, progress.total, "FILE");
}

SessionBody sessionBody(const SessionDoc& doc, const std::map<Uuid, CameraPlan>& plans,
                        const std::map<Uuid, std::filesystem::path>& folders, const std::set<Uuid>& reading,
                        const std::map<Uuid, FolderProgress>& progress,
                        const std::map<Uuid, UnreadablePaths>& unreadable,
                        const std::map<Uuid, FolderProgress>& hearing) {
    SessionBody body;
    const std::vector<Camera> cameras = doc.activeCameras();

    // A camera without a plan is skipped, so this list can be shorter than `cameras` and its
    // positions are not card indexes.
    std::vector<CameraPlan> cameraPlans;
    for (const Camera& camera : cameras)
        if (auto plan = plans.find(camera.id); plan != plans.end()) cameraPlans.push_back(plan->second);
    const FrameLabels labels(doc, cameraPlans);  // the plans the desk exports
    // Looks at the rows at the moment of the call: the first row of the body gets 32, later ones
    // 18. With a sync map, its head takes 32 and the chart and first card 18; without one, the
    // first card takes 32.
    auto gap = [&body] { return body.rows.empty() ? bodyPadding : bodySpacing; };
    if (syncMapCount(cameraPlans).shown()) {
        body.rows.push_back(row(SessionRow::Kind::syncMapHead, -1, gap()));
        body.rows.push_back(row(SessionRow::Kind::chart, -1, gap()));
    }

    for (const Camera& camera : cameras) {
        // Taken before the card is pushed, so it equals the index the new card will have.
        const int card = static_cast<int>(body.cards.size());
        const auto folder = folders.find(camera.id);
        const auto plan = plans.find(camera.id);
        const bool isReading = reading.count(camera.id) > 0;
        body.cards.push_back({camera,
                              cardSubtitle(camera, static_cast<int64_t>(doc.clips(camera.id).size()),
                                           static_cast<int64_t>(doc.scans(camera.id).size())),
                              folder != folders.end(), isReading});

        body.rows.push_back(row(SessionRow::Kind::cardHead, card, gap()));
        if (folder != folders.end())
            body.rows.push_back(row(SessionRow::Kind::folder, card, cardSpacing, folder->second.string()));
        // Reading hides the plan's rows even when `plans` still holds an entry for the camera.
        // With neither reading nor a plan, the card is just its head, its folder if set, and its
        // end.
        if (isReading) {
            FolderProgress shown;
            if (auto p = progress.find(camera.id); p != progress.end()) shown = p->second;
            body.rows.push_back(row(SessionRow::Kind::reading, card, cardSpacing, progressText(shown)));
        } else if (plan != plans.end()) {
            if (auto heard = hearing.find(camera.id); heard != hearing.end())
                body.rows.push_back(row(SessionRow::Kind::listening, card, cardSpacing, hearingText(heard->second)));
            for (const std::string& warning : plan->second.warnings)
                body.rows.push_back(row(SessionRow::Kind::warning, card, cardSpacing, warning));
            const auto unread = unreadable.find(camera.id);
            const bool hasUnreadable = unread != unreadable.end() && !unread->second.empty();
            if (hasUnreadable)
                body.rows.push_back(row(SessionRow::Kind::warning, card, cardSpacing, unreadableWarning(unread->second)));
            // A folder whose files could not be read may have files; the warning says what became of them.
            if (plan->second.clips.empty() && !hasUnreadable)
                body.rows.push_back(row(SessionRow::Kind::noFiles, card, cardSpacing));
            // Only the first clip is set off from what is above it: three clips get gaps of 10, 0
            // and 0.
            bool first = true;
            for (const PlacedClip& clip : plan->second.clips) {
                body.rows.push_back(row(SessionRow::Kind::clip, card, first ? cardSpacing : 0, {}, clipRow(clip, labels)));
                first = false;
            }
        }
        // Outside the branches, so a card still being read or without a plan is closed too.
        body.rows.push_back(row(SessionRow::Kind::cardEnd, card, 0));
    }
    return body;
}

}  // namespace tallyhive
