#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "media/folder_contents.h"
#include "media/folder_progress.h"
#include "session/session_doc.h"
#include "syncmap/camera_plan.h"
#include "ui/presenters/clip_row.h"

namespace tallyhive {

// The session screen's scrolling body as a flat list of rows, so that a long card is laid out only as
// far as it is seen. A card is the run of rows from its `cardHead` to its `cardEnd`; the rows in
// between draw the card's tint and side borders.
struct SessionRow {
    enum class Kind {
        syncMapHead,  // "SYNC MAP" and the count
        chart,        // the sync map chart
        cardHead,     // a camera's name, subtitle and folder button
        folder,       // the card's folder path
        reading,      // "READING CLIPS..." while the folder is read
        listening,    // "LISTENING..." while the clips' sound is heard, with a way to stop
        warning,      // one warning of the plan, or of files the folder scan could not read
        noFiles,      // the folder held no media files
        clip,         // one clip row
        cardEnd,      // the card's bottom padding and border
    };

    Kind kind = Kind::clip;
    int card = -1;        // index of the camera in the session's active cameras; -1 outside cards
    double gapAbove = 0;  // points above the row: outside the card for a cardHead, inside it otherwise
    std::string text;     // folder path, warning, or reading or listening progress ("12 OF 40 FILES")
    ClipRow clip;

    bool operator==(const SessionRow&) const = default;
};

// One camera card's own texts.
struct CameraCard {
    Camera camera;
    std::string subtitle;
    bool hasFolder = false;
    bool reading = false;
    bool operator==(const CameraCard&) const = default;
};

struct SessionBody {
    std::vector<CameraCard> cards;
    std::vector<SessionRow> rows;
};

// Rows for `doc` and the desk model's folders, plans, reading state, unreadable files and folders, and the
// cameras whose sound is being heard, in the screen's order.
SessionBody sessionBody(const SessionDoc& doc, const std::map<Uuid, CameraPlan>& plans,
                        const std::map<Uuid, std::filesystem::path>& folders, const std::set<Uuid>& reading,
                        const std::map<Uuid, FolderProgress>& progress,
                        const std::map<Uuid, UnreadablePaths>& unreadable = {},
                        const std::map<Uuid, FolderProgress>& hearing = {});

// "12 OF 40 FILES", "1 OF 1 FILE"; empty until the scan has found its files.
std::string progressText(const FolderProgress& progress);
// "3 OF 12 CLIPS HEARD", "0 OF 1 CLIP HEARD".
std::string hearingText(const FolderProgress& progress);

}  // namespace tallyhive
