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
#include <sstream>

namespace fs = std::filesystem;

namespace tallyhive {
namespace {

using namespace tallyhive::testing;

std::string describe(const std::optional<ClipFile>& clip) {
    if (!clip) return "absent";
    std::ostringstream s;
    s << "duration " << clip->duration << ", frames " << clip->frames << ", rate "
      << (clip->rate ? clip->rate->label() : std::string("-")) << ", " << clip->width << "x" << clip->height << ", startTC "
      << (clip->startTC ? clip->startTC->string() : std::string("-")) << ", created "
      << (clip->created ? std::to_string(*clip->created) : std::string("-"));
    return s.str();
}

// Field by field, so a mismatch says which answer differs.
::testing::AssertionResult sameClip(const std::optional<ClipFile>& ours, const std::optional<ClipFile>& libav) {
    if (ours == libav) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "\n  ours:  " << describe(ours) << "\n  libav: " << describe(libav);
    if (ours && libav) {
        if (ours->url != libav->url) failure << "\n  url differs";
        if (ours->duration != libav->duration) failure << "\n  duration differs";
        if (ours->frames != libav->frames) failure << "\n  frames differ";
        if (ours->rate != libav->rate) failure << "\n  rate differs";
        if (ours->startTC != libav->startTC) failure << "\n  startTC differs";
        if (ours->created != libav->created) failure << "\n  created differs";
        if (ours->width != libav->width || ours->height != libav->height) failure << "\n  size differs";
        if (ours->model != libav->model || ours->serial != libav->serial || ours->audioChannels != libav->audioChannels ||
            ours->slowMotion != libav->slowMotion || ours->audioOnly != libav->audioOnly ||
            ours->sampleRate != libav->sampleRate || ours->startTCSeconds != libav->startTCSeconds)
            failure << "\n  a default field differs";
    }
    return failure;
}

struct BothReaders {
    QuickTimeRead ours;
    std::optional<ClipFile> libav;
};

BothReaders readBoth(std::string_view bytes, const std::string& url = "/card/variant.mov") {
    MemoryBytes source(bytes);
    return {readQuickTime(source, url), readMovieWithLibav(source, url)};
}

// Every MP4/QuickTime file a real writer made: the box reader answers for it (or declines it, as
// expected) and its answer is libavformat's, field by field.
struct WriterCase {
    const char* fixture;
    bool declined;
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.fixture; }

class AgainstLibav : public ::testing::TestWithParam<WriterCase> {};

TEST_P(AgainstLibav, SameAnswersFromTheSameFile) {
    const WriterCase& c = GetParam();
    const fs::path& file = writerFixture(c.fixture);
    auto handle = ReadOnlyFile::open(file);
    ASSERT_TRUE(handle);
    FileBytes source(*handle);
    QuickTimeRead ours = readQuickTime(source, file.string());
    auto libav = readMovieWithLibav(source, file.string());
    EXPECT_EQ(ours.declined, c.declined);
    if (!ours.declined) {
        EXPECT_TRUE(sameClip(ours.clip, libav));
    }
    EXPECT_TRUE(sameClip(MediaReader::read(file), libav)) << "the reader's own answer";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, AgainstLibav,
    ::testing::Values(WriterCase{"ntsc_df.mov", false}, WriterCase{"pal.mp4", false}, WriterCase{"film.mov", false},
                      WriterCase{"hfr_df.mov", false}, WriterCase{"plain.mp4", false}, WriterCase{"mpeg4.mov", false},
                      WriterCase{"faststart.mov", false}, WriterCase{"rate48.mp4", false},
                      WriterCase{"long_sound.mov", false}, WriterCase{"sound.mp4", false}, WriterCase{"empty.mp4", false},
                      WriterCase{"hevc.mp4", false}, WriterCase{"h263.mov", false}, WriterCase{"mjpeg.mov", false},
                      WriterCase{"aac.mp4", false}, WriterCase{"vfr.mp4", false}, WriterCase{"hfr50.mp4", false},
                      WriterCase{"long.mov", false}, WriterCase{"long_faststart.mp4", false},
                      WriterCase{"two_video.mov", false}, WriterCase{"ipod.m4v", false},
                      WriterCase{"apple_date.mov", false}, WriterCase{"key_time.mov", false},
                      // Fragments, cover art and other containers are libavformat's to read.
                      WriterCase{"fragmented.mp4", true}, WriterCase{"cover.mp4", true}, WriterCase{"pal.mxf", true},
                      WriterCase{"plain.wav", true}, WriterCase{"cover.png", true}),
    [](const auto& row) {
        std::string name = row.param.fixture;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST(QuickTimeReader, ReadsWhatTheWritersWrote) {
    // A few answers spelled out, beyond agreeing with libavformat.
    auto read = [](const char* name) {
        auto handle = ReadOnlyFile::open(writerFixture(name));
        FileBytes source(*handle);
        return readQuickTime(source, "/card/x.mov");
    };
    QuickTimeRead apple = read("apple_date.mov");
    ASSERT_TRUE(apple.clip);
    EXPECT_EQ(apple.clip->created, 1715501730.0) << "the phone's local time with offset wins over creation_time";
    QuickTimeRead keyTime = read("key_time.mov");
    ASSERT_TRUE(keyTime.clip);
    EXPECT_EQ(keyTime.clip->created, 1672531200.0);
    QuickTimeRead longMovie = read("long.mov");
    ASSERT_TRUE(longMovie.clip);
    EXPECT_EQ(longMovie.clip->frames, 15000);
    EXPECT_EQ(longMovie.clip->startTC, (Timecode{10, 0, 0, 0, false}));
    QuickTimeRead h263 = read("h263.mov");
    ASSERT_TRUE(h263.clip);
    EXPECT_EQ(h263.clip->width, 1920) << "size left to the decoder keeps the default";
    QuickTimeRead hfr = read("hfr50.mp4");
    ASSERT_TRUE(hfr.clip);
    EXPECT_EQ(hfr.clip->startTC, (Timecode{10, 0, 0, 20, false})) << "50 fps counted in pairs";
}

// ---- Variants of a writer's file, built box by box -------------------------------------------------

std::vector<BoxNode> fixtureBoxes(const char* name) { return parseBoxes(readFile(writerFixture(name))); }

BoxNode& only(std::vector<BoxNode*> found) {
    if (found.size() != 1) throw std::runtime_error("expected one box");
    return *found.front();
}

// A timecode track of three samples, frame numbers 900000, 900001 and 900002, each lasting `delta`
// in the track's time scale, in a media box appended after the movie box; `edits` become its edit list.
std::string timecodeWithSamples(std::vector<std::pair<int32_t, uint32_t>> edits, uint32_t delta = 1) {
    auto boxes = fixtureBoxes("pal.mp4");
    BoxNode* tmcd = trackWithHandler(boxes, "tmcd");
    if (!tmcd) throw std::runtime_error("no timecode track");
    BoxNode& stbl = *descendant(*tmcd, {"mdia", "minf", "stbl"});
    child(stbl, "stts")->body = be32(0) + be32(1) + be32(3) + be32(delta);
    child(stbl, "stsz")->body = be32(0) + be32(4) + be32(3);
    child(stbl, "stsc")->body = be32(0) + be32(1) + be32(1) + be32(3) + be32(1);
    std::erase_if(tmcd->children, [](const BoxNode& b) { return b.type == "edts"; });
    if (!edits.empty()) {
        std::string list = be32(0) + be32(static_cast<uint32_t>(edits.size()));
        for (auto [time, duration] : edits) list += be32(duration) + be32(static_cast<uint32_t>(time)) + be32(0x10000);
        tmcd->children.insert(tmcd->children.begin() + 1, container("edts", {leaf("elst", list)}));
    }
    std::string samples = be32(900000) + be32(900001) + be32(900002);
    boxes.push_back(leaf("mdat", samples));
    // The offset of the appended samples does not change the movie box's size.
    child(stbl, "stco")->body = be32(0) + be32(1) + be32(0);
    std::string bytes = writeBoxes(boxes);
    child(stbl, "stco")->body = be32(0) + be32(1) + be32(static_cast<uint32_t>(bytes.size() - samples.size()));
    return writeBoxes(boxes);
}

TEST(QuickTimeReaderVariants, TimecodeEditListPicksTheFirstIndexedSample) {
    struct Row {
        const char* why;
        std::vector<std::pair<int32_t, uint32_t>> edits;
        std::optional<int64_t> frameNumber;  // at 25 frames a second; absent: no start timecode
    };
    const Row rows[] = {
        {"no edit list: the first sample", {}, 900000},
        {"edit from the start", {{0, 1000}}, 900000},
        {"edit from the second sample", {{1, 1000}}, 900001},
        {"edit past the last sample: the last at or before it", {{7, 1000}}, 900002},
        {"an empty edit first, then the media from the third sample", {{-1, 500}, {2, 1000}}, 900002},
        {"only empty edits: nothing indexed", {{-1, 500}}, std::nullopt},
        {"a negative start counts as the first sample", {{-5, 1000}}, 900000},
    };
    for (const Row& row : rows) {
        std::string bytes = timecodeWithSamples(row.edits);
        BothReaders both = readBoth(bytes);
        ASSERT_FALSE(both.ours.declined) << row.why;
        EXPECT_TRUE(sameClip(both.ours.clip, both.libav)) << row.why;
        ASSERT_TRUE(both.ours.clip) << row.why;
        std::optional<Timecode> expected;
        if (row.frameNumber) expected = Timecode::fromFrameCount(*row.frameNumber, 25, false);
        EXPECT_EQ(both.ours.clip->startTC, expected) << row.why;
    }
    // After a track without sample times libavformat may stop applying edit lists: its to decide.
    auto boxes = parseBoxes(timecodeWithSamples({{1, 1000}}));
    BoxNode empty = *trackWithHandler(boxes, "tmcd");
    BoxNode& emptyTables = *descendant(empty, {"mdia", "minf", "stbl"});
    for (const char* table : {"stts", "stsc", "stco"}) child(emptyTables, table)->body = be32(0) + be32(0);
    child(emptyTables, "stsz")->body = be32(0) + be32(0) + be32(0);
    std::erase_if(emptyTables.children, [](const BoxNode& b) { return b.type == "stsd"; });  // no timecode track itself
    auto& movie = only(findBoxes(boxes, {"moov"})).children;
    movie.insert(movie.begin() + 1, empty);
    std::string afterEmpty = writeBoxes(boxes);
    BothReaders declined = readBoth(afterEmpty);
    EXPECT_TRUE(declined.ours.declined);
    EXPECT_TRUE(sameClip(MediaReader::readBytes(afterEmpty, "/card/variant.mov"), declined.libav));

    // Samples of zero length share a time: the first of them is taken.
    BothReaders same = readBoth(timecodeWithSamples({{0, 1000}}, 0));
    ASSERT_FALSE(same.ours.declined);
    EXPECT_TRUE(sameClip(same.ours.clip, same.libav));
}

// One change to pal.mp4 (movie box after the media) and what the box reader must do with it.
struct Variant {
    const char* why;
    std::function<void(std::vector<BoxNode>&)> change;
    bool declined;
};

TEST(QuickTimeReaderVariants, AgreesOrLeavesItToLibav) {
    auto video = [](std::vector<BoxNode>& b) -> BoxNode& { return *trackWithHandler(b, "vide"); };
    auto timecode = [](std::vector<BoxNode>& b) -> BoxNode& { return *trackWithHandler(b, "tmcd"); };
    auto stbl = [](BoxNode& trak) -> BoxNode& { return *descendant(trak, {"mdia", "minf", "stbl"}); };
    auto moov = [](std::vector<BoxNode>& b) -> BoxNode& { return only(findBoxes(b, {"moov"})); };
    auto setByte = [](std::string& s, size_t at, char v) { s.at(at) = v; };

    const std::vector<Variant> variants{
        {"unchanged", [](auto&) {}, false},
        {"64-bit box sizes", [&](auto& b) {
             moov(b).largeSize = true;
             video(b).largeSize = true;
         }, false},
        {"movie box running to the end of the file (size 0)", [&](auto& b) { moov(b).sizeZero = true; }, false},
        {"chunk offsets in 64 bits", [&](auto& b) {
             BoxNode& s = stbl(timecode(b));
             BoxNode* stco = child(s, "stco");
             std::string offsets = stco->body.substr(8);
             std::string wide;
             for (size_t at = 0; at + 4 <= offsets.size(); at += 4)
                 wide += be32(0) + offsets.substr(at, 4);
             *stco = leaf("co64", stco->body.substr(0, 8) + wide);
         }, false},
        {"movie header time scale 0 counts as 1", [&](auto& b) {
             setByte(child(moov(b), "mvhd")->body, 15, 0);
             setByte(child(moov(b), "mvhd")->body, 14, 0);
         }, false},
        {"movie header creation time before 1970 reads as seconds since 1970", [&](auto& b) {
             child(moov(b), "mvhd")->body.replace(4, 4, be32(1000));
         }, false},
        {"the first track is sound, the video comes second", [&](auto& b) {
             // The sound track of an MP4 with AAC, put before the video.
             auto sound = fixtureBoxes("aac.mp4");
             BoxNode track = *trackWithHandler(sound, "soun");
             auto& kids = moov(b).children;
             auto it = std::find_if(kids.begin(), kids.end(), [](const BoxNode& n) { return n.type == "trak"; });
             kids.insert(it, track);
         }, false},
        {"QuickTime metadata keys in the movie box, QuickTime form", [&](auto& b) {
             std::string key = "com.apple.quicktime.creationdate";
             BoxNode keys = leaf("keys", be32(0) + be32(1) + be32(static_cast<uint32_t>(key.size() + 8)) + "mdta" + key);
             std::string date = "2024-05-12T10:15:30+0200";
             BoxNode item = container(std::string("\0\0\0\x01", 4), {leaf("data", be32(1) + be32(0) + date)});
             moov(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0')),
                                                          keys, container("ilst", {item})}));
         }, false},
        {"a metadata item numbered past the keys", [&](auto& b) {
             std::string key = "com.apple.quicktime.creationdate";
             BoxNode keys = leaf("keys", be32(0) + be32(1) + be32(static_cast<uint32_t>(key.size() + 8)) + "mdta" + key);
             BoxNode item = container(std::string("\0\0\0\x02", 4), {leaf("data", be32(1) + be32(0) + "2024-05-12T10:15:30Z")});
             moov(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0')),
                                                          keys, container("ilst", {item})}));
         }, false},
        {"a timecode description too short for its frame count", [&](auto& b) {
             std::string& stsd = child(stbl(timecode(b)), "stsd")->body;
             stsd = stsd.substr(0, 8) + be32(32) + stsd.substr(12, 28);
         }, false},
        {"a timecode sample beyond the end of the file", [&](auto& b) {
             child(stbl(timecode(b)), "stco")->body = be32(0) + be32(1) + be32(0x7FFFFFF0);
         }, false},
        {"a timecode sample shorter than four bytes", [&](auto& b) {
             child(stbl(timecode(b)), "stsz")->body = be32(0) + be32(2) + be32(1);
         }, false},
        {"a timecode sample size past 2^29, negative in libavformat's index", [&](auto& b) {
             child(stbl(timecode(b)), "stsz")->body = be32(0) + be32(0x20000004) + be32(1);
         }, false},
        {"a timecode track without samples", [&](auto& b) {
             BoxNode& s = stbl(timecode(b));
             child(s, "stsz")->body = be32(0) + be32(0) + be32(0);
             child(s, "stco")->body = be32(0) + be32(0);
             child(s, "stsc")->body = be32(0) + be32(0);
             child(s, "stts")->body = be32(0) + be32(0);
         }, false},
        {"a metadata track linked to the video (content describes)", [&](auto& b) {
             timecode(b).children.push_back(container("tref", {leaf("cdsc", be32(1))}));
         }, false},
        // Left to libavformat:
        {"the movie header after a track", [&](auto& b) {
             auto& kids = moov(b).children;
             std::rotate(kids.begin(), kids.begin() + 1, kids.begin() + 2);
         }, true},
        {"two sample descriptions for the video", [&](auto& b) {
             std::string& stsd = child(stbl(video(b)), "stsd")->body;
             std::string entry = stsd.substr(8);
             stsd = stsd.substr(0, 4) + be32(2) + entry + entry;
         }, true},
        {"a chunk map out of order", [&](auto& b) {
             child(stbl(video(b)), "stsc")->body = be32(0) + be32(2) + be32(2) + be32(1) + be32(1) + be32(1) + be32(1) + be32(1);
         }, true},
        {"a chapter reference", [&](auto& b) {
             video(b).children.push_back(container("tref", {leaf("chap", be32(2))}));
         }, true},
        {"metadata inside a track", [&](auto& b) {
             video(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0'))},
                                                   be32(0)));
         }, true},
        {"movie extends (fragments)", [&](auto& b) {
             moov(b).children.push_back(container("mvex", {leaf("trex", std::string(24, '\0'))}));
         }, true},
        {"a timecode sample entry in a video track", [&](auto& b) {
             *child(*descendant(timecode(b), {"mdia"}), "hdlr") =
                 leaf("hdlr", be32(0) + be32(0) + "vide" + std::string(12, '\0'));
         }, true},
        {"video samples of no length: a guessed rate", [&](auto& b) {
             std::string& stts = child(stbl(video(b)), "stts")->body;
             stts = be32(0) + be32(1) + be32(50) + be32(0);
         }, true},
        {"a second creation_time item", [&](auto& b) {
             std::string key = "creation_time";
             BoxNode keys = leaf("keys", be32(0) + be32(1) + be32(static_cast<uint32_t>(key.size() + 8)) + "mdta" + key);
             BoxNode item = container(std::string("\0\0\0\x01", 4), {leaf("data", be32(1) + be32(0) + "2023-01-01T00:00:00Z")});
             moov(b).children.push_back(container("meta", {leaf("hdlr", be32(0) + be32(0) + "mdta" + std::string(12, '\0')),
                                                          keys, container("ilst", {item, item})}));
         }, true},
    };
    for (const Variant& v : variants) {
        auto boxes = fixtureBoxes("pal.mp4");
        v.change(boxes);
        std::string bytes = writeBoxes(boxes);
        BothReaders both = readBoth(bytes);
        EXPECT_EQ(both.ours.declined, v.declined) << v.why;
        if (!both.ours.declined) {
            EXPECT_TRUE(sameClip(both.ours.clip, both.libav)) << v.why;
        }
        EXPECT_TRUE(sameClip(MediaReader::readBytes(bytes, "/card/variant.mov"), both.libav)) << v.why;
    }
}

