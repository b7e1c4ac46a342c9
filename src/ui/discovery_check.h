#pragma once

#include <QObject>

#include "ui/presenters/discovery_notice.h"

class QDBusServiceWatcher;

namespace tallyhive {

// Whether phones can find this laptop: a system message bus with the Avahi daemon on it. Follows the
// daemon coming and going on the bus; without a bus it says so once. Main thread.
class DiscoveryCheck : public QObject {
    Q_OBJECT

public:
    explicit DiscoveryCheck(QObject* parent = nullptr);

    Discovery state() const { return state_; }

signals:
    void changed(tallyhive::Discovery state);

private:
    void look();

    QDBusServiceWatcher* watcher_ = nullptr;
    Discovery state_ = Discovery::available;
};

}  // namespace tallyhive
