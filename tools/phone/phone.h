#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "live/peer_link.h"
#include "live/sntp_server.h"
#include "session/session_doc.h"
#include "tools/phone/phone_options.h"

namespace tallyhive::phone {

// A phone of a live session: its own copy of the session document with its camera in it, the peer
// link, and the script. It sends its whole document when a peer connects and, when it logs
// something, what it has to say itself: never what it received, which the laptop passes on to
// everyone, so that phones neither echo each other nor send a long log back. Prints one line for
// everything it sees, sends and receives; quits the application when done.
class Phone : public QObject {
    Q_OBJECT

public:
    // The exit status when the laptop did not get this phone's final log.
    static constexpr int notDeliveredStatus = 3;

    explicit Phone(Options options, QObject* parent = nullptr);

    void run();

private:
    // Session time: this device's clock plus the offset last measured against the peer that keeps
    // the session clock; this device's own clock until one is measured.
    double sessionNow() const;
    void clockFound(const QHostAddress& address, quint16 port);
    void checkClock();
    void connectedChanged();
    void laptopSaving(const QString& peer, const std::optional<std::string>& problem);
    void receive(const SessionDoc& doc, const PhoneSender& from);
    // Whether documents from the session's owner (the laptop) on the connection open now have held
    // every event and camera record of this phone's own: its log delivered, by content.
    bool delivered() const;
    bool ownerConnected() const;
    // After the final log went out: leaves once it is delivered, or says it is not.
    void awaitDelivery();
    void checkDelivery();
    void nextStep();
    void log(const Step& step);
    void leave(const std::string& why, int status = 0);
    void finishLeaving();
    void note(const Uuid& id, char what);
    // The header as the phone has it, its own cameras and its own events.
    SessionDoc ownPart() const;
    void addOwn(const SyncEvent& event);

    Options options_;
    std::string deviceID_;
    QString displayName_;
    SessionDoc doc_;
    Uuid cameraID_;
    bool provisional_ = false;  // joined by id alone: the header comes from the first document
    std::unique_ptr<PeerLink> link_;
    bool everConnected_ = false;
    std::optional<std::string> laptopProblem_;  // what the laptop said last keeps it from saving
    size_t nextStep_ = 0;
    QTimer stepTimer_;
    QTimer limit_;
    bool leaving_ = false;      // ended or leaving: logs nothing more
    bool leavingLink_ = false;  // the link is closing
    int status_ = 0;

    // What the owner's documents on the current connection held: events by id, cameras by their
    // newest record's time.
    std::unordered_set<Uuid> heardEvents_;
    std::unordered_map<Uuid, double> heardCameras_;
    bool ownerWasConnected_ = false;
    bool awaitingDelivery_ = false;
    QTimer deliveryWatch_;
    qint64 lastMoved_ = -1;
    int quietFor_ = 0;  // milliseconds nothing has moved while the final log awaits delivery

    std::optional<SntpServer> clockServer_;
    double clockOffset_ = 0;
    bool checkingClock_ = false;
    int clockRetryMs_ = 1000;
    QTimer clockTimer_;

    std::unordered_set<Uuid> known_;  // every event the phone holds
    std::unordered_set<Uuid> ownCameras_;
    std::vector<SyncEvent> ownEvents_;  // in the log's order
    std::string trace_;
};

}  // namespace tallyhive::phone
