#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "live/phone_sender.h"
#include "session/join_secret.h"
#include "session/session_doc.h"
#include "session/uuid.h"

namespace tallyhive {

// A phone whose final log the laptop waits for as it leaves a session that ended for everyone, or
// waited for in vain.
struct AwaitedLog {
    QString name;          // as connected() lists it
    PhoneSender sender;    // who its connection said it was
    bool page = false;     // joined on the phone page; else a native peer
    qint64 received = 0;   // bytes taken from it since the leaving began
    bool missing = false;  // the waiting stopped before its final log was in
    bool operator==(const AwaitedLog&) const = default;
};

// "The phones" as the desk model sees them: whatever carries whole session documents between this
// laptop and the phones of one live session. The Avahi + TLS peer link is one carrier, the phone page
// served to browsers another; several run at once behind one composite. Main thread only: every call
// is made there and every signal is emitted there.
class PhoneLink : public QObject {
    Q_OBJECT

public:
    // The document a phone is handed as soon as it connects; absent when there is none yet.
    using Current = std::function<std::optional<SessionDoc>()>;

    using QObject::QObject;
    ~PhoneLink() override = default;

    // Serve `sessionID` to the phones that prove they hold `secret`, handing every phone that
    // connects `current()` first; the same session again changes nothing, another one starts afresh.
    virtual void start(const Uuid& sessionID, const JoinSecret& secret, Current current) = 0;
    // Drops every phone at once and stops serving.
    virtual void stop() = 0;
    // Sends `doc` to every connected phone.
    virtual void broadcast(const SessionDoc& doc) = 0;
    // Display names of the connected phones, in the order they connected.
    virtual QStringList connected() const = 0;
    // For a laptop about to leave: lets every phone be sent what it is still owed and close in good
    // order, then stops and calls `done` on the main thread. When the session has ended for
    // everyone, each phone's final log is waited for as long as bytes still move on its
    // connection, and (on the laptop, which passes everything on) until what was taken of it has
    // been sent back, by which the phone knows it arrived. A phone from which nothing moves for 20 s
    // is given up; `ms` bounds the whole. Documents still arriving meanwhile are delivered.
    virtual void closeGracefully(int ms, std::function<void()> done) = 0;
    // While closing gracefully: the phones whose final logs are still awaited, then those given up
    // (`missing`). Once closed, the missing ones alone, until the next start. A carrier that does
    // not wait has none.
    virtual std::vector<AwaitedLog> awaitedLogs() const { return {}; }
    // Gives up on every final log still awaited and closes now.
    virtual void stopWaiting() {}
    // The laptop cannot save the session (`problem` in the system's words) or, when absent, saves
    // again: every phone is told, and each that connects meanwhile, so that the crew keep the logs on
    // their phones until the laptop holds them again. A carrier that cannot say it does nothing.
    virtual void setSavingProblem(const std::optional<std::string>& problem) { (void)problem; }

signals:
    // A document a phone sent, decoded, and who its connection said it was. Of any session: the
    // receiver checks which.
    void received(const tallyhive::SessionDoc& doc, const tallyhive::PhoneSender& from);
    // `connected` changed.
    void changed();
    // A final log came, or was given up: awaitedLogs() changed, apart from its byte counts.
    void awaitedChanged();
};

}  // namespace tallyhive
