#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallyhive {

// Frames on the peer link: a 4-byte big-endian payload length, then the payload. No Qt; any thread,
// one reader per connection.

// The hard limit on one payload. A session document of a long shoot is a few megabytes; a length
// beyond this is a broken or hostile peer.
inline constexpr size_t peerFrameLimit = size_t{64} * 1024 * 1024;

// The 4 bytes that announce a payload of `size` bytes (size must fit in 32 bits).
std::array<char, 4> peerFrameHeader(uint32_t size);
// Header and payload in one string.
std::string peerFrame(std::string_view payload);

// Cuts a byte stream into payloads. Feed it bytes as they come; after each feed, a completed payload
// waits in takeFrame(). A length beyond the limit makes the reader fail for good.
class PeerFrameReader {
public:
    explicit PeerFrameReader(size_t limit = peerFrameLimit) : limit_(limit) {}

    // Takes bytes from the front of `bytes` up to the end of the next frame at most, and returns how
    // many it took. Takes nothing while a frame is waiting or after a failure.
    size_t feed(std::string_view bytes);

    bool hasFrame() const { return state_ == State::complete; }
    // The completed payload; the reader then waits for the next header.
    std::string takeFrame();
    // A length beyond the limit was announced.
    bool failed() const { return state_ == State::failed; }
    // Part of a header or of a payload has arrived and the rest has not.
    bool midFrame() const { return (state_ == State::header && headerFill_ > 0) || state_ == State::payload; }

    // Applies from the next header on: the handshake allows only small frames.
    void setLimit(size_t limit) { limit_ = limit; }

private:
    enum class State { header, payload, complete, failed };

    size_t limit_;
    State state_ = State::header;
    std::array<unsigned char, 4> header_{};
    size_t headerFill_ = 0;
    size_t expected_ = 0;
    std::string payload_;
};

}  // namespace tallyhive
