#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>

#include "live/avahi_qt_poll.h"

namespace tallyhive {

// Where a found peer listens.
struct PeerEndpoint {
    QHostAddress address;
    quint16 port = 0;
    bool operator==(const PeerEndpoint&) const = default;
};

// A peer seen on the network: one DNS-SD service instance, however many interfaces show it.
struct PeerService {
    QString key;                     // instance name and domain
    QString name;                    // its display name: the "n" entry, else the instance name
    std::optional<QString> session;  // the "s" entry; absent when the peer gives none
    std::optional<quint16> timePort;  // the "t" entry: where it answers SNTP with the session clock
    QList<PeerEndpoint> endpoints;   // IPv4 first
    bool operator==(const PeerService&) const = default;
};

// DNS-SD for the peer link through the Avahi daemon: announces this device as a `_tallyhive._tcp`
// service and reports the others. The daemon may come and go; while it is away nothing is found, and
// the announcement is made again when it returns. Failures are silent. Main thread only.
class PeerDiscovery : public QObject {
    Q_OBJECT

public:
    static constexpr const char* serviceType = "_tallyhive._tcp";

    explicit PeerDiscovery(QObject* parent = nullptr);
    ~PeerDiscovery() override;

    // Announces `displayName` serving `session` at `port` (and the session clock at `timePort`, when
    // not 0) and starts looking for peers. The
    // instance name starts as the display name; when another service holds it, Avahi's alternative
    // ("NAME #2") is taken, while the display name itself keeps travelling in the "n" entry.
    void start(const QString& displayName, const QString& session, quint16 port, quint16 timePort = 0);
    void stop();

    // The instance name announced now (after any collision).
    QString instanceName() const { return instance_; }

signals:
    // A peer was resolved, another interface of it was, or its announcement changed.
    void found(const PeerService& service);
    // The last interface of a peer withdrew it.
    void lost(const QString& key);

private:
    // One browse result: interface, protocol, instance name, domain.
    using Entry = std::tuple<int, int, QString, QString>;

    static void clientEvent(AvahiClient* client, AvahiClientState state, void* self);
    static void groupEvent(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self);
    static void browseEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                            AvahiBrowserEvent event, const char* name, const char* type, const char* domain,
                            AvahiLookupResultFlags flags, void* self);
    static void resolveEvent(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol protocol,
                             AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                             const char* host, const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                             AvahiLookupResultFlags flags, void* self);

    void connectDaemon();
    void dropDaemon();
    void serverRunning();
    void publish();
    void browseEntry(AvahiBrowserEvent event, const Entry& entry, AvahiLookupResultFlags flags);
    template <typename Report>
    void later(Report report);
    void resolved(const Entry& entry, const PeerService& service, const PeerEndpoint& endpoint);

    AvahiQtPoll poll_;
    AvahiClient* client_ = nullptr;
    AvahiEntryGroup* group_ = nullptr;
    AvahiServiceBrowser* browser_ = nullptr;
    std::map<AvahiServiceResolver*, Entry> resolvers_;
    QTimer reconnect_;

    bool running_ = false;
    bool wasRunning_ = false;  // the daemon has run for this client
    unsigned generation_ = 0;  // bumped by stop: reports of an earlier run are dropped
    int failurePause_ = 1000;  // before the next try without a daemon
    QString displayName_;
    QString session_;
    quint16 port_ = 0;
    quint16 timePort_ = 0;
    QString instance_;

    struct Found {
        PeerService service;
        std::map<Entry, PeerEndpoint> entries;
    };
    std::map<QString, Found> found_;
};

}  // namespace tallyhive
