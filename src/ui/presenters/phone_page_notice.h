#pragma once

#include <optional>
#include <string>

#include "ui/presenters/discovery_notice.h"

namespace tallyhive {

// Why the phone page is not being served, as the server found it.
struct PhonePageTrouble {
    enum class Kind {
        none,         // served
        certificate,  // the certificate could not be made or read
        port,         // the port could not be listened on
    };
    Kind kind = Kind::none;
    int port = 0;
    std::string reason;  // the system's words, for a port
};

// The live view's notice about it, in the form of the discovery notice; absent while the page is served.
std::optional<DiscoveryNotice> phonePageNotice(const PhonePageTrouble& trouble);

}  // namespace tallyhive
