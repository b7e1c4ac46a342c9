/*
 * Puts a count before its word and adds S unless it is exactly one: 0 CLIPS, 1 CLIP.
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

}  // namespace tallyhive
