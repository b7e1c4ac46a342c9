#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "session/join_secret.h"
#include "session/uuid.h"
#include "time/frame_rate.h"

namespace tallyhive {

struct SessionDoc;

// What a phone needs to join a live session, carried in the fragment of the join link.
struct SessionLink {
    Uuid id;
    std::string name;
    FrameRate fps;
    double startedAt = 0;
    std::optional<int64_t> zone;  // seconds east of UTC
    std::optional<std::string> ownerID;
    // What lets the phone in; absent in a link written before sessions had one, which no desk takes
    // any more: such a phone is asked to scan the code again.
    std::optional<JoinSecret> secret;

    // The product's web host for the phone application. Callers that need another host (a test
    // deployment) pass it to webApp() and url(): scheme and authority, e.g. "https://example.org".
    static constexpr std::string_view defaultHost = "https://tallyhive.app";
    static constexpr std::string_view appPath = "/tallyhive/app/";
    // The port the desk serves the phone page on unless its setting says another.
    static constexpr uint16_t pagePort = 8443;
    // The desk's settings for its page, read by the window and the command alike: the port, and the
    // address the join link names when the laptop has several.
    static constexpr std::string_view pagePortSetting = "phonePage.port";
    static constexpr std::string_view pageAddressSetting = "phonePage.address";

    SessionLink() = default;
    // The six header fields of `doc`, and the session's join secret.
    explicit SessionLink(const SessionDoc& doc, std::optional<JoinSecret> joinSecret = std::nullopt);

    // The page of the phone application on `host` (a trailing "/" of the host is dropped).
    static std::string webApp(std::string_view host = defaultHost);
    // "https://ADDRESS:PORT", the origin of the page the desk serves at `address` (an IPv6
    // address in brackets): the host the phones' join link names, for url().
    static std::string pageOrigin(std::string_view address, uint16_t port);
    // The compact payload: [2,id,name,timebase,ntsc,startedAt,zone,ownerID,secret] as compact JSON,
    // with startedAt to the millisecond; the ninth element only with a secret (a reader of the eight
    // ignores it). Empty when startedAt is not a finite number.
    std::string payload() const;
    // webApp(host), "#j=" and the payload in URL-safe Base64 without padding.
    std::string url(std::string_view host = defaultHost) const;

    // What a phone reads back: a join link on any host, its "j=" fragment, or the bare payload in
    // URL-safe Base64. Absent unless it holds the version 2 array with all eight elements of their
    // types (element 0 the integer 2, 1 a UUID, 2 a text, 3 an integer, 4 the integer 0 or 1, 5 a
    // number, 6 an integer or null, 7 a text or null). The ninth, when it is a join secret's text, is
    // the secret; it and any later element are otherwise ignored, for a newer writer's sake.
    static std::optional<SessionLink> read(std::string_view text);

    bool operator==(const SessionLink&) const = default;
};

}  // namespace tallyhive

template <>
struct std::hash<tallyhive::SessionLink> {
    size_t operator()(const tallyhive::SessionLink& link) const noexcept {
        size_t h = std::hash<tallyhive::Uuid>{}(link.id);
        auto mix = [&h](size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>{}(link.name));
        mix(std::hash<tallyhive::FrameRate>{}(link.fps));
        mix(std::hash<double>{}(link.startedAt));
        mix(std::hash<std::optional<int64_t>>{}(link.zone));
        mix(std::hash<std::optional<std::string>>{}(link.ownerID));
        mix(std::hash<std::optional<tallyhive::JoinSecret>>{}(link.secret));
        return h;
    }
};
