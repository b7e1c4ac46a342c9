// The peer link's bytes: frames, the invitation handshake and its proofs, notices.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "live/join_proof.h"
#include "live/peer_channel.h"
#include "live/peer_frame_reader.h"
#include "live/peer_invitation.h"
#include "live/peer_notice.h"
#include "session/session_doc.h"

namespace tallyhive {
namespace {

using namespace std::string_literals;

std::string header(uint32_t size) {
    auto bytes = peerFrameHeader(size);
    // The size is passed explicitly because a header usually contains zero bytes, at which a plain
    // C string would end.
    return std::string(bytes.data(), bytes.size());
}

// Feeds `stream` in pieces of `step` bytes and collects what comes out.
std::vector<std::string> frames(PeerFrameReader& reader, std::string_view stream, size_t step) {
    std::vector<std::string> out;
    // A failed reader takes no more bytes, so without the second condition this loop would never
    // end.
    while (!stream.empty() && !reader.failed()) {
        std::string_view piece = stream.substr(0, step);
        while (!piece.empty()) {
            // The reader may take less than it is offered, because it stops at the end of a frame.
            // The finished frame has to be taken out before the rest is fed. Fed whole, the stream
            // of the cutting test gives up 11 bytes first (4 of header, 7 of payload), then 4 for
            // the empty frame.
            size_t taken = reader.feed(piece);
            piece.remove_prefix(taken);
            // `piece` is a view into `stream`, so both move on by what was really taken, not by
            // `step`.
            stream.remove_prefix(taken);
            if (reader.hasFrame()) out.push_back(reader.takeFrame());
            if (reader.failed()) break;
        }
    }
    return out;
}

TEST(PeerFrames, HeaderIsTheBigEndianLength) {
    EXPECT_EQ(header(0), "\0\0\0\0"s);
    EXPECT_EQ(header(0x01020304), "\x01\x02\x03\x04"s);
    // A frame is the header followed by the payload, and the length counts the payload alone: 2
    // for "{}".
    EXPECT_EQ(peerFrame("{}"), "\0\0\0\x02{}"s);
}

TEST(PeerFrames, AnyCuttingOfTheStreamGivesTheSameFrames) {
    // 70000 is 0x11170, so its length needs three of the four header bytes and a reader that used
    // only the last two would fail.
    std::string big(70000, 'x');
    // The empty payload is a frame too: it is complete as soon as its header is, and must not be
    // swallowed.
    const std::vector<std::string> sent{"{\"a\":1}", "", big, "z"};
    std::string stream;
    for (const std::string& payload : sent) stream += peerFrame(payload);
    // Pieces of 1, 2 and 3 bytes cut through the headers, while the last step hands over all four
    // frames in one piece.
    for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{4096}, stream.size()}) {
        PeerFrameReader reader;
        EXPECT_EQ(frames(reader, stream, step), sent) << "pieces of " << step;
        EXPECT_FALSE(reader.midFrame());
        EXPECT_FALSE(reader.failed());
    }
}

TEST(PeerFrames, ALengthBeyondTheLimitFailsForGood) {
    PeerFrameReader reader(100);
    // The limit itself is allowed: the payload of 100 bytes comes out, and the header announcing
    // 101 fails before any of its payload is read.
    std::string stream = peerFrame(std::string(100, 'a')) + header(101) + "more";
    std::vector<std::string> out = frames(reader, stream, 7);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(reader.failed());
    // Four zero bytes would be a valid empty frame for a fresh reader; a failed one takes none of
    // them.
    EXPECT_EQ(reader.feed("\0\0\0\0"s), 0u);
    EXPECT_FALSE(reader.hasFrame());
}

TEST(PeerFrames, TheHardLimitIs64MiB) {
    PeerFrameReader reader;
    // 64u << 20 is 67108864, which is still accepted; one byte more fails on the header alone.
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
    // Half a header already counts as an unfinished frame, although the length is not known yet.
    reader.feed("\0\0"s);
    EXPECT_TRUE(reader.midFrame());
    // The literal is split because "\x03ab" would be read as a single hex escape. It completes a
    // length of 3 and brings two of the three bytes.
    reader.feed("\0\x03" "ab"s);
    EXPECT_TRUE(reader.midFrame());
    reader.feed("c");
    ASSERT_TRUE(reader.hasFrame());
    EXPECT_EQ(reader.takeFrame(), "abc");
    EXPECT_FALSE(reader.midFrame());
}

