// Every byte a phone page's WebSocket sends goes through this reader. The input is one client's whole
// stream; its first byte picks how the stream is cut into reads and whether documents are refused
// until the first text message (as before a hello). Cut anywhere, the reader gives the same messages
// and the same fault, keeps each message within its kind's cap and holds no more than a frame and a
// message under way.

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/phone_page_ws_frames.h"

namespace {

using namespace tallyhive;

constexpr WebSocket::Reader::Limits limits{64, 1024};

void check(bool ok) {
    if (!ok) std::abort();
}

struct Read {
    std::vector<WebSocket::Message> messages;
    std::optional<uint16_t> fault;
};

// As the server reads: after a text message while documents are refused, that refusal is lifted
// and the reader goes on with what it holds.
Read drive(std::string_view stream, size_t piece, bool refuseUntilText) {
    WebSocket::Reader reader(limits);
    reader.setBinaryRefused(refuseUntilText);
    Read read;
    while (!stream.empty()) {
        std::vector<WebSocket::Message> out;
        reader.push(stream.substr(0, piece), out);
        stream.remove_prefix(std::min(piece, stream.size()));
        while (!out.empty()) {
            for (WebSocket::Message& message : out) {
                if (message.opcode == WebSocket::Opcode::text) reader.setBinaryRefused(false);
                read.messages.push_back(std::move(message));
            }
            out.clear();
            reader.push({}, out);
        }
        check(reader.held() <= 2 * limits.binary + 14 + piece);
        if (reader.fault()) break;
    }
    read.fault = reader.fault();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 32;
    const bool refuse = data[0] & 0x80;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Read cut = drive(stream, piece, refuse);
    const Read whole = drive(stream, stream.size() + 1, refuse);
    check(cut.fault == whole.fault && cut.messages.size() == whole.messages.size());
    bool textSeen = false;
    for (size_t i = 0; i < cut.messages.size(); ++i) {
        const WebSocket::Message& message = cut.messages[i];
        check(message.opcode == whole.messages[i].opcode && message.payload == whole.messages[i].payload);
        switch (message.opcode) {
        case WebSocket::Opcode::text:
            check(message.payload.size() <= limits.text && WebSocket::isUtf8(message.payload));
            textSeen = true;
            break;
        case WebSocket::Opcode::binary:
            check(message.payload.size() <= limits.binary && (!refuse || textSeen));
            break;
        case WebSocket::Opcode::continuation:
            std::abort();
        default:
            check(message.payload.size() <= 125);
        }
    }
    if (cut.fault) check(*cut.fault == WebSocket::protocolError || *cut.fault == WebSocket::invalidData ||
                         *cut.fault == WebSocket::tooLarge || (refuse && *cut.fault == WebSocket::refused));
    return 0;
}
