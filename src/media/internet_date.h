#pragma once

#include <optional>
#include <string_view>

namespace tallyhive {

// An RFC 3339 date-time ("2024-05-12T10:15:30+02:00", "2024-05-12T10:15:30Z") as seconds since 1970.
// Absent for any other text or a field out of range. With `allowFraction`, seconds may carry a
// fraction (".000000") and the offset may also be written without its colon ("+0200"), as container
// metadata has it; camera sidecars are read strictly.
std::optional<double> parseInternetDate(std::string_view text, bool allowFraction = false);

}  // namespace tallyhive
