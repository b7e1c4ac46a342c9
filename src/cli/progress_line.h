#pragma once

#include <ostream>
#include <string>

namespace tallyhive {

// One line of progress on a terminal, rewritten in place with "\r" and wiped when done. Does
// nothing when disabled, so a log file or a pipe never sees it.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void show(const std::string& text);
    void clear();

private:
    std::ostream& err_;
    bool enabled_;
    size_t shown_ = 0;  // columns on the line now
};

}  // namespace tallyhive
