/*
 * Checks the join proofs against fixed digests, then changes one covered input at a time and
 * expects a different result. The tests share one session id and one counting secret, so a figure
 * that fails points at the computation or at how its parts are put together. The comparison of two
 * proofs is tested apart, on equal, differing and shortened strings.
 */
#include "live/join_proof.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tallyhive {
namespace {

// The figures below were made with Python's hmac and hashlib modules, not with this code; the
// protocol pages print the same ones, so that a phone written elsewhere can check itself against them.
const std::string sessionID = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60";

// The bytes run 0, 1, 2 and so on, so the secret is the same on each run and its text can be
// written down: 00 01 02 gives the leading "AAEC".
JoinSecret counting() {
    JoinSecret secret;
    for (size_t i = 0; i < secret.bytes.size(); ++i) secret.bytes[i] = static_cast<unsigned char>(i);
    return secret;
}

std::string hex(const JoinProof::Digest& digest) {
    std::string out;
    // Two digits and the null that snprintf writes; with room for two characters the second digit
    // would be lost.
    char two[3];
    for (unsigned char byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        out += two;
    }
    return out;
}

TEST(JoinProof, MatchesAnIndependentHmacForEveryKind) {
    const JoinSecret secret = counting();
    // Checked first and fatally, since a wrong secret would make the figures below fail for a
    // reason that is not theirs.
    ASSERT_EQ(secret.text(), "AARBQzMONluMUJxQMD0THd");
    const JoinProof::Digest certificate = JoinProof::certificateDigest("certificate");
    EXPECT_EQ(hex(JoinProof::invitation(secret, sessionID, certificate)),
              "f41ab08e5c1584dab9a2464bd161a3f08e7fdd458934f2027d4946da4a0b2f5a");
    EXPECT_EQ(hex(JoinProof::acceptance(secret, sessionID, certificate)),
              "fcaa1c2ed3ad602bad36841d1d821526ceebefef160c1090f5a8153f8a31528b");
    EXPECT_EQ(JoinProof::discoveryTag(secret, sessionID), "MpVy4F7iaR-3U4jYXaPc4g");
    EXPECT_EQ(JoinProof::pageHello(secret, "Q2hhbGxlbmdlLTAwMDE", sessionID, "0B7E6D9A-5C4F-4E21-9A3B-2D1C0F9E8D7A"),
              "Kir_I8cW3DROCVuMlzTBOSrqDFKoVVRBZdUNQfVfchQ");
}

TEST(JoinProof, ChangesWithEverythingItCovers) {
    const JoinSecret secret = counting();
    JoinSecret other = secret;
    // One bit of the last byte, 0x0F to 0x0E, so a proof that left out the end of the secret would
    // be caught.
    other.bytes[15] ^= 1;
    const JoinProof::Digest certificate = JoinProof::certificateDigest("certificate");
    const JoinProof::Digest another = JoinProof::certificateDigest("another certificate");
    const JoinProof::Digest base = JoinProof::invitation(secret, sessionID, certificate);
    EXPECT_NE(JoinProof::invitation(other, sessionID, certificate), base);
    EXPECT_NE(JoinProof::invitation(secret, "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F61", certificate), base);
    EXPECT_NE(JoinProof::invitation(secret, sessionID, another), base) << "a proof for one connection fits no other";
    EXPECT_NE(JoinProof::acceptance(secret, sessionID, certificate), base) << "an answer is no invitation";
    const std::string hello = JoinProof::pageHello(secret, "challenge", sessionID, "DEVICE");
    EXPECT_NE(JoinProof::pageHello(secret, "challengf", sessionID, "DEVICE"), hello);
    EXPECT_NE(JoinProof::pageHello(secret, "challenge", sessionID, "DEVICF"), hello);
    // Parts are kept apart: moving a byte from one to the next is another message.
    EXPECT_NE(JoinProof::pageHello(secret, "challengeD", sessionID, "EVICE"), hello);
}

TEST(JoinProof, SameComparesWholeStrings) {
    EXPECT_TRUE(JoinProof::same("abc", "abc"));
    EXPECT_FALSE(JoinProof::same("abc", "abd"));
    // A matching start is not enough: the shorter string must differ even though its two
    // characters agree.
    EXPECT_FALSE(JoinProof::same("abc", "ab"));
    EXPECT_TRUE(JoinProof::same("", ""));
}

}  // namespace
}  // namespace tallyhive
