#include "cli/demo/demo_shoot.h"

#include <cmath>
#include <ctime>
#include <optional>

#include "cli/demo/movie_writer.h"
#include "cli/demo/sidecar_writer.h"
#include "cli/demo/wav_writer.h"
#include "os/atomic_write.h"
#include "session/session_doc.h"

namespace tallyhive::DemoShoot {
namespace {

namespace fs = std::filesystem;
using Kind = SyncEvent::Kind;

// 7 March 2026, 09:00 in UTC+1. Every time below is in seconds after it.
constexpr double dayStart = 1772870400;
constexpr int64_t zone = 3600;
constexpr double localStart = 9 * 3600;  // 09:00 as seconds of the local day
constexpr FrameRate rate{25, false};
constexpr uint32_t sampleRate = 48000;

// Fixed identities, so that every demo shoot is the same session and its output can be shown.
Uuid demoId(uint16_t n) {
    Uuid id;
    id.bytes = {0xDE, 0x30, 0xD0, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0, 0, 0, 0,
                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n & 0xFF)};
    return id;
}

const std::string phone1 = demoId(0xF1).string();
const std::string phone2 = demoId(0xF2).string();

// Every camera runs free-run time-of-day timecode, each a little off the local clock.
struct Clock {
    double ahead;  // seconds the camera's timecode runs ahead of local time
    Timecode at(double t) const { return Timecode::fromSeconds(localStart + t + ahead, rate, false); }
    // The camera's own date and time, which it writes as the creation time of its files.
    double created(double t) const { return std::floor(dayStart + t + ahead); }
};

constexpr Clock clockA{3.48}, clockB{-12.6}, clockC{20.0}, clockSound{0.8};
// A timecode box on the boom recorder's second input; its clock is a whole number of frames off
// local time, so each take starts on a frame.
constexpr Clock clockBoom{-1.96};

// RFC 3339 at UTC+1, as a Sony camera set to that zone writes it.
std::string localDate(double instant) {
    std::time_t local = static_cast<std::time_t>(instant) + zone;
    std::tm parts{};
    gmtime_r(&local, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+01:00", &parts);
    return text;
}

class Events {
public:
    SyncEvent make(Kind kind, double t, std::optional<Uuid> camera, std::optional<std::string> timecode = {},
                   std::optional<std::string> label = {}) {
        return SyncEvent{demoId(next_++), camera, kind, dayStart + t, std::move(timecode), std::move(label)};
    }

private:
    uint16_t next_ = 0x100;
};

// One recording on a card and what the phone logged of it.
struct Take {
    std::string file;
    double start;    // when the camera took the first frame
    int64_t frames;  // at 25 fps
    std::optional<double> loggedStart, loggedStop;  // stop absent with a start: the link was lost
    std::optional<double> linkLostAt;
    double seconds() const { return static_cast<double>(frames) / rate.fps(); }
};

void logTake(Events& events, std::vector<SyncEvent>& out, const Uuid& camera, const Take& take) {
    if (!take.loggedStart) return;
    out.push_back(events.make(Kind::recStart, *take.loggedStart, camera));
    if (take.loggedStop) out.push_back(events.make(Kind::recStop, *take.loggedStop, camera));
    if (take.linkLostAt) out.push_back(events.make(Kind::linkLost, *take.linkLostAt, camera));
}

Camera camera(uint16_t n, Camera::Kind kind, std::string name, std::string model, Camera::Link link,
              const std::string& owner, std::string ownerName, double updated) {
    return Camera{demoId(n), kind, std::move(name), std::move(model), link, "", owner, std::move(ownerName), "", false,
                  dayStart + updated};
}

std::error_code writeBytes(const fs::path& file, const std::string& bytes) { return writeFileAtomically(file, bytes); }

// Each camera's pictures are a colour of its own, so that a frame rendered from an exported
// sequence shows whose clip is on top.
struct Colour {
    uint8_t red, green, blue;
};
constexpr Colour colourA{200, 120, 40}, colourB{40, 90, 160}, colourC{60, 150, 90};

std::error_code sonyClip(const fs::path& folder, const Take& take, const Clock& clock, const std::string& model,
                         const std::string& serial, int64_t channels, Colour colour,
                         const std::string& captureFps = "25p") {
    MovieSpec movie;
    movie.red = colour.red, movie.green = colour.green, movie.blue = colour.blue;
    movie.brand = MovieSpec::Brand::mp4;
    movie.rate = rate;
    movie.frames = take.frames;
    movie.startTC = clock.at(take.start);
    movie.created = clock.created(take.start);
    if (auto error = writeBytes(folder / (take.file + ".MP4"), movieBytes(movie))) return error;

    SidecarSpec sidecar;
    sidecar.durationFrames = take.frames;
    sidecar.formatFps = "25p";
    sidecar.captureFps = captureFps;
    sidecar.tcFps = 25;
    sidecar.startTC = *movie.startTC;
    sidecar.creationDate = localDate(clock.created(take.start));
    sidecar.model = model;
    sidecar.serial = serial;
    sidecar.channels = channels;
    return writeBytes(folder / (take.file + "M01.XML"), sidecarXml(sidecar));
}

std::error_code quickTimeClip(const fs::path& folder, const Take& take, const Clock& clock, bool withTimecode) {
    MovieSpec movie;
    movie.brand = MovieSpec::Brand::quickTime;
    movie.rate = rate;
    movie.frames = take.frames;
    if (withTimecode) movie.startTC = clock.at(take.start);
    movie.created = clock.created(take.start);
    movie.red = colourB.red, movie.green = colourB.green, movie.blue = colourB.blue;
    return writeBytes(folder / take.file, movieBytes(movie));
}

// What the room sounded like for a few seconds of the morning, in session seconds: bursts of tones
// of pseudo-random pitch and length, the same whoever recorded them. Heard by SOUND and by the
// lavalier recorder, whose clip has neither timecode nor a logged take: its sound places it.
constexpr double roomSoundFrom = 870.0;
constexpr double roomSoundSeconds = 4.0;

double roomSound(double t) {
    if (t < roomSoundFrom || t >= roomSoundFrom + roomSoundSeconds) return 0;
    // Bursts laid out again from the start on every call keep this a plain function of time; a few
    // dozen of them make it cheap enough.
    uint32_t seed = 20260307;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    double at = roomSoundFrom + 0.2;
    while (at < roomSoundFrom + roomSoundSeconds) {
        const double length = 0.06 + 0.2 * next();
        const double pitch = 180 + 900 * next();
        const double gap = 0.08 + 0.3 * next();
        if (t < at) return 0;
        if (t < at + length) {
            const double x = (t - at) / length;
            const double shape = std::sin(M_PI * x) * std::exp(-3 * x);
            return 0.4 * shape * (std::sin(2 * M_PI * pitch * (t - at)) + 0.4 * std::sin(6 * M_PI * pitch * (t - at)));
        }
        at += length + gap;
    }
    return 0;
}

std::error_code soundTake(const fs::path& folder, const std::string& file, double start, double seconds) {
    WavSpec wav;
    wav.sampleRate = sampleRate;
    wav.channels = 2;
    wav.bitsPerSample = 24;
    wav.seconds = seconds;
    wav.timeReference = static_cast<uint64_t>(std::llround((localStart + start + clockSound.ahead) * sampleRate));
    if (start <= roomSoundFrom && roomSoundFrom + roomSoundSeconds <= start + seconds) {
        wav.sound = [start](double t) { return roomSound(start + t); };
        wav.soundSeconds = roomSoundFrom + roomSoundSeconds - start;
    }
    return writeWav(folder / file, wav);
}

// The lavalier recorder: a plain WAV, no time reference, at a third of SOUND's level.
std::error_code lavalierTake(const fs::path& folder, const std::string& file, double start, double seconds) {
    WavSpec wav;
    wav.sampleRate = sampleRate;
    wav.channels = 1;
    wav.bitsPerSample = 16;
    wav.seconds = seconds;
    wav.sound = [start](double t) { return roomSound(start + t) / 3; };
    wav.soundSeconds = seconds;
    return writeWav(folder / file, wav);
}

// A take of the boom recorder: no time reference in its header, LTC on the second channel.
std::error_code boomTake(const fs::path& folder, const std::string& file, double start, double seconds) {
    WavSpec wav;
    wav.sampleRate = sampleRate;
    wav.channels = 2;
    wav.bitsPerSample = 16;
    wav.seconds = seconds;
    wav.ltc = WavLtc{1, rate, clockBoom.at(start)};
    return writeWav(folder / file, wav);
}

std::error_code makeFolder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    return error;
}

}  // namespace

