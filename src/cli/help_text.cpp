/*
 * Holds the command line's help as fixed text, one constant per command plus one for the program
 * as a whole, and hands it out through a single lookup by command word. The constants are raw
 * string literals, so line breaks, quotes and backslashes are printed as typed here, and a closing
 * parenthesis directly followed by a double quote would end a text early. Only the general text is
 * put together at run time, because it starts with the build's version. The texts describe
 * behaviour that lives in the commands' own code, so a change there has to be repeated here by
 * hand.
 */
#include "cli/help_text.h"

#include <string>

#include "version.h"

namespace tallyhive {
namespace {

// Starts with a colon because helpText puts the program's name and version in front of it. The
// command list here, the constants below and the comparisons in helpText have to name the same
// commands: one added to this list alone would be advertised while helpText returned nothing for
// it. Scripts depend on the exit statuses, and status 3 is described again in exportHelp, so the
// two texts must change together.
constexpr std::string_view overview = R"(: the after-the-shoot work of Tallyhive Desk, without a window. It combines the
session logs sent from the phones, reads the cameras' card folders, places every clip on the
session timeline and exports the sync map for an editor: a Premiere Pro XML sequence, an MLT
project (Shotcut, Kdenlive) or an OpenTimelineIO timeline (DaVinci Resolve).

Usage: tallyhive COMMAND [options]

Commands:
  merge LOG... -o OUT                           combine session logs into one log
  probe [--json] PATH...                        show what is read from media files and card folders
  plan LOG... --camera CAM=FOLDER... [--json] [--svg FILE] [--no-audio]
                                                place every clip of the given cameras
  export LOG... --camera CAM=FOLDER... -o OUT.xml [--format F] [--svg FILE] [--no-audio]
                                                write the sequence for an editor (--format)
  link LOG... [--host ADDRESS[:PORT]]           print the link phones join the session with
  demo DIR                                      write a sample shoot to try the commands on

Run 'tallyhive COMMAND --help' for a command's options and an example.

Session logs are the .tallyhive files the phones send; a folder stands for the logs in it. They
are opened as the desk opens them: the first log sets the session, every further log of that
session is combined into it (one line per camera tells what it added), and a log of another
session is left out. A file of another name is read when it holds a log, and skipped otherwise. No output ever replaces an input: an output that is a log given, a clip
read or the other output is refused before anything is written. Data goes to standard output,
messages to standard error. Exit status: 0 when done, 1 when the command line is wrong, 2 when an
input could not be used or an output could not be written, 3 when an export was written without
files of a card that could not be read.

Try it on the demo shoot:
  tallyhive demo "Tallyhive Demo"
  then run the export command it prints.
)";

// Commands::merge enforces what the usage line says: a missing LOG or a missing or empty -o is a
// usage error. The folder rule comes from OutputFile::resolve and the name from
// OutputFile::fileName, which does more than the placeholder shows: a session called "DAY 1/2" is
// saved as "DAY 1-2.tallyhive", because a slash or a control character becomes a dash.
constexpr std::string_view merge = R"(Usage: tallyhive merge LOG... -o OUT

Combines session logs of one session into one log. The first log sets the session; every further
log adds the cameras and events it holds, the newer record of a camera winning, and a line per
camera on standard error tells what it added. A log of another session is left out, and then
nothing is written. A folder stands for the .tallyhive files in it; a file of another name is read
when it holds a log, and skipped otherwise.

Options:
  -o, --output OUT   where to write the combined log, replaced whole or not at all; "-" writes it
                     to standard output. When OUT is a folder, the log is written in it as
                     "<session name>.tallyhive".
  -h, --help         show this help

Example:
  tallyhive merge "Phone 1.tallyhive" "Phone 2.tallyhive" -o "DEMO SHOOT.tallyhive"
)";

// The reading order given here is the one in MediaFile::read: the extension decides first, a sound
// file goes to the WAV reader only, and a video file tries its sidecar before the container. A
// sidecar that cannot be opened, is over the 16 MiB limit or yields no clip leads on to the
// container. Scripts read the JSON keys, so renaming one in the output calls for the same change
// here, and plan's help refers back to this text for startTCSource and recorder.
constexpr std::string_view probe = R"(Usage: tallyhive probe [--json] PATH...

