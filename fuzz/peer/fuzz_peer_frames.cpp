// Every byte a peer sends goes through the frame reader and the invitation handshake. The input is
// one peer's whole stream; its first byte picks how the stream is cut into reads, and each piece goes
// to a channel in both roles.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "live/peer_channel.h"
#include "live/peer_frame_reader.h"
#include "live/peer_invitation.h"

namespace {

using tallyhive::PeerChannel;

constexpr size_t limit = 1 << 16;
const std::string session = "6F1C2C1E-0D3B-4C55-9E7A-1B2C3D4E5F60";

void check(bool ok) {
    if (!ok) std::abort();
}

void drive(PeerChannel::Role role, std::string_view stream, size_t piece) {
    PeerChannel channel(role, session, "FUZZ#0000", limit);
    std::string output = channel.takeOutput();
    check((role == PeerChannel::Role::inviter) == !output.empty());
    std::vector<std::string> documents;
    PeerChannel::State before = channel.state();
    while (!stream.empty()) {
        channel.receive(stream.substr(0, piece), documents);
        stream.remove_prefix(std::min(piece, stream.size()));
        PeerChannel::State now = channel.state();
        // Declined and broken are for good; an open channel never goes back to the handshake.
        if (before == PeerChannel::State::declined || before == PeerChannel::State::broken) check(now == before);
        if (before == PeerChannel::State::open) check(now == PeerChannel::State::open || now == PeerChannel::State::broken);
        before = now;
        for (const std::string& document : documents) check(document.size() <= limit);
        if (!documents.empty()) check(now == PeerChannel::State::open || now == PeerChannel::State::broken);
        documents.clear();
        // Whatever the channel answers is one whole, well-formed answer frame.
        std::string answer = channel.takeOutput();
        if (!answer.empty()) {
            check(role == PeerChannel::Role::invitee);
            tallyhive::PeerFrameReader reader;
            check(reader.feed(answer) == answer.size() && reader.hasFrame());
            check(tallyhive::PeerAnswer::parse(reader.takeFrame()).has_value());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t piece = 1 + data[0] % 64;
    if (data[0] >= 192) piece = size;  // and often the whole stream in one read
    std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    drive(PeerChannel::Role::inviter, stream, piece);
    drive(PeerChannel::Role::invitee, stream, piece);

    // Cut anywhere, the frames read back to the bytes they came from.
    tallyhive::PeerFrameReader reader(limit);
    std::string rebuilt;
    std::string_view rest = stream;
    size_t consumed = 0;
    while (!rest.empty() && !reader.failed()) {
        size_t taken = reader.feed(rest.substr(0, piece));
        rest.remove_prefix(taken);
        consumed += taken;
        if (reader.hasFrame()) rebuilt += tallyhive::peerFrame(reader.takeFrame());
        if (taken == 0 && !reader.failed()) std::abort();  // a reader that takes nothing would spin
    }
    check(std::string_view(rebuilt) == stream.substr(0, rebuilt.size()));
    check(rebuilt.size() <= consumed);
    return 0;
}
