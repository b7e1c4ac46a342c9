#pragma once

#include <optional>
#include <string>

namespace tallyhive {

// What stands between the phones and finding this laptop on the local network.
enum class Discovery {
    available,    // the system bus and the Avahi daemon are both there
    noSystemBus,  // no system message bus: Avahi cannot run or be reached
    noAvahi,      // the bus runs, the Avahi daemon does not
};

// The live view's notice about it: a title and how to fix it; absent while phones can find the laptop.
struct DiscoveryNotice {
    std::string title;
    std::string text;
    bool operator==(const DiscoveryNotice&) const = default;
};

std::optional<DiscoveryNotice> discoveryNotice(Discovery discovery);

}  // namespace tallyhive