// The figures of the protocol page, made with Python's hmac (as in the proofs' own tests): the
// secret 00 01 … 0F, the session below, and a certificate whose DER bytes are "certificate".
const std::string session = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60";
const std::string invitationProof =
    "\xf4\x1a\xb0\x8e\x5c\x15\x84\xda\xb9\xa2\x46\x4b\xd1\x61\xa3\xf0\x8e\x7f\xdd\x45\x89\x34\xf2\x02\x7d\x49\x46\xda\x4a\x0b\x2f\x5a"s;
const std::string acceptanceProof =
    "\xfc\xaa\x1c\x2e\xd3\xad\x60\x2b\xad\x36\x84\x1d\x1d\x82\x15\x26\xce\xeb\xef\xef\x16\x0c\x10\x90\xf5\xa8\x15\x3f\x8a\x31\x52\x8b"s;

JoinSecret counting() {
    JoinSecret secret;
    for (size_t i = 0; i < secret.bytes.size(); ++i) secret.bytes[i] = static_cast<unsigned char>(i);
    return secret;
}

JoinProof::Digest certificate() { return JoinProof::certificateDigest("certificate"); }

// The length check keeps the copy within the digest, and makes a mistyped constant stop the test
// instead of comparing a half-filled value.
JoinProof::Digest digestOf(const std::string& bytes) {
    JoinProof::Digest digest{};
    if (bytes.size() != digest.size()) throw std::invalid_argument("not 32 bytes");
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

std::string text(const JoinProof::Digest& digest) { return std::string(digest.begin(), digest.end()); }

TEST(PeerInvitations, WriteTheDocumentedBytesAndReadThemBack) {
    PeerInvitation invitation{.name = "ANNA#1A2B", .context = session, .proof = digestOf(invitationProof)};
    // The bytes are the mark I, the version, the name length in two bytes with the high one first,
    // the name, the session id and the 32 bytes of proof. "ANNA#1A2B" has 9 characters, hence 00
    // 09.
    EXPECT_EQ(invitation.payload(), "I\x02\x00\x09" "ANNA#1A2B"s + session + invitationProof);
    EXPECT_EQ(PeerInvitation::parse(invitation.payload()), invitation);
    PeerAnswer accept{.accepted = true, .proof = digestOf(acceptanceProof), .name = "ZED#0001"};
    // The answer puts its name last and needs no length for it: whatever follows the 32 bytes of
    // proof is the name.
    EXPECT_EQ(accept.payload(), "A\x02"s + acceptanceProof + "ZED#0001");
    EXPECT_EQ(PeerAnswer::parse(accept.payload()), accept);
    PeerAnswer decline{.accepted = false, .proof = std::nullopt, .name = ""};
    // A decline is just two bytes and gives neither a name nor a proof.
    EXPECT_EQ(decline.payload(), "D\x02"s);
    EXPECT_EQ(PeerAnswer::parse(decline.payload()), decline);
    // What an old peer sends still reads, so that it can be declined.
    const std::optional<PeerInvitation> old = PeerInvitation::parse("I\x01\x00\x01" "Z"s + session);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->version, 1);
    EXPECT_EQ(old->context, session);
    // Version 1 carries no proof, so everything after the name is the context.
    EXPECT_FALSE(old->proof);
}

