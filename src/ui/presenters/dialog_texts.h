#pragma once

#include <string>
#include <vector>

namespace tallyhive {

// An alert's texts.
struct AlertText {
    std::string title;
    std::string message;
    std::string confirm;  // the confirming (or only) button
    bool operator==(const AlertText&) const = default;
};

// "Log combined": the report lines with a blank line between them, then that nothing was replaced.
AlertText importReportAlert(const std::vector<std::string>& lines);

// The end-of-session confirmation: for everyone when this laptop owns the session, else only here.
AlertText endConfirmation(bool isOwner);

}  // namespace tallyhive
