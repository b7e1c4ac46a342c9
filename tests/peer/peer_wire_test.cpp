// The peer link's bytes: frames, the invitation handshake, the join link a phone reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/peer_channel.h"
#include "live/peer_frame_reader.h"
#include "live/peer_invitation.h"

namespace tallyhive {
namespace {

using namespace std::string_literals;

// The length prefix alone, so a test can announce a payload that it never sends.
std::string header(uint32_t size) {
    auto bytes = peerFrameHeader(size);
    return std::string(bytes.data(), bytes.size());
}

// Feeds `stream` in pieces of `step` bytes and collects what comes out.
std::vector<std::string> frames(PeerFrameReader& reader, std::string_view stream, size_t step) {
    std::vector<std::string> out;
    while (!stream.empty() && !reader.failed()) {
        std::string_view piece = stream.substr(0, step);
        while (!piece.empty()) {
            // The reader stops taking bytes once a frame is complete, so one piece may need
            // several calls. The frame has to be taken out before the next feed, and both views
            // move on by what was really consumed.
            size_t taken = reader.feed(piece);
            piece.remove_prefix(taken);
            stream.remove_prefix(taken);
            if (reader.hasFrame()) out.push_back(reader.takeFrame());
            // A failed reader takes no more bytes, so without this break the piece would never
            // shrink and the loop would not end.
            if (reader.failed()) break;
        }
    }
    return out;
}

TEST(PeerFrames, HeaderIsTheBigEndianLength) {
    EXPECT_EQ(header(0), "\0\0\0\0"s);
    // Four different bytes show any mix-up in their order, which a small length could hide.
    EXPECT_EQ(header(0x01020304), "\x01\x02\x03\x04"s);
    EXPECT_EQ(peerFrame("{}"), "\0\0\0\x02{}"s);
}

TEST(PeerFrames, AnyCuttingOfTheStreamGivesTheSameFrames) {
    std::string big(70000, 'x');
    // An empty payload is a frame of four header bytes, and 70000 needs more than the two low
    // bytes of the length.
    const std::vector<std::string> sent{"{\"a\":1}", "", big, "z"};
    std::string stream;
    for (const std::string& payload : sent) stream += peerFrame(payload);
    // Steps of 1, 2 and 3 cut inside the 4-byte headers, 4096 spreads the big payload over many
    // calls, and the last step hands over all four frames in one piece.
    for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}, stream.size()}) {
        PeerFrameReader reader;
        EXPECT_EQ(frames(reader, stream, step), sent) << "pieces of " << step;
        EXPECT_FALSE(reader.midFrame());
        EXPECT_FALSE(reader.failed());
    }
}

TEST(PeerFrames, ALengthBeyondTheLimitFailsForGood) {
    PeerFrameReader reader(100);
    // The limit itself is allowed: 100 bytes pass and 101 fail. The header alone decides, before
    // any of the payload is looked at.
    std::string stream = peerFrame(std::string(100, 'a')) + header(101) + "more";
    std::vector<std::string> out = frames(reader, stream, 7);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(reader.failed());
    // These four bytes would be a valid empty frame, yet after a failure nothing is consumed and
    // no frame appears.
    EXPECT_EQ(reader.feed("\0\0\0\0"s), 0u);
    EXPECT_FALSE(reader.hasFrame());
}

TEST(PeerFrames, TheHardLimitIs64MiB) {
    PeerFrameReader reader;
    // 64 shifted by 20 is 67108864, the largest length accepted. Taking all 4 bytes shows that the
    // header was read in full.
    EXPECT_EQ(reader.feed(header(64u << 20)), 4u);
    EXPECT_FALSE(reader.failed());
    PeerFrameReader over;
    over.feed(header((64u << 20) + 1));
    EXPECT_TRUE(over.failed());
    // A peer that announces the largest frame and sends nothing more has not made us allocate it.
    EXPECT_TRUE(reader.midFrame());
}

TEST(PeerFrames, KnowsWhenAFrameIsUnfinished) {
    PeerFrameReader reader;
    EXPECT_FALSE(reader.midFrame());
    reader.feed("\0\0"s);
    EXPECT_TRUE(reader.midFrame());
    // This completes the header as 3 and brings two of the three payload bytes. The literal is
    // split because \x03ab would be read as one hex escape.
    reader.feed("\0\x03" "ab"s);
    EXPECT_TRUE(reader.midFrame());
    reader.feed("c");
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_EQ(reader.takeFrame(), "abc");
    EXPECT_FALSE(reader.midFrame());
}

