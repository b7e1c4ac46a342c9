#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/uuid.h"

namespace tallyhive {

// Appends compact JSON tokens to a string. The session log and the join link share it so that both
// write strings and numbers the same way: "\/" for a slash, shortest round-trip doubles.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void raw(std::string_view text) { out_.append(text); }
    void raw(char c) { out_.push_back(c); }

    // A quoted string. Bytes that are not UTF-8 become U+FFFD, so whatever is written reads back.
    void string(std::string_view text);
    // A quoted upper-case UUID.
    void uuid(const Uuid& id);
    void integer(int64_t value);
    void boolean(bool value) { out_.append(value ? "true" : "false"); }
    // The shortest text that reads back as the same double: plain digits from 1e-6 to below 1e18,
    // the exponent form beyond. False, writing nothing, for NaN and infinities.
    [[nodiscard]] bool number(double value);

private:
    std::string& out_;
};

}  // namespace tallyhive
