/*
 * Runs a box-by-box QuickTime reader and a libavformat-based one over the same bytes and compares
 * their answers field by field. Inputs are files made by real writers, or one of those parsed into
 * a tree of boxes, changed, and written back to bytes. The comparison yields a set of field names
 * that must equal the set a table row expects, so a known disagreement is pinned as firmly as
 * agreement. The box reader can also decline a file, and then the public reader must return
 * libavformat's answer. Further tests feed both readers tables with huge counts, refused sound
 * descriptions, damaged files and files cut short.
 */
#include "media/quicktime_reader.h"

#include <gtest/gtest.h>

#include "box_tree.h"
#include "media/byte_source.h"
#include "media/libav_movie_reader.h"
#include "media/media_reader.h"
#include "media/read_only_file.h"
#include "media_fixtures.h"
#include "support/printers.h"

#include <bit>
#include <set>
#include <tuple>
#include <sstream>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

// Used for failure messages. It leaves out the url and the fields grouped as "defaults", so when
// one of those differs the two texts can look alike and the list of names beside them tells what
// is wrong.
std::string describe(const std::optional<ClipFile>& clip) {
    if (!clip) return "absent";
    std::ostringstream s;
    s << "duration " << clip->duration << ", frames " << clip->frames << ", rate "
      << (clip->rate ? clip->rate->label() : std::string("-")) << ", " << clip->width << "x" << clip->height << ", startTC "
      << (clip->startTC ? clip->startTC->string() : std::string("-")) << ", created "
      << (clip->created ? std::to_string(*clip->created) : std::string("-"));
    return s.str();
}

// The fields in which two answers differ: "presence" (one is absent), "duration", "frames", "rate",
// "size", "startTC", "created", or "defaults" (a field no movie sets).
std::set<std::string> differences(const std::optional<ClipFile>& ours, const std::optional<ClipFile>& libav) {
    // Two absent answers agree. Returning here for any absence also keeps the dereferences below
    // valid, so "presence" is reported alone and not together with other names.
    if (!ours || !libav) return ours.has_value() == libav.has_value() ? std::set<std::string>{} : std::set<std::string>{"presence"};
    std::set<std::string> out;
    if (ours->url != libav->url) out.insert("url");
    if (ours->duration != libav->duration) out.insert("duration");
    if (ours->frames != libav->frames) out.insert("frames");
    if (ours->rate != libav->rate) out.insert("rate");
    // Width and height share one name, so a row expecting "size" covers a difference in either or
    // in both.
    if (ours->width != libav->width || ours->height != libav->height) out.insert("size");
    if (ours->startTC != libav->startTC) out.insert("startTC");
    if (ours->created != libav->created) out.insert("created");
    if (ours->model != libav->model || ours->serial != libav->serial || ours->audioChannels != libav->audioChannels ||
        ours->slowMotion != libav->slowMotion || ours->audioOnly != libav->audioOnly ||
        ours->sampleRate != libav->sampleRate || ours->startTCSeconds != libav->startTCSeconds)
        out.insert("defaults");
    return out;
}

// A std::set iterates in sorted order, so {"size", "created"} prints as "created, size" whatever
// the order of insertion.
std::string joined(const std::set<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields) out += (out.empty() ? "" : ", ") + f;
    return out.empty() ? "nothing" : out;
}