TEST(PeerInvitations, WriteTheDocumentedBytesAndReadThemBack) {
    PeerInvitation invitation{.name = "ANNA#1A2B", .context = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60"};
    // The layout is the type, the version, the name length in two big-endian bytes, the name, and
    // then the context up to the end of the payload. "ANNA#1A2B" has 9 bytes, hence \x00\x09. The
    // context needs no length of its own.
    EXPECT_EQ(invitation.payload(), "I\x01\x00\x09" "ANNA#1A2B6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60"s);
    EXPECT_EQ(PeerInvitation::parse(invitation.payload()), invitation);
    PeerAnswer accept{.accepted = true, .name = "ZED#0001"};
    EXPECT_EQ(accept.payload(), "A\x01ZED#0001"s);
    EXPECT_EQ(PeerAnswer::parse(accept.payload()), accept);
    PeerAnswer decline{.accepted = false, .name = ""};
    // A decline is exactly two bytes and carries no name.
    EXPECT_EQ(decline.payload(), "D\x01"s);
    EXPECT_EQ(PeerAnswer::parse(decline.payload()), decline);
}

TEST(PeerInvitations, RefuseWhatIsNoHandshakeMessage) {
    struct Case {
        std::string payload;
        bool invitation;
        bool answer;
        const char* why;
    };
    // Parsing judges the form only. Version 2 still parses here, and the channel is what declines
    // it. A stated name length of 5 with 3 bytes left fails, while an accept may lack its name but
    // a decline may have nothing after its version.
    const Case cases[] = {
        {"", false, false, "empty"},
        {"I\x01\x00"s, false, false, "cut inside the name length"},
        {"I\x01\x00\x05" "ABC"s, false, false, "name longer than the payload"},
        {"I\x01\x00\x00"s, true, false, "no name and no context: an invitation without context"},
        {"I\x02\x00\x00" "X"s, true, false, "another version is still an invitation"},
        {"{\"id\":1}", false, false, "a document"},
        {"A", false, false, "answer without version"},
        {"A\x01"s, false, true, "accept without a name"},
        {"D\x01X"s, false, false, "decline with a tail"},
        {"X\x01"s, false, false, "unknown type"},
    };
    for (const Case& c : cases) {
        // Each payload goes through both parsers, so a message of one kind is also shown not to
        // pass as the other.
        EXPECT_EQ(PeerInvitation::parse(c.payload).has_value(), c.invitation) << c.why;
        EXPECT_EQ(PeerAnswer::parse(c.payload).has_value(), c.answer) << c.why;
    }
}

const std::string session = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60";

// Carries every byte one channel has to say to the other, until both are quiet.
void exchange(PeerChannel& a, PeerChannel& b, std::vector<std::string>& toA, std::vector<std::string>& toB) {
    // With the inviter as a, the invitation and its answer both cross in the first round. The
    // fixed count ends the loop even if the channels kept talking.
    for (int round = 0; round < 4; ++round) {
        b.receive(a.takeOutput(), toB);
        a.receive(b.takeOutput(), toA);
    }
}

TEST(PeerChannels, OpenOnTheRightContextAndCarryDocumentsBothWays) {
    PeerChannel inviter(PeerChannel::Role::inviter, session, "ANNA#1A2B");
    PeerChannel invitee(PeerChannel::Role::invitee, session, "LAPTOP#9F00");
    std::vector<std::string> toInviter, toInvitee;
    exchange(inviter, invitee, toInviter, toInvitee);
    ASSERT_EQ(inviter.state(), PeerChannel::State::open);
    ASSERT_EQ(invitee.state(), PeerChannel::State::open);
    EXPECT_EQ(inviter.peerName(), "LAPTOP#9F00");
    EXPECT_EQ(invitee.peerName(), "ANNA#1A2B");
    // Once the channel is open, a payload is handed over as it came, without a look inside. Two
    // frames in one call give two documents in order.
    invitee.receive(peerFrame("{\"doc\":1}") + peerFrame("{\"doc\":2}"), toInvitee);
    inviter.receive(peerFrame("{\"doc\":3}"), toInviter);
    EXPECT_EQ(toInvitee, (std::vector<std::string>{"{\"doc\":1}", "{\"doc\":2}"}));
    EXPECT_EQ(toInviter, (std::vector<std::string>{"{\"doc\":3}"}));
}

TEST(PeerChannels, AnInviteeAcceptsOnlyTheExactContext) {
    struct Case {
        std::string invitation;
        PeerChannel::State state;
        std::string answer;
        const char* why;
    };
    auto invite = [](std::string name, std::string context, unsigned char version = 1) {
        return peerFrame(PeerInvitation{.version = version, .name = std::move(name), .context = std::move(context)}.payload());
    };
    std::string lower = session;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A well-formed invitation that does not fit is answered with a decline, always in version 1.
    // Anything that is no invitation breaks the channel without a word. The 5000 bytes start with
    // the right type letter, so their size is what breaks it.
    const Case cases[] = {
        {invite("ANNA#1", session), PeerChannel::State::open, "A\x01ME#1"s, "the session id"},
        {invite("ANNA#1", "00000000-0D3B-4C55-9E7A-1B2C3D4E5F60"), PeerChannel::State::declined, "D\x01"s,
         "another session"},
        {invite("ANNA#1", lower), PeerChannel::State::declined, "D\x01"s, "the same id in lower case: not the same bytes"},
        {invite("ANNA#1", session + " "), PeerChannel::State::declined, "D\x01"s, "a byte more"},
        {invite("ANNA#1", ""), PeerChannel::State::declined, "D\x01"s, "no context"},
        {invite("ANNA#1", session, 2), PeerChannel::State::declined, "D\x01"s, "a version we do not speak"},
        {peerFrame("{\"id\":1}"), PeerChannel::State::broken, "", "a document before any invitation"},
        {header(5000) + std::string(5000, 'I'), PeerChannel::State::broken, "", "a handshake frame beyond 4 KiB"},
    };
    for (const Case& c : cases) {
        PeerChannel invitee(PeerChannel::Role::invitee, session, "ME#1");
        EXPECT_TRUE(invitee.takeOutput().empty()) << "an invitee speaks only when spoken to";
        std::vector<std::string> documents;
        // The invitation followed at once by a document: read only once accepted.
        invitee.receive(c.invitation + peerFrame("{}"), documents);
        EXPECT_EQ(invitee.state(), c.state) << c.why;
        // No expected answer means no bytes at all, which differs from a frame with an empty
        // payload.
        std::string expected = c.answer.empty() ? std::string() : peerFrame(c.answer);
        EXPECT_EQ(invitee.takeOutput(), expected) << c.why;
        // The document that arrived along with the invitation comes out only if the channel
        // opened, and is dropped otherwise.
        EXPECT_EQ(documents.size(), c.state == PeerChannel::State::open ? 1u : 0u) << c.why;
    }
}

TEST(PeerChannels, AnInviterSendsTheInvitationFirstAndHearsTheAnswer) {
    struct Case {
        std::string answer;
        PeerChannel::State state;
        const char* why;
    };
    const Case cases[] = {
        {peerFrame("A\x01ZED#2"s), PeerChannel::State::open, "accepted"},
        {peerFrame("D\x01"s), PeerChannel::State::declined, "declined"},
        {peerFrame("{}"), PeerChannel::State::broken, "a document instead of an answer"},
        {header(0x7FFFFFFF), PeerChannel::State::broken, "a huge frame instead of an answer"},
    };
    for (const Case& c : cases) {
        PeerChannel inviter(PeerChannel::Role::inviter, session, "ANNA#1");
        // The invitation is ready as soon as the channel is built, before anything is received.
        // Its \x06 is the length of "ANNA#1".
        EXPECT_EQ(inviter.takeOutput(), peerFrame("I\x01\x00\x06" "ANNA#1"s + session)) << c.why;
        std::vector<std::string> documents;
        inviter.receive(c.answer, documents);
        EXPECT_EQ(inviter.state(), c.state) << c.why;
        EXPECT_TRUE(documents.empty());
    }
}

TEST(PeerChannels, AnOpenChannelBreaksOnAnOversizeFrameAndIgnoresTheRest) {
    PeerChannel inviter(PeerChannel::Role::inviter, session, "A#1", 1000);
    std::vector<std::string> documents;
    inviter.takeOutput();
    // The answer opens the channel, 1000 bytes just fit the limit given above, and 1001 break it.
    // The "x" that follows in the same call is lost, so one document comes out.
    inviter.receive(peerFrame("A\x01" "B#2"s) + peerFrame(std::string(1000, 'd')) + header(1001) + peerFrame("x"),
                    documents);
    EXPECT_EQ(inviter.state(), PeerChannel::State::broken);
    EXPECT_EQ(documents.size(), 1u);
    // A broken channel stays broken: a valid frame in a later call is ignored too.
    inviter.receive(peerFrame("late"), documents);
    EXPECT_EQ(documents.size(), 1u);
}

}  // namespace
}  // namespace tallyhive
