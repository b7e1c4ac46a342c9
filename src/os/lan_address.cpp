/*
 * Joins two views of the system on the interface name: the IPv4 addresses getifaddrs lists and the
 * default routes in the kernel's table. candidates() makes the join, so its order follows the
 * routing table first, and it falls back to the whole address list when the join gives nothing.
 * chosen() then settles on one address from such a list. No state is kept between calls, so each
 * call sees the network as it is then.
 */
#include "os/lan_address.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include "os/read_file.h"

namespace tallyhive::LanAddress {
namespace {

struct Interface {
    std::string name;
    std::string address;
};

// Every IPv4 address of an interface that is up and running, loopback left out, in the system's order.
std::vector<Interface> usableAddresses() {
    std::vector<Interface> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An entry may carry no address at all, and an interface with several addresses has an
        // entry for each, so names can repeat in the result.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        in_addr address{};
        std::memcpy(&address, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, sizeof address);
        // The flags speak for the interface, this for the address: a 127.x.x.x on another
        // interface is dropped too.
        if ((ntohl(address.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &address, text, sizeof text)) continue;
        out.push_back({entry->ifa_name, text});
    }
    ::freeifaddrs(list);
    return out;
}

void addOnce(std::vector<std::string>& list, const std::string& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

}  // namespace

std::vector<std::string> defaultRouteInterfaces(std::string_view routeTable) {
    std::vector<std::string> out;
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; a default route has
    // destination and mask 0. The first line names the columns.
    size_t at = routeTable.find('\n');
    // `at` rests on the newline before the line to read. With "H\nA\n" it starts at 1, reads "A"
    // and moves to 3, then reads an empty line and stops at 4.
    while (at != std::string_view::npos && at < routeTable.size()) {
        const size_t end = std::min(routeTable.find('\n', at + 1), routeTable.size());
        const std::string_view line = routeTable.substr(at + 1, end - at - 1);
        at = end;
        std::vector<std::string_view> columns;
        for (size_t from = 0; from < line.size();) {
            const size_t start = line.find_first_not_of(" \t", from);
            if (start == std::string_view::npos) break;
            const size_t stop = std::min(line.find_first_of(" \t", start), line.size());
            columns.push_back(line.substr(start, stop - start));
            from = stop;
        }
        if (columns.size() >= 8 && columns[1] == "00000000" && columns[7] == "00000000")
            addOnce(out, std::string(columns[0]));
    }
    return out;
}

std::vector<std::string> candidates() {
    const std::vector<Interface> usable = usableAddresses();
    std::vector<std::string> out;
    std::error_code error;
    if (std::optional<std::string> table = readFileStart("/proc/net/route", 256 * 1024, error)) {
        for (const std::string& name : defaultRouteInterfaces(*table))
            for (const Interface& interface : usable)
                if (interface.name == name) addOnce(out, interface.address);
    }
    // Also reached when the table cannot be read, or when the default route's interface has no
    // usable address.
    if (out.empty())
        for (const Interface& interface : usable) addOnce(out, interface.address);
    return out;
}

std::string chosen(const std::vector<std::string>& candidates, std::string_view kept) {
    if (std::find(candidates.begin(), candidates.end(), kept) != candidates.end()) return std::string(kept);
    return candidates.empty() ? std::string() : candidates.front();
}

}  // namespace tallyhive::LanAddress