// The box reader's answer against libavformat's: they differ in exactly `expected`, and say so
// field by field when they do not.
::testing::AssertionResult differIn(const std::optional<ClipFile>& ours, const std::optional<ClipFile>& libav,
                                    const std::set<std::string>& expected) {
    // The sets must be equal, not merely overlap: a difference a row expects but that no longer
    // occurs fails just as an unexpected one does. A row therefore has to be changed together with
    // the behaviour it records.
    std::set<std::string> found = differences(ours, libav);
    if (found == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "differs in " << joined(found) << ", expected " << joined(expected)
                                         << "\n  ours:  " << describe(ours) << "\n  libav: " << describe(libav);
}

::testing::AssertionResult sameClip(const std::optional<ClipFile>& ours, const std::optional<ClipFile>& libav) {
    // Two absent answers also pass here, so a test that needs a clip has to assert its presence
    // separately.
    return differIn(ours, libav, {});
}

// An absent `libav` is the whole of that reader's refusal, while `ours` keeps two cases apart:
// declined, which hands the file on, and not declined with an absent clip, which is a final no.
struct BothReaders {
    QuickTimeRead ours;
    std::optional<ClipFile> libav;
};

// Callers pass temporary strings, so the bytes last no longer than the statement with the call,
// while the answers are used after it. The default url ends in .mov even for variants built from
// an MP4 file.
BothReaders readBoth(std::string_view bytes, const std::string& url = "/card/variant.mov") {
    MemoryBytes source(bytes);
    return {readQuickTime(source, url), readMovieWithLibav(source, url)};
}

// Every MP4/QuickTime file a real writer made: the box reader answers for it (or declines it, as
// expected), and where its answer is not libavformat's the row says why ours is the format's.
struct WriterCase {
    const char* fixture;
    // When set, the test compares the public reader with libavformat and does not look at
    // `differs`.
    bool declined;
    std::set<std::string> differs = {};
    const char* why = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WriterCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.fixture; }

class AgainstLibav : public ::testing::TestWithParam<WriterCase> {};

TEST_P(AgainstLibav, SameAnswersFromTheSameFile) {
    const WriterCase& c = GetParam();
    const fs::path& file = writerFixture(c.fixture);
    auto handle = ReadOnlyFile::open(file);
    // A fatal assertion, because the next line dereferences the handle.
    ASSERT_TRUE(handle);
    FileBytes source(*handle);
    QuickTimeRead ours = readQuickTime(source, file.string());
    // Asked even when the box reader is expected to decline, since the public reader's answer is
    // then compared with this one.
    auto libav = readMovieWithLibav(source, file.string());
    EXPECT_EQ(ours.declined, c.declined);
    if (!ours.declined) {
        EXPECT_TRUE(differIn(ours.clip, libav, c.differs)) << c.why;
        // The public reader must hand on the box reader's answer even where libavformat disagrees:
        // for mpeg4.mov that means 160x120 and not 0x0.
        EXPECT_EQ(MediaReader::read(file), ours.clip) << "the reader's own answer";
    } else {
        EXPECT_EQ(MediaReader::read(file), libav) << "the reader's own answer";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, AgainstLibav,
    ::testing::Values(WriterCase{"ntsc_df.mov", false}, WriterCase{"pal.mp4", false}, WriterCase{"film.mov", false},
                      WriterCase{"hfr_df.mov", false}, WriterCase{"plain.mp4", false},
                      WriterCase{"mpeg4.mov", false, {"size"},
                                 "the MPEG-4 Part 2 sample entry states 160x120; libavformat leaves the size to a decoder "
                                 "and reports 0x0"},
                      WriterCase{"faststart.mov", false}, WriterCase{"rate48.mp4", false},
                      WriterCase{"long_sound.mov", false}, WriterCase{"sound.mp4", false}, WriterCase{"empty.mp4", false},
                      WriterCase{"hevc.mp4", false},
                      WriterCase{"h263.mov", false, {"size"},
                                 "the H.263 sample entry states 176x144; libavformat leaves the size to a decoder"},
                      WriterCase{"mjpeg.mov", false}, WriterCase{"aac.mp4", false}, WriterCase{"vfr.mp4", false},
                      WriterCase{"hfr50.mp4", false}, WriterCase{"long.mov", false},
                      WriterCase{"long_faststart.mp4", false}, WriterCase{"two_video.mov", false},
                      WriterCase{"ipod.m4v", false}, WriterCase{"apple_date.mov", false},
                      WriterCase{"key_time.mov", false},
                      // Cover art is a metadata item, not a track: no video track, absent for both.
                      WriterCase{"cover.mp4", false},
                      // Fragments and other containers are libavformat's to read.
                      WriterCase{"fragmented.mp4", true}, WriterCase{"pal.mxf", true}, WriterCase{"plain.wav", true},
                      WriterCase{"cover.png", true}),
    [](const auto& row) {
        // GoogleTest accepts letters, digits and underscores in these names, and they must be
        // unique. The extension stays in, because it is what tells plain_mp4 from plain_wav and
        // cover_mp4 from cover_png.
        std::string name = row.param.fixture;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

// Agreement between two readers cannot show that both are wrong in the same way, so some answers
// are fixed here as plain values.
TEST(QuickTimeReader, ReadsWhatTheWritersWrote) {
    // A few answers spelled out, beyond agreeing with libavformat.
    auto read = [](const char* name) {
        auto handle = ReadOnlyFile::open(writerFixture(name));
        FileBytes source(*handle);
        return readQuickTime(source, "/card/x.mov");
    };
    QuickTimeRead apple = read("apple_date.mov");
    ASSERT_TRUE(apple.clip);
    // 1715501730 is 2024-05-12 08:15:30 UTC, which is 10:15:30 at an offset of +0200. A reader
    // that dropped the offset would be two hours out.
    EXPECT_EQ(apple.clip->created, 1715501730.0) << "the phone's local time with offset wins over creation_time";
    QuickTimeRead keyTime = read("key_time.mov");
    ASSERT_TRUE(keyTime.clip);
    // This is 2023-01-01 00:00:00 UTC.
    EXPECT_EQ(keyTime.clip->created, 1672531200.0);
    QuickTimeRead longMovie = read("long.mov");
    ASSERT_TRUE(longMovie.clip);
    EXPECT_EQ(longMovie.clip->frames, 15000);
    EXPECT_EQ(longMovie.clip->startTC, (Timecode{10, 0, 0, 0, false}));
    // These are the two files where libavformat's size is expected to differ, so comparing the
    // readers says nothing about whether our numbers are right. They are written out here instead.
    for (auto [name, width, height] : {std::tuple{"h263.mov", 176, 144}, std::tuple{"mpeg4.mov", 160, 120}}) {
        QuickTimeRead stated = read(name);
        ASSERT_TRUE(stated.clip) << name;
        EXPECT_EQ(stated.clip->width, width) << name << ": the size the sample entry states";
        EXPECT_EQ(stated.clip->height, height) << name;
    }
    QuickTimeRead hfr = read("hfr50.mp4");
    ASSERT_TRUE(hfr.clip);
    EXPECT_EQ(hfr.clip->startTC, (Timecode{10, 0, 0, 20, false})) << "50 fps counted in pairs";
}

// ---- Variants of a writer's file, built box by box -------------------------------------------------

std::vector<BoxNode> fixtureBoxes(const char* name) { return parseBoxes(readFile(writerFixture(name))); }

// Throws on none as well as on several, so an edit cannot silently land on the wrong box or on
// nothing. The reference points into the tree and is good until the list holding that box is
// changed.
BoxNode& only(std::vector<BoxNode*> found) {
    if (found.size() != 1) throw std::runtime_error("expected one box");
    return *found.front();
}

// A timecode track of three samples, frame numbers 900000, 900001 and 900002, each lasting `delta`
// in the track's time scale, in a media box appended after the movie box; `edits` become its edit list.
// `more` changes the rest of the file before the samples are placed.
std::string timecodeWithSamples(std::vector<std::pair<int32_t, uint32_t>> edits, uint32_t delta = 1,
                                const std::function<void(std::vector<BoxNode>&)>& more = {}) {
    auto boxes = fixtureBoxes("pal.mp4");
    // Has to run before the track is looked up: inserting a track shifts its siblings within their
    // vector, and a pointer taken earlier could then refer to another box.
    if (more) more(boxes);
    // The last timecode track: `more` may have put another before it.
    BoxNode* tmcd = nullptr;
    // There is no break, so a later match replaces an earlier one. The emptied copy that a test
    // below puts in front keeps its "tmcd" handler and matches too, but it is the real track after
    // it that must be edited.
    for (BoxNode* trak : findBoxes(boxes, {"moov", "trak"}))
        if (BoxNode* hdlr = descendant(*trak, {"mdia", "hdlr"}); hdlr && hdlr->body.find("tmcd") != std::string::npos) tmcd = trak;
    if (!tmcd) throw std::runtime_error("no timecode track");
    BoxNode& stbl = *descendant(*tmcd, {"mdia", "minf", "stbl"});
    // One run of three samples, each `delta` long, so sample n (from 0) starts at n * delta. With
    // a delta of 1 the samples start at 0, 1 and 2, and the media ends at 3.
    child(stbl, "stts")->body = be32(0) + be32(1) + be32(3) + be32(delta);
    // A non-zero common size of 4 stands for all three samples, so no list of sizes follows the
    // count.
    child(stbl, "stsz")->body = be32(0) + be32(4) + be32(3);
    // From chunk 1 on, three samples to a chunk with description 1. All samples thus lie in one
    // chunk, sample n at 4 * n bytes from its start, and one chunk offset is enough.
    child(stbl, "stsc")->body = be32(0) + be32(1) + be32(1) + be32(3) + be32(1);
    // Drops the edit list the writer made, so that an empty `edits` really means a track without
    // one.
    std::erase_if(tmcd->children, [](const BoxNode& b) { return b.type == "edts"; });
    if (!edits.empty()) {
        std::string list = be32(0) + be32(static_cast<uint32_t>(edits.size()));
        // The pair holds the time first, but the box stores the duration first. A time of -1 is
        // cast to 0xFFFFFFFF, the mark of an empty edit, and 0x10000 is a rate of 1.0 in 16.16
        // fixed point.
        for (auto [time, duration] : edits) list += be32(duration) + be32(static_cast<uint32_t>(time)) + be32(0x10000);
        tmcd->children.insert(tmcd->children.begin() + 1, container("edts", {leaf("elst", list)}));
    }
    std::string samples = be32(900000) + be32(900001) + be32(900002);
    boxes.push_back(leaf("mdat", samples));
    // The offset of the appended samples does not change the movie box's size.
    child(stbl, "stco")->body = be32(0) + be32(1) + be32(0);
    // Written once with a chunk offset of 0 just to learn the length. The offset takes four bytes
    // whatever its value, so the second writing has the same layout.
    std::string bytes = writeBoxes(boxes);
    // The samples are the last 12 bytes of the file, so they start at its length less 12: a file
    // of 50000 bytes gives 49988.
    child(stbl, "stco")->body = be32(0) + be32(1) + be32(static_cast<uint32_t>(bytes.size() - samples.size()));
    return writeBoxes(boxes);
}

TEST(QuickTimeReaderVariants, TimecodeEditListPicksTheFirstShownSample) {
    struct Row {
        const char* why;
        std::vector<std::pair<int32_t, uint32_t>> edits;
        std::optional<int64_t> frameNumber;  // at 25 frames a second; absent: no start timecode
        std::set<std::string> differs = {};  // from libavformat
    };
    // The samples start at 0, 1 and 2 and the media ends at 3, so an edit from 1 shows 900001,
    // while one from 7 finds no sample playing. At 25 frames a second 900000 is 36000 seconds, or
    // 10:00:00:00, so each sample moves the start timecode by one frame.
    const Row rows[] = {
        {"no edit list: the first sample", {}, 900000},
        {"edit from the start", {{0, 1000}}, 900000},
        {"edit from the second sample", {{1, 1000}}, 900001},
        // libavformat takes the last sample before the edit; no sample plays at a time past the media.
        {"edit past the last sample: nothing is shown", {{7, 1000}}, std::nullopt, {"startTC"}},
        {"an empty edit first, then the media from the third sample", {{-1, 500}, {2, 1000}}, 900002},
        {"only empty edits: nothing is shown", {{-1, 500}}, std::nullopt},
        {"a negative start counts as the first sample", {{-5, 1000}}, 900000},
    };
    for (const Row& row : rows) {
        std::string bytes = timecodeWithSamples(row.edits);
        BothReaders both = readBoth(bytes);
        ASSERT_FALSE(both.ours.declined) << row.why;
        EXPECT_TRUE(differIn(both.ours.clip, both.libav, row.differs)) << row.why;
        ASSERT_TRUE(both.ours.clip) << row.why;
        // Stays absent for rows without a frame number, so the comparison below then demands that
        // no start timecode was found.
        std::optional<Timecode> expected;
        if (row.frameNumber) expected = Timecode::fromFrameCount(*row.frameNumber, 25, false);
        EXPECT_EQ(both.ours.clip->startTC, expected) << row.why;
    }
    // A track without sample times before it changes nothing: each track's edit list is its own.
    auto emptyTrackFirst = [](std::vector<BoxNode>& boxes) {
        // A copy, finished before it goes into the movie box, because the insertion shifts the
        // tracks and would upset references to them.
        BoxNode empty = *trackWithHandler(boxes, "tmcd");
        BoxNode& emptyTables = *descendant(empty, {"mdia", "minf", "stbl"});
        // Each body is the version and flags followed by a count of zero. The size table emptied
        // below needs one word more, for the common sample size that comes before its count.
        for (const char* table : {"stts", "stsc", "stco"}) child(emptyTables, table)->body = be32(0) + be32(0);
        child(emptyTables, "stsz")->body = be32(0) + be32(0) + be32(0);
        std::erase_if(emptyTables.children, [](const BoxNode& b) { return b.type == "stsd"; });  // no timecode track itself
        auto& movie = only(findBoxes(boxes, {"moov"})).children;
        movie.insert(movie.begin() + 1, empty);
    };
    // The edit starts at the second sample, so the right answer, 900001, can be told from the
    // 900000 that ignoring the edit list would give.
    BothReaders afterEmpty = readBoth(timecodeWithSamples({{1, 1000}}, 1, emptyTrackFirst));
    ASSERT_FALSE(afterEmpty.ours.declined);
    ASSERT_TRUE(afterEmpty.ours.clip);
    EXPECT_EQ(afterEmpty.ours.clip->startTC, Timecode::fromFrameCount(900001, 25, false));
    EXPECT_TRUE(sameClip(afterEmpty.ours.clip, afterEmpty.libav));

    // Samples of zero length share a time: an edit from the start still shows the first.
    BothReaders same = readBoth(timecodeWithSamples({{0, 1000}}, 0));
    ASSERT_FALSE(same.ours.declined);
    EXPECT_TRUE(sameClip(same.ours.clip, same.libav));
}

// One change to pal.mp4 (movie box after the media) and what the box reader must do with it.
struct Variant {
    const char* why;
    // Gets a freshly parsed tree to edit in place. As the movie box lies behind the media, making
    // it longer or shorter leaves the media where it was, and the chunk offsets need no
    // correction.
    std::function<void(std::vector<BoxNode>&)> change;
    bool declined;
    std::set<std::string> differs = {};  // from libavformat, where the row says why ours is the format's
};

TEST(QuickTimeReaderVariants, AgreesOrLeavesItToLibav) {
    // The return type is spelled out because a lambda without one would return a copy, and the
    // edits made through it would be lost.
    auto video = [](std::vector<BoxNode>& b) -> BoxNode& { return *trackWithHandler(b, "vide"); };
    auto timecode = [](std::vector<BoxNode>& b) -> BoxNode& { return *trackWithHandler(b, "tmcd"); };
    auto stbl = [](BoxNode& trak) -> BoxNode& { return *descendant(trak, {"mdia", "minf", "stbl"}); };
    auto moov = [](std::vector<BoxNode>& b) -> BoxNode& { return only(findBoxes(b, {"moov"})); };
    // Uses at(), which throws if the box is shorter than expected instead of writing past its end.
    auto setByte = [](std::string& s, size_t at, char v) { s.at(at) = v; };

    const std::vector<Variant> variants{
        {"unchanged", [](auto&) {}, false},
        {"64-bit box sizes", [&](auto& b) {
             // Set on the movie box and on a track inside it, so the longer header is met both at
             // the top level and in a nested walk.
             moov(b).largeSize = true;
             video(b).largeSize = true;
         }, false},
        {"movie box running to the end of the file (size 0)", [&](auto& b) { moov(b).sizeZero = true; }, false},
        {"chunk offsets in 64 bits", [&](auto& b) {
             BoxNode& s = stbl(timecode(b));
             BoxNode* stco = child(s, "stco");
             // The first 8 bytes are version, flags and entry count, and they are kept as they
             // are. Each 4-byte offset gains four zero bytes in front, so 00001234 becomes
             // 0000000000001234 and the count still holds.
             std::string offsets = stco->body.substr(8);
             std::string wide;
             for (size_t at = 0; at + 4 <= offsets.size(); at += 4)
                 wide += be32(0) + offsets.substr(at, 4);
             *stco = leaf("co64", stco->body.substr(0, 8) + wide);
         }, false},
        {"a movie header without a time scale is damaged", [&](auto& b) {
             // In a version 0 header the time scale occupies bytes 12 to 15, big-endian. Clearing
             // the low two makes it zero when it was below 65536, as 1000 (00 00 03 E8) would be.
             setByte(child(moov(b), "mvhd")->body, 15, 0);
             setByte(child(moov(b), "mvhd")->body, 14, 0);
         }, true},
        {"movie header creation time 1000: seconds since 1904 by the format (libavformat takes small values for 1970)", [&](auto& b) {
             child(moov(b), "mvhd")->body.replace(4, 4, be32(1000));
         }, false, {"created"}},
        {"the first track is sound, the video comes second", [&](auto& b) {
             // The sound track of an MP4 with AAC, put before the video.
             auto sound = fixtureBoxes("aac.mp4");
             BoxNode track = *trackWithHandler(sound, "soun");
             auto& kids = moov(b).children;
             // The new track goes before the first one present, so a reader that simply took the
             // first track would find sound.
             auto it = std::find_if(kids.begin(), kids.end(), [](const BoxNode& n) { return n.type == "trak"; });
             kids.insert(it, track);
         }, false},
        {"QuickTime metadata keys in the movie box, QuickTime form", [&](auto& b) {
             std::string key = "com.apple.quicktime.creationdate";
             // A key entry states its own size, counting the 4 bytes of that size and the 4 of
             // "mdta": the 32 characters here give 40.
             BoxNode keys = leaf("keys", be32(0) + be32(1) + be32(static_cast<uint32_t>(key.size() + 8)) + "mdta" + key);
             std::string date = "2024-05-12T10:15:30+0200";
             // An item's box type is the number of its key, counted from 1. The explicit length of
             // 4 is needed because the string would otherwise end at its first zero byte. In the
             // data box, type 1 marks UTF-8 text and the word after it is the locale.
             BoxNode item = container(std::string("\0\0\0\x01", 4), {leaf("data", be32(1) + be32(0) + date)});
             // In the QuickTime form the child boxes start at once. The ISO form puts a version
             // and flags word before them, which the row with metadata inside a track supplies as
             // be32(0).
             moov(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0')),
                                                          keys, container("ilst", {item})}));
         }, false},
        {"a metadata item numbered past the keys", [&](auto& b) {
             std::string key = "com.apple.quicktime.creationdate";
             BoxNode keys = leaf("keys", be32(0) + be32(1) + be32(static_cast<uint32_t>(key.size() + 8)) + "mdta" + key);
             // Item number 2 with a single key listed: there is no name for it, and an index taken
             // on trust would read past the list.
             BoxNode item = container(std::string("\0\0\0\x02", 4), {leaf("data", be32(1) + be32(0) + "2024-05-12T10:15:30Z")});
             moov(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0')),
                                                          keys, container("ilst", {item})}));
         }, false},
        {"a timecode description too short for its frame count", [&](auto& b) {
             std::string& stsd = child(stbl(timecode(b)), "stsd")->body;
             // The entry is cut to 32 bytes: its new size word plus the 28 bytes that followed the
             // old one. The frame count is the byte right after those 32, so the cut falls just in
             // front of it.
             stsd = stsd.substr(0, 8) + be32(32) + stsd.substr(12, 28);
         }, false},
        {"a timecode sample beyond the end of the file", [&](auto& b) {
             child(stbl(timecode(b)), "stco")->body = be32(0) + be32(1) + be32(0x7FFFFFF0);
         }, false},
        {"a timecode sample shorter than four bytes", [&](auto& b) {
             child(stbl(timecode(b)), "stsz")->body = be32(0) + be32(2) + be32(1);
         }, false},
        {"a timecode sample of 2^29 + 4 bytes: its first four are the frame number (libavformat's index cannot hold the size)", [&](auto& b) {
             child(stbl(timecode(b)), "stsz")->body = be32(0) + be32(0x20000004) + be32(1);
         }, false, {"startTC"}},
        {"a timecode track without samples", [&](auto& b) {
             // All four tables are emptied together, so that they agree on there being no samples.
             BoxNode& s = stbl(timecode(b));
             child(s, "stsz")->body = be32(0) + be32(0) + be32(0);
             child(s, "stco")->body = be32(0) + be32(0);
             child(s, "stsc")->body = be32(0) + be32(0);
             child(s, "stts")->body = be32(0) + be32(0);
         }, false},
        {"a movie header of version 1, with 64-bit times", [&](auto& b) {
             std::string& mvhd = child(moov(b), "mvhd")->body;
             // creation, modification, time scale, duration: 4 + 4 + 4 + 4 become 8 + 8 + 4 + 8.
             std::string times = std::string(4, '\0') + mvhd.substr(4, 4) + std::string(4, '\0') + mvhd.substr(8, 4) +
                                 mvhd.substr(12, 4) + std::string(4, '\0') + mvhd.substr(16, 4);
             // The version 0 fields end at byte 20 (4 + 16) and the rest is carried over
             // unchanged. `times` has to be put together first, since this line overwrites what it
             // is taken from.
             mvhd = std::string("\x01\0\0\0", 4) + times + mvhd.substr(20);
         }, false},
        {"a video sample entry without a width: the track header states the picture", [&](auto& b) {
             // 8 bytes of table header, 8 of entry size and type, then 24 bytes into the entry:
             // width and height stand there as two 16-bit numbers, so the four zero bytes clear
             // both.
             child(stbl(video(b)), "stsd")->body.replace(8 + 8 + 24, 4, std::string(4, '\0'));
         }, false, {"size"}},
        {"neither the sample entry nor the track header gives a width: 1920 by 1080", [&](auto& b) {
             child(stbl(video(b)), "stsd")->body.replace(8 + 8 + 24, 4, std::string(4, '\0'));
             // In a version 0 track header the picture size comes last, at byte 76, as two 32-bit
             // fixed-point numbers. With these cleared too, no box is left that states a size.
             child(video(b), "tkhd")->body.replace(76, 8, std::string(8, '\0'));
         }, false},
        {"a metadata track linked to the video (content describes)", [&](auto& b) {
             timecode(b).children.push_back(container("tref", {leaf("cdsc", be32(1))}));
         }, false},
        {"the movie header after a track", [&](auto& b) {
             auto& kids = moov(b).children;
             // Swaps the first two children, so a track is met before the movie's time scale is
             // known.
             std::rotate(kids.begin(), kids.begin() + 1, kids.begin() + 2);
         }, false},
        {"two sample descriptions for the video: the first one's size", [&](auto& b) {
             std::string& stsd = child(stbl(video(b)), "stsd")->body;
             std::string entry = stsd.substr(8);
             stsd = stsd.substr(0, 4) + be32(2) + entry + entry;
         }, false},
        {"a video chunk map out of order: libavformat refuses the file; the record needs no video chunk", [&](auto& b) {
             // The two entries begin at chunk 2 and then at chunk 1, whereas the format wants the
             // first-chunk numbers to rise.
             child(stbl(video(b)), "stsc")->body = be32(0) + be32(2) + be32(2) + be32(1) + be32(1) + be32(1) + be32(1) + be32(1);
         }, false, {"presence"}},
        {"a chapter reference", [&](auto& b) {
             video(b).children.push_back(container("tref", {leaf("chap", be32(2))}));
         }, false},
        {"metadata inside a track", [&](auto& b) {
             video(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0'))},
                                                   be32(0)));
         }, false},
        {"a timecode sample entry in a video track: not a timecode track", [&](auto& b) {
             *child(*descendant(timecode(b), {"mdia"}), "hdlr") =
                 leaf("hdlr", be32(0) + be32(0) + "vide" + std::string(12, '\0'));
         }, false},
        {"video samples of no length: no rate stated, 25", [&](auto& b) {
             std::string& stts = child(stbl(video(b)), "stts")->body;
             // Fifty samples lasting 0 add up to no time at all, so a rate worked out as samples
             // over time would divide by zero.
             stts = be32(0) + be32(1) + be32(50) + be32(0);
         }, false},
        {"a second creation_time item: the first counts", [&](auto& b) {
             std::string key = "creation_time";
             BoxNode keys = leaf("keys", be32(0) + be32(1) + be32(static_cast<uint32_t>(key.size() + 8)) + "mdta" + key);
             BoxNode item = container(std::string("\0\0\0\x01", 4), {leaf("data", be32(1) + be32(0) + "2023-01-01T00:00:00Z")});
             moov(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0')),
                                                          keys, container("ilst", {item, item})}));
         }, false},
        // Left to libavformat:
        {"movie extends (fragments)", [&](auto& b) {
             moov(b).children.push_back(container("mvex", {leaf("trex", std::string(24, '\0'))}));
         }, true},
        {"a compressed movie box", [&](auto& b) {
             moov(b).children.push_back(container("cmov", {leaf("dcom", "zlib")}));
         }, true},
        {"a child overrunning the movie box", [&](auto& b) {
             moov(b).children.push_back(leaf("free", ""));
             moov(b).children.back().type = "udta";
             // The body is 8 bytes long, but the child inside it claims 64 and so reaches past the
             // end of its parent.
             moov(b).children.back().body = be32(64) + "meta";
         }, true},
    };
    for (const Variant& v : variants) {
        // Parsed anew for each row, so one row's change cannot leak into the next.
        auto boxes = fixtureBoxes("pal.mp4");
        v.change(boxes);
        std::string bytes = writeBoxes(boxes);
        BothReaders both = readBoth(bytes);
        EXPECT_EQ(both.ours.declined, v.declined) << v.why;
        // Branches on what the reader did, not on what the row expected, so after a wrong guess
        // the answer is still checked against the rule for that outcome.
        if (!both.ours.declined) {
            EXPECT_TRUE(both.ours.clip) << v.why << ": every variant is still a movie";
            EXPECT_TRUE(differIn(both.ours.clip, both.libav, v.differs)) << v.why;
            EXPECT_EQ(MediaReader::readBytes(bytes, "/card/variant.mov"), both.ours.clip) << v.why;
        } else {
            // Once the box reader declines, the public reader must give what libavformat gives,
            // and that may be no clip at all.
            EXPECT_TRUE(sameClip(MediaReader::readBytes(bytes, "/card/variant.mov"), both.libav)) << v.why;
        }
    }
}

