#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "live/peer_link.h"
#include "session/session_doc.h"
#include "tools/phone/phone_options.h"

namespace tallyhive::phone {

// A phone of a live session: its own copy of the session document with its camera in it, the peer
// link, and the script. It sends its document when a peer connects and when it logs something,
// never because what it received changed its copy, so two phones never echo each other. Prints one
// line for everything it sees, sends and receives; quits the application when done.
class Phone : public QObject {
    Q_OBJECT

public:
    explicit Phone(Options options, QObject* parent = nullptr);

    void run();

private:
    void connectedChanged();
    void receive(const SessionDoc& doc);
    void nextStep();
    void log(const Step& step);
    void leave(const char* why);
    void finishLeaving();
    void note(const Uuid& id, char what);

    Options options_;
    std::string deviceID_;
    QString displayName_;
    SessionDoc doc_;
    Uuid cameraID_;
    bool provisional_ = false;  // joined by id alone: the header comes from the first document
    std::unique_ptr<PeerLink> link_;
    bool everConnected_ = false;
    size_t nextStep_ = 0;
    QTimer stepTimer_;
    QTimer limit_;
    bool leaving_ = false;

    std::unordered_set<Uuid> known_;
    std::string trace_;
};

}  // namespace tallyhive::phone
