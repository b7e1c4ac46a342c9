/*
 * Writes a peer notice as a frame payload and reads one back, yielding nothing for a payload it
 * cannot take as a saving notice.
 */
#include "live/peer_notice.h"

#include <simdjson.h>

#include "session/json_writer.h"

namespace tallyhive {
namespace {

constexpr std::string_view savingType = "saving";
// Escaped, even the longest reason then fits well within the limit.
constexpr size_t problemLimit = 512;

// At most `limit` bytes of `text`, never ending inside a character.
std::string_view cutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // text[end] is the first byte left out; if it continues a character, the cut moves back to
    // that character's start: a two-byte character at 511 and 512 is left out whole.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

std::optional<PeerNotice> PeerNotice::parse(std::string_view payload) {
    if (!marks(payload) || payload.size() > limit) return std::nullopt;
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (parser.parse(payload.data() + 1, payload.size() - 1).get_object().get(object)) return std::nullopt;
    std::string_view type;
    if (object["type"].get_string().get(type) || type != savingType) return std::nullopt;
    PeerNotice notice;
    simdjson::dom::element problem;
    // A missing key fails this lookup and leaves savingProblem absent, which means saving works
    // again; a key whose value is no string rejects the whole notice.
    if (!object["problem"].get(problem)) {
        std::string_view text;
        if (problem.get_string().get(text)) return std::nullopt;
        notice.savingProblem = std::string(text);
    }
    return notice;
}

std::string PeerNotice::payload() const {
    std::string out = "N{";
    JsonWriter json(out);
    if (savingProblem) {
        json.raw("\"problem\":");
        json.string(cutUtf8(*savingProblem, problemLimit));
        json.raw(',');
    }
    json.raw("\"type\":");
    json.string(savingType);
    json.raw('}');
    return out;
}

}  // namespace tallyhive