TEST(QuickTimeReaderVariants, SoundDescriptionLibavRefuses) {
    // A QuickTime version 2 sound description with a negative sample rate fails the file in
    // libavformat, so the box reader must not answer for it.
    auto boxes = fixtureBoxes("aac.mp4");
    BoxNode* sound = trackWithHandler(boxes, "soun");
    ASSERT_TRUE(sound);
    std::string& stsd = descendant(*sound, {"mdia", "minf", "stbl", "stsd"})->body;
    ASSERT_GE(stsd.size(), 8u + 52u);
    stsd.replace(8 + 16, 2, be16(2));                                        // description version 2
    stsd.replace(8 + 40, 8, be64(std::bit_cast<uint64_t>(-48000.0)));       // its sample rate
    std::string bytes = writeBoxes(boxes);
    BothReaders both = readBoth(bytes);
    EXPECT_TRUE(both.ours.declined);
    EXPECT_TRUE(sameClip(MediaReader::readBytes(bytes, "/card/variant.mov"), both.libav));
}

TEST(QuickTimeReaderVariants, AacConfigurationLibavRefuses) {
    // libavformat reads a sound track's AAC configuration while opening the file and refuses the
    // whole file when it cannot; the box reader answers only for configurations it certainly reads.
    struct Row {
        const char* why;
        std::string config;      // the two bytes of the AudioSpecificConfig
        uint8_t length = 5;      // the decoder-specific descriptor's length
        bool declined;
    };
    const Row rows[] = {
        {"AAC LC, 44.1 kHz, stereo", std::string("\x12\x10", 2), 5, false},
        {"AAC LC, 48 kHz, mono", std::string("\x11\x88", 2), 5, false},
        {"object type 0", std::string("\x00\x10", 2), 5, true},
        {"a reserved rate index", std::string("\x16\x90", 2), 5, true},
        {"HE-AAC is read by rules not repeated here", std::string("\x2b\x10", 2), 5, true},
        {"an empty configuration", std::string("\x12\x10", 2), 0, true},
    };
    for (const Row& row : rows) {
        auto boxes = fixtureBoxes("aac.mp4");
        std::string& stsd = descendant(*trackWithHandler(boxes, "soun"), {"mdia", "minf", "stbl", "stsd"})->body;
        size_t specific = stsd.find(std::string("\x05\x80\x80\x80", 4), stsd.find("esds"));
        ASSERT_NE(specific, std::string::npos);
        stsd[specific + 4] = static_cast<char>(row.length);
        stsd.replace(specific + 5, 2, row.config);
        std::string bytes = writeBoxes(boxes);
        BothReaders both = readBoth(bytes);
        EXPECT_EQ(both.ours.declined, row.declined) << row.why;
        if (!both.ours.declined) {
            EXPECT_TRUE(sameClip(both.ours.clip, both.libav)) << row.why;
        }
        EXPECT_TRUE(sameClip(MediaReader::readBytes(bytes, "/card/variant.mov"), both.libav)) << row.why;
    }
}

