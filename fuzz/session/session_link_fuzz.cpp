// Any text to SessionLink::read, as a phone reads a join link. What is read must write a link that
// reads back the same session (its start to the millisecond, as the link carries it), and the link
// written from that must read back exactly; nothing may fault.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/session_link.h"

using namespace tallyhive;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<SessionLink> link =
        SessionLink::read(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!link) return 0;
    if (link->payload().empty()) return 0;  // a start no millisecond count can hold
    std::optional<SessionLink> again = SessionLink::read(link->url());
    check(again.has_value());
    SessionLink expected = *link;
    expected.startedAt = std::round(link->startedAt * 1000.0) / 1000.0;
    check(*again == expected);
    const std::string url = again->url();
    check(SessionLink::read(url) == again);
    check(SessionLink::read(std::string_view(url).substr(url.find('#') + 1)) == again);  // the fragment alone
    return 0;
}