std::vector<std::string> logFiles() { return {"Phone 1.tallyhive", "Phone 2.tallyhive"}; }

std::vector<Card> cards() {
    return {{"CAM A", "CAM A"}, {"CAM B", "CAM B"}, {"GIMBAL", "CAM C"}, {"SOUND", "SOUND"}, {"LAV", "LAV"},
            {"BOOM", "BOOM"}};
}

namespace {

// The first folder of `folder`'s path that is not there yet: what making `folder` creates.
fs::path firstMissing(const fs::path& folder) {
    fs::path absolute = fs::absolute(folder).lexically_normal();
    fs::path missing;
    for (fs::path at = absolute; !at.empty() && at != at.parent_path(); at = at.parent_path()) {
        std::error_code error;
        if (fs::exists(at, error) || error) break;
        missing = at;
    }
    return missing;
}

std::error_code writeShoot(const fs::path& folder);

}  // namespace

std::error_code write(const fs::path& folder) {
    std::error_code error;
    if (fs::exists(folder, error)) {
        if (!fs::is_directory(folder, error)) return error ? error : make_error_code(std::errc::not_a_directory);
        if (!fs::is_empty(folder, error)) return make_error_code(std::errc::directory_not_empty);
    }
    if (error) return error;
    const fs::path made = firstMissing(folder);
    error = writeShoot(folder);
    if (!error) return {};
    // A half-written shoot would only block the next try: take back what was written.
    std::error_code ignored;
    if (!made.empty()) {
        fs::remove_all(made, ignored);
    } else {
        for (fs::directory_iterator entry(folder, ignored), end; !ignored && entry != end; entry.increment(ignored))
            fs::remove_all(entry->path(), ignored);
    }
    return error;
}

