/*
 * Turns one placed clip into the texts of its row on a camera card.
 */
#include "ui/presenters/clip_row.h"

#include "time/master_time.h"

namespace tallyhive {

ClipRow clipRow(const PlacedClip& clip, const FrameLabels& labels) {
    ClipRow row;
    row.name = clip.file.shownName();
    row.start = labels.start(clip);
    row.length = MasterTime::clock(clip.file.duration);
    row.note = clip.methodText();
    // Without a start the clip is not placed and the note says why, so it stands out in orange.
    row.noteTone = clip.start ? Tone::secondary : Tone::orange;
    row.slate = clip.file.recorder.slate();
    return row;
}

}  // namespace tallyhive
