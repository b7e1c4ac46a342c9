#pragma once

#include <optional>
#include <string>

#include "ui/presenters/discovery_notice.h"

namespace tallyhive {

// The live view's notice when this laptop cannot answer the session clock for the phones that link
// nearby, `problem` being the system's reason, in the form of the discovery notice; absent while
// the clock is answered (`problem` empty).
std::optional<DiscoveryNotice> sessionClockNotice(const std::string& problem);

}  // namespace tallyhive
