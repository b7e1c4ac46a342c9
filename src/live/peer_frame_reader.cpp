/*
 * Turns payloads into length-prefixed frames and cuts an incoming byte stream back into payloads.
 * The reader goes from header to payload to complete, keeping partial bytes between feeds, and
 * only takeFrame() brings it back to header. A caller therefore alternates feed() and takeFrame()
 * until its input is used up.
 */
#include "live/peer_frame_reader.h"

#include <algorithm>

namespace tallyhive {
namespace {

// A header alone never makes us reserve more than this; the payload grows as its bytes arrive, so a
// peer that announces 64 MiB and sends nothing costs us nothing.
constexpr size_t reserveAhead = size_t{1} << 20;

}  // namespace

std::array<char, 4> peerFrameHeader(uint32_t size) {
    return {static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
            static_cast<char>(size)};
}

std::string peerFrame(std::string_view payload) {
    std::array<char, 4> header = peerFrameHeader(static_cast<uint32_t>(payload.size()));
    std::string frame;
    frame.reserve(header.size() + payload.size());
    frame.append(header.data(), header.size());
    frame.append(payload);
    return frame;
}

size_t PeerFrameReader::feed(std::string_view bytes) {
    size_t taken = 0;
    if (state_ == State::header) {
        while (headerFill_ < header_.size() && taken < bytes.size())
            header_[headerFill_++] = static_cast<unsigned char>(bytes[taken++]);
        if (headerFill_ < header_.size()) return taken;
        // Header bytes 00 01 02 03 give 66051. The limit is checked before payload_ reserves
        // anything.
        expected_ = size_t{header_[0]} << 24 | size_t{header_[1]} << 16 | size_t{header_[2]} << 8 | header_[3];
        headerFill_ = 0;
        if (expected_ > limit_) {
            state_ = State::failed;
            return taken;
        }
        payload_.clear();
        payload_.reserve(std::min(expected_, reserveAhead));
        state_ = State::payload;
    }
    if (state_ == State::payload) {
        // With 10 expected, 7 held and 5 left in `bytes`, this takes 3; the other 2 stay with the
        // caller for the next frame. An announced length of 0 takes nothing and completes at once.
        size_t wanted = std::min(expected_ - payload_.size(), bytes.size() - taken);
        payload_.append(bytes.substr(taken, wanted));
        taken += wanted;
        if (payload_.size() == expected_) state_ = State::complete;
    }
    return taken;
}

std::string PeerFrameReader::takeFrame() {
    if (state_ != State::complete) return {};
    state_ = State::header;
    std::string frame;
    frame.swap(payload_);
    return frame;
}

}  // namespace tallyhive
