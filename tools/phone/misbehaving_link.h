#pragma once

#include <QByteArray>

#include <functional>

#include "live/peer_link.h"
#include "tools/phone/phone_options.h"

namespace tallyhive::phone {

// The peer link of a broken phone: each peer, a moment after it connects, gets bytes no sound peer
// would send (once per connection), and `onMisbehaved` hears whom they went to.
class MisbehavingLink : public PeerLink {
public:
    MisbehavingLink(Misbehaviour how, Options options);

    std::function<void(const QString& peer)> onMisbehaved;

protected:
    void greet(PeerConnection& connection) override;

private:
    QByteArray bytes_;
};

}  // namespace tallyhive::phone
