/*
 * Answers the join panel by asking the page server, or PhonePageAddress for the addresses, on
 * every call; nothing is cached here, so two calls can give different answers.
 */
#include "ui/served_join_page.h"

#include "live/phone_page_address.h"
#include "live/phone_page_server.h"
#include "ui/phone_page_trouble.h"

namespace tallyhive {

bool ServedJoinPage::serving() const { return page_.listening(); }

QString ServedJoinPage::fingerprint() const { return page_.fingerprint(); }

QStringList ServedJoinPage::addresses() const { return PhonePageAddress::candidates(); }

QString ServedJoinPage::origin(const QString& address) const { return page_.origin(address); }

PhonePageTrouble ServedJoinPage::trouble() const { return phonePageTrouble(page_); }

}  // namespace tallyhive
