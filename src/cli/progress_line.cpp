/*
 * Redraws or wipes one terminal line, using the width last shown to know how much old text to
 * cover.
 */
#include "cli/progress_line.h"
#include "cli/text_width.h"

namespace tallyhive {

void ProgressLine::show(const std::string& text) {
    if (!enabled_) return;
    size_t length = displayWidth(text);
    err_ << '\r' << text;
    // Going from 20 columns to 12 leaves 8 to blank; the text is then rewritten so the cursor ends
    // right after it.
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