Shows what the media readers find. A folder is scanned as a camera card: video files (.mp4 .mov
.mxf .m4v) and sound files (.wav .bwf) at any depth, hidden entries skipped, in path order. A file
is read as a scan reads it: a sound file from its WAV header, a video file from the camera's XML
sidecar beside it ("<clip>M01.XML") or else from the movie container. Files of a folder that no
reader understands, and folders in it that cannot be entered, are named on standard error ("3 files
could not be read: ...", "1 folder could not be read: ..."). Proxies cameras write beside their clips
(Sony's Sub folders, "_Proxy" names, Proxy folders, .LRV and .LRF files) are left out and counted
there too ("2 proxy files were left out: ...").

The text output is a table: name, length in seconds, frame rate (the sample rate for sound files),
start timecode (the recorder's start time of day for sound files), where it came from (container,
sidecar, BWF, or "LTC ch N" for linear timecode read from the sound's channel N), creation time in
UTC, camera model and serial, picture size, audio channels, whether the file is sound only, and
what a sound recorder wrote of the take in its iXML or bext description: scene, take ("3 circled"),
tape (the sound roll) and its tracks' names. A sound file's start is a timecode at the rate the
recorder names, else its time of day. A clip with no other timecode has the first seconds of its
sound read for LTC; a file given by name is always read, so that its own timecode can be checked
against its LTC.

Options:
  --json       one JSON array, an object per clip in scan order, with the keys path (absolute),
               url (the path as a file URL, exact for any bytes), name, duration (seconds),
               frames, rate ({"ntsc":false,"timebase":25} or null),
               startTC (the start timecode the clip is placed by, its own or its LTC's:
               "10:00:00:00", or null), startTCSeconds (seconds since midnight or null),
               created (seconds since 1970 or null), model, serial, width, height,
               audioChannels, slowMotion, audioOnly, sampleRate, startTCSource ("container",
               "sidecar", "bwf", "ltc" or null), ltc ({"channel","rate","startTC","startSeconds"}
               or null), soundNote (why the sound could not be read, or null), recorder (what a
               sound recorder wrote of the take: {"project","scene","take","tape","note",
               "circled","timecodeRate","dropFrame","trackNames"}, or null), variableFrames
               ({"shortest","longest"} frame durations in seconds of a variable frame rate movie,
               or null), setFiles (the files
               of a recorder's file set in channel order, the first being path; [] for one
               file); then an object
               {"path","url","name","unreadable":true} per file of a folder no reader understands,
               and one with "folder":true as well per folder that cannot be entered, then
               {"path","url","name","proxy":true} per proxy left out
  -h, --help   show this help

Examples:
  tallyhive probe "CAM A"
  tallyhive probe --json "CAM B/B001.MOV" SOUND
)";

// Leaves the combining of logs to merge's help, while export's help sends the reader here for
// --no-audio, so a paragraph removed from one text can leave another pointing at nothing. The
// quotes in the example are for the shell: without them, CAM A=CAM A would arrive as three words,
// "CAM", "A=CAM" and "A". The ellipses in the camera object are not ASCII, so this source has to
// stay in UTF-8 for them to print as meant.
constexpr std::string_view plan = R"(Usage: tallyhive plan LOG... --camera CAM=FOLDER [--camera CAM=FOLDER ...] [--json] [--svg FILE]
       [--no-audio]

Places every clip of each given camera's card folder on the session timeline:
  TIMECODE        from its start timecode, through the camera's timecode scans
  LOGGED          at the start of the logged recording it matches by length
  TIMECODE + LOG  from its start timecode, through the offset learned from the matched clips
  AUDIO           where its sound matches a clip placed on another camera
  NOT PLACED      with the reason
The logs are combined as 'tallyhive merge' combines them. Cameras are planned in session order.
With two cameras or more, every clip's sound is heard (kept in ~/.cache/tallyhive/sound, so a
second run does not decode again): a clip left without timecode or a matching recording is placed
by AUDIO when its sound matches one place only, and a camera is warned when the sound puts one of
its placed clips more than a frame away or its clock drifts against another's.

Options:
  --camera CAM=FOLDER  a camera of the session, by its name or its id in any letter case, and the
                       folder its card was copied to. Give one for each camera to plan.
  --json               one JSON array, an object per planned camera with the keys camera
                       ({"id":…,"name":…}), warnings (texts) and clips (objects with path, url,
                       name, start (seconds since 1970, or null), method, note (text or
                       null), startTCSource and recorder as probe gives them), in plan order
  --svg FILE           also write the sync map chart to FILE as an SVG picture
  --no-audio           do not hear the clips' sound: no AUDIO placements and no checks
  -h, --help           show this help

The text output gives, per camera, its name, its warnings (after "!"), a row per clip (name, start
as time-of-day timecode in the session's rate and zone or --:--:--:--, length, on a sound card
whose recorder wrote one the take's slate ("SC 12A / TK 3 / CIRCLED / TAPE DAY01"), the method
(for AUDIO, what its sound matched; "from LTC ch N" after it when the clip's timecode was read from
its sound) or why the clip was not placed) and "N OF M CLIPS PLACED". A camera warns about clips
whose own timecode and LTC disagree by more than a frame, and about takes on another tape than the
rest of its card.

Example:
  tallyhive plan "Phone 1.tallyhive" "Phone 2.tallyhive" --camera "CAM A=CAM A" --camera SOUND=SOUND
)";

// Not named after its command because export is a reserved word in C++. The formats stand both in
// the table and under --format, so a new one goes in both places, with its extension: without
// --format, shoot.mlt picks mlt, while an unlisted ending such as shoot.txt gives xmeml. The
// backslash in the first example is printed as it stands, since a raw literal does not join lines,
// and it lets the shell continue the command.
constexpr std::string_view exportHelp = R"(Usage: tallyhive export LOG... --camera CAM=FOLDER [--camera ...] -o OUT.xml [--format F] [--svg FILE]
       [--no-audio]

