#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// WebSocket messages (RFC 6455) as a server reads and writes them: the reader takes the masked frames
// a browser sends and gives whole messages, refusing one that grows past its kind's cap before its
// bytes are held; the writer makes unmasked frames. Plain C++, so that the sanitizer and fuzz builds
// reach it.
namespace WebSocket {

enum class Opcode : uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// Close codes of RFC 6455 section 7.4.1 that the reader gives.
inline constexpr uint16_t protocolError = 1002;
inline constexpr uint16_t invalidData = 1007;
inline constexpr uint16_t tooLarge = 1009;
// Policy violation: a binary message while those are refused.
inline constexpr uint16_t refused = 1008;

struct Message {
    Opcode opcode = Opcode::text;  // text, binary, close, ping or pong
    std::string payload;
};

class Reader {
public:
    struct Limits {
        size_t text = 4 * 1024;
        size_t binary = 16 * 1024 * 1024;
    };

    Reader() = default;
    explicit Reader(Limits limits) : limits_(limits) {}

    // Takes the next bytes from the network and appends every message they complete to `out`. After a
    // fault it takes nothing more.
    void push(std::string_view bytes, std::vector<Message>& out);
    // While set, a binary message is a fault as soon as its first frame's header is read, and push
    // stops after each text message (whose reader may lift this before the frames after it).
    void setBinaryRefused(bool on) { binaryRefused_ = on; }
    // Why the peer must be closed: one of the codes above; absent while all is well.
    std::optional<uint16_t> fault() const { return fault_; }
    // Bytes held: of a message not yet whole and of a frame not yet read.
    size_t held() const { return buffer_.size() - offset_ + message_.size(); }

private:
    bool readFrame(std::vector<Message>& out);

    Limits limits_;
    std::string buffer_;
    size_t offset_ = 0;
    std::optional<Opcode> messageOpcode_;  // of the fragmented message under way
    std::string message_;
    std::optional<uint16_t> fault_;
    bool binaryRefused_ = false;
};

// One whole unmasked frame, FIN set.
std::string frame(Opcode opcode, std::string_view payload);
// A close frame with `code` and as much of `reason` as fits the 125 bytes of a control frame, cut at
// a character boundary.
std::string closeFrame(uint16_t code, std::string_view reason);
// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms).
bool isUtf8(std::string_view text);

}  // namespace WebSocket
}  // namespace tallyhive
