#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyhive {

// The head of one HTTP/1.1 request (request line and header fields, RFC 9112), read from untrusted
// bytes under fixed bounds. Plain C++, so that the sanitizer and fuzz builds reach it.
struct HttpHead {
    static constexpr size_t maxBytes = 8 * 1024;
    static constexpr size_t maxFields = 64;

    enum class Status { incomplete, complete, malformed, tooLarge };

    std::string method;
    std::string target;  // as sent, query included
    std::vector<std::pair<std::string, std::string>> fields;  // names in lower case, values trimmed

    // The first field named `name` (lower case); absent when there is none.
    std::optional<std::string_view> field(std::string_view name) const;
    // The target's path: up to "?" or "#".
    std::string_view path() const;
    // True when the comma-separated field `name` holds `token`, ignoring case.
    bool fieldHasToken(std::string_view name, std::string_view token) const;

    struct Result {
        Status status = Status::incomplete;
        size_t consumed = 0;  // bytes of the head, blank line included, when complete
    };
    // Reads the head at the start of `bytes` into `head`. Incomplete until the blank line arrives;
    // tooLarge once more than maxBytes or maxFields come without one.
    static Result read(std::string_view bytes, HttpHead& head);
};

}  // namespace tallyhive