TEST(QuickTimeReaderVariants, TablesClaimingBillionsOfSamplesEndAtOnce) {
    // A timecode chunk of four billion samples of four bytes, shown from the two-billionth: the
    // sample's place is worked out, not walked to, and lies past the end of the file.
    auto boxes = fixtureBoxes("pal.mp4");
    BoxNode& tmcd = *trackWithHandler(boxes, "tmcd");
    BoxNode& stbl = *descendant(tmcd, {"mdia", "minf", "stbl"});
    // 0xFFFFFFF0 is 4294967280 samples. A loop over them, or memory reserved for each, would show
    // as a test that hangs or runs out of memory.
    child(stbl, "stts")->body = be32(0) + be32(1) + be32(0xFFFFFFF0) + be32(1);
    child(stbl, "stsz")->body = be32(0) + be32(4) + be32(0xFFFFFFF0);
    child(stbl, "stsc")->body = be32(0) + be32(1) + be32(1) + be32(0xFFFFFFF0) + be32(1);
    std::erase_if(tmcd.children, [](const BoxNode& b) { return b.type == "edts"; });
    // The edit starts at 0x7FFFFFF0, so the sample lies 2147483632 * 4 = 8589934528 bytes into its
    // chunk. That needs 64-bit arithmetic: with a chunk offset of 1000 a 32-bit sum would wrap
    // round to 936 and point back near the start of the file.
    tmcd.children.insert(tmcd.children.begin() + 1,
                         container("edts", {leaf("elst", be32(0) + be32(1) + be32(1000) + be32(0x7FFFFFF0) + be32(0x10000))}));
    const std::string bytes = writeBoxes(boxes);
    MemoryBytes source(bytes);
    QuickTimeRead ours = readQuickTime(source, "/card/huge.mov");
    ASSERT_FALSE(ours.declined);
    ASSERT_TRUE(ours.clip);
    EXPECT_FALSE(ours.clip->startTC);
    // The video track was left alone, so an unreachable timecode sample costs the start timecode
    // and not the frame count.
    EXPECT_EQ(ours.clip->frames, 50);
}