namespace {

std::error_code writeShoot(const fs::path& folder) {
    std::error_code error;
    if ((error = makeFolder(folder))) return error;

    Events events;
    const Camera camA = camera(0x0A, Camera::Kind::camera, "CAM A", "ILME-FX6V", Camera::Link::bluetooth, phone1,
                               "OPERATOR 1", 5);
    const Camera camB = camera(0x0B, Camera::Kind::camera, "CAM B", "BMPCC 6K", Camera::Link::bluetooth, phone1,
                               "OPERATOR 1", 6);
    const Camera camC = camera(0x0C, Camera::Kind::camera, "CAM C", "ILME-FX3", Camera::Link::bluetooth, phone2,
                               "OPERATOR 2", 8);
    // The second phone's operator renamed CAM C later in the morning; the newer record wins.
    Camera gimbal = camC;
    gimbal.name = "GIMBAL";
    gimbal.updatedAt = dayStart + 1700;
    const Camera sound = camera(0x5D, Camera::Kind::recorder, "SOUND", "MIXPRE-6 II", Camera::Link::scan, phone2,
                                "OPERATOR 2", 9);
    // Nobody logged the lavalier recorder's takes and it keeps no timecode.
    const Camera lav = camera(0x1A, Camera::Kind::recorder, "LAV", "DR-10L", Camera::Link::scan, phone2,
                              "OPERATOR 2", 10);
    const Camera boom = camera(0x5E, Camera::Kind::recorder, "BOOM", "F6", Camera::Link::scan, phone2, "OPERATOR 2", 10);

    // CAM A: every take logged and the timecode scanned twice, so its clips are placed by timecode.
    const std::vector<Take> takesA = {
        {"C0001", 290.0, 1250, 290.2, 340.3, {}},
        {"C0002", 880.0, 3000, 880.15, 1000.1, {}},
        {"C0003", 2390.0, 1600, 2390.25, 2454.2, {}},
    };
    // CAM B: never scanned. B003 was shot while the phone was away and B005 has no timecode track;
    // the phone lost the camera ten seconds into B004, so the log has only its start.
    const std::vector<Take> takesB = {
        {"B001.MOV", 300.0, 1130, 300.2, 345.3, {}},
        {"B002.MOV", 900.0, 2250, 900.3, 990.2, {}},
        {"B003.MOV", 1500.0, 750, {}, {}, {}},
        {"B004.MOV", 2400.0, 1875, 2400.2, {}, 2420.0},
        {"B005.MOV", 2700.0, 300, {}, {}, {}},
    };
    // CAM C: C0102 was shot at 100 fps for 10 s and plays for 40 s, so no logged recording fits it;
    // C0104 was never logged.
    const std::vector<Take> takesC = {
        {"C0101", 1200.0, 1500, 1200.3, 1260.2, {}},
        {"C0102", 1800.0, 1000, 1800.2, 1810.3, {}},
        {"C0103", 2000.0, 2000, 2000.2, 2080.1, {}},
        {"C0104", 3000.0, 625, {}, {}, {}},
    };
    struct SoundTake {
        std::string file;
        double start, seconds;
    };
    const std::vector<SoundTake> takesSound = {
        {"260307_001.WAV", 280.0, 130.0}, {"260307_002.WAV", 870.0, 150.0}, {"260307_003.WAV", 2380.0, 120.0}};
    // BOOM: WAV files without a time reference; their start comes from the LTC on channel 2.
    const std::vector<SoundTake> takesBoom = {{"F6_0001.WAV", 600.0, 40.0}, {"F6_0002.WAV", 2000.0, 90.0}};

    std::vector<SyncEvent> eventsA, eventsB, eventsC, eventsSound, eventsBoom;
    for (const Take& take : takesA) logTake(events, eventsA, camA.id, take);
    for (double t : {100.0, 3150.0}) eventsA.push_back(events.make(Kind::tcScan, t, camA.id, clockA.at(t).string()));
    for (const Take& take : takesB) logTake(events, eventsB, camB.id, take);
    for (const Take& take : takesC) logTake(events, eventsC, camC.id, take);
    for (double t : {150.0, 1450.0, 3200.0})
        eventsSound.push_back(events.make(Kind::tcScan, t, sound.id, clockSound.at(t).string()));
    for (double t : {160.0, 3210.0}) eventsBoom.push_back(events.make(Kind::tcScan, t, boom.id, clockBoom.at(t).string()));
    const SyncEvent scene1 = events.make(Kind::marker, 295.0, std::nullopt, std::nullopt, "SCENE 1 / TAKE 1");
    const SyncEvent scene4 = events.make(Kind::marker, 2005.0, std::nullopt, std::nullopt, "SCENE 4 / TAKE 2");
    const SyncEvent wrap = events.make(Kind::marker, 3250.0, std::nullopt, std::nullopt, "WRAP");

    SessionDoc first;
    first.id = demoId(0x01);
    first.name = sessionName;
    first.fps = rate;
    first.startedAt = dayStart;
    first.zone = zone;
    first.ownerID = phone1;
    first.endedForAll = dayStart + 3300;
    SessionDoc second = first;

    // The first phone hosted the session and operated CAM A and CAM B. It heard of CAM C and of its
    // first take before the two phones lost touch.
    first.endedAt = dayStart + 3300;
    first.cameras = {camA, camB, camC};
    first.events = eventsA;
    first.events.insert(first.events.end(), eventsB.begin(), eventsB.end());
    first.events.insert(first.events.end(), eventsC.begin(), eventsC.begin() + 2);
    first.events.push_back(scene1);
    sortEvents(first.events);

    // The second phone operated CAM C and the sound recorder, and knew CAM A's first take.
    second.endedAt = dayStart + 3360;
    second.cameras = {camA, gimbal, sound, lav, boom};
    second.events = {eventsA.begin(), eventsA.begin() + 2};
    second.events.insert(second.events.end(), eventsC.begin(), eventsC.end());
    second.events.insert(second.events.end(), eventsSound.begin(), eventsSound.end());
    second.events.insert(second.events.end(), eventsBoom.begin(), eventsBoom.end());
    second.events.push_back(scene4);
    second.events.push_back(wrap);
    sortEvents(second.events);

    const std::vector<std::string> logs = logFiles();
    if ((error = writeBytes(folder / logs[0], first.encoded()))) return error;
    if ((error = writeBytes(folder / logs[1], second.encoded()))) return error;

    const fs::path clipsA = folder / "CAM A" / "PRIVATE" / "M4ROOT" / "CLIP";
    if ((error = makeFolder(clipsA))) return error;
    for (const Take& take : takesA)
        if ((error = sonyClip(clipsA, take, clockA, "ILME-FX6V", "0012345", 4, colourA))) return error;

    const fs::path clipsB = folder / "CAM B";
    if ((error = makeFolder(clipsB))) return error;
    for (const Take& take : takesB)
        if ((error = quickTimeClip(clipsB, take, clockB, take.file != "B005.MOV"))) return error;

    const fs::path clipsC = folder / "CAM C" / "PRIVATE" / "M4ROOT" / "CLIP";
    if ((error = makeFolder(clipsC))) return error;
    for (const Take& take : takesC)
        if ((error = sonyClip(clipsC, take, clockC, "ILME-FX3", "0054321", 2, colourC, take.file == "C0102" ? "100p" : "25p")))
            return error;

    const fs::path clipsSound = folder / "SOUND";
    if ((error = makeFolder(clipsSound))) return error;
    for (const SoundTake& take : takesSound)
        if ((error = soundTake(clipsSound, take.file, take.start, take.seconds))) return error;

    const fs::path clipsLav = folder / "LAV";
    if ((error = makeFolder(clipsLav))) return error;
    if ((error = lavalierTake(clipsLav, "LAV_0001.WAV", roomSoundFrom + 1.0, 3.0))) return error;

    const fs::path clipsBoom = folder / "BOOM";
    if ((error = makeFolder(clipsBoom))) return error;
    for (const SoundTake& take : takesBoom)
        if ((error = boomTake(clipsBoom, take.file, take.start, take.seconds))) return error;
    return {};
}

}  // namespace

}  // namespace tallyhive::DemoShoot