// Counts the reads and size queries a reader makes.
class CountingBytes final : public ByteSource {
public:
    explicit CountingBytes(std::string_view bytes) : inner_(bytes) {}
    uint64_t size() const override { return inner_.size(); }
    std::optional<size_t> readAt(uint64_t offset, std::span<uint8_t> out) const override {
        ++reads;
        return inner_.readAt(offset, out);
    }
    mutable size_t reads = 0;

private:
    MemoryBytes inner_;
};

std::string fromHex(std::string_view hex) {
    std::string out;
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
    ASSERT_EQ(bytes.size(), 410u);
    CountingBytes source(bytes);
    EXPECT_FALSE(readMovieWithLibav(source, "/card/damaged.mxf"));
    EXPECT_LT(source.reads, 5000u);
}

TEST(QuickTimeReaderVariants, CutAndDamagedFiles) {
    // QuickTime layout: ftyp, wide, mdat, moov (the MP4 writer puts a free box first, which
    // libavformat would search for a movie header).
    std::string bytes = readFile(writerFixture("ntsc_df.mov"));
    size_t moov = bytes.find("moov");
    ASSERT_NE(moov, std::string::npos);
    // Cut inside the movie box: libavformat reads what is there by its own rules.
    EXPECT_TRUE(readBoth(bytes.substr(0, moov + 200)).ours.declined);
    // No movie box at all, nothing else libavformat could look into: absent without asking it.
    BothReaders noMovie = readBoth(bytes.substr(0, moov - 4));
    EXPECT_FALSE(noMovie.ours.declined);
    EXPECT_FALSE(noMovie.ours.clip);
    EXPECT_FALSE(noMovie.libav);
    // Not an ISO file at all.
    EXPECT_TRUE(readBoth("hello, this is no movie at all").ours.declined);
    EXPECT_TRUE(readBoth("").ours.declined);
    // A size no box can have stops the walk as libavformat stops it.
    std::string garbage = bytes + std::string("\0\0\0\x03junk", 8);
    BothReaders trailing = readBoth(garbage);
    EXPECT_FALSE(trailing.ours.declined);
    EXPECT_TRUE(sameClip(trailing.ours.clip, trailing.libav));
}

}  // namespace
}  // namespace tallyhive
