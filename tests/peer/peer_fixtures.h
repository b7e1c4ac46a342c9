#pragma once

#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "live/peer_link.h"
#include "session/session_doc.h"

namespace tallyhive::lab {

class PeerLab;

// The run's lab, made by main; hosts 0 (this process) and 1.
PeerLab& lab();
// The run's temporary home (settings, documents).
const std::filesystem::path& home();

// A session with `cameras` cameras and `events` events spread over them, started an hour ago.
SessionDoc sampleSession(const std::string& name, int cameras, int events);

// One join secret for the links of a test program, as the crew's phones all hold their laptop's.
inline JoinSecret testSecret() {
    static const JoinSecret secret = JoinSecret::make();
    return secret;
}

// A peer link in this process with a document to hand out and a record of what it received.
struct LinkUnderTest {
    explicit LinkUnderTest(const QString& displayName, PeerTiming timing = {},
                           std::function<double()> sessionClock = {}, bool relays = false);
    // From now on every document received is combined into `doc` and `doc` broadcast, as the laptop
    // passes on what it takes: the phones hear that their logs arrived.
    void relay();
    // Serves `doc`'s session, handing out `doc` as it is when a peer connects.
    void start();

    PeerLink link;
    std::optional<SessionDoc> doc;
    // The session's join secret, the same for every link of a test unless it says otherwise.
    JoinSecret secret = testSecret();
    std::vector<SessionDoc> received;
    // Everything received of `doc`'s session combined, as a receiver holds it: peers send a part
    // whenever they have something new, so no single document need hold it all.
    SessionDoc combined;
};

// How many events of the camera named `camera` `doc` holds.
size_t eventsOf(const SessionDoc& doc, const std::string& camera);
size_t eventsOf(const SessionDoc& doc, const std::string& camera, SyncEvent::Kind kind);

// The phone tool's arguments for `session` with the test's secret under `operatorName`, then `more`.
QStringList phoneArguments(const Uuid& session, const QString& operatorName, const QStringList& more = {});

}  // namespace tallyhive::lab