Plans the given cameras as 'tallyhive plan' does and writes the sync map as a sequence for an
editor (UTF-8): every camera on its own tracks, every placed clip at its place, the session's
markers on the sequence. Prints where it wrote and how many clips it placed.
  xmeml     Premiere Pro XML (xmeml version 4), .xml: in Premiere Pro, File > Import
  fcpxml    Final Cut Pro XML (FCPXML 1.10), .fcpxml: in Final Cut Pro, File > Import > XML; DaVinci
            Resolve reads it too
  otio      OpenTimelineIO timeline, .otio: in DaVinci Resolve, File > Import > Timeline
  ale       Avid Log Exchange, .ale: in Media Composer, File > Import into the bin of the linked
            clips, then group them by Auxiliary TC1
  kdenlive  Kdenlive project, .kdenlive: in Kdenlive, File > Open
  mlt       MLT XML project, .mlt: in Shotcut, File > Open File; melt plays it

Options:
  --camera CAM=FOLDER    a camera of the session, by its name or its id in any letter case, and
                         the folder its card was copied to. Give one for each camera to export.
  -o, --output OUT.xml   where to write, replaced whole or not at all; "-" writes to standard
                         output. When OUT.xml is a folder, the file is written in it as
                         "<session name> SYNC MAP.xml" (the format's extension for the others).
  --format F             xmeml, fcpxml, otio, ale, kdenlive or mlt; without it the extension of OUT
                         picks the format, and any other is xmeml
  --svg FILE             also write the sync map chart to FILE as an SVG picture
  --no-audio             do not hear the clips' sound (see 'tallyhive plan --help')
  -h, --help             show this help

The count covers every file found on the cards. Files that could not be read (damaged, cut off)
are named on standard error and left out; the files are still written, and the exit status is 3:
written, but incomplete.

Example:
  tallyhive export "Phone 1.tallyhive" "Phone 2.tallyhive" --camera "CAM A=CAM A" \
      --camera "CAM B=CAM B" -o . --svg sync-map.svg
  tallyhive export "Phone 1.tallyhive" --camera "CAM A=CAM A" -o shoot.mlt && melt shoot.mlt
)";

// Commands::link takes the port from --host first, then from the desk's setting, then from
// SessionLink::pagePort. A setting counts only when it is a whole number from 1 to 65535, so
// "8443x", "0" and "70000" all fall back to that constant, and the default named here has to
// follow it. Without a network the command still prints a link, to the machine's loopback address,
// warns on standard error that no phone can reach it, and returns 0.
constexpr std::string_view link = R"(Usage: tallyhive link LOG... [--host ADDRESS[:PORT]]

Prints the session's join link: the address of the page Tallyhive Desk serves on this laptop while
it hosts the session, which a phone opens to join it (the live view shows the same link as a QR
code). The link alone goes to standard output, what it is to standard error. Several logs of the
session are combined first.

Options:
  --host ADDRESS[:PORT]  where phones reach the desk: an address or name, with the port the desk
                         serves on ("192.168.1.20:8443", "[fd00::5]:8443"). Without it, this
                         machine's address on the network of its default route (the one the
                         window shows, or the one chosen there) and the port the desk is set to
                         (8443 unless changed); without a network it says so.
  -h, --help             show this help

Examples:
  tallyhive link "Phone 1.tallyhive"
  tallyhive link "Phone 1.tallyhive" --host 192.168.1.20:8443
)";

// The counts depend on each other: three cameras and three sound recorders make the six card
// folders, so a recorder added to the sample changes both numbers. The closing promise that
// planning shows every method ties the sample to the list of methods in plan's help.
constexpr std::string_view demo = R"(Usage: tallyhive demo DIR

Writes a complete sample shoot into DIR, which is made when missing and must otherwise be empty:
two phones' session logs of one session (three cameras and three sound recorders, recordings,
timecode scans, markers, one lost link, one camera renamed on one phone) and the six card folders,
with small real media files: MP4 clips with camera XML sidecars, QuickTime movies with a timecode
track, Broadcast Wave files with a time reference, a plain WAV placed by its sound and WAV files
with LTC on their second channel.
Planning it shows every method and clips that cannot be placed. Prints the export command to run on it.

Options:
  -h, --help   show this help

Example:
  tallyhive demo "Tallyhive Demo"
)";

}  // namespace

// Compares the word exactly, so "Merge" or "--help" gives std::nullopt. The caller owns nothing,
// yet the views outlive the call: the commands' texts are string literals, and the general one is
// a function-local static, built on the first call whatever the command and kept until the program
// exits. Were it an ordinary local string, the returned view would point to freed memory.
std::optional<std::string_view> helpText(std::string_view command) {
    // The overview opens with the build's version: "tallyhive 0.1: the after-the-shoot work ...".
    static const std::string versioned = "tallyhive " + std::string(buildVersion) + std::string(overview);
    if (command.empty()) return std::string_view(versioned);
    if (command == "merge") return merge;
    if (command == "probe") return probe;
    if (command == "plan") return plan;
    if (command == "export") return exportHelp;
    if (command == "link") return link;
    if (command == "demo") return demo;
    return std::nullopt;
}

}  // namespace tallyhive
