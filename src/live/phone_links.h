#pragma once

#include <QStringList>

#include <functional>
#include <vector>

#include "live/phone_link.h"

namespace tallyhive {

// Several carriers of the phones as one: every call goes to each of them, every document any of them
// receives is delivered, and the connected phones are all of theirs in the order they connected.
// The links are not owned and must outlive the composite. Main thread only.
class PhoneLinks : public PhoneLink {
    Q_OBJECT

public:
    explicit PhoneLinks(std::vector<PhoneLink*> links, QObject* parent = nullptr);

    void start(const Uuid& sessionID, const JoinSecret& secret, Current current) override;
    void stop() override;
    void broadcast(const SessionDoc& doc) override;
    QStringList connected() const override;
    // `done` runs once, after the last of the links has closed.
    void closeGracefully(int ms, std::function<void()> done) override;
    void setSavingProblem(const std::optional<std::string>& problem) override;
    // Every link's, in the order the links were given.
    std::vector<AwaitedLog> awaitedLogs() const override;
    void stopWaiting() override;

private:
    // A phone listed by one of the links.
    struct Entry {
        const PhoneLink* link;
        QString name;
    };

    void refresh(const PhoneLink* link);

    std::vector<PhoneLink*> links_;
    std::vector<Entry> connected_;  // in the order the phones connected, across the links
};

}  // namespace tallyhive
