/*
 * Checks the text form of a session link: a JSON array, encoded in URL-safe base64 and placed
 * after "#j=" in a page address. Most cases start from the same sample session, change a field or
 * two, and compare the payload or the address with text written out by hand. Two cases go on from
 * a whole address back through the reader, and another hands the reader bare encoded payloads. The
 * decoder here is written separately from the encoder under test, so the two can be checked
 * against each other.
 */
#include "session/session_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

#include "session/base64_url.h"
#include "session/session_doc.h"
#include "session_fixtures.h"

namespace tallyhive {
namespace {

// Reverses the URL-safe alphabet, so that a test can read the payload back out of a link.
std::string fromBase64Url(std::string_view text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string bytes;
    // Holds the bits not yet written out in its low end; count says how many they are. For "Zg", Z
    // is 25 and g is 32, so bits becomes 1632 with count 12; shifting right by 4 gives 102, the
    // letter f. The four bits left over are dropped. Older bits run off the top of the unsigned
    // value harmlessly.
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        // The text must hold only characters of the alphabet: for others find gives npos, which
        // would set every bit.
        bits = bits << 6 | static_cast<uint32_t>(alphabet.find(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

SessionDoc hosted() {
    SessionDoc doc;
    doc.id = uuidOf("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    doc.name = "Day 1";
    doc.fps = {30, true};
    // Finer than a millisecond, so that payloads show the rounding to .123.
    doc.startedAt = 1700000000.12345;
    doc.zone = 3600;
    doc.ownerID = "MAC-1";
    doc.endedAt = 5;  // not part of the link
    // Like the end time, the camera leaves no trace in the expected payloads.
    doc.cameras.push_back(Camera::create("A", Camera::Link::wifi));
    return doc;
}

TEST(SessionLink, TakesTheSixFieldsOfTheSession) {
    SessionDoc doc = hosted();
    SessionLink link(doc);
    EXPECT_EQ(link.id, doc.id);
    EXPECT_EQ(link.name, doc.name);
    EXPECT_EQ(link.fps, doc.fps);
    EXPECT_EQ(link.startedAt, doc.startedAt);
    EXPECT_EQ(link.zone, doc.zone);
    EXPECT_EQ(link.ownerID, doc.ownerID);
}

TEST(SessionLink, CompactPayloadOfEightElements) {
    // The whole string is compared, which pins the order of the elements, the lack of spaces, the
    // id in upper case although it was given in lower case, and the NTSC flag as 1.
    EXPECT_EQ(SessionLink(hosted()).payload(),
              R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",30,1,1700000000.123,3600,"MAC-1"])");
}

TEST(SessionLink, AbsentZoneAndOwnerAreNull) {
    SessionDoc doc = hosted();
    // An absent value is written as null, not left out, so later elements keep their positions.
    doc.zone.reset();
    doc.ownerID.reset();
    doc.fps = {25, false};
    doc.startedAt = 1700000000;
    EXPECT_EQ(SessionLink(doc).payload(), R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",25,0,1700000000,null,null])");
}

TEST(SessionLink, StartIsRoundedToTheMillisecondHalvesAwayFromZero) {
    struct Row {
        double startedAt;
        const char* text;
    };
    // Half a millisecond tells the rounding rules apart: 0.0005 s is 0.5 ms, which becomes 1 ms,
    // where rounding halves to even would give 0. In the second row 999.6 ms carries into the next
    // second, and no fraction is written.
    const Row rows[] = {
        {1700000000.12345, "1700000000.123"},
        {1700000000.9996, "1700000001"},
        {0.0005, "0.001"},
        {-0.0005, "-0.001"},
        {2.5, "2.5"},
        {1e300, "1e+300"},  // large instants pass through without saturating
    };
    for (const Row& row : rows) {
        SessionDoc doc = hosted();
        doc.startedAt = row.startedAt;
        std::string payload = SessionLink(doc).payload();
        // The commas on both sides make the number match as a whole; without the first, "0.001"
        // would also be found inside "-0.001".
        EXPECT_NE(payload.find(std::string(",") + row.text + ",3600,"), std::string::npos) << payload;
    }
}

TEST(SessionLink, SlashIsEscapedAndTheLinkHoldsOnlyUrlSafeCharacters) {
    SessionDoc doc = hosted();
    // Three tildes that fall in one three-byte group encode as 31, 39, 57 and 62, and 62 is where
    // the URL-safe alphabet has "-" instead of "+".
    doc.name = "A/B \"take\" \xC3\xA9 ~~~ >>>?";
    doc.ownerID = "x/y";
    SessionLink link(doc);
    EXPECT_NE(link.payload().find(R"("A\/B \"take\" )"), std::string::npos) << link.payload();
    EXPECT_NE(link.payload().find(R"("x\/y")"), std::string::npos);
    std::string url = link.url();
    const std::string prefix = "https://tallyhive.app/tallyhive/app/#j=";
    // Searching backwards from position 0 can only match at the start. The test must stop on a
    // mismatch, since substr throws when the address is shorter than the prefix.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    std::string encoded = url.substr(prefix.size());
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << encoded;
    EXPECT_EQ(fromBase64Url(encoded), link.payload());
}

TEST(SessionLink, UrlOnTheProductHostOrAnother) {
    SessionLink link(hosted());
    EXPECT_EQ(SessionLink::webApp(), "https://tallyhive.app/tallyhive/app/");
    EXPECT_EQ(SessionLink::webApp("https://example.org"), "https://example.org/tallyhive/app/");
    EXPECT_EQ(SessionLink::webApp("https://example.org/"), "https://example.org/tallyhive/app/");
    std::string url = link.url("https://test.example");
    EXPECT_EQ(url, "https://test.example/tallyhive/app/#j=" + base64UrlEncode(link.payload()));
    // The sample payload has 83 characters, which encode to 111; with the 39 before them the link
    // comes to 150.
    EXPECT_LT(link.url().size(), 300u);
}

TEST(SessionLink, TheDesksPageIsAtAnAddressAndPort) {
    EXPECT_EQ(SessionLink::pageOrigin("192.168.1.20", 8443), "https://192.168.1.20:8443");
    EXPECT_EQ(SessionLink::pageOrigin("laptop.local", 9000), "https://laptop.local:9000");
    EXPECT_EQ(SessionLink::pageOrigin("fd00::5", 8443), "https://[fd00::5]:8443") << "IPv6 in brackets";
    const SessionLink link(hosted());
    const std::string url = link.url(SessionLink::pageOrigin("10.0.0.7", SessionLink::pagePort));
    EXPECT_TRUE(url.starts_with("https://10.0.0.7:8443/tallyhive/app/#j=")) << url;
    ASSERT_TRUE(SessionLink::read(url));
    // Payloads are compared rather than links, because the text carries the start only to the
    // millisecond: .12345 in the original comes back as .123.
    EXPECT_EQ(SessionLink::read(url)->payload(), link.payload()) << "the phone reads the same session";
}

TEST(SessionLink, StartThatIsNotANumberGivesAnEmptyPayload) {
    for (double bad : {std::nan(""), double(INFINITY), 1e306}) {  // 1e306 ms overflows to infinity
        SessionDoc doc = hosted();
        doc.startedAt = bad;
        SessionLink link(doc);
        // JSON has no way to write NaN or infinity, so there is no payload at all, and the address
        // simply ends after "#j=".
        EXPECT_EQ(link.payload(), "") << bad;
        EXPECT_EQ(link.url(), "https://tallyhive.app/tallyhive/app/#j=");
    }
}

TEST(SessionLink, Base64UrlWithoutPadding) {
    struct Row {
        // A std::string keeps its length, which the row of three zero bytes needs; a plain C
        // string would end at the first of them.
        std::string bytes;
        const char* text;
    };
    // RFC 4648 section 10, in the URL-safe alphabet and without "=".
    const Row rows[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF", "-_8"},  // "+/8=" in the standard alphabet
        {std::string("\0\0\0", 3), "AAAA"},
        {"\xFF\xFF\xFF", "____"},
    };
    for (const Row& row : rows) EXPECT_EQ(base64UrlEncode(row.bytes), row.text) << row.text;
}

TEST(SessionLink, CarriesTheJoinSecretAsANinthElementAndReadsItBack) {
    JoinSecret secret;
    // Sixteen different values, so a byte lost or out of place would show.
    for (size_t i = 0; i < secret.bytes.size(); ++i) secret.bytes[i] = static_cast<unsigned char>(i);
    const SessionLink link(hosted(), secret);
    EXPECT_EQ(link.payload(), R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",30,1,1700000000.123,3600,"MAC-1",)"
                              R"("AAECAwQFBgcICQoLDA0ODw"])");
    const std::optional<SessionLink> back = SessionLink::read(link.url());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->secret, secret);
}

TEST(SessionLink, ALinkWithoutAUsableSecretReadsWithNone) {
    // What a desk wrote before sessions had secrets, and ninth elements no secret could be: the link
    // still reads, so that the phone can say to scan again rather than that the code is no code.
    const char* payloads[] = {
        R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",30,1,1700000000.123,3600,"MAC-1"])",
        R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",30,1,1700000000.123,3600,"MAC-1",7])",
        R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",30,1,1700000000.123,3600,"MAC-1","AAECAwQFBgcICQoLDA0OD"])",
        R"([2,"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","Day 1",30,1,1700000000.123,3600,"MAC-1","AAECAwQFBgcICQoLDA0ODx"])",
    };
    // In order: no ninth element, a number, a text of 21 characters where 16 bytes need 22, and
    // one of 22 whose last character is x instead of w, which sets a spare bit beyond the
    // sixteenth byte.
    for (const char* payload : payloads) {
        // The reader is given the encoded payload alone here, without an address in front.
        const std::optional<SessionLink> link = SessionLink::read(base64UrlEncode(payload));
        ASSERT_TRUE(link) << payload;
        EXPECT_FALSE(link->secret) << payload;
    }
}

TEST(SessionLink, EqualityAndHashCoverAllSevenFields) {
    // The base has a secret so that the last copy can change a byte of it in place.
    SessionLink base(hosted(), JoinSecret{});
    std::vector<SessionLink> changed(7, base);
    changed[0].id = numberedId(1);
    changed[1].name = "other";
    changed[2].fps.ntsc = false;
    changed[3].startedAt += 1;
    changed[4].zone.reset();
    changed[5].ownerID = "other";
    changed[6].secret->bytes[0] = 1;
    std::unordered_set<SessionLink> set{base};
    for (const SessionLink& link : changed) {
        EXPECT_NE(link, base);
        EXPECT_FALSE(set.count(link) && std::hash<SessionLink>{}(link) == std::hash<SessionLink>{}(base) && link == base);
        set.insert(link);
    }
    // The base and seven copies that each differ in one field; a field ignored by equality could
    // make its copy count as a duplicate.
    EXPECT_EQ(set.size(), 8u);
    EXPECT_EQ(SessionLink(hosted(), JoinSecret{}), base);
    // Equal links built separately must hash alike, or a set could not find one by the other.
    EXPECT_EQ(std::hash<SessionLink>{}(SessionLink(hosted(), JoinSecret{})), std::hash<SessionLink>{}(base));
}

}  // namespace
}  // namespace tallyhive
