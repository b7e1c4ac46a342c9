#pragma once

#include <QString>
#include <QStringList>

#include "ui/presenters/phone_page_notice.h"

namespace tallyhive {

// What the live view's join panel shows of the phone page: whether it serves, its certificate and
// where the phones reach it. The running page fills it (ServedJoinPage); pictures fill it with fixed
// values. Main thread.
class JoinPage {
public:
    virtual ~JoinPage() = default;

    // Whether phones can load the page now; nothing else is asked while they cannot.
    virtual bool serving() const = 0;
    // The certificate's SHA-256 fingerprint as colon-separated hex pairs.
    virtual QString fingerprint() const = 0;
    // The addresses the phones may reach this laptop at, best first; never empty.
    virtual QStringList addresses() const = 0;
    // "https://ADDRESS:PORT", the origin the phones load the page from at `address`.
    virtual QString origin(const QString& address) const = 0;
    // What keeps the page from serving; none while it serves.
    virtual PhonePageTrouble trouble() const { return {}; }
};

}  // namespace tallyhive
