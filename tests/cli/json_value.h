#pragma once

// Parses what the program printed as JSON, with simdjson, into a small tree the tests can walk.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallyhive::testing {

struct JsonValue {
    enum class Type { null, boolean, integer, number, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    double number = 0;  // also set for integers
    int64_t integer = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::vector<std::pair<std::string, JsonValue>> object;  // in document order

    bool isNull() const { return type == Type::null; }
    // The member named `key`; throws when this is not an object or has no such member.
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](size_t index) const { return array.at(index); }
    std::vector<std::string> keys() const;
};

// Absent with simdjson's reason in `error` when `text` is not one JSON document.
std::optional<JsonValue> parseJson(std::string_view text, std::string* error = nullptr);

}  // namespace tallyhive::testing
