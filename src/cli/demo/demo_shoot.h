#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tallyhive {

// A complete sample shoot made by the project's own writers: a morning of "DEMO SHOOT" at 25 fps in
// UTC+1 on 7 March 2026, logged by two phones, with the card folders of three cameras and three sound
// recorders. Planned, it shows every placing method and clips that cannot be placed:
//   CAM A   Sony MP4 clips with XML sidecars, free-run timecode, timecode scans      TIMECODE
//   CAM B   QuickTime movies with a timecode track, no scans: matched recordings are LOGGED (one of
//           them cut short by a lost link), an unlogged movie is TIMECODE + LOG, a movie without
//           timecode is NOT PLACED
//   CAM C   Sony clips, renamed GIMBAL on the second phone; a slow-motion clip is NOT PLACED
//   SOUND   Broadcast Wave files with a time reference and scans of the recorder    TIMECODE
//   LAV     a plain WAV, never logged, that heard what SOUND heard                   AUDIO
//   BOOM    WAV files without one, LTC on their second channel, scans of the recorder TIMECODE
namespace DemoShoot {

inline constexpr const char* sessionName = "DEMO SHOOT";

// A camera to plan: its name in the combined log and its card folder inside the demo folder.
struct Card {
    std::string camera;
    std::string folder;
};

// The session logs' file names, in the order to open them.
std::vector<std::string> logFiles();
// Every card, in session order.
std::vector<Card> cards();

// Writes the shoot into `folder`, which is made when missing and must be empty (errc::directory_not_empty
// otherwise). Every file is written whole or not at all; the movies are a few KiB and the sound files
// are sparse but for the few seconds of sound the two recorders share and the boom recorder's first seconds of
// LTC. On failure what was written is removed again: the folders it made, or what it put in
// the empty folder it was given.
std::error_code write(const std::filesystem::path& folder);

}  // namespace DemoShoot
}  // namespace tallyhive
