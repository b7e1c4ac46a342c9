#include "cli/shell_quote.h"

namespace tallyhive {

std::string shellQuoted(std::string_view text) {
    auto safe = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '-' || c == '_' || c == '+' || c == ':' || c == ',' || c == '@' || c == '%';
    };
    bool bare = !text.empty();
    for (char c : text) bare = bare && safe(c);
    if (bare) return std::string(text);
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace tallyhive
