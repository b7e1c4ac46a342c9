/*
 * Checks the words, colours, gaps and row order that the desk window shows, by comparing plain
 * values, so no window has to be opened. Small helpers build a session log at a fixed instant, a
 * test passes it to one presenter function, and the returned struct or string is compared exactly
 * or by the fragments that matter. The helpers keep the events sorted by time after each
 * insertion. Rows, steps and shapes are compared by position, so inserting one shifts the indices
 * used further down in the same test. The command-line parser and the messages about late or
 * missing phone logs are tested the same way, from tables of input and expected result.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "support/printers.h"
#include "ui/desk_arguments.h"
#include "ui/presenters/card_subtitle.h"
#include "ui/presenters/clip_row.h"
#include "ui/presenters/dialog_texts.h"
#include "ui/presenters/discovery_notice.h"
#include "ui/presenters/final_log_notice.h"
#include "ui/presenters/phone_page_notice.h"
#include "ui/presenters/live_camera_row.h"
#include "ui/presenters/live_header.h"
#include "session/counted.h"
#include "ui/presenters/rate_choice.h"
#include "ui/presenters/recording_strip.h"
#include "ui/presenters/autosave_notice.h"
#include "ui/presenters/session_clock_notice.h"
#include "ui/presenters/session_header.h"
#include "ui/presenters/session_rows.h"
#include "ui/presenters/step_list.h"
#include "ui/presenters/export_choice.h"
#include "ui/presenters/sync_map_count.h"

namespace tallyhive {
namespace {

// Event and clip times below are offsets from this instant. It falls on a whole minute, so start +
// 65 reads 09:42:05 and the fraction of an offset alone decides the frame number.
constexpr double start = 1741772460;  // 12 Mar 2025 09:41:00 UTC

// At 25 frames per second one frame lasts 0.04 s, which the expected timecodes rely on. The flag
// in FrameRate separates the fractional rates: {30, true} is 29.97, while {25, false} is exactly
// 25.
SessionDoc session() {
    SessionDoc doc = SessionDoc::create("SHOOT", FrameRate{25, false}, start);
    // Pinned to UTC so that the expected times of day hold on a machine in any time zone.
    doc.zone = 0;
    return doc;
}

// The model defaults to "fx6", so FX6 turns up in subtitles unless a test passes an empty model.
// The kind is not a parameter; tests that need a sound recorder set it on the result.
Camera camera(std::string name, Camera::Link link, std::string model = "fx6", std::string owner = "") {
    Camera c = Camera::create(std::move(name), link);
    c.model = std::move(model);
    c.ownerName = std::move(owner);
    return c;
}

// The camera is referred to by id only, so the events match the session's copy of it as well as
// the local one. Sorting after each insertion lets tests add events in any order, as the strip
// test does with a scan earlier than its recordings.
void record(SessionDoc& doc, const Camera& c, double from, std::optional<double> to) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStart, from, c.id));
    // Without a stop time the recording stays open, which the live presenters show as rolling and
    // the strip draws up to now.
    if (to) doc.events.push_back(SyncEvent::create(SyncEvent::Kind::recStop, *to, c.id));
    sortEvents(doc.events);
}

// The scanned timecode is the same for each call, so tests may rely on the number of scans and on
// their time, not on the value read.
void scan(SessionDoc& doc, const Camera& c, double at) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::tcScan, at, c.id, std::string("09:41:10:00")));
    sortEvents(doc.events);
}

// A marker belongs to the whole session, hence no camera id.
void mark(SessionDoc& doc, double at) {
    doc.events.push_back(SyncEvent::create(SyncEvent::Kind::marker, at, std::nullopt, std::nullopt, std::string("MARK")));
    sortEvents(doc.events);
}

// A clip without a start time becomes unplaced whatever method is passed, so callers can give {}
// for the method when they only want to reach the note argument.
PlacedClip clip(const std::string& name, std::optional<double> at, double duration,
                PlacedClip::Method method = PlacedClip::Method::timecode, std::optional<std::string> note = {}) {
    ClipFile file;
    file.url = "/cards/A/" + name;
    file.duration = duration;
    return {file, at, at ? method : PlacedClip::Method::unplaced, std::move(note)};
}

// --- Counts and plurals ---

TEST(Plural, OneTakesNoS) {
    // Zero takes the plural like two does; exactly one drops the S. The S goes at the end of the
    // whole phrase, so "TIMECODE SCAN" needs no special handling.
    struct Case { int64_t count; const char* word; const char* expected; };
    for (const Case& c : {Case{0, "LOG", "0 LOGS"}, Case{1, "LOG", "1 LOG"}, Case{2, "LOG", "2 LOGS"},
                          Case{1, "TIMECODE SCAN", "1 TIMECODE SCAN"}, Case{12, "DEVICE", "12 DEVICES"}})
        EXPECT_EQ(counted(c.count, c.word), c.expected);
    EXPECT_EQ(logCountLine(1), "SESSION / 1 LOG");
    EXPECT_EQ(logCountLine(0), "SESSION / 0 LOGS");
    EXPECT_EQ(logCountLine(2), "SESSION / 2 LOGS");
}

// Every "N OF M" the window shows: the word agrees with the whole, as one says it.
TEST(Plural, PartOfAWholeAgreesWithTheWhole) {
    // The telling rows are those where part and whole differ in number: 0 of 1 stays "CLIP"
    // although zero alone would be plural, and 1 of 2 becomes "CLIPS" although one alone would be
    // singular.
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {countedOf(0, 1, "CLIP"), "0 OF 1 CLIP"},
        {countedOf(3, 12, "CLIP"), "3 OF 12 CLIPS"},
        {hearingText({0, 1}), "0 OF 1 CLIP HEARD"},
        {hearingText({1, 1}), "1 OF 1 CLIP HEARD"},
        {hearingText({3, 12}), "3 OF 12 CLIPS HEARD"},
        {progressText({0, 1}), "0 OF 1 FILE"},
        {progressText({1, 1}), "1 OF 1 FILE"},
        {progressText({2, 9}), "2 OF 9 FILES"},
        {SyncMapCount{0, 1}.text(), "0 OF 1 CLIP PLACED"},
        {SyncMapCount{1, 1}.text(), "1 OF 1 CLIP PLACED"},
        {SyncMapCount{1, 2}.text(), "1 OF 2 CLIPS PLACED"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(SessionHeader, SummaryCountsActiveCamerasAndMarkers) {
    SessionDoc doc = session();
    doc.cameras = {camera("A", Camera::Link::bluetooth), camera("B", Camera::Link::scan), camera("C", Camera::Link::wifi)};
    // A removed camera stays in the list but must not be counted: three entries give 2 DEVICES.
    doc.cameras[2].removed = true;
    mark(doc, start + 5);
    EXPECT_EQ(sessionSummaryLine("12 MAR 2025 / 09:41", doc), "12 MAR 2025 / 09:41 / 25 FPS / 2 DEVICES / 1 MARKER");
    // Leaves only the first camera, to reach the singular. The marker added earlier is still in
    // the log, so the next one makes two.
    doc.cameras.resize(1);
    mark(doc, start + 6);
    EXPECT_EQ(sessionSummaryLine("D", doc), "D / 25 FPS / 1 DEVICE / 2 MARKERS");
}

TEST(SessionHeader, SavedLineNamesFolderAndFile) {
    // Only the last folder and the file name are kept, so the line stays short however deep the
    // path is.
    EXPECT_EQ(savedLine("/home/me/Documents/Tallyhive Sessions/SHOOT 7-3 9F2C.tallyhive"),
              "LOG SAVED / Tallyhive Sessions/SHOOT 7-3 9F2C.tallyhive");
    // A file directly under the root has no folder name to show, so the whole path stands in. The
    // second slash in the expected text belongs to the path.
    EXPECT_EQ(savedLine("/a.tallyhive"), "LOG SAVED / /a.tallyhive");
    EXPECT_EQ(exportedLine("/home/me/Edits/SHOOT SYNC MAP.xml"), "SYNC MAP SAVED / Edits/SHOOT SYNC MAP.xml");
}

// --- Card subtitles ---

TEST(CardSubtitle, JoinsTheNonEmptyParts) {
    struct Case {
        Camera::Kind kind; std::string model; int64_t logged; int64_t scans; std::string owner; std::string expected;
    };
    // Zero counts and an empty owner drop out together with their separator. A sound recorder
    // shows its kind in place of the model, so "mixpre" never appears. With neither recordings nor
    // scans the warning comes first, ahead of the model.
    const Case cases[] = {
        {Camera::Kind::camera, "fx6", 4, 2, "OPERATOR 2", "FX6 / 4 LOGGED / 2 TIMECODE SCANS / OPERATOR 2"},
        {Camera::Kind::camera, "fx6", 1, 1, "", "FX6 / 1 LOGGED / 1 TIMECODE SCAN"},  // LOGGED never takes an S
        {Camera::Kind::camera, "fx6", 2, 0, "", "FX6 / 2 LOGGED"},
        {Camera::Kind::camera, "fx6", 0, 0, "OP", "NO LOG OR SCAN / FX6 / OP"},
        {Camera::Kind::camera, "", 0, 0, "", "NO LOG OR SCAN / "},
        {Camera::Kind::recorder, "mixpre", 0, 3, "SOUND", "SOUND RECORDER / 3 TIMECODE SCANS / SOUND"},
        {Camera::Kind::camera, "", 0, 1, "", "1 TIMECODE SCAN"},
    };
    for (const Case& c : cases) {
        Camera cam = camera("CAM", Camera::Link::bluetooth, c.model, c.owner);
        // Set afterwards because the helper does not take a kind.
        cam.kind = c.kind;
        EXPECT_EQ(cardSubtitle(cam, c.logged, c.scans), c.expected) << c.expected;
    }
}

TEST(CardSubtitle, LiveSubtitleNamesTheLink) {
    // The order is model, link, owner. The counts that cardSubtitle shows are absent here, and the
    // link is named instead.
    EXPECT_EQ(liveSubtitle(camera("A", Camera::Link::bluetooth, "fx6", "OP 1")), "FX6 / BLUETOOTH / OP 1");
    // With model and owner empty the link stands alone, without a leading or trailing separator.
    EXPECT_EQ(liveSubtitle(camera("A", Camera::Link::wifi, "", "")), "WI-FI");
    Camera recorder = camera("S", Camera::Link::scan, "mixpre", "");
    recorder.kind = Camera::Kind::recorder;
    // Both replacements at once: the kind takes the place of the model, and the scan link is
    // spelled out as TIMECODE SCAN.
    EXPECT_EQ(liveSubtitle(recorder), "SOUND RECORDER / TIMECODE SCAN");
}

// --- Frame rates on the welcome screen ---

TEST(RateChoice, OffersSixRatesInTheirOrder) {
    std::vector<std::string> labels;
    for (const FrameRate& rate : offeredRates()) labels.push_back(rate.label());
    // Compared as one list, so a changed order fails as well as a missing rate. The command line
    // accepts more than this: its error message for a wrong rate also names 30 and 60.
    EXPECT_EQ(labels, (std::vector<std::string>{"23.976", "24", "25", "29.97", "50", "59.94"}));
}

TEST(RateChoice, StartsAtTheStoredRateOrPal) {
    // With nothing stored the choice falls back to 25, and so it does for text that names no known
    // rate.
    EXPECT_EQ(initialRate(std::nullopt), FrameRate::pal);
    EXPECT_EQ(initialRate(std::string("50")), (FrameRate{50, false}));
    // The stored text is the label, not the nominal number: "29.97" has to come back as 30 with
    // the fractional flag set.
    EXPECT_EQ(initialRate(std::string("29.97")), (FrameRate{30, true}));
    EXPECT_EQ(initialRate(std::string("48")), FrameRate::pal);  // not a rate of FrameRate::all
    EXPECT_EQ(initialRate(std::string("")), FrameRate::pal);
    EXPECT_EQ(rateTitle(FrameRate{24, true}), "23.976 FPS");
}

// --- Sidebar steps ---

std::vector<std::string> textsOf(const std::vector<Step>& steps) {
    std::vector<std::string> out;
    for (const Step& step : steps) out.push_back(step.text);
    return out;
}

TEST(StepList, OverviewWithoutSession) {
    // The arguments after the screen are whether anything can be exported and whether this laptop
    // owns the live session.
    const std::vector<Step> steps = stepList(DeskScreen::welcome, false, false);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_EQ(steps[0].text, "01 / SET UP");
    // The first step has no gap above it. The larger gap of 28 sets a numbered heading apart from
    // the group before it, while 12 keeps a line close to its own heading.
    EXPECT_EQ(steps[0].gapAbove, 0);
    EXPECT_EQ(steps[1].gapAbove, 12);
    EXPECT_EQ(steps[2].text, "02 / SHOOT");
    EXPECT_EQ(steps[2].gapAbove, 28);
    EXPECT_EQ(steps[4].text, "03 / SYNC");
    // Without a session the list only explains the steps, so there must be nothing to press.
    for (const Step& step : steps) EXPECT_NE(step.kind, Step::Kind::button);
}

TEST(StepList, ExportOnlyWhenSomethingIsPlaced) {
    for (bool canExport : {false, true}) {
        const std::vector<Step> steps = stepList(DeskScreen::session, canExport, false);
        // Asserted rather than expected, because the checks that follow only make sense on the
        // export button. It stays in the list when nothing is placed and is merely disabled and
        // unfilled, so the steps above keep their places.
        ASSERT_EQ(steps.back().text, "EXPORT SYNC MAP");
        EXPECT_EQ(steps.back().enabled, canExport);
        EXPECT_EQ(steps.back().filled, canExport);
        EXPECT_EQ(steps.back().action, Step::Action::exportSequence);
        EXPECT_EQ(steps[2].text, "ADD ANOTHER LOG");
        EXPECT_EQ(steps[2].gapAbove, 10);
        EXPECT_EQ(steps[3].text, "SAVE SESSION LOG");
        EXPECT_EQ(steps[3].gapAbove, 8);
    }
}

TEST(StepList, TheEditorIsChosenJustAboveTheExportButton) {
    const std::vector<Step> steps = stepList(DeskScreen::session, true, false);
    // Guards the subtractions below: size() is unsigned, so size() - 3 on a shorter list would
    // wrap round to a huge index.
    ASSERT_GE(steps.size(), 3u);
    // Counted from the end, because the order there is what matters: heading, choice of editor,
    // export button.
    const Step& choice = steps[steps.size() - 2];
    EXPECT_EQ(choice.kind, Step::Kind::choice);
    EXPECT_EQ(choice.text, "FOR");
    EXPECT_EQ(choice.gapAbove, 12);
    EXPECT_EQ(steps[steps.size() - 3].text, "03 / EXPORT");
    EXPECT_EQ(steps.back().gapAbove, 8);
    // Passing true for both flags shows that the screen alone rules the choice out, not a lack of
    // placed clips.
    for (DeskScreen screen : {DeskScreen::welcome, DeskScreen::live})
        for (const Step& step : stepList(screen, true, true)) EXPECT_NE(step.kind, Step::Kind::choice);
}

TEST(ExportChoice, StartsWithTheLastFormatOrPremieres) {
    // The stored text must match a format name exactly, case included: "MLT" is not "mlt" and
    // falls back to xmeml, as do an empty text and no stored value.
    const std::pair<std::optional<std::string>, SequenceFormat> rows[] = {
        {std::nullopt, SequenceFormat::xmeml}, {"mlt", SequenceFormat::mlt}, {"otio", SequenceFormat::otio},
        {"kdenlive", SequenceFormat::kdenlive}, {"fcpxml", SequenceFormat::fcpxml}, {"ale", SequenceFormat::ale},
        {"xmeml", SequenceFormat::xmeml},      {"MLT", SequenceFormat::xmeml}, {"", SequenceFormat::xmeml},
    };
    // The stored value is added to the message so that a failing row can be told from the others.
    for (const auto& [stored, format] : rows) EXPECT_EQ(initialExportFormat(stored), format) << stored.value_or("none");
    EXPECT_EQ(exportFormatTitle(SequenceFormat::xmeml), "PREMIERE PRO");
    EXPECT_EQ(exportFormatTitle(SequenceFormat::mlt), "SHOTCUT");
    EXPECT_EQ(exportFormatTitle(SequenceFormat::kdenlive), "KDENLIVE");
    EXPECT_EQ(exportFormatTitle(SequenceFormat::fcpxml), "FINAL CUT PRO");
    EXPECT_EQ(exportFormatTitle(SequenceFormat::ale), "AVID MEDIA COMPOSER");
    EXPECT_EQ(exportFormatTitle(SequenceFormat::otio), "DAVINCI RESOLVE");
}

// The menu's line under the name promises what the export offers: every editor, none left out.
TEST(ExportChoice, TheDesktopEntryNamesEveryEditorTheExportWritesFor) {
    std::ifstream file(TALLYHIVE_DESKTOP_FILE);
    ASSERT_TRUE(file) << TALLYHIVE_DESKTOP_FILE;
    std::string comment;
    // The prefix is 8 characters long, so substr(8) is the value. Translated entries such as
    // "Comment[de]=" do not match, and if the key occurs more than once the last one counts.
    for (std::string line; std::getline(file, line);)
        if (line.starts_with("Comment=")) comment = line.substr(8);
    // Stops here when the key is missing, instead of reporting each editor as not found.
    ASSERT_FALSE(comment.empty());
    // The editor titles are in capitals while the menu text is ordinary prose, so the prose is
    // raised before searching.
    const auto upper = [](std::string text) {
        // toupper is undefined for negative values other than EOF, and a byte of a UTF-8 character
        // can be negative in a plain char, hence the cast to unsigned char first.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    for (SequenceFormat format : kSequenceFormats) {
        // A title may name several editors, "A, B".
        std::string editors = exportFormatTitle(format) + ",";
        // The comma appended above ends the last name too, so one loop handles single and joined
        // titles. With "A, B," the first pass cuts "A" at 0, the second starts at 2 and cuts " B",
        // and the third finds no comma and ends.
        for (size_t at = 0, comma; (comma = editors.find(',', at)) != std::string::npos; at = comma + 1) {
            std::string editor = editors.substr(at, comma - at);
            // Drops the space that follows a comma in a joined title; otherwise " B" would be
            // searched with its space.
            editor.erase(0, editor.find_first_not_of(' '));
            EXPECT_NE(upper(comment).find(editor), std::string::npos) << editor << " in: " << comment;
        }
    }
}

TEST(StepList, LiveEndButtonFitsTheOwner) {
    // The two lists differ only in the ownership flag. The end button sits at index 4 in both, but
    // its words tell the owner that everyone is affected and a guest that only the watching stops.
    const std::vector<Step> owner = stepList(DeskScreen::live, false, true);
    const std::vector<Step> guest = stepList(DeskScreen::live, false, false);
    EXPECT_EQ(owner[0].kind, Step::Kind::liveTitle);
    EXPECT_EQ(owner[0].text, "LIVE / SESSION RUNNING");
    EXPECT_EQ(owner[2].text, "MARK");
    EXPECT_EQ(owner[2].gapAbove, 14);
    EXPECT_EQ(owner[4].text, "END SESSION FOR EVERYONE");
    EXPECT_EQ(guest[4].text, "STOP WATCHING");
    EXPECT_TRUE(guest[4].filled);
    EXPECT_EQ(guest[4].action, Step::Action::confirmEnd);
    // The last step is a plain hint about what to do after the shoot, not a button.
    EXPECT_EQ(textsOf(owner).back(), "Then point each camera at its card folder and export for Premiere.");
}

TEST(DeskScreenChoice, FollowsDocAndLive) {
    EXPECT_EQ(deskScreen(false, false), DeskScreen::welcome);
    // Without a session document the welcome screen wins, even if the live flag is set.
    EXPECT_EQ(deskScreen(false, true), DeskScreen::welcome);
    EXPECT_EQ(deskScreen(true, false), DeskScreen::session);
    EXPECT_EQ(deskScreen(true, true), DeskScreen::live);
}

// --- Sync map count and clip rows ---

TEST(SyncMapCount, HiddenWithoutClipsOrangeWhileAnyIsUnplaced) {
    const Camera a = camera("A", Camera::Link::bluetooth);
    // No cameras and a camera with no clips must look the same: there is nothing to count, so no
    // count is shown.
    EXPECT_FALSE(syncMapCount({}).shown());
    EXPECT_FALSE(syncMapCount({CameraPlan{a, {}}}).shown());
    const SyncMapCount none = syncMapCount({CameraPlan{a, {clip("1", {}, 1), clip("2", {}, 1), clip("3", {}, 1)}}});
    EXPECT_TRUE(none.shown());
    EXPECT_EQ(none.text(), "0 OF 3 CLIPS PLACED");
    // Orange marks unfinished work; the tone falls back to secondary once the placed count reaches
    // the total.
    EXPECT_EQ(none.tone(), Tone::orange);
    // The count runs over all cameras together: one clip from the first plan and two from the
    // second give 3 OF 3.
    const SyncMapCount all =
        syncMapCount({CameraPlan{a, {clip("1", start, 1)}}, CameraPlan{a, {clip("2", start, 1), clip("3", start, 2)}}});
    EXPECT_EQ(all.text(), "3 OF 3 CLIPS PLACED");
    EXPECT_EQ(all.tone(), Tone::secondary);
}

TEST(ClipRow, PlacedShowsTimeOfDayAndMethodUnplacedItsNote) {
    // The labels carry the session's rate and zone, here 25 frames per second and UTC.
    const FrameLabels labels(session(), {});
    const ClipRow placed = clipRow(clip("C0001.MP4", start + 65.5, 3725, PlacedClip::Method::learned), labels);
    EXPECT_EQ(placed.name, "C0001.MP4");
    EXPECT_EQ(placed.start, "09:42:05:13") << "12.5 frames into the second: the export puts it on frame 13";
    // 4.12 s is 103 frames, that is 4 full seconds and frame 3. Doubles of this size lie about
    // 0.00000024 apart, so the fraction comes out slightly under 3 frames, and cutting it off
    // would show frame 02.
    EXPECT_EQ(clipRow(clip("C0004.MP4", start + 4.12, 1), labels).start, "09:41:04:03")
        << "frame 103, though 0.12 × 25 falls short of 3 in doubles";
    // 3725 s is 1 hour, 2 minutes and 5 seconds. The hour is written without a leading zero and
    // left out below one hour, so 17 s reads 00:17.
    EXPECT_EQ(placed.length, "1:02:05");
    EXPECT_EQ(placed.note, "TIMECODE + LOG");
    EXPECT_EQ(placed.noteTone, Tone::secondary);
    // The empty method is replaced by unplaced in the helper, because there is no start time.
    const ClipRow unplaced = clipRow(clip("C0002.MP4", {}, 17, {}, "No timecode found in this file."), labels);
    // Dashes keep the shape of a timecode, so an unplaced row still lines up and cannot be
    // mistaken for midnight.
    EXPECT_EQ(unplaced.start, "--:--:--:--");
    EXPECT_EQ(unplaced.length, "00:17");
    EXPECT_EQ(unplaced.note, "No timecode found in this file.");
    EXPECT_EQ(unplaced.noteTone, Tone::orange);
    const ClipRow bare = clipRow(clip("C0003.MP4", {}, 1), labels);
    // Without a note of its own an unplaced clip still has to say something in that column.
    EXPECT_EQ(bare.note, "NOT PLACED");
    // Placed by its sound: the method, then what the sound matched.
    const ClipRow heard = clipRow(
        clip("LAV_0001.WAV", start + 3, 6, PlacedClip::Method::audio, "Its sound matches A001.WAV (SOUND)."), labels);
    EXPECT_EQ(heard.note, "AUDIO. Its sound matches A001.WAV (SOUND).");
    EXPECT_EQ(heard.noteTone, Tone::secondary);
}

TEST(ClipRow, ShowsTheSlateTheRecorderWrote) {
    const FrameLabels labels(session(), {});
    const struct {
        const char* why;
        RecorderMeta take;
        const char* slate;
    } cases[] = {
        {"nothing written", {}, ""},
        {"scene, take, circled and roll", [] {
             // A lambda called on the spot, so that the row sets just the fields it is about. The
             // note is filled in to prove that it does not reach the slate.
             RecorderMeta m;
             m.scene = "12A";
             m.take = "3";
             m.circled = true;
             m.tape = "DAY01";
             m.note = "the note stays in the reports";
             return m;
         }(),
         "SC 12A / TK 3 / CIRCLED / TAPE DAY01"},
        {"a take without a scene, not circled", [] {
             RecorderMeta m;
             m.take = "7";
             return m;
         }(),
         "TK 7"},
    };
    for (const auto& c : cases) {
        PlacedClip placed = clip("T001.WAV", start, 10, PlacedClip::Method::timecode);
        // The slate belongs to the file, not to its placement, and the helper leaves it empty.
        placed.file.recorder = c.take;
        EXPECT_EQ(clipRow(placed, labels).slate, c.slate) << c.why;
    }
}

TEST(ClipRow, UsesTheSessionsZone) {
    SessionDoc doc = session();
    // The zone is in seconds east of UTC, so 3600 moves 09:41 to 10:41 without touching the clip's
    // own time.
    doc.zone = 3600;
    EXPECT_EQ(clipRow(clip("x", start, 1), FrameLabels(doc, {})).start, "10:41:00:00");
}

// --- Session body rows ---

std::vector<SessionRow::Kind> kindsOf(const SessionBody& body) {
    std::vector<SessionRow::Kind> out;
    for (const SessionRow& row : body.rows) out.push_back(row.kind);
    return out;
}

TEST(SessionBody, CardsInCameraOrderWithWhatEachShows) {
    using K = SessionRow::Kind;
    SessionDoc doc = session();
    const Camera a = camera("A", Camera::Link::bluetooth), b = camera("B", Camera::Link::scan),
                 c = camera("C", Camera::Link::wifi), d = camera("D", Camera::Link::wifi);
    // This order decides the order of the cards. The maps below are sorted by id, which has
    // nothing to do with it.
    doc.cameras = {a, b, c, d};
    const std::map<Uuid, CameraPlan> plans{
        {a.id, CameraPlan{a, {clip("1", start, 5), clip("2", {}, 5)}, {"1 logged recording has no matching file."}}},
        {b.id, CameraPlan{b, {}}},
        {c.id, CameraPlan{c, {clip("3", start, 5)}}},  // being read again: the old plan is not shown
    };
    // The fourth camera has neither a plan nor a folder, yet must still get a card, made of a head
    // and an end only.
    const std::map<Uuid, std::filesystem::path> folders{{a.id, "/cards/A"}, {b.id, "/cards/B"}, {c.id, "/cards/C"}};
    // The last two arguments are the cameras whose folders are being read and how far each has
    // got. The third camera is in both, so its card shows one progress row in place of the clip
    // its plan holds.
    const SessionBody body = sessionBody(doc, plans, folders, {c.id}, {{c.id, FolderProgress{3, 40}}});

    // The indices used below follow from this list: the sync map takes rows 0 and 1, card A rows 2
    // to 7, B rows 8 to 11, C rows 12 to 15 and D rows 16 and 17.
    EXPECT_EQ(kindsOf(body), (std::vector<K>{K::syncMapHead, K::chart,                                     //
                                             K::cardHead, K::folder, K::warning, K::clip, K::clip, K::cardEnd,  // A
                                             K::cardHead, K::folder, K::noFiles, K::cardEnd,                // B
                                             K::cardHead, K::folder, K::reading, K::cardEnd,                // C
                                             K::cardHead, K::cardEnd}));                                    // D
    EXPECT_EQ(body.rows[0].gapAbove, 32);
    EXPECT_EQ(body.rows[1].gapAbove, 18);
    EXPECT_EQ(body.rows[2].gapAbove, 18);
    EXPECT_EQ(body.rows[5].gapAbove, 10);  // the first clip row
    EXPECT_EQ(body.rows[6].gapAbove, 0);   // clip rows stack without spacing
    EXPECT_EQ(body.rows[4].text, "1 logged recording has no matching file.");
    EXPECT_EQ(body.rows[14].text, "3 OF 40 FILES");
    EXPECT_EQ(body.rows[5].clip.start, "09:41:00:00");
    // Asserted because the lines below index up to cards[3].
    ASSERT_EQ(body.cards.size(), 4u);
    EXPECT_EQ(body.cards[3].subtitle, "NO LOG OR SCAN / FX6");
    EXPECT_FALSE(body.cards[3].hasFolder);
    EXPECT_TRUE(body.cards[2].reading);
}

TEST(SessionBody, NoSyncMapBlockWithoutClipsAndFirstCardAtThePadding) {
    SessionDoc doc = session();
    const Camera a = camera("A", Camera::Link::bluetooth);
    doc.cameras = {a};
    const SessionBody body = sessionBody(doc, {{a.id, CameraPlan{a, {}}}}, {{a.id, "/x"}}, {}, {});
    ASSERT_FALSE(body.rows.empty());
    EXPECT_EQ(body.rows[0].kind, SessionRow::Kind::cardHead);
    // The 32 belongs to whichever row comes first. Here that is a card head, which gets 18 when
    // the sync map block stands above it.
    EXPECT_EQ(body.rows[0].gapAbove, 32);
    // A total of zero means nothing is known yet, so the text is empty rather than "0 OF 0 FILES".
    EXPECT_EQ(progressText({0, 0}), "");
}

TEST(SessionBody, FilesThatCouldNotBeReadAreAWarningOfTheirCard) {
    using K = SessionRow::Kind;
    SessionDoc doc = session();
    const Camera a = camera("A", Camera::Link::bluetooth), b = camera("B", Camera::Link::scan);
    const Camera c = camera("C", Camera::Link::scan);
    doc.cameras = {a, b, c};
    const std::map<Uuid, CameraPlan> plans{{a.id, CameraPlan{a, {clip("1", start, 5)}}}, {b.id, CameraPlan{b, {}}},
                                           {c.id, CameraPlan{c, {}}}};
    const std::map<Uuid, std::filesystem::path> folders{{a.id, "/cards/A"}, {b.id, "/cards/B"}, {c.id, "/cards/C"}};
    // Each entry holds files first and folders second. The three cards cover files only, both
    // together, and the card's own folder.
    const std::map<Uuid, UnreadablePaths> unreadable{{a.id, {{"/cards/A/A002.MOV", "/cards/A/sub/A003.WAV"}, {}}},
                                                     {b.id, {{"/cards/B/B001.MP4"}, {"/cards/B/PRIVATE"}}},
                                                     {c.id, {{}, {"/cards/C"}}}};
    const SessionBody body = sessionBody(doc, plans, folders, {}, {}, unreadable);
    // The warning takes the place of the "no files" row for B and C, since it is not known that
    // they are empty. A keeps the clip that could be read, below its warning.
    EXPECT_EQ(kindsOf(body), (std::vector<K>{K::syncMapHead, K::chart,                              //
                                             K::cardHead, K::folder, K::warning, K::clip, K::cardEnd,  // A
                                             K::cardHead, K::folder, K::warning, K::cardEnd,           // B: files, none read
                                             K::cardHead, K::folder, K::warning, K::cardEnd}))         // C: not listed
        << "a card whose files or folders could not be read is not said to have none";
    // Only the file name is shown, so a file in a subfolder reads A003.WAV without "sub/".
    EXPECT_EQ(body.rows[4].text, "2 files could not be read: A002.MOV, A003.WAV.");
    // Files and folders share one row, each with its own sentence and its own singular or plural.
    EXPECT_EQ(body.rows[9].text, "1 file could not be read: B001.MP4. 1 folder could not be read: PRIVATE.");
    EXPECT_EQ(body.rows[13].text, "1 folder could not be read: C.");
}

TEST(SessionBody, ACameraWhoseSoundIsBeingHeardSaysHowFarAndKeepsItsClips) {
    using K = SessionRow::Kind;
    SessionDoc doc = session();
    const Camera a = camera("A", Camera::Link::bluetooth), b = camera("B", Camera::Link::scan);
    doc.cameras = {a, b};
    const std::map<Uuid, CameraPlan> plans{{a.id, CameraPlan{a, {clip("1", start, 5)}}},
                                           {b.id, CameraPlan{b, {clip("2", start, 5)}}}};
    // The last argument is how far the sound matching has got per camera. Unlike a folder being
    // read, it leaves the clips visible and only adds a row above them. No folders are passed, so
    // the cards have no folder row.
    const SessionBody body = sessionBody(doc, plans, {}, {}, {}, {}, {{b.id, FolderProgress{3, 12}}});
    EXPECT_EQ(kindsOf(body), (std::vector<K>{K::syncMapHead, K::chart,                  //
                                             K::cardHead, K::clip, K::cardEnd,           // A: heard already
                                             K::cardHead, K::listening, K::clip, K::cardEnd}));  // B
    EXPECT_EQ(body.rows[6].text, "3 OF 12 CLIPS HEARD");
}

TEST(SessionBody, PlansOfRemovedCamerasAreNotShown) {
    SessionDoc doc = session();
    Camera gone = camera("GONE", Camera::Link::bluetooth);
    gone.removed = true;
    doc.cameras = {gone};
    // The plan holds a placed clip on purpose: it must bring back neither the card nor the sync
    // map block with its chart.
    const SessionBody body = sessionBody(doc, {{gone.id, CameraPlan{gone, {clip("1", start, 5)}}}}, {}, {}, {});
    EXPECT_TRUE(body.rows.empty());
    EXPECT_TRUE(body.cards.empty());
}

// --- Live header and rows ---

TEST(LiveHeader, CountsDevicesPhonesAndRollingCameras) {
    SessionDoc doc = session();
    // After the log come the current time, the number of linked phones and whether the clock is
    // synced. Zero phones still take the plural.
    EXPECT_EQ(liveHeader(doc, start + 65, 0, false).summary, "25 FPS / 0 DEVICES / 0 PHONES LINKED / CLOCK LAPTOP TIME");
    const Camera a = camera("A", Camera::Link::bluetooth), b = camera("B", Camera::Link::bluetooth);
    doc.cameras = {a, b};
    LiveHeader header = liveHeader(doc, start + 65, 1, true);
    EXPECT_EQ(header.summary, "25 FPS / 2 DEVICES / 1 PHONE LINKED / CLOCK SYNCED");
    // Now is 65 s after the start, which gives both the running time of 01:05 and the time of day
    // 09:42:05.
    EXPECT_EQ(header.status, "RUNNING 01:05");
    EXPECT_EQ(header.statusTone, Tone::secondary);
    EXPECT_EQ(header.timecode, "09:42:05:00");
    // An open recording turns the status from the running time into a count of rolling cameras, in
    // red.
    record(doc, a, start + 10, std::nullopt);
    header = liveHeader(doc, start + 65, 1, true);
    EXPECT_EQ(header.status, "1 ROLLING");
    EXPECT_EQ(header.statusTone, Tone::recRed);
    record(doc, b, start + 20, std::nullopt);
    EXPECT_EQ(liveHeader(doc, start + 65, 2, true).status, "2 ROLLING");
}

TEST(LiveCameraRow, ClipCountAndStatusColour) {
    SessionDoc doc = session();
    const Camera bt = camera("BT", Camera::Link::bluetooth), wifi = camera("WIFI", Camera::Link::wifi),
                 logged = camera("SCAN", Camera::Link::scan);
    doc.cameras = {bt, wifi, logged};
    // One finished recording and one scan, to show further down that a scan does not count as a
    // clip.
    record(doc, logged, start + 1, start + 2);
    scan(doc, logged, start + 3);

    const LiveCameraRow btRow = liveCameraRow(doc, bt, start + 10);
    // Zero and unknown are kept apart: a Bluetooth camera with no recordings shows 0 CLIPS, while
    // a Wi-Fi camera shows an empty text and asks for a scan instead.
    EXPECT_EQ(btRow.clipCount, "0 CLIPS");  // a Bluetooth camera with none
    EXPECT_EQ(btRow.status, "STANDBY");
    EXPECT_EQ(btRow.statusTone, Tone::ink);
    const LiveCameraRow wifiRow = liveCameraRow(doc, wifi, start + 10);
    EXPECT_EQ(wifiRow.clipCount, "");  // a Wi-Fi camera with none shows no count
    EXPECT_EQ(wifiRow.status, "SCAN NEEDED");
    EXPECT_EQ(wifiRow.statusTone, Tone::orange);
    EXPECT_EQ(liveCameraRow(doc, logged, start + 10).clipCount, "1 CLIP");

    record(doc, bt, start + 5, std::nullopt);
    const LiveCameraRow rolling = liveCameraRow(doc, bt, start + 10);
    EXPECT_TRUE(rolling.rolling);
    // The time is that of the recording, from start + 5 to now at start + 10, not that of the
    // session.
    EXPECT_EQ(rolling.status, "ROLLING 00:05");
    EXPECT_EQ(rolling.statusTone, Tone::recRed);
    // The recording still under way already counts as a clip.
    EXPECT_EQ(rolling.clipCount, "1 CLIP");
}

// --- Recording strip ---

TEST(RecordingStrip, FirstMinuteSpansSixtySeconds) {
    SessionDoc doc = session();
    const Camera a = camera("A", Camera::Link::bluetooth);
    doc.cameras = {a};
    record(doc, a, start, start + 15);
    // Now is only 30 s into the session, but the strip never spans less than a minute, so early
    // recordings do not fill it and then shrink.
    const RecordingStrip strip(doc, a.id, start + 30);
    EXPECT_EQ(strip.span, 60);
    const auto shapes = strip.shapes(600);
    ASSERT_EQ(shapes.size(), 1u);
    // 15 s of 60 s on a width of 600 is 150, starting at the left edge.
    EXPECT_EQ(shapes[0], (RecordingStrip::Shape{RecordingStrip::Shape::Fill::finished, 0, 150}));
}

TEST(RecordingStrip, LaterSpansTheWholeSessionAndOpenRecordingsRunToNow) {
    SessionDoc doc = session();
    const Camera a = camera("A", Camera::Link::bluetooth);
    doc.cameras = {a};
    record(doc, a, start + 100, start + 100.01);  // shorter than the strip's resolution
    record(doc, a, start + 150, std::nullopt);
    scan(doc, a, start + 50);
    mark(doc, start + 300);  // after now: clamped to the right edge
    const RecordingStrip strip(doc, a.id, start + 200);
    // Past the first minute the span is the session's age. The later marker does not stretch it.
    EXPECT_EQ(strip.span, 200);
    const auto shapes = strip.shapes(400);
    using F = RecordingStrip::Shape::Fill;
    ASSERT_EQ(shapes.size(), 4u);
    // 100 s of 200 s on a width of 400 starts at 200. The recording lasts 0.01 s, which would be
    // 0.02 wide, so it is widened to 2 to stay visible.
    EXPECT_EQ(shapes[0], (RecordingStrip::Shape{F::finished, 200, 2}));
    // Starts at 150 / 200 × 400 = 300 and runs to the right edge, because it has no stop.
    EXPECT_EQ(shapes[1], (RecordingStrip::Shape{F::open, 300, 100}));
    // The shapes are grouped by kind, not by time: the scan at 100 comes after recordings that lie
    // further right.
    EXPECT_EQ(shapes[2], (RecordingStrip::Shape{F::scan, 100, 1.5}));
    EXPECT_EQ(shapes[3], (RecordingStrip::Shape{F::marker, 400, 1}));
}

TEST(RecordingStrip, TimesOutsideTheSessionAreClamped) {
    // Only origin and span matter for a position, so the strip is filled by hand without a
    // session.
    RecordingStrip strip;
    strip.origin = 1000;
    strip.span = 100;
    EXPECT_EQ(strip.position(900, 50), 0);
    // 50 of 100 s on a width of 50 is 25. Times before the origin or beyond the span stop at the
    // edges.
    EXPECT_EQ(strip.position(1050, 50), 25);
    EXPECT_EQ(strip.position(5000, 50), 50);
    // NaN fails each ordering comparison, so clamping by comparison alone could let it through to
    // the drawing. It has to come out as 0.
    EXPECT_EQ(strip.position(std::nan(""), 50), 0);
}

// --- Dialogs ---

TEST(DialogTexts, ImportReportJoinsLinesWithBlankLines) {
    const AlertText alert = importReportAlert({"CAM A: 2 new recordings.", "CAM B: nothing new."});
    EXPECT_EQ(alert.title, "Log combined");
    // The closing sentence is added by the function and set off by a blank line like the report
    // lines.
    EXPECT_EQ(alert.message, "CAM A: 2 new recordings.\n\nCAM B: nothing new.\n\nNothing was replaced.");
    EXPECT_EQ(alert.confirm, "OK");
}

TEST(DialogTexts, EndConfirmationForOwnerAndGuest) {
    EXPECT_EQ(endConfirmation(true).title, "End the session for everyone?");
    EXPECT_EQ(endConfirmation(true).confirm, "End for everyone");
    EXPECT_EQ(endConfirmation(false).title, "Stop watching this session?");
    EXPECT_EQ(endConfirmation(false).message, "Only this laptop stops. The session carries on for everyone else.");
    EXPECT_EQ(endConfirmation(false).confirm, "Stop watching");
    // Closing the window asks before a live session dies with it.
    const AlertText hosting = quitWhileLive(true);
    EXPECT_EQ(hosting.title, "End the live session for everyone?");
    EXPECT_EQ(hosting.confirm, "Keep hosting");
    EXPECT_EQ(hosting.other, "Quit");
    const AlertText watching = quitWhileLive(false);
    EXPECT_EQ(watching.confirm, "Keep watching");
    EXPECT_EQ(watching.other, "Quit");
}

// --- Discovery ---

TEST(DiscoveryNotice, NamesTheMissingServiceAndTheCommandThatStartsIt) {
    // No value means that there is nothing to show.
    EXPECT_FALSE(discoveryNotice(Discovery::available).has_value());
    // Only the cause and the command are looked for, so the rest of the sentence can be reworded
    // freely. Without a system bus the command has to start dbus as well as the daemon.
    const struct {
        Discovery discovery;
        const char* names;
        const char* fix;
    } cases[] = {
        {Discovery::noAvahi, "Avahi daemon is not running", "systemctl enable --now avahi-daemon"},
        {Discovery::noSystemBus, "no system message bus", "systemctl start dbus avahi-daemon"},
    };
    for (const auto& c : cases) {
        const auto notice = discoveryNotice(c.discovery);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->title, "PHONES CANNOT FIND THIS LAPTOP");
        EXPECT_NE(notice->text.find(c.names), std::string::npos) << notice->text;
        EXPECT_NE(notice->text.find(c.fix), std::string::npos) << notice->text;
    }
}

TEST(PhonePageNotice, SaysThePageIsNotServedWhyAndHowToMendIt) {
    // A default-constructed trouble stands for none, so no notice comes back.
    EXPECT_FALSE(phonePageNotice(PhonePageTrouble{}).has_value());
    // Each row lists fragments that must all occur. For a port these are its number joined to the
    // reason, and the setting to change.
    const struct {
        PhonePageTrouble trouble;
        std::vector<const char*> says;
    } cases[] = {
        {{PhonePageTrouble::Kind::port, 8443, "The bound address is already in use"},
         {"port 8443: The bound address is already in use", "phonePage.port", "Tallyhive Desk.conf"}},
        {{PhonePageTrouble::Kind::port, 443, "The address is protected"},
         {"port 443: The address is protected", "phonePage.port"}},
        // The system gave no words: still a sentence, never an empty reason.
        {{PhonePageTrouble::Kind::port, 9000, ""}, {"port 9000: the system refused it", "phonePage.port"}},
        {{PhonePageTrouble::Kind::certificate, 0, ""}, {"certificate", "~/.config/Tallyhive"}},
    };
    for (const auto& c : cases) {
        const auto notice = phonePageNotice(c.trouble);
        ASSERT_TRUE(notice.has_value());
        EXPECT_EQ(notice->title, "PHONES CANNOT LOAD THE PHONE PAGE");
        for (const char* part : c.says) EXPECT_NE(notice->text.find(part), std::string::npos) << part << " in: " << notice->text;
    }
}

TEST(SessionClockNotice, SaysNearbyPhonesCannotTakeTheClockWhyAndWhatToDo) {
    // An empty reason means that the clock is being served. This differs from the phone page,
    // where a port trouble with an empty reason still gives a notice.
    EXPECT_FALSE(sessionClockNotice("").has_value());
    const auto notice = sessionClockNotice("Too many open files");
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, "PHONES CANNOT TAKE THIS LAPTOP'S CLOCK");
    // The system's own words stand in brackets, followed by what goes wrong, what still works and
    // what to do.
    for (const char* part : {"(Too many open files)", "may not line up", "phone page are not affected", "ulimit -n",
                             "start the session again"})
        EXPECT_NE(notice->text.find(part), std::string::npos) << part << " in: " << notice->text;
}

TEST(AutosaveNotice, SaysTheSessionIsNotSavedWhyAndWhatToDo) {
    // No error gives no notice, even though the folder is passed either way.
    EXPECT_FALSE(autosaveNotice(std::nullopt, "/home/me/Documents/Tallyhive Sessions").has_value());
    const auto notice = autosaveNotice("No space left on device", "/home/me/Documents/Tallyhive Sessions");
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->title, "THE SESSION IS NOT BEING SAVED");
    for (const char* part : {"/home/me/Documents/Tallyhive Sessions", "(No space left on device)", "only in memory",
                             "keeps trying", "Free space", "keep their phones' logs"})
        EXPECT_NE(notice->text.find(part), std::string::npos) << part << " in: " << notice->text;
    // This is the text for the last save, when there are no further tries, so it points to the
    // phones' logs and the merge command instead of saying that it keeps trying.
    const std::string last = finalSaveFailureText("No space left on device", "/media/card");
    for (const char* part : {"/media/card", "(No space left on device)", "Collect every phone's log", "tallyhive merge"})
        EXPECT_NE(last.find(part), std::string::npos) << part << " in: " << last;
}

// --- The command line ---

TEST(DeskArguments, ReadsWhatALaunchAsksFor) {
    using Action = DeskArguments::Action;
    using Unknown = DeskArguments::Unknown;
    // The words leave out the program's name, so an empty list is a plain launch. With
    // leftToTheToolkit an unknown option is passed over, but its value cannot be recognised as
    // one: in "-style fusion" the word fusion ends up among the files.
    const struct {
        std::vector<std::string> words;
        Unknown unknown;
        Action action;
        std::string name;
        FrameRate fps;
        std::optional<uint16_t> port;
        std::optional<std::string> resume;
        std::vector<std::string> files;
        const char* why;
    } cases[] = {
        {{}, Unknown::refused, Action::window, "", FrameRate::pal, {}, {}, {}, "nothing: the window"},
        {{"A.tallyhive", "B.tallyhive"}, Unknown::refused, Action::window, "", FrameRate::pal, {}, {}, {"A.tallyhive", "B.tallyhive"},
         "logs for the window, in order"},
        {{"--", "--odd.tallyhive"}, Unknown::refused, Action::window, "", FrameRate::pal, {}, {}, {"--odd.tallyhive"},
         "after -- every word is a file"},
        {{"-style", "fusion", "A.tallyhive"}, Unknown::leftToTheToolkit, Action::window, "", FrameRate::pal, {}, {},
         {"fusion", "A.tallyhive"}, "the toolkit's options pass before it has taken them"},
        {{"--host", "DAY 1"}, Unknown::refused, Action::host, "DAY 1", FrameRate::pal, {}, {}, {}, "a new session at 25"},
        {{"--fps", "59.94", "--host=DAY 2", "--port=8444"}, Unknown::refused, Action::host, "DAY 2", FrameRate{60, true}, 8444, {}, {},
         "options in any order, values after ="},
        {{"--host", "--resume", "DAY 1 6F1C.tallyhive"}, Unknown::refused, Action::host, "", FrameRate::pal, {},
         "DAY 1 6F1C.tallyhive", {}, "a resumed session needs no name"},
        {{"--host", "DAY 1", "--resume", "x.tallyhive", "--port", "9000"}, Unknown::refused, Action::host, "DAY 1", FrameRate::pal,
         9000, "x.tallyhive", {}, "a name beside --resume is allowed"},
        {{"--host", "--help"}, Unknown::refused, Action::help, "", FrameRate::pal, {}, {}, {}, "help, not a session named --help"},
        {{"--host", "DAY 1", "--bogus", "-h"}, Unknown::refused, Action::help, "", FrameRate::pal, {}, {}, {}, "help before any error"},
        {{"A.tallyhive", "--version"}, Unknown::refused, Action::version, "", FrameRate::pal, {}, {}, {}, "version anywhere"},
        {{"--", "--help"}, Unknown::refused, Action::window, "", FrameRate::pal, {}, {}, {"--help"}, "a file named --help"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const std::optional<DeskArguments> read = DeskArguments::parse(c.words, c.unknown, problem);
        ASSERT_TRUE(read.has_value()) << c.why << ": " << problem;
        EXPECT_EQ(read->action, c.action) << c.why;
        // For help and version nothing else is acted on, so the remaining fields are not compared.
        // This also lets the row with --bogus pass, since help is answered before the error.
        if (c.action != Action::host && c.action != Action::window) continue;
        EXPECT_EQ(read->name, c.name) << c.why;
        EXPECT_EQ(read->fps, c.fps) << c.why;
        EXPECT_EQ(read->port, c.port) << c.why;
        EXPECT_EQ(read->resume, c.resume) << c.why;
        EXPECT_EQ(read->files, c.files) << c.why;
    }
}

TEST(DeskArguments, RefusesWhatItCannotUseInOneSentence) {
    // A value given as a separate word may not start with a dash: "--host --port 9000" lacks a
    // name and "--port -1" lacks a value. After "=" the text is taken as the value, so "--host=-X"
    // gets a message about the name itself. A name of blanks counts as none. When hosting, an
    // unknown option is refused even under leftToTheToolkit.
    const struct {
        std::vector<std::string> words;
        DeskArguments::Unknown unknown;
        const char* problem;
    } cases[] = {
        {{"--host"}, DeskArguments::Unknown::refused, "--host needs a session name: --host NAME, or --host --resume LOG to carry one on."},
        {{"--host", "  "}, DeskArguments::Unknown::refused, "--host needs a session name: --host NAME, or --host --resume LOG to carry one on."},
        {{"--host", "--port", "9000"}, DeskArguments::Unknown::refused, "--host needs a session name: --host NAME, or --host --resume LOG to carry one on."},
        {{"--host=-X"}, DeskArguments::Unknown::refused, "a session name cannot start with \"-\" (-X)."},
        {{"--host", "A", "--fps", "26"}, DeskArguments::Unknown::refused,
         "no frame rate \"26\"; give 23.976, 24, 25, 29.97, 30, 50, 59.94 or 60."},
        {{"--host", "A", "--port", "0"}, DeskArguments::Unknown::refused, "no port \"0\"; give a number from 1 to 65535."},
        {{"--host", "A", "--port", "80x"}, DeskArguments::Unknown::refused, "no port \"80x\"; give a number from 1 to 65535."},
        {{"--host", "A", "--port", "-1"}, DeskArguments::Unknown::refused, "--port needs a value."},
        {{"--host", "A", "--resume"}, DeskArguments::Unknown::refused, "--resume needs a value."},
        {{"--host", "A", "--host", "B"}, DeskArguments::Unknown::refused, "--host is given twice."},
        {{"--host", "A", "-style", "x"}, DeskArguments::Unknown::leftToTheToolkit, "unknown option -style."},
        {{"--host", "A", "B.tallyhive"}, DeskArguments::Unknown::refused,
         "--host opens no session logs (B.tallyhive); to carry a session on: --resume LOG."},
        {{"--host", "--resume", "B.tallyhive", "--fps", "30"}, DeskArguments::Unknown::refused,
         "--fps is for a new session; a resumed one keeps its own rate."},
        {{"--port", "9000", "A.tallyhive"}, DeskArguments::Unknown::leftToTheToolkit, "--port is for hosting a session: give it with --host."},
        {{"--bogus"}, DeskArguments::Unknown::refused, "unknown option --bogus."},
    };
    for (const auto& c : cases) {
        std::string problem;
        EXPECT_FALSE(DeskArguments::parse(c.words, c.unknown, problem).has_value()) << c.problem;
        // Compared in full, because the sentence is what the user reads.
        EXPECT_EQ(problem, c.problem);
    }
    // The parser's sentence carries no program name or line break; both are added here, with the
    // hint to --help.
    EXPECT_EQ(deskUsageError("unknown option --bogus."),
              "tallyhive-desk: unknown option --bogus.\nRun 'tallyhive-desk --help' to see how to use it.\n");
}

}  // namespace
}  // namespace tallyhive

namespace tallyhive {
namespace {

// What the laptop says while it waits for the phones' final logs, and of those that did not come:
// whom, how much came so far, the bound, how to stop, and what to collect from which kind of phone.
TEST(FinalLogNotice, SaysWhomItWaitsForAndWhatToCollect) {
    // The fields are the name, whether the phone uses the phone page rather than the app, the
    // bytes received so far, and whether its log has been given up. They are set by position, so a
    // new field in the middle would shift them.
    const FinalLogPhone anna{"ANNA", false, 1'234'567, false};
    const FinalLogPhone zed{"ZED", true, 0, false};
    const FinalLogPhone gone{"MIA", true, 10, true};
    // The phone already given up is left out. Bytes are mentioned only once some have arrived, so
    // ZED has no brackets. The bound is in seconds: 600 reads as 10 minutes, 45 stays in seconds.
    EXPECT_EQ(finalLogsWaitingLine({anna, zed, gone}, 600),
              "Waiting for the final logs of ANNA (1.2 MB so far) and ZED, for as long as they still arrive "
              "(at most 10 minutes). Press Ctrl-C again to stop waiting.");
    EXPECT_EQ(finalLogsWaitingLine({zed}, 45),
              "Waiting for the final log of ZED, for as long as it still arrives (at most 45 seconds). Press Ctrl-C "
              "again to stop waiting.");
    EXPECT_EQ(finalLogsWaitingLine({gone}, 600), "") << "nobody left to wait for";

    const AlertText waiting = finalLogsWaiting({anna, zed}, 600);
    EXPECT_EQ(waiting.title, "WAITING FOR THE PHONES' LOGS");
    EXPECT_EQ(waiting.confirm, "STOP WAITING");
    EXPECT_NE(waiting.message.find("ANNA (1.2 MB so far) and ZED are in"), std::string::npos) << waiting.message;
    // An empty alert means that there is nobody to wait for and no dialog to show, matching the
    // empty line above.
    EXPECT_EQ(finalLogsWaiting({gone}, 600), AlertText{});

    // The advice depends on the kind of phone: a phone page user is sent to DOWNLOAD LOG, an app
    // user to the log the app keeps.
    EXPECT_EQ(missingFinalLogText(gone),
              "The final log of MIA did not arrive, so this laptop's log may miss its last events. Collect it from that "
              "phone: DOWNLOAD LOG on its phone page saves it. Then combine it with this session's log.");
    EXPECT_NE(missingFinalLogText(FinalLogPhone{"ANNA", false, 0, true}).find("the log its Tallyhive app keeps"),
              std::string::npos);
    // One still awaited, one missing with a name and one missing without: only the last two may be
    // reported, a blank line apart, and the nameless one is called PHONE.
    const AlertText missing = finalLogsMissing({anna, gone, FinalLogPhone{"", false, 0, true}});
    EXPECT_EQ(missing.title, "FINAL LOGS ARE MISSING");
    EXPECT_EQ(missing.confirm, "QUIT");
    EXPECT_NE(missing.message.find("MIA did not arrive"), std::string::npos);
    EXPECT_NE(missing.message.find("\n\nThe final log of PHONE did not arrive"), std::string::npos) << "an unnamed phone";
    EXPECT_EQ(finalLogsMissing({anna}), AlertText{}) << "still awaited is not missing";

    struct Bytes {
        int64_t bytes;
        const char* text;
    };
    // The units are decimal. Below 1000 the bytes are written out, kilobytes are rounded to whole
    // numbers, so 1499 gives 1 KB, and megabytes keep one decimal even when it is zero.
    for (const Bytes& b : {Bytes{1, "1 byte"}, Bytes{999, "999 bytes"}, Bytes{1'499, "1 KB"}, Bytes{640'000, "640 KB"},
                           Bytes{40'000'000, "40.0 MB"}})
        EXPECT_EQ(byteCount(b.bytes), b.text);
}

}  // namespace
}  // namespace tallyhive
