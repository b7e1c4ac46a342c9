// The TXT record of a peer's DNS-SD service, as announced and as read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/peer_txt.h"

namespace tallyhive {
namespace {

using namespace std::string_literals;

// A record of these entries, each led by its length.
std::string record(const std::vector<std::string>& entries) {
    std::string out;
    // The length is a single byte, so an entry may hold at most 255 bytes. "n=A" becomes the byte
    // 3 followed by those three characters.
    for (const std::string& entry : entries) out += static_cast<char>(entry.size()) + entry;
    return out;
}

const std::string id = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60";

// An unset field means the record gave no usable value for that key, while an empty string means
// the key came with an empty value. The reader has to keep the two apart.
struct TxtCase {
    const char* why;
    std::string record;
    std::optional<std::string> session;
    std::optional<std::string> name;
    std::optional<uint16_t> timePort = std::nullopt;
};

TEST(PeerTxt, ReadsTheSessionAndTheNameAsRfc6763Says) {
    // Where a length is wrong, what was read before it still counts. In the \x40 row the byte
    // announces 64 bytes but only the 7 of "s=short" follow, so the session stays unset while the
    // name A is kept.
    const TxtCase cases[] = {
        {"both, in either order", record({"n=ANNA#1A2B", "s=" + id}), id, "ANNA#1A2B"},
        {"keys in upper case", record({"S=" + id, "N=ANNA"}), id, "ANNA"},
        {"the first of a key counts", record({"s=" + id, "s=OTHER", "n=A", "N=B"}), id, "A"},
        {"a bare key has no value, and still comes first", record({"s", "s=" + id}), std::nullopt,
         std::nullopt},
        {"an empty value is a value", record({"s=", "n="}), "", ""},
        {"a value keeps its own '='", record({"n=A=B"}), std::nullopt, "A=B"},
        {"other keys and an empty key are passed over", record({"=x", "txtvers=1", "sx=1", "n=A"}),
         std::nullopt, "A"},
        {"empty strings are skipped (an empty record is one of them)", record({"", "", "n=A"}), std::nullopt,
         "A"},
        {"a length past the end ends the record", record({"n=A"}) + "\x40s=short"s, std::nullopt, "A"},
        {"nothing at all", "", std::nullopt, std::nullopt},
        {"bytes that are not UTF-8 are kept as sent", record({"n=\xFF\xFE"s}), std::nullopt, "\xFF\xFE"s},
        {"the session clock's port", record({"s=" + id, "t=40123"}), id, std::nullopt, 40123},
        {"a port is 1 to 65535 in decimal digits", record({"t=65535"}), std::nullopt, std::nullopt, 65535},
        {"port 0 is no port", record({"t=0"}), std::nullopt, std::nullopt},
        {"beyond 65535 is no port", record({"t=65536"}), std::nullopt, std::nullopt},
        {"signs, blanks and hex are no port", record({"t=+80"}), std::nullopt, std::nullopt},
        {"a bad first 't' hides a good second", record({"t=x", "t=80"}), std::nullopt, std::nullopt},
        {"a bare 't' names no port", record({"T"}), std::nullopt, std::nullopt},
    };
    for (const TxtCase& c : cases) {
        const PeerTxt txt = PeerTxt::read(c.record);
        EXPECT_EQ(txt.session, c.session) << c.why;
        EXPECT_EQ(txt.name, c.name) << c.why;
        EXPECT_EQ(txt.timePort, c.timePort) << c.why;
    }
}

TEST(PeerTxt, AnnouncesEachEntryWithinTheBytesAnEntryHolds) {
    const PeerTxt plain{.session = id, .name = "ANNA#1A2B", .timePort = 40123};
    // Entries are compared as bytes, so their order is part of the check: session, name, port.
    EXPECT_EQ(plain.record(), record({"s=" + id, "n=ANNA#1A2B", "t=40123"}));
    EXPECT_EQ(PeerTxt::read(plain.record()), plain);

    // 200 two-byte characters: the value is cut to 253 bytes, and at a character boundary, 252.
    std::string long_;
    for (int i = 0; i < 200; ++i) long_ += "\xC3\x89";
    const PeerTxt cut =
        PeerTxt::read(PeerTxt{.session = id, .name = long_, .timePort = std::nullopt}.record());
    ASSERT_TRUE(cut.name);
    // An entry holds 255 bytes and "n=" takes two, which leaves 253. The 127th character would
    // need bytes 253 and 254, so 126 whole characters remain, and 126 times 2 is 252.
    EXPECT_EQ(cut.name->size(), 252u);
    EXPECT_EQ(*cut.name, long_.substr(0, 252));
    // The cut applies to each entry by itself: a long name takes nothing from the session.
    EXPECT_EQ(cut.session, id);

    // Without fields the record is zero bytes long, not a lone entry of length zero.
    EXPECT_EQ(PeerTxt{}.record(), "") << "nothing to say";
}

}  // namespace
}  // namespace tallyhive
