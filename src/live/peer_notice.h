#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tallyhive {

// A frame on an open peer connection that is not a session document: the byte 'N', then a compact
// UTF-8 JSON object with keys in ascending order (docs/peer-protocol.md). A peer that knows no
// notices takes it for a document that does not decode and drops it, as it drops any such frame.
// No Qt; any thread.
struct PeerNotice {
    // Notices are a few hundred bytes; a longer one is not read.
    static constexpr size_t limit = 4096;

    // The sender cannot save the session (`{"problem":"…","type":"saving"}`, the reason in the
    // system's words) or, absent, saves it again (`{"type":"saving"}`).
    std::optional<std::string> savingProblem;

    // Whether a frame's payload is meant as a notice rather than a document, whatever follows.
    static bool marks(std::string_view payload) { return !payload.empty() && payload.front() == 'N'; }
    // Absent when the payload is no notice this side knows: another type, a field of the wrong kind,
    // JSON that does not read, more than `limit` bytes.
    static std::optional<PeerNotice> parse(std::string_view payload);
    // A reason beyond 512 bytes is cut at a character boundary, so that the notice stays within the limit.
    std::string payload() const;

    bool operator==(const PeerNotice&) const = default;
};

}  // namespace tallyhive
