/*
 * Reads the recorder's notes out of a BWF description: text lines such as "sSCENE=12A", each a
 * prefix letter, a key and a value. read() cuts the text into lines, turns every value into UTF-8
 * and files it by key, skipping lines it can't use instead of failing. The speed line goes through
 * speed(), which parses the number and its counting suffix and has rateOf() match it to a frame
 * rate.
 */
#include "media/bext_description.h"

#include <charconv>
#include <cmath>
#include <string>

namespace tallyhive::BextDescription {
namespace {

// Bounds the track list, whose length is otherwise dictated by a number in the file.
constexpr int64_t mostChannels = 64;

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A non-blank was found above, so the search from the end can't come back empty-handed.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length; 0 marks a byte that can't begin one,
        // such as a stray continuation byte.
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Older recorders write their own code page; Latin-1 keeps its letters readable.
std::string asUtf8(std::string_view text) {
    if (isUtf8(text)) return std::string(text);
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // A Latin-1 byte is its own code point and needs two bytes from 0x80 up: 0xE9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | byte >> 6);
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

bool saysYes(std::string_view text) {
    return text == "TRUE" || text == "true" || text == "True" || text == "YES" || text == "yes" ||
           text == "Y" || text == "1";
}

// The rate whose real frames per second `fps` is, whole or slowed by 1000/1001.
std::optional<FrameRate> rateOf(double fps) {
    // Written as a negation so that NaN is refused too.
    if (!(fps >= 1 && fps <= 120)) return std::nullopt;
    const double whole = std::round(fps);
    if (std::fabs(fps - whole) < 0.005) return FrameRate{static_cast<int64_t>(whole), false};
    const double slowedFrom = std::round(fps / FrameRate::ntscFactor);
    // The wider tolerance admits rates rounded to two decimals: 23.98 is 0.02 away from 24, so not
    // whole, but within 0.004 of 24 slowed, 23.976.
    if (std::fabs(fps - slowedFrom * FrameRate::ntscFactor) < 0.01)
        return FrameRate{static_cast<int64_t>(slowedFrom), true};
    return std::nullopt;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<Speed> speed(std::string_view text) {
    text = trimmed(text);
    // A fraction: "30000/1001", "25/1".
    if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
        int64_t numerator = 0, denominator = 0;
        const std::string_view top = trimmed(text.substr(0, slash)), bottom = trimmed(text.substr(slash + 1));
        auto [topEnd, topError] = std::from_chars(top.data(), top.data() + top.size(), numerator);
        auto [bottomEnd, bottomError] =
            std::from_chars(bottom.data(), bottom.data() + bottom.size(), denominator);
        // Both sides must be numbers to their last character, and a positive denominator keeps the
        // division below defined. "30000/1001" gives 29.97003, which is 30 slowed.
        if (top.empty() || bottom.empty() || topError != std::errc() || bottomError != std::errc() ||
            topEnd != top.data() + top.size() || bottomEnd != bottom.data() + bottom.size() ||
            numerator <= 0 || denominator <= 0)
            return std::nullopt;
        auto rate = rateOf(static_cast<double>(numerator) / static_cast<double>(denominator));
        if (!rate) return std::nullopt;
        return Speed{*rate, false};
    }
    // A decimal with the counting behind it: "023.976-ND", "29.97DF", "25.000 NDF", "25".
    size_t digits = 0;
    while (digits < text.size() && (isDigit(text[digits]) || text[digits] == '.')) ++digits;
    double fps = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + digits, fps);
    // A second dot stops the number early, so "29.97.1" is refused here. "023.976-ND" reads as
    // 23.976 and leaves "-ND" for the suffix.
    if (digits == 0 || error != std::errc() || end != text.data() + digits) return std::nullopt;
    std::string_view counting = text.substr(digits);
    while (!counting.empty() &&
           (counting.front() == '-' || counting.front() == ' ' || counting.front() == '_'))
        counting.remove_prefix(1);
    const bool drop = counting == "DF" || counting == "D" || counting == "df";
    if (!drop && !counting.empty() && counting != "ND" && counting != "NDF" && counting != "nd" &&
        counting != "ndf" && counting != "P" && counting != "p")
        return std::nullopt;
    auto rate = rateOf(fps);
    if (!rate) return std::nullopt;
    // Drop-frame counting exists here only for 30 slowed: "29.97DF" sets it, while "25DF" keeps
    // its rate and loses the flag.
    return Speed{*rate, drop && rate->ntsc && rate->tcBase() == 30};
}

RecorderMeta read(std::string_view description) {
    RecorderMeta meta;
    while (!description.empty()) {
        // The explicit length 3 makes the NUL one of the separators; without it the set would end
        // before it. CR LF yields an extra empty line, which the test for "=" skips.
        const size_t stop = description.find_first_of(std::string_view("\r\n\0", 3));
        std::string_view line = description.substr(0, stop);
        description.remove_prefix(stop == std::string_view::npos ? description.size() : stop + 1);
        // One lower-case letter, an upper-case key, "=", the value.
        const size_t equals = line.find('=');
        // At least one key character must stand between the prefix letter and "=". This also
        // guarantees that line[0] exists.
        if (equals == std::string_view::npos || equals < 2 || line[0] < 'a' || line[0] > 'z') continue;
        const std::string_view key = line.substr(1, equals - 1);
        const std::string value = asUtf8(trimmed(line.substr(equals + 1)));
        if (key == "SCENE")
            meta.scene = value;
        else if (key == "TAKE")
            meta.take = value;
        else if (key == "TAPE")
            meta.tape = value;
        else if (key == "NOTE")
            meta.note = value;
        else if (key == "PROJECT")
            meta.project = value;
        else if (key == "CIRCLED")
            meta.circled = saysYes(value);
        else if (key == "SPEED") {
            // An unreadable speed leaves the rate and the drop flag as they were.
            if (auto s = speed(value)) {
                meta.timecodeRate = s->rate;
                meta.dropFrame = s->dropFrame;
            }
        } else if (key.size() > 3 && key.substr(0, 3) == "TRK") {
            int64_t channel = 0;
            const std::string_view number = key.substr(3);
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), channel);
            if (error != std::errc() || end != number.data() + number.size() || channel < 1 ||
                channel > mostChannels)
                continue;
            // Tracks may come in any order, as the list only grows. If "sTRK3=Boom" comes first,
            // it makes three entries and fills the last, leaving 1 and 2 empty until their own
            // lines arrive.
            if (meta.trackNames.size() < static_cast<size_t>(channel))
                meta.trackNames.resize(static_cast<size_t>(channel));
            meta.trackNames[static_cast<size_t>(channel - 1)] = value;
        }
    }
    return meta;
}

}  // namespace tallyhive::BextDescription
