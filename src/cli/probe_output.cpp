/*
 * Formats clip details as a table for people or as a JSON array. Both forms find the start
 * timecode through the same helper, so they agree on it, and both mark missing values, with "-" in
 * the table and mostly null in the JSON. The recorder object is also used by the plan output,
 * which gives both commands the same shape for it. Nothing here reads media: the values come from
 * the clips passed in.
 */
#include "cli/probe_output.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "cli/text_table.h"
#include "cli/visible_text.h"
#include "export/path_url.h"
#include "os/file_name.h"
#include "session/json_writer.h"
#include "syncmap/ltc_check.h"

namespace tallyhive::ProbeOutput {
namespace {

// The buffer holds 63 characters and snprintf cuts off anything longer.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Seconds since midnight as a clock reading, for sound files, which count samples, not frames.
std::string timeOfDay(double seconds) {
    // Negative, infinite and NaN values have no clock reading, and rounding NaN or infinity to an
    // integer has no defined result.
    if (!std::isfinite(seconds) || seconds < 0) return "-";
    // Rounding comes before the split so that carries work: 59.999 becomes 6000 hundredths and
    // prints "00:01:00.00", not 60 seconds. 3661.256 becomes 366126 and prints "01:01:01.26".
    // Hours do not wrap at 24.
    const int64_t hundredths = std::llround(seconds * 100);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%02lld", static_cast<long long>(hundredths / 360000),
                  static_cast<long long>(hundredths / 6000 % 60), static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
    return text;
}

std::string utc(double seconds) {
    // The limit, roughly 31,700 years either side of 1970, is tested before the cast, since
    // converting a double that does not fit time_t is undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e12) return "-";
    // Floor rather than truncation keeps times before 1970 in the right second: -0.5 becomes -1
    // and prints "1969-12-31T23:59:59Z".
    std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    if (!gmtime_r(&whole, &parts)) return "-";
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// json.number returns false for a value it does not write, and null then takes its place, so the
// key before it never lacks a value.
void optionalNumber(JsonWriter& json, const std::optional<double>& value) {
    if (!value || !json.number(*value)) json.raw("null");
}

void rateObject(JsonWriter& json, const FrameRate& rate) {
    json.raw("{\"ntsc\":");
    json.boolean(rate.ntsc);
    json.raw(",\"timebase\":");
    json.integer(rate.timebase);
    json.raw('}');
}

// Where START came from: "container", "sidecar", "BWF", "LTC ch 2"; "-" when there is no start. LTC
// read beside another timecode follows it, with the frames by which it lies after that timecode
// when they disagree: "container (LTC ch 2: +3)".
std::string startSource(const ClipFile& clip) {
    std::string text;
    switch (clip.startTCSource) {
        case TimecodeSource::none: return "-";
        case TimecodeSource::bwf: text = "BWF"; break;
        // Returns at once, because the suffix added below would name the same LTC a second time.
        // The channel is left out when the clip has no LTC details.
        case TimecodeSource::ltc: return clip.ltc ? "LTC ch " + std::to_string(clip.ltc->channel) : "LTC";
        default: text = std::string(ClipFile::sourceName(clip.startTCSource));
    }
    if (!clip.ltc) return text;
    text += " (LTC ch " + std::to_string(clip.ltc->channel);
    const int64_t after = SyncMap::ltcFramesAfterTimecode(clip);
    // A difference of one frame either way counts as agreement and is not shown. to_string
    // supplies the minus sign, so only the plus is added by hand: -2 gives "BWF (LTC ch 1: -2)".
    if (after > 1 || after < -1) text += std::string(": ") + (after > 0 ? "+" : "") + std::to_string(after);
    return text + ")";
}

// The timecode the clip is placed by, wherever it came from: its own, or for a sound file placed
// by its LTC, the LTC's. A Broadcast Wave start counts samples, not frames: it has a timecode only
// where the recorder's speed block names the rate it counted at.
std::optional<Timecode> startTimecode(const ClipFile& clip) {
    // The order matters: the clip's own timecode wins even when LTC was read too, and the
    // recorder's is the last resort. The result may still be empty, and callers must handle that.
    if (clip.startTC) return clip.startTC;
    if (clip.startTCSource == TimecodeSource::ltc && clip.ltc) return clip.ltc->startTC;
    return clip.recorderTimecode();
}

std::string orDash(const std::string& text) { return text.empty() ? "-" : visible(text); }

// An unnamed track keeps its place, so positions still match the channels: "Boom", "" and "Lav"
// give "Boom,-,Lav". An empty list gives empty text, which orDash turns into "-".
std::string trackNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ",") + (names[i].empty() ? "-" : names[i]);
    return text;
}

}  // namespace

