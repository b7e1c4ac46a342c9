/*
 * Tries three spellings in order: bare, $'...' when a control character is present, and plain
 * single quotes for the rest.
 */
#include "cli/shell_quote.h"

namespace tallyhive {

std::string shellQuoted(std::string_view text) {
    auto safe = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '-' || c == '_' || c == '+' || c == ':' || c == ',' || c == '@' || c == '%';
    };
    // Empty text counts as not bare: it must come out as '' or the shell would see no word at all.
    bool bare = !text.empty();
    for (char c : text) bare = bare && safe(c);
    if (bare) return std::string(text);
    // A control character inside single quotes would reach the terminal as it is; bash, zsh and
    // ksh read $'...' with escapes instead.
    bool control = false;
    for (char c : text) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (control) {
        static constexpr char digits[] = "0123456789ABCDEF";
        std::string out = "$'";
        for (char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            // Two digits are written each time; bash reads at most two after \x, so a digit that
            // follows in the text stays itself.
            if (c == '\'' || c == '\\') out += {'\\', c};
            else if (byte < 0x20 || byte == 0x7F) out += {'\\', 'x', digits[byte >> 4], digits[byte & 15]};
            else out += c;
        }
        return out + "'";
    }
    std::string out = "'";
    // For example, it's becomes 'it'\''s': close the quote, add an escaped one, open again.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace tallyhive
