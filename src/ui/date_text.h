#pragma once

#include <QString>

#include "time/time_zone.h"

namespace tallyhive {

// Session time `t` as "d MMM yyyy / HH:mm" in `zone` and the user's locale, upper case
// ("12 MAR 2025 / 09:41"). Empty for a time that is not a finite number.
QString dateText(double t, const TimeZone& zone);

}  // namespace tallyhive
