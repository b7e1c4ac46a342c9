#include "live/peer_discovery.h"

#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <algorithm>
#include <string>
#include <utility>

#include "live/peer_txt.h"

namespace tallyhive {
namespace {

// DNS labels hold at most 63 bytes: cut at a character boundary of the UTF-8 text.
QByteArray cutUtf8(const QString& text, qsizetype limit) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit) return bytes;
    qsizetype end = limit;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    return bytes.left(end);
}

// The TXT record as it came over the wire: Avahi's list, written back in its wire form.
PeerTxt readTxt(AvahiStringList* txt) {
    size_t size = 0;
    for (AvahiStringList* item = txt; item; item = item->next) size += 1 + std::min<size_t>(item->size, 255);
    std::string record(size, '\0');
    record.resize(avahi_string_list_serialize(txt, record.data(), record.size()));
    return PeerTxt::read(record);
}

std::optional<QString> fromUtf8(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

constexpr int reconnectMs = 1000;
// Without a bus or daemon at all, we ask less and less often, up to this pause.
constexpr int reconnectMaxMs = 30000;
constexpr int collisionTries = 32;

}  // namespace

PeerDiscovery::PeerDiscovery(QObject* parent) : QObject(parent) {
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, [this] {
        dropDaemon();
        if (running_) connectDaemon();
    });
}

PeerDiscovery::~PeerDiscovery() { stop(); }

void PeerDiscovery::start(const QString& displayName, const QString& session, quint16 port,
                          quint16 timePort) {
    stop();
    running_ = true;
    displayName_ = displayName;
    session_ = session;
    port_ = port;
    timePort_ = timePort;
    instance_ = QString::fromUtf8(cutUtf8(displayName, 63));
    if (instance_.isEmpty()) instance_ = QStringLiteral("#");
    connectDaemon();
}

void PeerDiscovery::stop() {
    running_ = false;
    ++generation_;
    reconnect_.stop();
    dropDaemon();
    found_.clear();
}

// What we tell the peer link waits for the event loop, so that the link may stop us in its handler
// without freeing Avahi objects under Avahi's own feet; nothing of an earlier run gets through.
template <typename Report>
void PeerDiscovery::later(Report report) {
    QTimer::singleShot(0, this, [this, generation = generation_, report = std::move(report)] {
        if (running_ && generation == generation_) report();
    });
}

void PeerDiscovery::connectDaemon() {
    int error = 0;
    // Without the daemon the client waits for it rather than failing.
    AvahiClient* client = avahi_client_new(poll_.poll(), AVAHI_CLIENT_NO_FAIL, clientEvent, this, &error);
    if (!client) {
        reconnect_.start(failurePause_);
        failurePause_ = std::min(failurePause_ * 2, reconnectMaxMs);
        return;
    }
    client_ = client;
}

void PeerDiscovery::dropDaemon() {
    if (client_) avahi_client_free(client_);  // frees its group, browser and resolvers too
    client_ = nullptr;
    group_ = nullptr;
    browser_ = nullptr;
    resolvers_.clear();
    wasRunning_ = false;
    std::map<QString, Found> gone;
    gone.swap(found_);
    for (const auto& [key, peer] : gone)
        later([this, key = key] {
            if (!found_.count(key)) emit lost(key);
        });
}

void PeerDiscovery::clientEvent(AvahiClient* client, AvahiClientState state, void* self) {
    auto* discovery = static_cast<PeerDiscovery*>(self);
    // The first call can come from inside avahi_client_new, before it has returned the client.
    discovery->client_ = client;
    switch (state) {
        case AVAHI_CLIENT_S_RUNNING:
            discovery->serverRunning();
            break;
        case AVAHI_CLIENT_S_COLLISION:
        case AVAHI_CLIENT_S_REGISTERING:
            // The daemon is choosing a new host name; our service goes up again once it runs.
            if (discovery->group_) avahi_entry_group_reset(discovery->group_);
            break;
        case AVAHI_CLIENT_FAILURE:
            discovery->reconnect_.start(discovery->failurePause_);
            discovery->failurePause_ = std::min(discovery->failurePause_ * 2, reconnectMaxMs);
            break;
        case AVAHI_CLIENT_CONNECTING:
            // The daemon went away after it ran: start over with a fresh client once it is back.
            if (discovery->wasRunning_) discovery->reconnect_.start(reconnectMs);
            break;
    }
}

void PeerDiscovery::serverRunning() {
    wasRunning_ = true;
    failurePause_ = reconnectMs;
    publish();
    if (!browser_)
        browser_ = avahi_service_browser_new(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType, nullptr,
                                             static_cast<AvahiLookupFlags>(0), browseEvent, this);
}

