/*
 * Turns finished camera plans into either a text listing for people or a JSON array. Both walk the
 * plans and their clips in the given order and change nothing. The text form passes names,
 * warnings and notes through visible() before they reach the terminal, while the JSON form hands
 * the strings to JsonWriter as they are.
 */
#include "cli/plan_output.h"

#include "cli/probe_output.h"
#include "cli/text_table.h"
#include "cli/visible_text.h"
#include "export/frame_labels.h"
#include "export/path_url.h"
#include "session/json_writer.h"
#include "time/master_time.h"

#include <algorithm>

namespace tallyhive::PlanOutput {

// The wording follows the total, not the placed count: 1 of 2 gives "1 OF 2 CLIPS PLACED".
std::string placedCount(size_t placed, size_t total) {
    return std::to_string(placed) + " OF " + std::to_string(total) + (total == 1 ? " CLIP PLACED" : " CLIPS PLACED");
}

std::string text(const SessionDoc& doc, const std::vector<CameraPlan>& plans, std::span<const size_t> unreadable) {
    const FrameLabels labels(doc, plans);
    std::string out;
    for (size_t p = 0; p < plans.size(); ++p) {
        const CameraPlan& plan = plans[p];
        // Nothing has been written before the first camera, so the blank line appears only between
        // cameras.
        if (!out.empty()) out += "\n";
        out += visible(plan.camera.name) + "\n";
        for (const std::string& warning : plan.warnings) out += "  ! " + visible(warning) + "\n";
        TextTable rows("  ");
        size_t placed = 0;
        // The slate gets a column of its own on a card whose recorder wrote one.
        const bool slates = std::any_of(plan.clips.begin(), plan.clips.end(),
                                        [](const PlacedClip& clip) { return !clip.file.recorder.slate().empty(); });
        for (const PlacedClip& clip : plan.clips) {
            if (clip.start) ++placed;
            std::vector<std::string> row{visible(clip.file.shownName()), labels.start(clip),
                                         MasterTime::clock(clip.file.duration)};
            // The choice to show slates is made once per camera, so its rows keep the same number
            // of columns; a clip without a slate fills the gap with "-".
            if (slates) row.push_back(clip.file.recorder.slate().empty() ? "-" : visible(clip.file.recorder.slate()));
            row.push_back(visible(clip.methodText()));
            rows.add(std::move(row));
        }
        out += rows.text();
        // Unreadable files count towards the total although they have no row: 4 clips with 3
        // placed and 1 unreadable file give "3 OF 5 CLIPS PLACED". A plan beyond the end of
        // `unreadable` adds 0.
        out += "  " + placedCount(placed, plan.clips.size() + (p < unreadable.size() ? unreadable[p] : 0)) + "\n";
    }
    return out;
}

std::string json(const std::vector<CameraPlan>& plans) {
    std::string out = "[";
    // The writer appends to `out`, so the brackets added directly to `out` must stay before and
    // after its calls.
    JsonWriter json(out);
    for (size_t p = 0; p < plans.size(); ++p) {
        const CameraPlan& plan = plans[p];
        json.raw(p == 0 ? "\n{" : ",\n{");
        json.raw("\"camera\":{\"id\":");
        json.uuid(plan.camera.id);
        json.raw(",\"name\":");
        json.string(plan.camera.name);
        json.raw("},\"warnings\":[");
        for (size_t w = 0; w < plan.warnings.size(); ++w) {
            if (w > 0) json.raw(',');
            json.string(plan.warnings[w]);
        }
        json.raw("],\"clips\":[");
        for (size_t c = 0; c < plan.clips.size(); ++c) {
            const PlacedClip& clip = plan.clips[c];
            if (c > 0) json.raw(',');
            json.raw("{\"path\":");
            json.string(clip.file.url);
            json.raw(",\"url\":");
            json.string(PremiereXML::pathURL(clip.file.url));
            json.raw(",\"name\":");
            json.string(clip.file.name());
            json.raw(",\"start\":");
            // Null stands for an unplaced clip and also for a start that json.number reports it
            // could not write.
            if (!clip.start || !json.number(*clip.start)) json.raw("null");
            json.raw(",\"method\":");
            json.string(PlacedClip::label(clip.method));
            json.raw(",\"note\":");
            if (clip.note) json.string(*clip.note);
            else json.raw("null");
            json.raw(",\"startTCSource\":");
            if (clip.file.startTCSource == TimecodeSource::none) json.raw("null");
            else json.string(std::string(ClipFile::sourceName(clip.file.startTCSource)));
            json.raw(",\"recorder\":");
            ProbeOutput::recorderObject(json, clip.file.recorder);
            json.raw('}');
        }
        json.raw("]}");
    }
    // With no plans the result is "[]" on one line; otherwise the closing bracket gets its own
    // line.
    out += plans.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace tallyhive::PlanOutput
