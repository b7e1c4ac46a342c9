/*
 * Sorts a failed start by elimination: a problem with a listen error is the port's, one without is
 * the certificate's, and a listening server has none.
 */
#include "ui/phone_page_trouble.h"

#include "live/phone_page_server.h"

namespace tallyhive {

PhonePageTrouble phonePageTrouble(const PhonePageServer& page) {
    PhonePageTrouble trouble;
    if (page.listening() || page.problem().isEmpty()) return trouble;
    if (page.listenError().isEmpty()) {
        trouble.kind = PhonePageTrouble::Kind::certificate;
        return trouble;
    }
    trouble.kind = PhonePageTrouble::Kind::port;
    trouble.port = page.port();
    trouble.reason = page.listenError().toStdString();
    return trouble;
}

}  // namespace tallyhive
