/*
 * Turns the system's reason into a titled notice, quoting it in parentheses in the middle of a
 * sentence, so `problem` reads best as a short phrase without a closing full stop.
 */
#include "ui/presenters/session_clock_notice.h"

namespace tallyhive {

std::optional<DiscoveryNotice> sessionClockNotice(const std::string& problem) {
    if (problem.empty()) return std::nullopt;
    return DiscoveryNotice{
        "PHONES CANNOT TAKE THIS LAPTOP'S CLOCK",
        "This laptop could not answer the clock requests of phones that link nearby (" + problem +
            "), so their logs may not line up with the master clock. Phones on the phone page are "
            "not affected. Check that this program may open network ports and that open files are "
            "not at their limit (ulimit -n), then start the session again."};
}

}  // namespace tallyhive
