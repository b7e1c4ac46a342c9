// Every byte a browser sends the phone page before its WebSocket goes through this reader. A head it
// reads whole keeps to its bounds, and no shorter part of it reads as anything but unfinished.

#include <cstdlib>
#include <string_view>

#include "live/phone_page_http_head.h"

namespace {

using tallyhive::HttpHead;

void check(bool ok) {
    if (!ok) std::abort();
}

bool isLower(std::string_view name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpHead head;
    const HttpHead::Result result = HttpHead::read(bytes, head);
    if (result.status != HttpHead::Status::complete) {
        check(result.consumed == 0);
        return 0;
    }
    check(result.consumed >= 4 && result.consumed <= HttpHead::maxBytes && result.consumed <= size);
    check(bytes.substr(result.consumed - 4, 4) == "\r\n\r\n");
    check(!head.method.empty() && !head.target.empty() && head.fields.size() <= HttpHead::maxFields);
    check(head.target.substr(0, head.path().size()) == head.path());
    for (const auto& [name, value] : head.fields) {
        check(!name.empty() && isLower(name));
        check(head.field(name).has_value());
        check(value.empty() || (value.front() != ' ' && value.back() != ' '));
    }
    head.fieldHasToken("connection", "upgrade");
    // The same head cut short is only ever unfinished (or, for a flood of lines, too large).
    for (size_t cut : {result.consumed - 1, result.consumed / 2}) {
        HttpHead part;
        const HttpHead::Status status = HttpHead::read(bytes.substr(0, cut), part).status;
        check(status == HttpHead::Status::incomplete || status == HttpHead::Status::tooLarge);
    }
    return 0;
}
