#pragma once

#include <ostream>

namespace tallyhive {

// Where a command writes: data to `out`, messages to `err`. `errIsTerminal` allows the progress
// line, which would only clutter a file or a pipe.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;
};

}  // namespace tallyhive
