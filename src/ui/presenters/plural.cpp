/*
 * Builds count texts by appending a bare capital S, so callers must pass an uppercase singular
 * word with a regular plural.
 */
#include "ui/presenters/plural.h"

namespace tallyhive {

std::string counted(int64_t count, std::string_view word) {
    std::string text = std::to_string(count);
    text += ' ';
    text += word;
    if (count != 1) text += 'S';
    return text;
}

std::string countedOf(int64_t part, int64_t whole, std::string_view word) {
    return std::to_string(part) + " OF " + counted(whole, word);
}

}  // namespace tallyhive
