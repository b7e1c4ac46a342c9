#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace tallyhive {

// Which device a received document came from, as its connection names it: the page's hello gives
// the whole device id, the peer link's display name only its first four characters. Taken as the
// phone says it; nothing on the wire proves it.
struct PhoneSender {
    std::string device;  // the device id or its first characters; empty when the connection names none
    bool whole = false;  // `device` is the whole id

    static PhoneSender page(const QString& deviceID);
    // From a display name "NAME#1A2B" (peer-protocol.md, section 1).
    static PhoneSender peer(const QString& displayName);
    // Whether this sender can be the device `deviceID`; never for an empty id or an unnamed sender.
    bool is(std::string_view deviceID) const;

    bool operator==(const PhoneSender&) const = default;
};

}  // namespace tallyhive
