#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "session/session_doc.h"
#include "session/uuid.h"

namespace tallyhive {

// The link to the phones of a live session. This stand-in keeps the interface the desk model uses
// and records what it was asked, so the desk's tests can see it; it talks to no one. Main thread
// only.
class PeerLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList connected READ connected NOTIFY changed)

public:
    explicit PeerLink(QObject* parent = nullptr);

    // Serve `sessionID`; the same session again changes nothing, another one starts afresh.
    void start(const Uuid& sessionID);
    void stop();
    // Sends `doc` to every connected phone.
    void broadcast(const SessionDoc& doc);

    // Names of the connected phones.
    QStringList connected() const { return connected_; }

    // Called with every document a phone sends.
    std::function<void(const SessionDoc&)> onReceive;
    // The document to hand a phone as soon as it connects.
    std::function<std::optional<SessionDoc>()> current;

    // What the stand-in was asked: every broadcast document, the session last started, and whether
    // the link runs now.
    const std::vector<SessionDoc>& broadcasts() const { return broadcasts_; }
    std::optional<Uuid> startedSession() const { return started_; }
    bool running() const { return running_; }

signals:
    void changed();

private:
    QStringList connected_;
    std::vector<SessionDoc> broadcasts_;
    std::optional<Uuid> started_;
    bool running_ = false;
};

}  // namespace tallyhive
