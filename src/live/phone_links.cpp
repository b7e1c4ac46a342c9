/*
 * Fans calls out to the links in the order given and merges what comes back. Documents and
 * awaited-log changes are passed on signal to signal, while a link's change goes through
 * refresh(), which works that link's phones into connected_, the list shared across the links.
 * connected() reads that list and asks no link, so it is as current as the last change signalled.
 */
#include "live/phone_links.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace tallyhive {

PhoneLinks::PhoneLinks(std::vector<PhoneLink*> links, QObject* parent)
    : PhoneLink(parent), links_(std::move(links)) {
    for (PhoneLink* link : links_) {
        connect(link, &PhoneLink::received, this, &PhoneLink::received);
        connect(link, &PhoneLink::changed, this, [this, link] { refresh(link); });
        connect(link, &PhoneLink::awaitedChanged, this, &PhoneLink::awaitedChanged);
    }
}

void PhoneLinks::start(const Uuid& sessionID, const JoinSecret& secret, Current current) {
    for (PhoneLink* link : links_) link->start(sessionID, secret, current);
}

void PhoneLinks::setSavingProblem(const std::optional<std::string>& problem) {
    for (PhoneLink* link : links_) link->setSavingProblem(problem);
}

void PhoneLinks::stop() {
    for (PhoneLink* link : links_) link->stop();
}

void PhoneLinks::broadcast(const SessionDoc& doc) {
    for (PhoneLink* link : links_) link->broadcast(doc);
}

QStringList PhoneLinks::connected() const {
    QStringList names;
    names.reserve(static_cast<qsizetype>(connected_.size()));
    for (const Entry& entry : connected_) names.append(entry.name);
    return names;
}

void PhoneLinks::closeGracefully(int ms, std::function<void()> done) {
    if (links_.empty()) {
        if (done) done();
        return;
    }
    // Shared by the callbacks, which may run after this method has returned. The count is complete
    // before the first link is asked, so one that calls back at once cannot finish early: with two
    // links it goes from 2 to 1, and done runs at 0.
    auto waiting = std::make_shared<size_t>(links_.size());
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    for (PhoneLink* link : links_)
        link->closeGracefully(ms, [waiting, finish] {
            if (--*waiting == 0 && *finish) (*finish)();
        });
}

std::vector<AwaitedLog> PhoneLinks::awaitedLogs() const {
    std::vector<AwaitedLog> all;
    for (const PhoneLink* link : links_) {
        std::vector<AwaitedLog> some = link->awaitedLogs();
        all.insert(all.end(), some.begin(), some.end());
    }
    // Those still awaited first, whichever link carries them.
    std::stable_partition(all.begin(), all.end(), [](const AwaitedLog& log) { return !log.missing; });
    return all;
}

void PhoneLinks::stopWaiting() {
    for (PhoneLink* link : links_) link->stopWaiting();
}

void PhoneLinks::refresh(const PhoneLink* link) {
    // The link's list is in its own connection order: phones it still lists keep their place here,
    // the ones it lists beyond those are new and go last. Names may repeat, so they are counted.
    std::map<QString, int> listed;
    for (const QString& name : link->connected()) ++listed[name];
    std::map<QString, int> kept;
    std::vector<Entry> next;
    next.reserve(connected_.size());
    for (const Entry& entry : connected_) {
        // Each listed name pays for one entry: with two ANNA entries here and one still listed,
        // the first stays and the second goes.
        if (entry.link == link) {
            int& still = listed[entry.name];
            if (still == 0) continue;
            --still;
            ++kept[entry.name];
        }
        next.push_back(entry);
    }
    // kept cancels the names that already have an entry: with one ANNA kept and two listed, the
    // first is skipped and the second appended.
    for (const QString& name : link->connected()) {
        auto it = kept.find(name);
        if (it != kept.end() && it->second > 0) {
            --it->second;
            continue;
        }
        next.push_back(Entry{link, name});
    }
    const bool same =
        next.size() == connected_.size() &&
        std::equal(next.begin(), next.end(), connected_.begin(),
                   [](const Entry& a, const Entry& b) { return a.link == b.link && a.name == b.name; });
    // Replaced before the signal, so that a receiver calling connected() sees the new list.
    connected_ = std::move(next);
    if (!same) emit changed();
}

}  // namespace tallyhive