TEST(QuickTimeReaderVariants, SoundDescriptionLibavRefuses) {
    // A QuickTime version 2 sound description with a negative sample rate fails the whole file in
    // libavformat. The sound track says nothing of the picture: the movie is still read.
    auto boxes = fixtureBoxes("aac.mp4");
    BoxNode* sound = trackWithHandler(boxes, "soun");
    ASSERT_TRUE(sound);
    std::string& stsd = descendant(*sound, {"mdia", "minf", "stbl", "stsd"})->body;
    // The two edits below reach byte 56. Checking first makes a shorter description fail here
    // instead of growing or throwing halfway.
    ASSERT_GE(stsd.size(), 8u + 52u);
    stsd.replace(8 + 16, 2, be16(2));                                        // description version 2
    // The rate is a 64-bit floating-point number stored big-endian, so its bit pattern is written
    // and not its value turned into an integer.
    stsd.replace(8 + 40, 8, be64(std::bit_cast<uint64_t>(-48000.0)));       // its sample rate
    std::string bytes = writeBoxes(boxes);
    BothReaders both = readBoth(bytes);
    EXPECT_FALSE(both.ours.declined);
    // Pins the refusal itself: were libavformat to accept such a description, this line would fail
    // and show that the case no longer tests a difference.
    EXPECT_FALSE(both.libav);
    EXPECT_TRUE(sameClip(both.ours.clip, readBoth(readFile(writerFixture("aac.mp4"))).ours.clip)) << "as if unchanged";
}

