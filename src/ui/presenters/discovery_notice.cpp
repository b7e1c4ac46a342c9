/*
 * Maps the state of discovery to a notice with the commands that repair it, or to nothing when
 * phones can find the laptop.
 */
#include "ui/presenters/discovery_notice.h"

namespace tallyhive {

std::optional<DiscoveryNotice> discoveryNotice(Discovery discovery) {
    const std::string title = "PHONES CANNOT FIND THIS LAPTOP";
    // There is no default case, so compilers that check enum switches can point out a new state
    // left without a text. The return below serves values outside the enum.
    switch (discovery) {
    case Discovery::available: return std::nullopt;
    case Discovery::noSystemBus:
        return DiscoveryNotice{title,
                               "There is no system message bus, so the Avahi daemon that announces this laptop "
                               "cannot run. Start both: sudo systemctl start dbus avahi-daemon. Phones that "
                               "already have this session's code can still scan the master clock."};
    case Discovery::noAvahi:
        return DiscoveryNotice{title,
                               "The Avahi daemon is not running, so nearby phones cannot discover this laptop. "
                               "Start it with: sudo systemctl enable --now avahi-daemon (Debian package "
                               "avahi-daemon). Phones link as soon as it runs."};
    }
    return std::nullopt;
}

}  // namespace tallyhive
