#include "cli/progress_line.h"

namespace tallyhive {
namespace {

// Characters, not bytes, so that a camera name in UTF-8 is wiped exactly.
size_t characters(const std::string& text) {
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

void ProgressLine::show(const std::string& text) {
    if (!enabled_) return;
    size_t length = characters(text);
    err_ << '\r' << text;
    if (length < shown_) err_ << std::string(shown_ - length, ' ') << '\r' << text;
    err_.flush();
    shown_ = length;
}

void ProgressLine::clear() {
    if (!enabled_ || shown_ == 0) return;
    err_ << '\r' << std::string(shown_, ' ') << '\r';
    err_.flush();
    shown_ = 0;
}

}  // namespace tallyhive
