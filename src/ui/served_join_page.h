#pragma once

#include "ui/join_page.h"

namespace tallyhive {

class PhonePageServer;

// The join panel's view of the running phone page: its certificate and port, at this laptop's
// addresses (PhonePageAddress::candidates(), asked again each time). Main thread.
class ServedJoinPage : public JoinPage {
public:
    // `page` must outlive this.
    explicit ServedJoinPage(const PhonePageServer& page) : page_(page) {}

    bool serving() const override;
    QString fingerprint() const override;
    QStringList addresses() const override;
    QString origin(const QString& address) const override;
    PhonePageTrouble trouble() const override;

private:
    const PhonePageServer& page_;
};

}  // namespace tallyhive
