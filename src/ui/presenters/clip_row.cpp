#include "ui/presenters/clip_row.h"

#include "time/master_time.h"

namespace tallyhive {

ClipRow clipRow(const PlacedClip& clip, const SessionDoc& doc) {
    ClipRow row;
    row.name = clip.file.name();
    row.start = clip.start ? MasterTime::timeOfDay(*clip.start, doc.fps, doc.timeZone()).string() : "--:--:--:--";
    row.length = MasterTime::clock(clip.file.duration);
    // A placed clip's note says how it was placed (by its sound); an unplaced one's says why not.
    row.note = std::string(PlacedClip::label(clip.method));
    if (clip.note) row.note = clip.start ? row.note + ". " + *clip.note : *clip.note;
    row.noteTone = clip.start ? Tone::secondary : Tone::orange;
    return row;
}

}  // namespace tallyhive
