/*
 * Reads a join link back into a SessionLink, working inward from the link text to the Base64
 * payload to the JSON array and its elements. The first eight elements are strict: one that is
 * missing or of the wrong type rejects the whole link. The ninth can only add a secret, never
 * cause a rejection.
 */
#include "session/session_link.h"

#include <simdjson.h>

#include <cmath>

#include "session/base64_url.h"
#include "session/json_number.h"

namespace tallyhive {
namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// A whole number, spelled as an integer or as a double without fraction (25.0).
std::optional<int64_t> wholeNumber(element value) {
    const JsonWholeNumber whole = jsonWholeNumber(value);
    if (whole.problem != JsonWholeNumber::Problem::none) return std::nullopt;
    return whole.value;
}

// The payload from whatever the phone was given: everything after "j=" in the fragment, up to the
// next "&" should the fragment ever carry more.
std::string_view payloadText(std::string_view text) {
    size_t hash = text.find('#');
    if (hash != std::string_view::npos) text.remove_prefix(hash + 1);
    if (text.substr(0, 2) == "j=") text.remove_prefix(2);
    return text.substr(0, text.find('&'));
}

}  // namespace

std::optional<SessionLink> SessionLink::read(std::string_view text) {
    std::optional<std::string> json = base64UrlDecode(payloadText(text));
    if (!json) return std::nullopt;
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    // A simdjson get() returns an error code, so true means failure here and in the tests below.
    if (parser.parse(*json).get_array().get(array)) return std::nullopt;
    if (array.size() < 8) return std::nullopt;
    element items[9];
    size_t i = 0;
    for (element item : array) {
        // Stops at the array's bound when a newer writer sends more than nine elements.
        if (i == 9) break;
        items[i++] = item;
    }

    SessionLink link;
    std::optional<int64_t> version = wholeNumber(items[0]);
    // An empty optional also differs from 2, so a version that is no whole number is refused here
    // too.
    if (version != 2) return std::nullopt;
    std::string_view id, name;
    if (items[1].get_string().get(id) || items[2].get_string().get(name)) return std::nullopt;
    std::optional<Uuid> uuid = Uuid::parse(id);
    if (!uuid) return std::nullopt;
    link.id = *uuid;
    // The view points into the parser's buffer, which dies on return, so the link needs its own
    // copy.
    link.name = std::string(name);
    std::optional<int64_t> timebase = wholeNumber(items[3]);
    std::optional<int64_t> ntsc = wholeNumber(items[4]);
    if (!timebase || !ntsc || (*ntsc != 0 && *ntsc != 1)) return std::nullopt;
    link.fps = FrameRate{*timebase, *ntsc == 1};
    std::optional<double> startedAt = jsonNumber(items[5]);
    if (!startedAt || !std::isfinite(*startedAt)) return std::nullopt;
    link.startedAt = *startedAt;
    if (items[6].type() != element_type::NULL_VALUE) {
        link.zone = wholeNumber(items[6]);
        // Null has already been passed over, so an empty result here means a malformed zone, not
        // an absent one.
        if (!link.zone) return std::nullopt;
    }
    if (items[7].type() != element_type::NULL_VALUE) {
        std::string_view owner;
        if (items[7].get_string().get(owner)) return std::nullopt;
        link.ownerID = std::string(owner);
    }
    std::string_view secret;
    // With eight elements items[8] was never filled, so the count must be tested before it is
    // read.
    if (i == 9 && !items[8].get_string().get(secret)) link.secret = JoinSecret::read(secret);
    return link;
}

}  // namespace tallyhive
