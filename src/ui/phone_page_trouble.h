#pragma once

#include "ui/presenters/phone_page_notice.h"

namespace tallyhive {

class PhonePageServer;

// What keeps `page` from serving, once it has been started.
PhonePageTrouble phonePageTrouble(const PhonePageServer& page);

}  // namespace tallyhive
