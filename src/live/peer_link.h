#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/peer_connection.h"
#include "session/session_doc.h"
#include "session/uuid.h"

class QSslServer;

namespace tallyhive {

class PeerDiscovery;
struct PeerService;
struct PeerTls;

// The link to the other devices of a live session: DNS-SD through Avahi to find them, TLS over TCP to
// talk to them, whole session documents as the only messages (docs/peer-protocol.md). It announces
// this device for one session, connects to every peer of that session it finds, sends the current
// document to each peer as it connects and every broadcast to all, and hands each document a peer
// sends to `onReceive`. Network failures are silent. Main thread only; documents are decoded on worker
// threads and delivered on the main thread.
class PeerLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList connected READ connected NOTIFY changed)

public:
    struct Options {
        // The peer display name to show instead of the one made from Platform's display name and
        // device id (the phone tool has its own).
        std::optional<QString> displayName;
        PeerTiming timing;
    };

    explicit PeerLink(QObject* parent = nullptr);
    explicit PeerLink(Options options, QObject* parent = nullptr);
    ~PeerLink() override;

    // Serve `sessionID`; the same session again changes nothing, another one starts afresh.
    void start(const Uuid& sessionID);
    void stop();
    // Sends `doc` to every connected peer; with none connected it is not even encoded.
    void broadcast(const SessionDoc& doc);

    // Names of the connected peers, in the order they connected: each peer's display name up to "#".
    QStringList connected() const { return connected_; }

    // Called with every document a peer sends.
    std::function<void(const SessionDoc&)> onReceive;
    // The document to hand a peer as soon as it connects.
    std::function<std::optional<SessionDoc>()> current;

    // For a device about to leave: stops announcing and inviting, lets every connection send what it
    // still holds and close in good order, then stops the link and calls `done` (on the main thread),
    // at the latest after `ms`. Documents still arriving meanwhile are delivered.
    void closeGracefully(int ms, std::function<void()> done);

    // This device's display name on the link; empty while stopped.
    QString displayName() const { return me_; }
    // Bytes of documents not yet taken by the network, summed over the peers. A device that is about
    // to leave waits for this to reach 0 so that its last log goes out.
    qint64 unsent() const;

    // --- For tests ---
    // Writes `bytes` as they are, framing left to the caller, to every connected peer that has not
    // had such bytes yet, and returns their names: the phone tool sends what a broken peer would.
    QStringList sendRaw(const QByteArray& bytes);
    // While on, every link of the process talks to no one: it records what it is asked instead, as
    // the desk model's tests want. Off by default.
    static void setRecordOnly(bool on);
    // What a recording link was asked: every broadcast document, the session last started (kept after
    // stop), and whether the link runs now. The last two hold for a networked link too.
    const std::vector<SessionDoc>& broadcasts() const { return broadcasts_; }
    std::optional<Uuid> startedSession() const { return started_; }
    bool running() const { return running_; }

signals:
    void changed();
    // A peer was found on the network, of this session or not (`session` empty when it names none).
    void seen(const QString& displayName, const QString& session);

private:
    struct Invitee;  // a peer we invite: where it is and how the last try went

    void serve();
    void accept();
    void found(const PeerService& service);
    void lost(const QString& key);
    void invite(const QString& key);
    PeerConnection* adopt(PeerConnection* connection, const QString& key);
    void opened(PeerConnection* connection);
    void closed(PeerConnection* connection, const QString& key);
    void received(PeerConnection* connection, std::string document);
    void refreshConnected();

    Options options_;
    std::optional<Uuid> started_;
    bool running_ = false;
    QString sessionID_;
    QString me_;
    std::unique_ptr<PeerTls> tls_;
    QSslServer* server_ = nullptr;
    PeerDiscovery* discovery_ = nullptr;
    std::vector<PeerConnection*> connections_;  // every live connection, open ones in the order they opened
    std::vector<PeerConnection*> open_;
    std::map<QString, std::unique_ptr<Invitee>> invitees_;
    std::map<PeerConnection*, int> decoding_;  // documents of each peer on the workers now
    QStringList connected_;
    QThreadPool decoders_;
    unsigned generation_ = 0;  // bumped by stop: late decodes of an earlier run are dropped
    std::function<void()> closedGracefully_;
    QTimer closingDeadline_;

    std::vector<SessionDoc> broadcasts_;
};

}  // namespace tallyhive
