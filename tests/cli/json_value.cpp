/*
 * Turns JSON text into a tree of JsonValue that owns all its data. parseJson lets simdjson parse a
 * padded copy of the text, then convert walks the result recursively and copies every value out,
 * since simdjson's elements point into memory the parser owns. Tests then walk the tree by key or
 * index, and a wrong step throws instead of yielding an empty value.
 */
#include "cli/json_value.h"

#include <simdjson.h>

#include <stdexcept>

namespace tallyhive::testing {
namespace {

// Recurses once per nesting level. Each case sets the type and the field that goes with it, and
// the other fields keep their defaults.
JsonValue convert(simdjson::dom::element element) {
    JsonValue out;
    switch (element.type()) {
        case simdjson::dom::element_type::NULL_VALUE: break;
        case simdjson::dom::element_type::BOOL:
            out.type = JsonValue::Type::boolean;
            out.boolean = bool(element);
            break;
        // number is filled in too, so a test can read a time through number whether it was printed
        // as 1700000070 or 1700000070.5.
        case simdjson::dom::element_type::INT64:
            out.type = JsonValue::Type::integer;
            out.integer = int64_t(element);
            out.number = static_cast<double>(out.integer);
            break;
        case simdjson::dom::element_type::UINT64:
            out.type = JsonValue::Type::integer;
            out.integer = static_cast<int64_t>(uint64_t(element));
            out.number = static_cast<double>(out.integer);
            break;
        case simdjson::dom::element_type::DOUBLE:
            out.type = JsonValue::Type::number;
            out.number = double(element);
            break;
        case simdjson::dom::element_type::STRING:
            out.type = JsonValue::Type::string;
            out.string = std::string(std::string_view(element));
            break;
        case simdjson::dom::element_type::ARRAY:
            out.type = JsonValue::Type::array;
            for (simdjson::dom::element item : simdjson::dom::array(element)) out.array.push_back(convert(item));
            break;
        case simdjson::dom::element_type::OBJECT:
            out.type = JsonValue::Type::object;
            // Members are appended as they come, which keeps document order and any repeated key.
            for (auto field : simdjson::dom::object(element))
                out.object.emplace_back(std::string(field.key), convert(field.value));
            break;
    }
    return out;
}

}  // namespace

// Searches from the front, so the first of several equal keys is found. The reference points into
// this object and lasts only as long as the tree does.
const JsonValue& JsonValue::operator[](std::string_view key) const {
    if (type != Type::object) throw std::out_of_range("not an object: " + std::string(key));
    for (const auto& [name, value] : object)
        if (name == key) return value;
    throw std::out_of_range("no member " + std::string(key));
}

// Anything that is not an object has no members, so this gives an empty list rather than throwing.
std::vector<std::string> JsonValue::keys() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : object) names.push_back(name);
    return names;
}

std::optional<JsonValue> parseJson(std::string_view text, std::string* error) {
    simdjson::dom::parser parser;
    // simdjson may read a little past the end of its input, so the text is copied into a buffer
    // with the padding it needs.
    simdjson::padded_string padded(text);
    simdjson::dom::element root;
    if (auto code = parser.parse(padded).get(root)) {
        if (error) *error = simdjson::error_message(code);
        return std::nullopt;
    }
    // The copy must be complete before parser goes out of scope. On success error is left
    // untouched.
    return convert(root);
}

}  // namespace tallyhive::testing
