/*
 * Builds the inputs of the desk tests: session documents with cameras, recordings and markers, and
 * files on disk such as logs and silent WAV clips. A test usually starts from session(), adds
 * cameras and then events by camera id, and writes the result with writeLog. The event helpers
 * sort after each addition, so calls may come in any order of time. Files go under a TempFolder,
 * which cannot be copied because its destructor removes the folder.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include <QObject>

#include "live/master_clock_environment.h"
#include "session/camera.h"
#include "session/session_doc.h"
#include "session/sync_event.h"
#include "support/desk_stand_ins.h"
#include "support/recording_phone_link.h"

namespace tallyhive::fixtures {

// A fresh folder under the test run's temporary home, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline SessionDoc session(const std::string& name, double startedAt, std::optional<double> endedAt) {
    SessionDoc doc = SessionDoc::create(name, FrameRate{25, false}, startedAt);
    doc.endedAt = endedAt;
    return doc;
}

// The stamp equals the session's start, so a test can make a newer version of the camera with any
// later updatedAt. Use the returned reference before adding another camera, as growing the list
// may move its elements.
inline Camera& addCamera(SessionDoc& doc, const std::string& name) {
    Camera camera = Camera::create(name, Camera::Link::bluetooth);
    camera.updatedAt = doc.startedAt;
    doc.cameras.push_back(camera);
    return doc.cameras.back();
}

// A logged recording of `seconds` starting at `start`.
inline void addRecording(SessionDoc& doc, const Uuid& camera, double start, double seconds) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, start, camera));
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, start + seconds, camera));
    sortEvents(doc.events);
}

inline void addMarker(SessionDoc& doc, double at, const std::string& label) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, at, std::nullopt, std::nullopt, label));
    sortEvents(doc.events);
}

// Replaces whatever the file held. The parent folder must already exist; writeWav creates it, this
// does not.
inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::filesystem::path writeLog(const std::filesystem::path& file, const SessionDoc& doc) {
    writeBytes(file, doc.encoded());
    return file;
}

// A plain PCM WAV (8 kHz, mono, 8 bit) of `seconds` of silence, byte by byte.
inline std::string wavBytes(double seconds) {
    const uint32_t rate = 8000;
    const auto samples = static_cast<uint32_t>(seconds * rate);
    std::string out;
    // Appends the lowest byte first, as WAV requires: 8000 is 0x1F40 and goes out as 40 1F 00 00.
    auto le = [&out](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    out += "RIFF";
    // The size of all that follows this field: 4 for 'WAVE', 24 for the format chunk, 8 for the
    // data header, then one byte per sample. 10 s give 80000 samples and a size of 80036.
    le(36 + samples, 4);
    out += "WAVEfmt ";
    le(16, 4);
    le(1, 2);     // PCM
    le(1, 2);     // channels
    le(rate, 4);  // sample rate
    le(rate, 4);  // bytes per second
    le(1, 2);     // block align
    le(8, 2);     // bits per sample
    out += "data";
    le(samples, 4);
    // 8-bit PCM is unsigned, so silence is the middle value 0x80, not zero.
    out.append(samples, static_cast<char>(0x80));
    return out;
}

inline std::filesystem::path writeWav(const std::filesystem::path& file, double seconds) {
    std::filesystem::create_directories(file.parent_path());
    writeBytes(file, wavBytes(seconds));
    return file;
}

// The run's temporary home; set up by the test program's main before anything else.
const std::filesystem::path& home();
const std::filesystem::path& documents();

}  // namespace tallyhive::fixtures
