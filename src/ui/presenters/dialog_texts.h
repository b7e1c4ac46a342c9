#pragma once

#include <string>
#include <vector>

namespace tallyhive {

// An alert's texts.
struct AlertText {
    std::string title;
    std::string message;
    std::string confirm;  // the confirming (or only) button
    std::string other;    // a second way out besides cancelling; empty when there is none
    bool operator==(const AlertText&) const = default;
};

// "Log combined": the report lines with a blank line between them, then that nothing was replaced.
AlertText importReportAlert(const std::vector<std::string>& lines);

// The end-of-session confirmation: for everyone when this laptop owns the session, else only here.
AlertText endConfirmation(bool isOwner);

// Closing the window while a live session runs: keep it going without the window (`confirm`), or
// quit, which ends it here, for everyone when this laptop owns it (`other`).
AlertText quitWhileLive(bool isOwner);

}  // namespace tallyhive
