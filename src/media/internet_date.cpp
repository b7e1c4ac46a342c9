/*
 * Turns date-time text into seconds since 1970 by consuming it from left to right. The small
 * helpers shorten the view they are given only when they match, so the parser's steps must stay in
 * the order of the text. Each field is range-checked as it is read, and the first mismatch ends
 * the parse with no value. Only then are the fields combined through a day count and the offset
 * removed.
 */
#include "media/internet_date.h"

#include <cstdint>

namespace tallyhive {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exactly `count` decimal digits at the front of `text`, consumed.
std::optional<int64_t> digits(std::string_view& text, size_t count) {
    // Checked first because the loop indexes without bounds checks. On failure the text is left
    // unconsumed.
    if (text.size() < count) return std::nullopt;
    int64_t value = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!isDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    text.remove_prefix(count);
    return value;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

bool isLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int64_t daysInMonth(int64_t y, int64_t m) {
    static constexpr int64_t days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be within 1 to 12, as it indexes the table; the parser checks it
    // before calling.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last: January 1970 becomes month 10 of
    // year 1969.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 gives
    // era -1 and yoe 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<double> parseInternetDate(std::string_view text, bool allowFraction) {
    auto year = digits(text, 4);
    if (!year || !take(text, '-')) return std::nullopt;
    auto month = digits(text, 2);
    if (!month || *month < 1 || *month > 12 || !take(text, '-')) return std::nullopt;
    auto day = digits(text, 2);
    if (!day || *day < 1 || *day > daysInMonth(*year, *month)) return std::nullopt;
    if (!take(text, 'T') && !take(text, 't')) return std::nullopt;
    auto hour = digits(text, 2);
    if (!hour || *hour > 23 || !take(text, ':')) return std::nullopt;
    auto minute = digits(text, 2);
    if (!minute || *minute > 59 || !take(text, ':')) return std::nullopt;
    auto second = digits(text, 2);
    // 60 is a leap second; counted as the next minute's first, as POSIX time does.
    if (!second || *second > 60) return std::nullopt;

    double fraction = 0;
    // Without allowFraction the point stays in the text and fails the offset check below.
    if (allowFraction && take(text, '.')) {
        double scale = 0.1;
        size_t count = 0;
        while (!text.empty() && isDigit(text.front())) {
            fraction += (text.front() - '0') * scale;
            scale /= 10;
            text.remove_prefix(1);
            ++count;
        }
        if (count == 0) return std::nullopt;
    }

    int64_t offsetSeconds = 0;
    if (take(text, 'Z') || take(text, 'z')) {
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        int64_t sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
        auto offsetHours = digits(text, 2);
        if (!offsetHours || *offsetHours > 23) return std::nullopt;
        bool colon = take(text, ':');
        if (!colon && !allowFraction) return std::nullopt;
        auto offsetMinutes = digits(text, 2);
        if (!offsetMinutes || *offsetMinutes > 59) return std::nullopt;
        // "+02:00" gives 7200, which is subtracted at the end, so 10:15:30 becomes 08:15:30 UTC.
        offsetSeconds = sign * (*offsetHours * 3600 + *offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (!text.empty()) return std::nullopt;

    int64_t seconds = daysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
    return static_cast<double>(seconds - offsetSeconds) + fraction;
}

}  // namespace tallyhive
