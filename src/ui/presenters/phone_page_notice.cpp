/*
 * Words the reason the phone page is not served as a notice of the same type as the discovery one,
 * so both can be shown alike.
 */
#include "ui/presenters/phone_page_notice.h"

namespace tallyhive {

std::optional<DiscoveryNotice> phonePageNotice(const PhonePageTrouble& trouble) {
    const std::string title = "PHONES CANNOT LOAD THE PHONE PAGE";
    switch (trouble.kind) {
    case PhonePageTrouble::Kind::none: return std::nullopt;
    case PhonePageTrouble::Kind::certificate:
        return DiscoveryNotice{title,
                               "This laptop could not make the certificate the phone page needs, so the page is not "
                               "served and the join link leads nowhere. Check that ~/.config/Tallyhive can be written, "
                               "then start the session again."};
    case PhonePageTrouble::Kind::port: {
        // Keeps the sentence whole when the system gave no words of its own.
        const std::string reason = trouble.reason.empty() ? "the system refused it" : trouble.reason;
        // The path follows from the organization and application names set in main(), and 8444 is
        // only an example. With port 8443 and no reason it begins "could not be served on port
        // 8443: the system refused it".
        return DiscoveryNotice{title,
                               "The phone page could not be served on port " + std::to_string(trouble.port) + ": " +
                                   reason + ", so the join link leads nowhere. Another program may be using the port. "
                                   "Set phonePage.port to a free port in ~/.config/Tallyhive/Tallyhive Desk.conf "
                                   "(for example phonePage.port=8444), then start the session again."};
    }
    }
    return std::nullopt;
}

}  // namespace tallyhive
