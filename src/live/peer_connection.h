#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "live/peer_channel.h"

class QSslSocket;

namespace tallyhive {

// How long the peer link waits on a peer before it gives up on it.
struct PeerTiming {
    int invitationMs = 20000;  // connecting, TLS and the invitation's answer, together
    int stallMs = 20000;       // a frame begun, or bytes waiting to be sent, without any progress
    int retryMs = 1000;        // first pause before inviting a peer again after a lost connection
    int retryMaxMs = 30000;    // the pause doubles up to this
    bool operator==(const PeerTiming&) const = default;
};

// One TLS connection of the peer link: a socket and the channel that speaks the protocol over it.
// Reports through the handlers below; after `onClosed` it does nothing more and may be deleted.
// Main thread only.
class PeerConnection : public QObject {
    Q_OBJECT

public:
    // Takes `socket` over: one the server accepted (the invitee side) or a fresh one (the inviter,
    // which then calls connectTo). `sessionID` and `secret` are the session's, `name` ours.
    PeerConnection(QSslSocket* socket, PeerChannel::Role role, std::string sessionID, const JoinSecret& secret,
                   std::string name, const PeerTiming& timing, QObject* parent = nullptr);
    ~PeerConnection() override;

    void connectTo(const QHostAddress& address, quint16 port);

    bool isOpen() const { return channel_.state() == PeerChannel::State::open; }
    PeerChannel::Role role() const { return channel_.role(); }
    PeerChannel::State state() const { return channel_.state(); }
    // The peer's display name, once open.
    QString peerName() const { return QString::fromStdString(channel_.peerName()); }

    // Sends one whole frame (header and document) once open, after every frame sent before. Frames
    // wait while earlier ones are still going out; once more waits than the largest frame this peer
    // has been sent (at least 1 MiB), the peer has fallen too far behind: what waits is dropped and
    // the peer is sent `wholeFrame()` once it takes bytes again, the whole current document, which
    // holds everything dropped. A slow peer so costs about one document of memory.
    void send(const QByteArray& frame);
    // The frame of the whole current document, for a peer that fell behind; absent when there is none.
    std::function<std::optional<QByteArray>()> wholeFrame;
    // Bytes handed to send and not yet taken by the network.
    qint64 unsent() const;

    // Stops reading while the link still decodes what this peer sent; the peer's TCP window then
    // closes and it waits. Resuming reads what has piled up.
    void setPaused(bool paused);

    // Closes at once (abort) or after what is written has gone out (graceful).
    void close(bool graceful = false);
    // Sends what is still queued, then ends our direction of the connection (a TCP half-close) and
    // keeps reading until the peer closes too: closing outright with unread bytes would make the
    // system reset the connection and throw away what we had still to deliver. While `held`, the
    // half-close waits for release(): the link holds it until the peer's final log is settled, since
    // a peer still sending its final log would see our end, and a Qt peer closes outright when it
    // does, dropping what it had yet to send. From here on a peer from which nothing moves either
    // way for the stall time is given up: onQuiet while held, closed once we have half-closed.
    void closeAfterSending(bool held = false);
    void release();
    // Nothing has moved for the stall time while the half-close is held. Called again each stall
    // time for as long as it stays held and quiet.
    std::function<void()> onQuiet;
    // Sends a notice frame once open. A notice tells how things stand now, so a newer one replaces
    // one still waiting; unlike documents it is never dropped for a peer that fell behind, since
    // the whole document does not hold it.
    void sendNotice(const QByteArray& frame);
    // Bytes read from the peer since the connection was made, and bytes of ours the network took.
    qint64 received() const { return received_; }
    qint64 written() const { return written_; }

    std::function<void()> onOpen;
    std::function<void(std::string document)> onDocument;
    std::function<void(const PeerNotice& notice)> onNotice;
    std::function<void()> onClosed;

private:
    void readIncoming();
    void secure();
    void flushHandshake();
    void watchSending();
    void halfCloseWhenSent();
    void endOfStream();
    void finish();
    void moved();

    QSslSocket* socket_;
    PeerChannel channel_;
    PeerTiming timing_;
    QTimer handshakeDeadline_;
    QTimer receiveStall_;
    QTimer sendStall_;
    QByteArray waiting_;       // frames behind those being written, in order
    QByteArray notice_;        // the latest notice, waiting for the frames being written
    bool owesWhole_ = false;   // fell behind: the whole document goes next
    qint64 largestFrame_ = 0;
    QTimer leavingQuiet_;
    qint64 received_ = 0;
    qint64 written_ = 0;
    bool held_ = false;        // leaving, but the peer's final log is not settled
    bool paused_ = false;
    bool closed_ = false;
    bool reading_ = false;
    bool finished_ = false;
    bool leaving_ = false;
    bool draining_ = false;  // the peer has closed; reading what it left
    bool halfClosed_ = false;
};

}  // namespace tallyhive
