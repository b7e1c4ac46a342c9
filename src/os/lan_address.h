#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyhive {

// Where phones on the same network reach this machine: the IPv4 addresses of the interfaces that
// carry a default route (the network the phones share), or of every interface that is up when none
// does. The one choice the window, the headless host and the command line make. Any thread.
namespace LanAddress {

// In the order of the interfaces; empty when the machine is on no network (loopback aside).
std::vector<std::string> candidates();
// `kept` (the address the user chose before) when it is among `candidates`, else their first;
// empty when there is none.
std::string chosen(const std::vector<std::string>& candidates, std::string_view kept);
// The interfaces named as carrying a default route by the text of /proc/net/route.
std::vector<std::string> defaultRouteInterfaces(std::string_view routeTable);

}  // namespace LanAddress
}  // namespace tallyhive
