/*
 * Builds the join link for a session: the constructor copies the header fields out of a document,
 * payload() packs them into a positional JSON array, and url() puts that array, Base64 encoded,
 * behind the host's page address.
 */
#include "session/session_link.h"

#include <cmath>

#include "session/base64_url.h"
#include "session/json_writer.h"
#include "session/session_doc.h"

namespace tallyhive {

SessionLink::SessionLink(const SessionDoc& doc, std::optional<JoinSecret> joinSecret)
    : id(doc.id),
      name(doc.name),
      fps(doc.fps),
      startedAt(doc.startedAt),
      zone(doc.zone),
      ownerID(doc.ownerID),
      secret(joinSecret) {}

std::string SessionLink::webApp(std::string_view host) {
    while (!host.empty() && host.back() == '/') host.remove_suffix(1);
    std::string address(host);
    address += appPath;
    return address;
}

std::string SessionLink::pageOrigin(std::string_view address, uint16_t port) {
    const bool ipv6 = address.find(':') != std::string_view::npos;
    std::string origin = "https://";
    if (ipv6) origin += '[';
    origin += address;
    if (ipv6) origin += ']';
    return origin + ":" + std::to_string(port);
}

std::string SessionLink::payload() const {
    // Rounded in doubles, not through an integer, so that no instant saturates on the way.
    double milliseconds = std::round(startedAt * 1000.0);
    std::string text;
    JsonWriter out(text);
    out.raw("[2,");
    out.uuid(id);
    out.raw(',');
    out.string(name);
    out.raw(',');
    out.integer(fps.timebase);
    out.raw(fps.ntsc ? ",1," : ",0,");
    if (!out.number(milliseconds / 1000.0)) return {};
    out.raw(',');
    // Readers go by position, so an absent zone or owner still takes its place as null.
    if (zone)
        out.integer(*zone);
    else
        out.raw("null");
    out.raw(',');
    if (ownerID)
        out.string(*ownerID);
    else
        out.raw("null");
    if (secret) {
        out.raw(',');
        out.string(secret->text());
    }
    out.raw(']');
    return text;
}

std::string SessionLink::url(std::string_view host) const { return webApp(host) + "#j=" + base64UrlEncode(payload()); }

}  // namespace tallyhive