// Parsing judges the form only. A message that is recognisably an invitation is read even without
// a usable proof, so that the channel can answer it with a decline; whether the proof is right is
// for the channel to decide.
TEST(PeerInvitations, RefuseWhatIsNoHandshakeMessage) {
    struct Case {
        std::string payload;
        bool invitation;
        bool answer;
        const char* why;
    };
    const std::string proof(32, 'p');
    const Case cases[] = {
        {"", false, false, "empty"},
        {"I\x02\x00"s, false, false, "cut inside the name length"},
        {"I\x02\x00\x05" "ABC"s, false, false, "name longer than the payload"},
        {"I\x02\x00\x00"s, true, false, "no name, no context, no proof: an invitation to decline"},
        {"I\x02\x00\x00"s + std::string(31, 'p'), true, false, "too short for a proof: an invitation without one"},
        {"I\x09\x00\x00" "X"s, true, false, "another version is still an invitation"},
        {"{\"id\":1}", false, false, "a document"},
        {"A", false, false, "answer without version"},
        {"A\x02"s + std::string(31, 'p'), false, false, "accept cut inside its proof"},
        {"A\x02"s + proof, false, true, "accept with a proof and no name"},
        {"A\x01"s, false, true, "an old peer's accept, to be refused for its missing proof"},
        {"D\x02X"s, false, false, "decline with a tail"},
        {"X\x02"s, false, false, "unknown type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PeerInvitation::parse(c.payload).has_value(), c.invitation) << c.why;
        EXPECT_EQ(PeerAnswer::parse(c.payload).has_value(), c.answer) << c.why;
    }
    // One byte short of a proof must leave the proof unset, not give one that is partly filled.
    const std::optional<PeerInvitation> short_ = PeerInvitation::parse("I\x02\x00\x00"s + std::string(31, 'p'));
    ASSERT_TRUE(short_);
    EXPECT_FALSE(short_->proof);
}

// The channel comes back already secured, so an inviter made here has its invitation waiting in
// its output.
PeerChannel channel(PeerChannel::Role role, const std::string& name, size_t limit = peerFrameLimit) {
    PeerChannel made(role, session, counting(), name, limit);
    made.secure(certificate());
    return made;
}

// Carries every byte one channel has to say to the other, until both are quiet.
void exchange(PeerChannel& a, PeerChannel& b, PeerChannel::Received& toA, PeerChannel::Received& toB) {
    // One round is enough for the handshake: the invitation goes to b and the answer comes back to
    // a in the same pass, provided a is the inviter. The other rounds show that nothing further
    // upsets either side.
    for (int round = 0; round < 4; ++round) {
        b.receive(a.takeOutput(), toB);
        a.receive(b.takeOutput(), toA);
    }
}

TEST(PeerChannels, OpenWhenBothProveTheSecretAndCarryDocumentsBothWays) {
    PeerChannel inviter = channel(PeerChannel::Role::inviter, "ANNA#1A2B");
    PeerChannel invitee = channel(PeerChannel::Role::invitee, "LAPTOP#9F00");
    PeerChannel::Received toInviter, toInvitee;
    exchange(inviter, invitee, toInviter, toInvitee);
    ASSERT_EQ(inviter.state(), PeerChannel::State::open);
    ASSERT_EQ(invitee.state(), PeerChannel::State::open);
    EXPECT_EQ(inviter.peerName(), "LAPTOP#9F00");
    EXPECT_EQ(invitee.peerName(), "ANNA#1A2B");
    // Two frames in one call come out as two documents, in the order they were sent.
    invitee.receive(peerFrame("{\"doc\":1}") + peerFrame("{\"doc\":2}"), toInvitee);
    inviter.receive(peerFrame("{\"doc\":3}"), toInviter);
    EXPECT_EQ(toInvitee.documents, (std::vector<std::string>{"{\"doc\":1}", "{\"doc\":2}"}));
    EXPECT_EQ(toInviter.documents, (std::vector<std::string>{"{\"doc\":3}"}));
}

TEST(PeerChannels, AnInviteeAcceptsOnlyAProofOfTheSecretForThisConnection) {
    struct Case {
        std::string invitation;
        PeerChannel::State state;
        const char* why;
    };
    // Builds a well-formed invitation, so that cases made with it differ only in context, proof or
    // version.
    auto invite = [](std::string context, std::optional<JoinProof::Digest> proof, unsigned char version = 2) {
        return peerFrame(
            PeerInvitation{.version = version, .name = "ANNA#1", .context = std::move(context), .proof = proof}.payload());
    };
    JoinSecret otherSecret = counting();
    // One changed bit makes another secret: the first byte goes from 00 to 01.
    otherSecret.bytes[0] ^= 1;
    const std::string otherSession = "00000000-0D3B-4C55-9E7A-1B2C3D4E5F60";
    // The proofs for the lower-case id, the longer id and the other session are made with the
    // right secret over exactly that context. They hold in themselves, so the decline must come
    // from comparing the context with our own session, byte by byte.
    std::string lower = session;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const JoinProof::Digest right = digestOf(invitationProof);
    JoinProof::Digest flipped = right;
    // Changes the top bit of the last byte, 5A to DA, so a comparison that stopped short of the
    // end would be noticed.
    flipped[31] ^= 0x80;
    using State = PeerChannel::State;
    // There are two ways to fail. A readable invitation that does not hold is declined, and the
    // peer is told so; anything else where an invitation belongs breaks the channel without a
    // reply. The 5000-byte frame is far below the channel's general limit, so it shows that a
    // smaller one applies during the handshake.
    const Case cases[] = {
        {invite(session, right), State::open, "the proof over the session id and our certificate"},
        {invite(session, std::nullopt, 1), State::declined, "an old peer's invitation: the session id alone"},
        {invite(session, std::nullopt), State::declined, "no proof"},
        {invite(session, flipped), State::declined, "a proof with one bit changed"},
        {invite(session, JoinProof::invitation(otherSecret, session, certificate())), State::declined,
         "a proof made with another secret"},
        {invite(session, JoinProof::invitation(counting(), session, JoinProof::certificateDigest("another"))),
         State::declined, "a proof made for another certificate: passed on by someone in between"},
        {invite(session, JoinProof::acceptance(counting(), session, certificate())), State::declined,
         "an accepting answer's proof passed off as an invitation's"},
        {invite(otherSession, JoinProof::invitation(counting(), otherSession, certificate())), State::declined,
         "another session, proved"},
        {invite(lower, JoinProof::invitation(counting(), lower, certificate())), State::declined,
         "the id in lower case: not the same bytes"},
        {invite(session + " ", JoinProof::invitation(counting(), session + " ", certificate())), State::declined,
         "a byte more"},
        {invite(session, right, 1), State::declined, "the right proof under version 1"},
        {peerFrame("{\"id\":1}"), State::broken, "a document before any invitation"},
        {header(5000) + std::string(5000, 'I'), State::broken, "a handshake frame beyond 4 KiB"},
    };
    for (const Case& c : cases) {
        PeerChannel invitee = channel(PeerChannel::Role::invitee, "ME#1");
        EXPECT_TRUE(invitee.takeOutput().empty()) << "an invitee speaks only when spoken to";
        PeerChannel::Received received;
        // The invitation followed at once by a document and a notice: read only once accepted.
        invitee.receive(c.invitation + peerFrame("{}") + peerFrame(PeerNotice{}.payload()), received);
        EXPECT_EQ(invitee.state(), c.state) << c.why;
        // Stays empty for a broken channel, which must send nothing at all.
        std::string expected;
        if (c.state == State::open) expected = peerFrame("A\x02"s + acceptanceProof + "ME#1");
        if (c.state == State::declined) expected = peerFrame("D\x02"s);
        EXPECT_EQ(invitee.takeOutput(), expected) << c.why;
        // Every case sends the same document and notice after the invitation, so a count of 0
        // shows that a channel which did not open leaves them unread.
        EXPECT_EQ(received.documents.size(), c.state == State::open ? 1u : 0u) << c.why;
        EXPECT_EQ(received.notices.size(), c.state == State::open ? 1u : 0u) << c.why;
    }
}

TEST(PeerChannels, AnInviterSendsItsProofFirstAndOpensOnlyOnTheSecretProvedBack) {
    struct Case {
        std::string answer;
        PeerChannel::State state;
        const char* why;
    };
    using State = PeerChannel::State;
    // An acceptance needs a proof of its own kind. Sending back the inviter's proof fails although
    // it was made from the same secret, session and certificate, because the two kinds give
    // different bytes. The huge frame breaks the channel on its header alone, as no payload
    // follows it.
    const Case cases[] = {
        {peerFrame("A\x02"s + acceptanceProof + "ZED#2"), State::open, "accepted with the proof"},
        {peerFrame("D\x02"s), State::declined, "declined"},
        {peerFrame("D\x01"s), State::declined, "declined by an old peer"},
        {peerFrame("A\x01ZED#2"s), State::broken, "an old peer's accept proves nothing"},
        {peerFrame("A\x02"s + invitationProof + "ZED#2"), State::broken, "our own proof sent back"},
        {peerFrame("A\x02"s + text(JoinProof::acceptance(counting(), session, JoinProof::certificateDigest("another"))) +
                   "ZED#2"),
         State::broken, "a proof for a certificate other than the one we were shown"},
        {peerFrame("{}"), State::broken, "a document instead of an answer"},
        {header(0x7FFFFFFF), State::broken, "a huge frame instead of an answer"},
    };
    for (const Case& c : cases) {
        // Made without the helper, which would already have secured it and hidden the silence
        // before secure().
        PeerChannel inviter(PeerChannel::Role::inviter, session, counting(), "ANNA#1");
        EXPECT_TRUE(inviter.takeOutput().empty()) << "nothing before TLS is up";
        inviter.secure(certificate());
        EXPECT_EQ(inviter.takeOutput(), peerFrame("I\x02\x00\x06" "ANNA#1"s + session + invitationProof)) << c.why;
        PeerChannel::Received received;
        // An answer and the peer's document straight after it, as a real peer sends them.
        inviter.receive(c.answer + peerFrame("{}"), received);
        EXPECT_EQ(inviter.state(), c.state) << c.why;
        EXPECT_EQ(received.documents.size(), c.state == State::open ? 1u : 0u) << c.why;
        EXPECT_TRUE(inviter.takeOutput().empty()) << c.why << ": an inviter says nothing more in the handshake";
    }
}

// Even a well-formed decline breaks either role when it comes before secure(). The state is final:
// securing the channel afterwards does not bring it back or release the inviter's invitation.
TEST(PeerChannels, BytesBeforeTlsIsUpBreakTheChannel) {
    for (PeerChannel::Role role : {PeerChannel::Role::inviter, PeerChannel::Role::invitee}) {
        PeerChannel early(role, session, counting(), "ME#1");
        PeerChannel::Received received;
        early.receive(peerFrame("D\x02"s), received);
        EXPECT_EQ(early.state(), PeerChannel::State::broken);
        early.secure(certificate());
        EXPECT_TRUE(early.takeOutput().empty()) << "a broken channel invites nobody";
    }
}

TEST(PeerChannels, AnOpenChannelBreaksOnAnOversizeFrameAndIgnoresTheRest) {
    PeerChannel inviter = channel(PeerChannel::Role::inviter, "A#1", 1000);
    PeerChannel::Received received;
    // Takes away the waiting invitation, which is not what this test looks at.
    inviter.takeOutput();
    // With a limit of 1000, the document of exactly 1000 bytes is delivered and the header for
    // 1001 breaks the channel. The frame behind it arrives in the same call and must not be handed
    // on.
    inviter.receive(peerFrame("A\x02"s + acceptanceProof + "B#2") + peerFrame(std::string(1000, 'd')) + header(1001) +
                        peerFrame("x"),
                    received);
    EXPECT_EQ(inviter.state(), PeerChannel::State::broken);
    EXPECT_EQ(received.documents.size(), 1u);
    // Bytes in a later call are ignored as well, not only the rest of the one that broke the
    // channel.
    inviter.receive(peerFrame("late"), received);
    EXPECT_EQ(received.documents.size(), 1u);
}

TEST(PeerNotices, WriteTheDocumentedBytesAndReadThemBack) {
    const PeerNotice failing{.savingProblem = "No space left on device"};
    // A notice is the mark N followed by a JSON object with its keys in alphabetical order.
    // Without a problem the key is left out, not written as an empty text.
    EXPECT_EQ(failing.payload(), "N{\"problem\":\"No space left on device\",\"type\":\"saving\"}");
    EXPECT_EQ(PeerNotice::parse(failing.payload()), failing);
    const PeerNotice saving{};
    EXPECT_EQ(saving.payload(), "N{\"type\":\"saving\"}");
    EXPECT_EQ(PeerNotice::parse(saving.payload()), saving);
    // Quotes and a line break have to be escaped in the JSON and come back unchanged.
    const PeerNotice quoted{.savingProblem = "the \"Sessions\" folder\n/gone"};
    EXPECT_EQ(PeerNotice::parse(quoted.payload()), quoted);
    // However long the reason, the notice stays one a receiver reads.
    const std::string longest = PeerNotice{.savingProblem = std::string(100000, '\x01')}.payload();
    EXPECT_LE(longest.size(), PeerNotice::limit);
    EXPECT_TRUE(PeerNotice::parse(longest));
}

// The leading N is what does this: no JSON text starts with it, so decoding a notice as a session
// throws instead of giving an empty document.
TEST(PeerNotices, AreNoDocumentSoOldPeersDropThem) {
    for (const PeerNotice& notice : {PeerNotice{.savingProblem = "disk full"}, PeerNotice{}})
        EXPECT_THROW(SessionDoc::decode(notice.payload()), SessionDecodeError);
}

TEST(PeerNotices, ReadOnlyWhatTheyKnow) {
    struct Case {
        std::string payload;
        std::optional<PeerNotice> notice;
        const char* why;
    };
    // Unknown fields are passed over so that newer senders can add some, but a known field of the
    // wrong kind spoils the whole notice. In the last case the problem alone is as long as the
    // limit, so the text around it takes the payload over.
    const Case cases[] = {
        {"N{\"type\":\"saving\",\"problem\":\"full\"}", PeerNotice{.savingProblem = "full"}, "keys in any order"},
        {"N{\"type\":\"saving\",\"later\":[1,2]}", PeerNotice{}, "a field a newer sender adds"},
        {"N{\"type\":\"weather\"}", std::nullopt, "a type this side does not know"},
        {"N{\"problem\":\"full\"}", std::nullopt, "no type"},
        {"N{\"type\":\"saving\",\"problem\":7}", std::nullopt, "a problem that is no text"},
        {"N{\"type\":\"saving\"", std::nullopt, "cut short"},
        {"N[\"saving\"]", std::nullopt, "not an object"},
        {"N", std::nullopt, "nothing after the mark"},
        {"{\"type\":\"saving\"}", std::nullopt, "no mark: that is a document"},
        {"N{\"type\":\"saving\",\"problem\":\"" + std::string(PeerNotice::limit, 'x') + "\"}", std::nullopt,
         "beyond the limit"},
    };
    for (const Case& c : cases) EXPECT_EQ(PeerNotice::parse(c.payload), c.notice) << c.why;
}

TEST(PeerChannels, AnOpenChannelHandsOnNoticesApartFromDocuments) {
    PeerChannel inviter = channel(PeerChannel::Role::inviter, "A#1");
    PeerChannel::Received received;
    inviter.receive(peerFrame("A\x02"s + acceptanceProof + "B#2"), received);
    ASSERT_EQ(inviter.state(), PeerChannel::State::open);
    // The first byte decides where a frame goes. "Nonsense" starts with N, so it is treated as a
    // notice that cannot be read and is dropped, not handed on as a document.
    inviter.receive(peerFrame(PeerNotice{.savingProblem = "full"}.payload()) + peerFrame("{\"doc\":1}") +
                        peerFrame("N{\"type\":\"weather\"}") + peerFrame("Nonsense") + peerFrame(PeerNotice{}.payload()),
                    received);
    EXPECT_EQ(inviter.state(), PeerChannel::State::open) << "an unknown notice is dropped, not a fault";
    EXPECT_EQ(received.documents, std::vector<std::string>{"{\"doc\":1}"});
    // The two readable notices keep their order, and the last one, without a problem, is delivered
    // too.
    EXPECT_EQ(received.notices, (std::vector<PeerNotice>{PeerNotice{.savingProblem = "full"}, PeerNotice{}}));
}

}  // namespace
}  // namespace tallyhive
