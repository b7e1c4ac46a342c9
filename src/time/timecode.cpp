/*
 * Reads timecode text into digits, prints it, and converts the digits to frame counts and real
 * seconds. Conversion to and from seconds goes through a frame count: secondsAt() counts frames at
 * the rate's counting base and divides by its real speed, and fromSeconds() does the reverse.
 * Drop-frame numbering enters as a correction to that count, under the same condition (flag set,
 * base 30) in frameCount(), fromFrameCount() and timecodeDayLength(), so the three must change
 * together.
 */
#include "time/timecode.h"

#include "time/rounding.h"
#include "time/saturating.h"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>

namespace tallyhive {
namespace {

// Drop-frame numbering (SMPTE ST 12-1) leaves out frame numbers 0 and 1 of every minute but each tenth.
constexpr int64_t framesPerTenDropMinutes = 17982;
// A minute that drops has 30 * 60 - 2 = 1798 frames; ten minutes have 18000 - 9 * 2 = 17982.
constexpr int64_t framesPerDropMinute = 1798;
constexpr int64_t droppedPerMinute = 2;
constexpr int64_t droppedPerTenMinutes = 18;

// An optional sign and decimal digits, nothing else.
std::optional<int64_t> readInteger(std::string_view piece) {
    // from_chars reads '-' but not '+', so the plus is taken off here and "+-5" is refused.
    if (!piece.empty() && piece.front() == '+') {
        piece.remove_prefix(1);
        if (piece.empty() || piece.front() == '+' || piece.front() == '-') return std::nullopt;
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Trailing characters or a value beyond 64 bits make the piece unreadable.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// The third character from the end, counted in code points so that non-ASCII text is not cut mid-character.
std::optional<char> thirdCharacterFromEnd(std::string_view text) {
    size_t seen = 0;
    for (size_t i = text.size(); i-- > 0;) {
        auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;  // continuation byte
        if (++seen == 3) return text[i];
    }
    return std::nullopt;
}

}  // namespace

std::optional<Timecode> Timecode::parse(std::string_view text) {
    std::array<int64_t, 4> fields{};
    size_t count = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find_first_of(":;.", begin);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(begin, end - begin);
        if (!piece.empty()) {
            if (auto value = readInteger(piece)) {
                // Checked before the write, so a fifth number refuses the text instead of running
                // past the array.
                if (count == fields.size()) return std::nullopt;
                fields[count++] = *value;
            }
        }
        begin = end + 1;
    }
    if (count != 4) return std::nullopt;
    auto [h, m, s, f] = fields;
    if (h > 23 || m > 59 || s > 59 || f > 59) return std::nullopt;
    if (h < 0 || m < 0 || s < 0 || f < 0) return std::nullopt;

    auto separator = thirdCharacterFromEnd(text);
    bool drop = separator && (*separator == ';' || *separator == '.');
    return Timecode{h, m, s, f, drop};
}

std::string Timecode::string() const {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 "%c%02" PRId64, hours, minutes,
                  seconds, dropFrame ? ';' : ':', frames);
    return buffer;
}

int64_t Timecode::frameCount(int64_t base) const {
    if (base < 1) base = 1;
    int64_t minutesTotal = saturatingAdd(saturatingMul(hours, 60), minutes);
    int64_t secondsTotal = saturatingAdd(saturatingMul(minutesTotal, 60), seconds);
    int64_t total = saturatingAdd(saturatingMul(secondsTotal, base), frames);
    // Takes out the skipped numbers: 01:00:00;00 is 108000 by its digits, less 2 * (60 - 6), so
    // frame 107892.
    if (dropFrame && base == 30)
        total = saturatingAdd(total, -saturatingMul(droppedPerMinute, minutesTotal - minutesTotal / 10));
    return total;
}

Timecode Timecode::fromFrameCount(int64_t n, int64_t base, bool dropFrame) {
    if (base < 1) base = 1;
    bool drop = dropFrame && base == 30;
    if (drop) {
        // Puts the skipped numbers back: 18 for each whole ten minutes, then 2 for each later
        // minute begun. The first minute of ten has 1800 frames, hence the shift by 2: rest 1799
        // adds 0 and gives 00:00:59;29, rest 1800 adds 2 and gives 00:01:00;02.
        int64_t tens = n / framesPerTenDropMinutes;
        int64_t rest = n % framesPerTenDropMinutes;
        n = saturatingAdd(n, saturatingMul(droppedPerTenMinutes, tens));
        if (rest >= droppedPerMinute)
            n = saturatingAdd(n, droppedPerMinute * ((rest - droppedPerMinute) / framesPerDropMinute));
    }
    int64_t totalSeconds = n / base;
    // Hours wrap at 24, so a count of one full day reads as midnight.
    return Timecode{(totalSeconds / 3600) % 24, (totalSeconds / 60) % 60, totalSeconds % 60, n % base, drop};
}

double Timecode::secondsAt(const FrameRate& rate) const {
    return static_cast<double>(frameCount(rate.tcBase())) / rate.tcFps();
}

Timecode Timecode::fromSeconds(double seconds, const FrameRate& rate, bool dropFrame) {
    if (!(seconds > 0)) seconds = 0;  // negative or NaN
    return fromFrameCount(roundHalfAway(seconds * rate.tcFps()), rate.tcBase(), dropFrame);
}

double timecodeDayLength(const FrameRate& rate, bool dropFrame) {
    double framesPerDay = static_cast<double>(rate.tcBase()) * 86400.0;
    if (dropFrame && rate.tcBase() == 30) {
        constexpr int64_t minutesPerDay = 24 * 60;
        framesPerDay -= static_cast<double>(droppedPerMinute * (minutesPerDay - minutesPerDay / 10));
    }
    return framesPerDay / rate.tcFps();
}

}  // namespace tallyhive