void recorderObject(JsonWriter& json, const RecorderMeta& recorder) {
    // Writes exactly one JSON value either way, so a caller can put it straight after a key.
    if (!recorder.describesTake()) {
        json.raw("null");
        return;
    }
    json.raw("{\"project\":");
    json.string(recorder.project);
    json.raw(",\"scene\":");
    json.string(recorder.scene);
    json.raw(",\"take\":");
    json.string(recorder.take);
    json.raw(",\"tape\":");
    json.string(recorder.tape);
    json.raw(",\"note\":");
    json.string(recorder.note);
    json.raw(",\"circled\":");
    json.boolean(recorder.circled);
    json.raw(",\"timecodeRate\":");
    if (recorder.timecodeRate) rateObject(json, *recorder.timecodeRate);
    else json.raw("null");
    json.raw(",\"dropFrame\":");
    json.boolean(recorder.dropFrame);
    json.raw(",\"trackNames\":[");
    for (size_t i = 0; i < recorder.trackNames.size(); ++i) {
        if (i > 0) json.raw(',');
        json.string(recorder.trackNames[i]);
    }
    json.raw("]}");
}

// The cells of each row must stay in the order of the header, and a new column needs an entry in
// both. Text from the files passes through visible() before it is added.
std::string table(const std::vector<ClipFile>& clips) {
    TextTable out;
    out.add({"NAME", "LENGTH", "RATE", "START", "FROM", "CREATED", "MODEL / SERIAL", "SIZE", "CHANNELS", "AUDIO ONLY",
             "SCENE", "TAKE", "TAPE", "TRACKS"});
    for (const ClipFile& clip : clips) {
        std::string rate = "-";
        // Sound is described by its sample rate even if a frame rate is set. The markers below are
        // appended to whatever is there, so a clip of unknown rate can read "- VFR".
        if (clip.audioOnly) rate = std::to_string(clip.sampleRate) + " Hz";
        else if (clip.rate) rate = clip.rate->label() + " fps";
        if (clip.slowMotion) rate += " S&Q";
        if (clip.variableFrames) rate += " VFR";
        std::string start = "-";
        // A timecode is preferred; seconds since midnight serve only when no frame rate is known
        // to count them in, as with a plain Broadcast Wave start.
        if (std::optional<Timecode> timecode = startTimecode(clip)) start = timecode->string();
        else if (clip.startTCSeconds) start = timeOfDay(*clip.startTCSeconds);
        std::string device = clip.model;
        // The space is added only between two values, so a serial without a model stands alone.
        if (!clip.serial.empty()) device += (device.empty() ? "" : " ") + clip.serial;
        // The take cell is "-" only when there is neither a take nor a circle, so the mark is kept
        // for a circled take with no name.
        out.add({visible(clip.shownName()), fixed(clip.duration, 2) + " s", rate, start, startSource(clip), clip.created ? utc(*clip.created) : "-",
                 device.empty() ? "-" : visible(device),
                 clip.audioOnly ? "-" : std::to_string(clip.width) + "x" + std::to_string(clip.height),
                 std::to_string(clip.audioChannels), clip.audioOnly ? "yes" : "no", orDash(clip.recorder.scene),
                 clip.recorder.take.empty() && !clip.recorder.circled
                     ? "-"
                     : visible(clip.recorder.take + (clip.recorder.circled ? " circled" : "")),
                 orDash(clip.recorder.tape), orDash(trackNames(clip.recorder.trackNames))});
    }
    return out.text();
}

