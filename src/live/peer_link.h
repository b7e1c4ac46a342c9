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
#include <utility>
#include <vector>

#include "live/final_log.h"
#include "live/peer_connection.h"
#include "live/phone_link.h"
#include "live/sent_document.h"
#include "session/session_doc.h"
#include "session/uuid.h"

namespace tallyhive {

class PeerDiscovery;
class PeerListener;
class SessionTimeServer;
struct PeerService;
struct PeerTls;

// The link to the other devices of a live session: DNS-SD through Avahi to find them, TLS over TCP to
// talk to them, session documents as the messages (docs/peer-protocol.md). It announces this device
// for one session under the session's discovery tag, connects to every peer of that session it
// finds, lets in only peers that prove they hold the session's join secret, sends the whole current
// document to each peer as it connects, of every broadcast only what the peers have not been sent
// yet, and hands each document a peer sends as `received`. Besides documents it carries notices:
// that this device cannot save the session, and that it saves again. Network failures are silent.
// Main thread only; documents are decoded on worker threads and delivered on the main thread.
class PeerLink : public PhoneLink {
    Q_OBJECT

public:
    struct Options {
        // The peer display name to show instead of the one made from Platform's display name and
        // device id (the phone tool has its own).
        std::optional<QString> displayName;
        PeerTiming timing;
        // The session clock, in seconds since 1970, for a device that keeps it (the desk): the link
        // then answers SNTP with it and names the port in its announcement, so that the other peers
        // stamp their events on it. Absent for a device that takes the clock from another.
        std::function<double()> sessionClock;
        // This device passes on to every peer what any of them sent (the laptop). A peer's final
        // log then counts as delivered once what was taken of it has been sent back on.
        bool relays = false;
    };

    // Peers open at once, far above any crew; one more is refused and its connection closed.
    static constexpr int peerLimit = 64;

    explicit PeerLink(QObject* parent = nullptr);
    explicit PeerLink(Options options, QObject* parent = nullptr);
    ~PeerLink() override;

    // `current()` must hold everything broadcast so far: a peer that connects, or falls behind, is
    // sent it whole and then only what later broadcasts add.
    void start(const Uuid& sessionID, const JoinSecret& secret, Current current) override;
    void stop() override;
    // Sends the peers what `doc` holds beyond the broadcasts before (encoded once for all of them).
    // With no peer connected the document is not even looked at.
    void broadcast(const SessionDoc& doc) override;
    // Each peer's display name up to "#".
    QStringList connected() const override { return connected_; }
    // Also stops announcing and inviting at once. When current() has ended for everyone, our
    // half-close to each peer waits until its final log is settled (docs/peer-protocol.md, section 7).
    void closeGracefully(int ms, std::function<void()> done) override;
    std::vector<AwaitedLog> awaitedLogs() const override;
    void stopWaiting() override;
    // Every open peer is sent a notice on each change, and each peer that opens afterwards is sent
    // how things stand (the problem, or, once there has been one, that it saves again). Kept across
    // stop and start: it is the device's state, not the session's.
    void setSavingProblem(const std::optional<std::string>& problem) override;

    // This device's display name on the link; empty while stopped.
    QString displayName() const { return me_; }
    // Empty while the session clock is answered, while stopped and for a link without one; else why
    // the other peers cannot take it from this device, in the system's words.
    QString sessionClockProblem() const;
    // Bytes of documents not yet taken by the network, summed over the peers. A device that is about
    // to leave waits for this to reach 0 so that its last log goes out.
    qint64 unsent() const;
    // Bytes read from the peers and taken by the network for them, over every connection since the
    // start: while it grows, something is still moving.
    qint64 moved() const;
    // Documents received and not yet handed over: they are, even from peers that have gone.
    int decoding() const { return decodesRunning_; }
    // The display names of the open peers, whole ("ANNA#1A2B"), in the order they opened.
    QStringList peerNames() const;

signals:
    // A peer was found on the network, of this session or not (`session` empty when it names none).
    void seen(const QString& displayName, const QString& session);
    // A peer of this session keeps the session clock and answers SNTP at `address` (its first)
    // and `port`: said once it has announced the clock and a connection with it is open, that is,
    // once it has proved it holds the session's secret.
    void sessionClockFound(const QHostAddress& address, quint16 port);
    // A connected peer (its display name) cannot save the session, for `problem`, or saves again
    // (absent): the crew keep their own logs meanwhile.
    void peerSaving(const QString& displayName, const std::optional<std::string>& problem);

protected:
    // Hands a peer that has just connected what it is owed on arrival: the current document, and
    // how this device's saving stands once that has been told. A subclass may send more.
    virtual void greet(PeerConnection& connection);

private:
    struct Invitee;  // a peer we invite: where it is and how the last try went

    void serve();
    void accept(qintptr descriptor);
    void found(const PeerService& service);
    void lost(const QString& key);
    void invite(const QString& key);
    PeerConnection* adopt(PeerConnection* connection, const QString& key);
    void opened(PeerConnection* connection);
    void decode(PeerConnection* connection, std::string document);
    void closed(PeerConnection* connection, const QString& key);
    void sendCurrent(PeerConnection& connection);
    void offerClock(const QString& displayName);
    void refreshConnected();
    void finishClosingWhenDone();
    struct Final;
    void settleFinals();
    void settled(PeerConnection* connection);
    void giveUp(PeerConnection* connection);
    void missed(Final& final);
    void judge(const std::shared_ptr<Final>& final, const std::optional<SessionDoc>& doc,
               const QPointer<PeerConnection>& from);
    void stopWaitingNow();
    // Everything current() holds has been sent on to the open peers.
    bool caughtUpNow() const;
    std::optional<QByteArray> wholeFrame();
    std::optional<QByteArray> noticeFrame() const;

    Options options_;
    Current current_;
    bool running_ = false;
    QString sessionID_;
    JoinSecret secret_;
    QString tag_;  // the session's discovery tag, what the peers announce instead of its id
    QString me_;
    std::unique_ptr<PeerTls> tls_;
    PeerListener* server_ = nullptr;
    SessionTimeServer* timeServer_ = nullptr;
    PeerDiscovery* discovery_ = nullptr;
    std::vector<PeerConnection*> connections_;  // every live connection, open ones in the order they opened
    std::vector<PeerConnection*> open_;
    std::map<QString, std::unique_ptr<Invitee>> invitees_;
    // The session clocks peers announce, where they answer, by display name.
    std::map<QString, std::pair<QHostAddress, quint16>> clocks_;
    std::map<PeerConnection*, int> decoding_;  // documents of each peer on the workers now
    int decodesRunning_ = 0;                    // of every peer, gone or not
    QStringList connected_;
    SentDocument sent_;                  // what every open peer has been sent
    std::optional<QByteArray> whole_;    // the current document's frame, until the next broadcast
    QThreadPool decoders_;
    unsigned generation_ = 0;  // bumped by stop: late decodes of an earlier run are dropped
    std::function<void()> closedGracefully_;
    // Each open peer's final log. One whose peer has gone while what it sent last is still being
    // decoded is judged once that is done.
    std::map<PeerConnection*, std::shared_ptr<Final>> finals_;
    std::vector<std::shared_ptr<Final>> gone_;
    std::vector<AwaitedLog> missing_;  // given up since the leaving began; kept until the next start
    bool leaving_ = false;
    qint64 movedBefore_ = 0;  // by connections that have closed
    std::optional<std::string> savingProblem_;
    bool savingTold_ = false;  // a problem was announced: from then on every peer is told how it stands
    QTimer closingDeadline_;
};

}  // namespace tallyhive
