#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ui/presenters/discovery_notice.h"

namespace tallyhive {

// The live view's notice while the automatic copy in `folder` cannot be written, `problem` being
// the system's reason, in the form of the discovery notice; absent while it is written.
std::optional<DiscoveryNotice> autosaveNotice(const std::optional<std::string>& problem,
                                              const std::filesystem::path& folder);
// What the screenless host says when the copy is written again after a failure.
std::string autosaveRecoveredText(const std::filesystem::path& folder);
// What the screenless host says when its last save, as it leaves, fails: what is lost and what to
// collect instead.
std::string finalSaveFailureText(const std::string& problem, const std::filesystem::path& folder);

}  // namespace tallyhive
