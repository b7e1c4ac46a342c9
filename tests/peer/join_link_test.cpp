// What a phone reads from the join link the laptop shows.

#include <gtest/gtest.h>

#include <string>

#include "session/base64_url.h"
#include "session/session_doc.h"
#include "session/session_link.h"

namespace tallyhive {
namespace {

// The check comes before the append, so the lengths run from 0 to 259 and meet every remainder of
// division by three, which decides how the last group is encoded. The factor 37 is odd, so all 256
// byte values occur.
TEST(Base64UrlDecode, UndoesTheEncoderForEveryLength) {
    std::string bytes;
    for (int i = 0; i < 260; ++i) {
        EXPECT_EQ(base64UrlDecode(base64UrlEncode(bytes)), bytes) << bytes.size() << " bytes";
        bytes += static_cast<char>(i * 37 + 11);
    }
}

TEST(Base64UrlDecode, TakesPaddingAndTheStandardAlphabetRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Each character carries 6 bits. The text -_-_ is 62, 63, 62, 63, whose 24 bits regroup into
    // the bytes FB FF BF; + and / stand for the same two values in the standard alphabet. YQ holds
    // 12 bits: 8 for the letter a and 4 left over as zeros.
    const Case cases[] = {
        {"", std::string()},
        {"-_-_", std::string("\xFB\xFF\xBF", 3)},
        {"+/+/", std::string("\xFB\xFF\xBF", 3)},
        {"YQ", std::string("a")},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"Y", std::nullopt},        // 6 bits: no encoder ends like that
        {"YQ!=", std::nullopt},
        {"Y Q", std::nullopt},
        {"YQ\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(base64UrlDecode(c.text), c.bytes) << c.text;
}

// The slash and the quotes in the name need care in JSON. The start has just three decimals, so a
// link that carries milliseconds can return it unchanged and the tests can compare whole links for
// equality.
SessionLink sampleLink() {
    SessionLink link;
    link.id = *Uuid::parse("6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60");
    link.name = "SHOOT 4/5 \"NIGHT\"";
    link.fps = FrameRate{30, true};
    link.startedAt = 1700000000.123;
    link.zone = 3600;
    link.ownerID = "A1B2C3D4-0000-4000-8000-000000000001";
    return link;
}

TEST(JoinLinkRead, ReadsBackWhatTheLaptopWrites) {
    SessionLink link = sampleLink();
    EXPECT_EQ(SessionLink::read(link.url()), link);
    EXPECT_EQ(SessionLink::read(link.url("https://example.org/")), link) << "any host";
    std::string url = link.url();
    std::string fragment = url.substr(url.find('#') + 1);
    EXPECT_EQ(SessionLink::read(fragment), link) << "the j= fragment";
    // Dropping two characters removes the j= and leaves only the encoded array.
    EXPECT_EQ(SessionLink::read(fragment.substr(2)), link) << "the bare payload";

    SessionLink bare = link;
    bare.zone.reset();
    bare.ownerID.reset();
    EXPECT_EQ(SessionLink::read(bare.url()), bare) << "null zone and owner";
}

TEST(JoinLinkRead, IsAbsentForAnythingButTheVersion2Array) {
    struct Case {
        std::string json;
        bool reads;
        const char* why;
    };
    const char* id = "\"6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60\"";
    // Fills in the first three elements: version, id and the name N. The rest starts at the fourth
    // with timebase, NTSC flag, start, zone and owner, so a full array has eight.
    auto array = [&](std::string v, std::string rest) { return "[" + v + "," + id + ",\"N\"," + rest + "]"; };
    const std::string good = array("2", "25,0,1700000000.5,null,null");
    const Case cases[] = {
        {good, true, "the plain form"},
        {"", false, "empty"},
        {"{}", false, "an object"},
        {"[2]", false, "too short"},
        {array("1", "25,0,1,null,null"), false, "version 1"},
        {array("2", "25,0,1,null,null,\"later\""), true, "a newer writer's ninth element"},
        {array("2.0", "25.0,1,1,0,null"), true, "whole numbers spelled as doubles"},
        {array("2", "25.5,0,1,null,null"), false, "a fractional timebase"},
        {array("2", "25,2,1,null,null"), false, "ntsc neither 0 nor 1"},
        {array("2", "25,0,\"1\",null,null"), false, "a start that is text"},
        {array("2", "25,0,1,1.5,null"), false, "a fractional zone"},
        {array("2", "25,0,1,null,7"), false, "an owner that is a number"},
        {"[2,\"not-a-uuid\",\"N\",25,0,1,null,null]", false, "an id that is no UUID"},
        {"[2,\"6f1c2c1e-0d3b-4c55-9e7a-1b2c3d4e5f60\",\"N\",25,0,1,null,null]", true, "a lower-case id"},
        {array("2", "25,0,1e400,null,null"), false, "a start beyond any double"},
    };
    for (const Case& c : cases) {
        // Encodes the text as a bare payload, one of the forms the reader takes, so a refusal
        // comes from the array and not from a missing URL around it.
        std::optional<SessionLink> link = SessionLink::read(base64UrlEncode(c.json));
        EXPECT_EQ(link.has_value(), c.reads) << c.why << ": " << c.json;
    }
    // Here the failure lies before any JSON: a payload outside the alphabet, then a URL without a
    // fragment.
    EXPECT_FALSE(SessionLink::read("https://tallyhive.app/tallyhive/app/#j=***"));
    EXPECT_FALSE(SessionLink::read("https://tallyhive.app/tallyhive/app/"));
}

TEST(JoinLinkRead, ReadsEveryFieldFromItsElement) {
    // Every element has a value of its own, so two swapped fields would show. The .25 is exact in
    // binary, which allows comparing the start for equality.
    std::optional<SessionLink> link = SessionLink::read(base64UrlEncode(
        "[2,\"6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60\",\"DAY 2\",60,1,1700000000.25,-18000,\"OWNER\"]"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->id.string(), "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60");
    EXPECT_EQ(link->name, "DAY 2");
    EXPECT_EQ(link->fps, (FrameRate{60, true}));
    EXPECT_EQ(link->startedAt, 1700000000.25);
    EXPECT_EQ(link->zone, -18000);
    EXPECT_EQ(link->ownerID, "OWNER");
}

}  // namespace
}  // namespace tallyhive