TEST(QuickTimeReaderVariants, AacConfigurationLibavRefuses) {
    // libavformat reads a sound track's AAC configuration while opening the file and refuses the
    // whole file when it cannot. The movie's facts do not depend on it: the box reader reads them.
    struct Row {
        const char* why;
        // From the top come 5 bits of object type, 4 of rate index and 4 of channels: 12 10 is
        // 00010 0100 0010, giving type 2 (AAC LC), index 4 (44.1 kHz) and two channels.
        std::string config;      // the two bytes of the AudioSpecificConfig
        uint8_t length = 5;      // the decoder-specific descriptor's length
        bool mayBeRefused;  // by libavformat, depending on its version
    };
    const Row rows[] = {
        {"AAC LC, 44.1 kHz, stereo", std::string("\x12\x10", 2), 5, false},
        {"AAC LC, 48 kHz, mono", std::string("\x11\x88", 2), 5, false},
        {"object type 0", std::string("\x00\x10", 2), 5, true},
        {"a reserved rate index", std::string("\x16\x90", 2), 5, true},
        {"HE-AAC", std::string("\x2b\x10", 2), 5, false},
        {"an empty configuration", std::string("\x12\x10", 2), 0, true},
    };
    for (const Row& row : rows) {
        auto boxes = fixtureBoxes("aac.mp4");
        std::string& stsd = descendant(*trackWithHandler(boxes, "soun"), {"mdia", "minf", "stbl", "stsd"})->body;
        // Looks for the descriptor's tag, 5, and the three 0x80 bytes that pad its length, so the
        // length itself is at +4 and the configuration at +5. If "esds" is missing, the inner
        // search returns npos, the outer one then finds nothing either, and the assertion below
        // stops the test.
        size_t specific = stsd.find(std::string("\x05\x80\x80\x80", 4), stsd.find("esds"));
        ASSERT_NE(specific, std::string::npos);
        // Changes just the stated length. The bytes stay in place, so the sizes of the boxes
        // around them remain right even for a length of 0.
        stsd[specific + 4] = static_cast<char>(row.length);
        stsd.replace(specific + 5, 2, row.config);
        std::string bytes = writeBoxes(boxes);
        BothReaders both = readBoth(bytes);
        EXPECT_FALSE(both.ours.declined) << row.why;
        if (both.libav) {
            EXPECT_TRUE(sameClip(both.ours.clip, both.libav)) << row.why;
        } else {
            // A refusal is accepted for rows marked as open to it, and if libavformat does read
            // such a row the answers must agree, so either outcome is checked.
            EXPECT_TRUE(row.mayBeRefused) << row.why << ": libavformat refused a configuration it reads";
        }
        ASSERT_TRUE(both.ours.clip) << row.why;
        EXPECT_EQ(both.ours.clip->startTC, (Timecode{1, 0, 0, 0, true})) << row.why;
    }
}

