/*
 * Turns a browser's byte stream into whole WebSocket messages and builds the frames sent back.
 * Bytes gather in a buffer that outlives each push, and frames are parsed from a read offset that
 * moves only once a whole frame is present, so a frame split over several reads is parsed again
 * from its header. Fragments of a text or binary message collect separately until the final one
 * arrives. The first fault ends reading for good. The writing functions keep no state.
 */
#include "live/phone_page_ws_frames.h"

#include <span>

#include "bytes/byte_cursor.h"

namespace tallyhive::WebSocket {
namespace {

constexpr size_t maxControlPayload = 125;

// Control opcodes are those with the high bit of the four set, 8 and up.
bool isControl(Opcode opcode) { return static_cast<uint8_t>(opcode) >= 8; }

bool isKnown(uint8_t opcode) { return opcode <= 2 || (opcode >= 8 && opcode <= 10); }

}  // namespace

void Reader::push(std::string_view bytes, std::vector<Message>& out) {
    if (fault_) return;
    buffer_.append(bytes);
    while (!fault_) {
        // A fragment that doesn't end its message returns true yet adds nothing, so the size is
        // compared before looking at the last message; otherwise an older text message in `out`
        // could stop the loop.
        const size_t before = out.size();
        if (!readFrame(out)) break;
        // Frames after the text stay in the buffer, unparsed, until the next push.
        if (binaryRefused_ && out.size() > before && out.back().opcode == Opcode::text) break;
    }
    // Read bytes are given back now and then, not on every frame: a large document comes in many
    // small reads.
    if (offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > 64 * 1024 && offset_ > buffer_.size() / 2) {
        // Erasing moves the unread tail to the front. Waiting until more than half is read keeps
        // the bytes moved fewer than the bytes dropped.
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
}

// True when a whole frame was consumed, even if no message came of it; false when more bytes are
// needed or a fault was set.
bool Reader::readFrame(std::vector<Message>& out) {
    ByteCursor cursor(std::span(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size()).subspan(offset_));
    const size_t available = cursor.remaining();
    uint8_t first = 0, second = 0;
    if (!cursor.readU8(first) || !cursor.readU8(second)) return false;
    const bool fin = first & 0x80;
    const uint8_t opcodeBits = first & 0x0F;
    // No extension is negotiated, so the reserved bits stay clear; a browser always masks.
    if ((first & 0x70) != 0 || !isKnown(opcodeBits) || !(second & 0x80)) {
        fault_ = protocolError;
        return false;
    }
    const auto opcode = static_cast<Opcode>(opcodeBits);
    if (binaryRefused_ && opcode == Opcode::binary) {
        fault_ = refused;
        return false;
    }
    uint64_t length = second & 0x7F;
    if (length == 126) {
        uint16_t extended = 0;
        if (!cursor.readBe16(extended)) return false;
        length = extended;
    } else if (length == 127) {
        if (!cursor.readBe64(length)) return false;
        if (length >> 63) {
            fault_ = protocolError;
            return false;
        }
    }

    if (isControl(opcode)) {
        if (!fin || length > maxControlPayload) {
            fault_ = protocolError;
            return false;
        }
    } else {
        const bool continues = opcode == Opcode::continuation;
        // Faults both a continuation with nothing to continue and a new text or binary frame while
        // a message is still under way.
        if (continues != messageOpcode_.has_value()) {
            fault_ = protocolError;
            return false;
        }
        const Opcode kind = continues ? *messageOpcode_ : opcode;
        const size_t cap = kind == Opcode::text ? limits_.text : limits_.binary;
        // Before a byte of the payload is held.
        if (length > cap - message_.size()) {
            fault_ = tooLarge;
            return false;
        }
    }

    // The length is within its cap by now, so it fits a size_t.
    std::span<const uint8_t> mask, masked;
    if (!cursor.readBytes(4, mask) || !cursor.readBytes(static_cast<size_t>(length), masked)) return false;
    std::string payload(masked.size(), '\0');
    for (size_t i = 0; i < masked.size(); ++i) payload[i] = static_cast<char>(masked[i] ^ mask[i % 4]);
    // Reached only with the whole frame at hand; the early returns above leave the offset at the
    // frame's start.
    offset_ += available - cursor.remaining();

    if (isControl(opcode)) {
        // A close payload is either empty or starts with a two-byte code, so one byte alone is
        // malformed.
        if (opcode == Opcode::close && payload.size() == 1) {
            fault_ = protocolError;
            return false;
        }
        // The fragments gathered so far are left untouched, so a ping may arrive in the middle of
        // a message.
        out.push_back({opcode, std::move(payload)});
        return true;
    }
    if (opcode != Opcode::continuation) messageOpcode_ = opcode;
    message_ += payload;
    if (!fin) return true;
    Message message{*messageOpcode_, std::move(message_)};
    message_.clear();
    messageOpcode_.reset();
    // Checked on the joined message, because a fragment may end inside a character.
    if (message.opcode == Opcode::text && !isUtf8(message.payload)) {
        fault_ = invalidData;
        return false;
    }
    out.push_back(std::move(message));
    return true;
}

std::string frame(Opcode opcode, std::string_view payload) {
    std::string out;
    // The longest header is 10 bytes: two, plus an eight-byte length.
    out.reserve(payload.size() + 10);
    out += static_cast<char>(0x80 | static_cast<uint8_t>(opcode));
    const uint64_t length = payload.size();
    if (length < 126) {
        out += static_cast<char>(length);
    } else if (length <= 0xFFFF) {
        out += static_cast<char>(126);
        // Big-endian: a payload of 300 bytes is written as 126, 1, 44.
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(length & 0xFF);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((length >> shift) & 0xFF);
    }
    out += payload;
    return out;
}

std::string closeFrame(uint16_t code, std::string_view reason) {
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xFF);
    size_t room = maxControlPayload - 2;
    if (reason.size() > room) {
        // Back to the start of a character: continuation bytes are 10xxxxxx.
        while (room > 0 && (static_cast<uint8_t>(reason[room]) & 0xC0) == 0x80) --room;
        reason = reason.substr(0, room);
    }
    payload += reason;
    return frame(Opcode::close, payload);
}

bool isUtf8(std::string_view text) {
    ByteCursor cursor(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    uint8_t lead = 0;
    while (cursor.readU8(lead)) {
        if (lead < 0x80) continue;
        size_t extra = 0;
        uint32_t value = 0, least = 0;
        if ((lead & 0xE0) == 0xC0) {
            // `least` is the smallest value that needs this many bytes; anything below it is an
            // overlong form, such as C0 80 for zero.
            extra = 1, value = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, value = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, value = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        for (size_t k = 0; k < extra; ++k) {
            uint8_t next = 0;
            if (!cursor.readU8(next) || (next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    }
    return true;
}

}  // namespace tallyhive::WebSocket
