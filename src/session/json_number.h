#pragma once

// What a parsed JSON number says, for the session's readers: the log reader, which says why a value
// fails, and the join link's reader, which only takes or leaves it.

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace tallyhive {

// A JSON number as a double, however the parser stored it; none for any other value.
inline std::optional<double> jsonNumber(simdjson::dom::element value) {
    switch (value.type()) {
        case simdjson::dom::element_type::DOUBLE: return double(value.get_double().value_unsafe());
        case simdjson::dom::element_type::INT64: return static_cast<double>(int64_t(value.get_int64().value_unsafe()));
        case simdjson::dom::element_type::UINT64:
            return static_cast<double>(uint64_t(value.get_uint64().value_unsafe()));
        default: return std::nullopt;
    }
}

// A JSON number as a whole number. Another writer may put 25.0 or 1e2 for an integer: the value, not
// its spelling, decides; beyond 2^53 a spelled-out fraction could already have been rounded away, so
// that is out of range too.
struct JsonWholeNumber {
    enum class Problem { none, notANumber, fraction, outOfRange };
    int64_t value = 0;
    Problem problem = Problem::none;
};

inline JsonWholeNumber jsonWholeNumber(simdjson::dom::element value) {
    using Problem = JsonWholeNumber::Problem;
    constexpr double largestExact = 9007199254740992.0;  // 2^53
    switch (value.type()) {
        case simdjson::dom::element_type::INT64: return {int64_t(value.get_int64().value_unsafe())};
        case simdjson::dom::element_type::UINT64: return {0, Problem::outOfRange};
        case simdjson::dom::element_type::DOUBLE: {
            const double d = double(value.get_double().value_unsafe());
            if (std::trunc(d) != d) return {0, Problem::fraction};
            if (std::fabs(d) > largestExact) return {0, Problem::outOfRange};
            return {static_cast<int64_t>(d)};
        }
        default: return {0, Problem::notANumber};
    }
}

}  // namespace tallyhive