// Counts the reads and size queries a reader makes.
class CountingBytes final : public ByteSource {
public:
    explicit CountingBytes(std::string_view bytes) : inner_(bytes) {}
    uint64_t size() const override { return inner_.size(); }
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const override {
        // Counted before the read is passed on, so reads that fail or return nothing count too;
        // those are the ones the damaged file provokes.
        ++reads;
        return inner_.readAt(offset, out);
    }
    // Mutable because readAt is const in the interface and still has to count.
    mutable size_t reads = 0;

private:
    MemoryBytes inner_;
};

std::string fromHex(std::string_view hex) {
    std::string out;
    // Takes two digits at a time and leaves out an odd last one. std::stoi throws if a pair does
    // not begin with a hex digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

TEST(LibavMovieReader, DamagedMxfEndsAfterBoundedReads) {
    // A fuzzer's MXF header whose garbage lengths made libavformat step a few hundred megabytes at a
    // time past the end of the 410 bytes, reading nothing each time, some two million times.
    const std::string bytes = fromHex(
    "060e2b34020501010d0102010102040083000068000100030000230200000000000000000000000000000000000000000000"
    "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000008"
    "000000000000000000000000000000000000000000000000000000000000000000000000060ead34025301010d0102010110"
    "0100830000883c0a0010060e2b34025301010d01020101100100830000883c0a0010adab44242f254dc792ff000f00000000"
    "3f0b000800000019000000013f0c000800000000000000003f0d000800000000000000013f050004000000003f0600040000"
    "00023f070004000000013f080001013f09001400000002000000060000000000000000000002003f0a001707002005110100"
    "00003cd9060e2b320101010205200701060100001901060e2b340101010206010104050100001902060e2b34410101010401"
    "050304000000330000010000000f000000000000000000000000000000000000000000010000000000001400000000000000"
    "000000001e0000000039");
    // Guards the long literal: a digit pair lost or added while editing it would quietly turn this
    // into another file.
    ASSERT_EQ(bytes.size(), 410u);
    CountingBytes source(bytes);
    EXPECT_FALSE(readMovieWithLibav(source, "/card/damaged.mxf"));
    // Far below the two million reads described above, yet with plenty of room for the ordinary
    // probing of a format.
    EXPECT_LT(source.reads, 5000u);
}

TEST(QuickTimeReaderVariants, CutAndDamagedFiles) {
    // QuickTime layout: ftyp, wide, mdat, moov (the MP4 writer puts a free box first, which
    // libavformat would search for a movie header).
    std::string bytes = readFile(writerFixture("ntsc_df.mov"));
    // Finds the type field, which follows the 4-byte size, so the box itself starts at moov - 4.
    // Cutting there removes it whole, while cutting at moov + 200 leaves its header and the first
    // 196 bytes of its body.
    size_t moov = bytes.find("moov");
    ASSERT_NE(moov, std::string::npos);
    // Cut inside the movie box: libavformat reads what is there by its own rules.
    EXPECT_TRUE(readBoth(bytes.substr(0, moov + 200)).ours.declined);
    // No movie box at all, nothing else libavformat could look into: absent without asking it.
    BothReaders noMovie = readBoth(bytes.substr(0, moov - 4));
    // Not declined and without a clip is a definite no, unlike the cut movie box above, which is
    // left to libavformat.
    EXPECT_FALSE(noMovie.ours.declined);
    EXPECT_FALSE(noMovie.ours.clip);
    EXPECT_FALSE(noMovie.libav);
    // Not an ISO file at all.
    EXPECT_TRUE(readBoth("hello, this is no movie at all").ours.declined);
    EXPECT_TRUE(readBoth("").ours.declined);
    // A size no box can have stops the walk as libavformat stops it.
    std::string garbage = bytes + std::string("\0\0\0\x03junk", 8);
    // The added bytes read as a box of size 3, less than the 8 bytes of its own header. Stepping
    // on by that size would land inside the header, so the walk has to end there and keep what it
    // read before.
    BothReaders trailing = readBoth(garbage);
    EXPECT_FALSE(trailing.ours.declined);
    EXPECT_TRUE(sameClip(trailing.ours.clip, trailing.libav));
}

}  // namespace
}  // namespace tallyhive