// Writes the clips first and then the three lists of paths as shorter objects in the same array. A
// reader can tell them apart by the "unreadable", "folder" and "proxy" keys, which clip objects do
// not have.
std::string json(const std::vector<ClipFile>& clips, const std::vector<std::string>& unreadable,
                 const std::vector<std::string>& unreadableFolders, const std::vector<std::string>& proxies) {
    std::string out = "[";
    JsonWriter json(out);
    for (size_t i = 0; i < clips.size(); ++i) {
        const ClipFile& clip = clips[i];
        json.raw(i == 0 ? "\n{" : ",\n{");
        json.raw("\"path\":");
        json.string(clip.url);
        json.raw(",\"url\":");
        json.string(PremiereXML::pathURL(clip.url));
        json.raw(",\"name\":");
        json.string(clip.name());
        json.raw(",\"duration\":");
        optionalNumber(json, clip.duration);
        json.raw(",\"frames\":");
        json.integer(clip.frames);
        json.raw(",\"rate\":");
        if (clip.rate) rateObject(json, *clip.rate);
        else json.raw("null");
        json.raw(",\"startTC\":");
        // Uses the timecode the clip is placed by, which may come from LTC or the recorder;
        // "startTCSource" below says where the start came from.
        if (std::optional<Timecode> timecode = startTimecode(clip)) json.string(timecode->string());
        else json.raw("null");
        json.raw(",\"startTCSeconds\":");
        optionalNumber(json, clip.startTCSeconds);
        json.raw(",\"created\":");
        optionalNumber(json, clip.created);
        json.raw(",\"model\":");
        json.string(clip.model);
        json.raw(",\"serial\":");
        json.string(clip.serial);
        json.raw(",\"width\":");
        json.integer(clip.width);
        json.raw(",\"height\":");
        json.integer(clip.height);
        json.raw(",\"audioChannels\":");
        json.integer(clip.audioChannels);
        json.raw(",\"slowMotion\":");
        json.boolean(clip.slowMotion);
        json.raw(",\"audioOnly\":");
        json.boolean(clip.audioOnly);
        json.raw(",\"sampleRate\":");
        json.integer(clip.sampleRate);
        json.raw(",\"startTCSource\":");
        if (clip.startTCSource == TimecodeSource::none) json.raw("null");
        else json.string(std::string(ClipFile::sourceName(clip.startTCSource)));
        json.raw(",\"ltc\":");
        // Written whenever LTC was read, even if the start came from another source, so that the
        // two can be compared.
        if (clip.ltc) {
            json.raw("{\"channel\":");
            json.integer(clip.ltc->channel);
            json.raw(",\"rate\":");
            rateObject(json, clip.ltc->rate);
            json.raw(",\"startTC\":");
            json.string(clip.ltc->startTC.string());
            json.raw(",\"startSeconds\":");
            optionalNumber(json, clip.ltc->startSeconds);
            json.raw('}');
        } else {
            json.raw("null");
        }
        json.raw(",\"soundNote\":");
        // Empty text means there is no note and becomes null, whereas an empty model or serial
        // stays an empty string.
        if (clip.soundNote.empty()) json.raw("null");
        else json.string(clip.soundNote);
        json.raw(",\"recorder\":");
        recorderObject(json, clip.recorder);
        json.raw(",\"variableFrames\":");
        // Null means no frame variation was recorded; otherwise the object gives the shortest and
        // longest values.
        if (clip.variableFrames) {
            json.raw("{\"shortest\":");
            optionalNumber(json, clip.variableFrames->shortest);
            json.raw(",\"longest\":");
            optionalNumber(json, clip.variableFrames->longest);
            json.raw('}');
        } else {
            json.raw("null");
        }
        json.raw(",\"setFiles\":[");
        for (size_t f = 0; f < clip.setFiles.size(); ++f) {
            if (f > 0) json.raw(',');
            json.string(clip.setFiles[f]);
        }
        json.raw("]}");
    }
    // Carries the comma state over from the clips: after at least one clip, the next object needs
    // a leading comma, and with none it does not.
    bool first = clips.empty();
    // The loop holds pointers so that the end of each object can be chosen by comparing addresses.
    // Equal contents, such as two empty lists, therefore cannot be confused.
    for (const std::vector<std::string>* paths : {&unreadable, &unreadableFolders, &proxies}) {
        for (const std::string& path : *paths) {
            json.raw(first ? "\n{" : ",\n{");
            first = false;
            json.raw("\"path\":");
            json.string(path);
            json.raw(",\"url\":");
            json.string(PremiereXML::pathURL(path));
            json.raw(",\"name\":");
            // These entries are bare paths with no ClipFile behind them, so the name is taken from
            // the path.
            json.string(std::string(fileNameOf(path)));
            json.raw(paths == &unreadable          ? ",\"unreadable\":true}"
                     : paths == &unreadableFolders ? ",\"unreadable\":true,\"folder\":true}"
                                                   : ",\"proxy\":true}");
        }
    }
    // `first` is still true only if nothing was written, which gives "[]".
    out += first ? "]\n" : "\n]\n";
    return out;
}

}  // namespace tallyhive::ProbeOutput