void PeerDiscovery::publish() {
    if (!client_ || port_ == 0) return;
    if (!group_) group_ = avahi_entry_group_new(client_, groupEvent, this);
    if (!group_ || !avahi_entry_group_is_empty(group_)) return;

    PeerTxt announced;
    announced.session = session_.toStdString();
    announced.name = displayName_.toStdString();
    if (timePort_ != 0) announced.timePort = timePort_;
    const std::string record = announced.record();
    AvahiStringList* txt = nullptr;
    if (avahi_string_list_parse(record.data(), record.size(), &txt) < 0) return;
    int result = AVAHI_ERR_COLLISION;
    for (int tries = 0; tries < collisionTries && result == AVAHI_ERR_COLLISION; ++tries) {
        result = avahi_entry_group_add_service_strlst(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                      static_cast<AvahiPublishFlags>(0), instance_.toUtf8().constData(),
                                                      serviceType, nullptr, nullptr, port_, txt);
        if (result == AVAHI_ERR_COLLISION) {
            char* alternative = avahi_alternative_service_name(instance_.toUtf8().constData());
            instance_ = QString::fromUtf8(alternative);
            avahi_free(alternative);
        }
    }
    avahi_string_list_free(txt);
    if (result >= 0) avahi_entry_group_commit(group_);
}

void PeerDiscovery::groupEvent(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    auto* discovery = static_cast<PeerDiscovery*>(self);
    discovery->group_ = group;
    if (state == AVAHI_ENTRY_GROUP_COLLISION) {
        // Another service on the network holds our instance name: take Avahi's next one. The display
        // name in the "n" entry stays as it is.
        char* alternative = avahi_alternative_service_name(discovery->instance_.toUtf8().constData());
        discovery->instance_ = QString::fromUtf8(alternative);
        avahi_free(alternative);
        avahi_entry_group_reset(group);
        discovery->publish();
    } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
        discovery->reconnect_.start(reconnectMs);
    }
}

void PeerDiscovery::browseEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                                AvahiBrowserEvent event, const char* name, const char*, const char* domain,
                                AvahiLookupResultFlags flags, void* self) {
    auto* discovery = static_cast<PeerDiscovery*>(self);
    if (event == AVAHI_BROWSER_FAILURE) {
        discovery->reconnect_.start(reconnectMs);
        return;
    }
    if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
    discovery->browseEntry(event, Entry{interface, protocol, QString::fromUtf8(name), QString::fromUtf8(domain)},
                           flags);
}

void PeerDiscovery::browseEntry(AvahiBrowserEvent event, const Entry& entry, AvahiLookupResultFlags flags) {
    const auto& [interface, protocol, name, domain] = entry;
    const QString key = name + QLatin1Char('.') + domain;
    for (auto it = resolvers_.begin(); it != resolvers_.end();) {
        if (it->second == entry) {
            avahi_service_resolver_free(it->first);
            it = resolvers_.erase(it);
        } else {
            ++it;
        }
    }
    if (event == AVAHI_BROWSER_NEW) {
        if (flags & AVAHI_LOOKUP_RESULT_OUR_OWN) return;
        // The resolver stays for as long as the service does: it reports again when the service's
        // records change, such as a peer that moved to another session under the same name, which a
        // browser alone would never tell us.
        AvahiServiceResolver* resolver = avahi_service_resolver_new(
            client_, interface, protocol, name.toUtf8().constData(), serviceType, domain.toUtf8().constData(),
            AVAHI_PROTO_UNSPEC, static_cast<AvahiLookupFlags>(0), resolveEvent, this);
        if (resolver) resolvers_.emplace(resolver, entry);
        return;
    }
    auto peer = found_.find(key);
    if (peer == found_.end()) return;
    peer->second.entries.erase(entry);
    if (!peer->second.entries.empty()) return;
    found_.erase(peer);
    later([this, key] {
        if (!found_.count(key)) emit lost(key);
    });
}

void PeerDiscovery::resolveEvent(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                                 AvahiResolverEvent event, const char* name, const char*, const char* domain,
                                 const char*, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                                 AvahiLookupResultFlags, void* self) {
    auto* discovery = static_cast<PeerDiscovery*>(self);
    auto it = discovery->resolvers_.find(resolver);
    if (it == discovery->resolvers_.end()) return;
    if (event != AVAHI_RESOLVER_FOUND) {
        discovery->resolvers_.erase(it);
        avahi_service_resolver_free(resolver);
        return;
    }
    if (!address) return;
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    PeerEndpoint endpoint{QHostAddress(QString::fromLatin1(text)), port};
    // A link-local IPv6 address means nothing without its interface.
    if (address->proto == AVAHI_PROTO_INET6 && endpoint.address.isLinkLocal())
        endpoint.address.setScopeId(QString::number(interface));
    if (endpoint.address.isNull()) return;
    PeerService service;
    service.key = QString::fromUtf8(name) + QLatin1Char('.') + QString::fromUtf8(domain);
    const PeerTxt record = readTxt(txt);
    service.session = fromUtf8(record.session);
    service.name = fromUtf8(record.name).value_or(QString::fromUtf8(name));
    service.timePort = record.timePort;
    discovery->resolved(it->second, service, endpoint);
}

void PeerDiscovery::resolved(const Entry& entry, const PeerService& service, const PeerEndpoint& endpoint) {
    Found& peer = found_[service.key];
    peer.entries[entry] = endpoint;
    peer.service = service;
    QList<PeerEndpoint> endpoints;
    for (bool ipv4 : {true, false})
        for (const auto& [where, point] : peer.entries)
            if ((point.address.protocol() == QAbstractSocket::IPv4Protocol) == ipv4 && !endpoints.contains(point))
                endpoints.append(point);
    peer.service.endpoints = endpoints;
    later([this, copy = peer.service] { emit found(copy); });
}

}  // namespace tallyhive
