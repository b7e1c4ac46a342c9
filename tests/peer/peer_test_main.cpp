// The peer tests run in a private network of their own (see PeerLab): this process moves into it
// before anything else happens, so nothing reaches the machine's network or another test run.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "peer/peer_fixtures.h"
#include "peer/peer_lab.h"
#include "support/run_home.h"

namespace tallyhive::lab {
namespace {

// Both are filled in by main() and stay empty until then. The lab stays null for a listing run,
// and main() destroys it once the tests have finished.
std::unique_ptr<PeerLab> runLab;
std::filesystem::path runHome;

}  // namespace

// Dereferences without a check, so call it only from running tests, not from static initialisers
// or code that runs while tests are being listed.
PeerLab& lab() { return *runLab; }
const std::filesystem::path& home() { return runHome; }

// Builds a session with fixed times and owner. Events lie one second apart and go round the
// cameras in turn: with 2 cameras, events 0, 2, 4 belong to the first and 1, 3, 5 to the second.
// With no cameras the events carry no camera, which also keeps the modulo from dividing by zero.
SessionDoc sampleSession(const std::string& name, int cameras, int events) {
    SessionDoc doc = SessionDoc::create(name, FrameRate::pal, 1.7e9);
    doc.ownerID = "LAB-OWNER";
    for (int i = 0; i < cameras; ++i) {
        // Letters start again after 26 cameras, so the 27th is "CAM A" once more; names are unique
        // only up to that count.
        Camera camera = Camera::create("CAM " + std::string(1, static_cast<char>('A' + i % 26)), Camera::Link::bluetooth);
        camera.updatedAt = 1.7e9;
        doc.cameras.push_back(camera);
    }
    for (int i = 0; i < events; ++i) {
        std::optional<Uuid> camera;
        if (cameras > 0) camera = doc.cameras[static_cast<size_t>(i % cameras)].id;
        // The kinds repeat every four events: start, stop, start, scan. Only the scan carries a
        // timecode.
        auto kind = i % 4 == 3 ? SyncEvent::Kind::tcScan : (i % 2 == 0 ? SyncEvent::Kind::recStart : SyncEvent::Kind::recStop);
        std::optional<std::string> timecode;
        if (kind == SyncEvent::Kind::tcScan) timecode = "10:00:00:00";
        doc.events.push_back(SyncEvent::create(kind, doc.startedAt + i, camera, timecode));
    }
    return doc;
}

LinkUnderTest::LinkUnderTest(const QString& displayName, PeerTiming timing,
                             std::function<double()> sessionClock, bool relays)
    : link(PeerLink::Options{displayName, timing, std::move(sessionClock), relays}) {
    // The handler keeps every document that arrives in `received`, but gathers in `combined` only
    // those of this side's own session. The first of these replaces `combined`, later ones are
    // merged into it. It captures this, so the object must stay at its address while the link
    // lives.
    QObject::connect(&link, &PhoneLink::received, [this](const SessionDoc& received_) {
        received.push_back(received_);
        if (!doc || received_.id != doc->id) return;
        if (combined.id != doc->id)
            combined = received_;
        else
            combined.merge(received_);
    });
}

void LinkUnderTest::relay() {
    // Merging comes before the broadcast so that the others get the joined document, not just this
    // side's old one. Each call adds another handler, so call it once per link.
    QObject::connect(&link, &PhoneLink::received, [this](const SessionDoc& received_) {
        if (!doc || received_.id != doc->id) return;
        doc->mergeLive(received_);
        link.broadcast(*doc);
    });
}

void LinkUnderTest::start() {
    // Needs `doc` to be set, since its id is read at once. The callback reads `doc` anew each
    // time, so the link sees later changes to it.
    link.start(doc->id, secret, [this] { return doc; });
}

// Events refer to cameras by id, so the name is looked up first. Cameras that share a name are
// added together, and an unknown name gives 0.
size_t eventsOf(const SessionDoc& doc, const std::string& camera) {
    size_t count = 0;
    for (const Camera& c : doc.cameras)
        if (c.name == camera)
            count += static_cast<size_t>(std::count_if(doc.events.begin(), doc.events.end(),
                                                       [&](const SyncEvent& e) { return e.cameraID == c.id; }));
    return count;
}

size_t eventsOf(const SessionDoc& doc, const std::string& camera, SyncEvent::Kind kind) {
    size_t count = 0;
    for (const Camera& c : doc.cameras)
        if (c.name == camera)
            count += static_cast<size_t>(std::count_if(doc.events.begin(), doc.events.end(), [&](const SyncEvent& e) {
                return e.cameraID == c.id && e.kind == kind;
            }));
    return count;
}

// The secret is the shared testSecret(), so a link under test has to use the same one for the
// phone to be let in. The extra arguments go last.
QStringList phoneArguments(const Uuid& session, const QString& operatorName, const QStringList& more) {
    QStringList arguments{QStringLiteral("--session"), QString::fromStdString(session.string()),
                          QStringLiteral("--secret"), QString::fromStdString(testSecret().text()),
                          QStringLiteral("--operator"), operatorName, QStringLiteral("--limit"), QStringLiteral("60")};
    return arguments + more;
}

}  // namespace tallyhive::lab

int main(int argc, char** argv) {
    using namespace tallyhive::lab;
    bool listing = false;
    // Read from the raw arguments because InitGoogleTest runs only later. A listing run skips the
    // private network, so tests can be listed where one cannot be built.
    for (int i = 1; i < argc; ++i) listing = listing || std::string_view(argv[i]) == "--gtest_list_tests";
    if (!listing) {
        // An empty string means success. On failure the run ends here, before a test could reach
        // the machine's own network.
        if (std::string why = PeerLab::isolate(); !why.empty()) {
            std::fprintf(stderr, "peer tests: %s\n", why.c_str());
            return 1;
        }
        runLab = std::make_unique<PeerLab>(2);
        if (!runLab->ready()) {
            std::fprintf(stderr, "peer tests: cannot build the private network: %s\n", runLab->error().c_str());
            return 1;
        }
    }

    runHome = tallyhive::testing::makeRunHome("peer-tests");
    QCoreApplication app(argc, argv);
    // Has to come before the tests, because the name tests write and remove a QSettings value.
    tallyhive::testing::useRunHomeSettings(runHome);

    ::testing::InitGoogleTest(&argc, argv);
    int status = RUN_ALL_TESTS();
    // Taken down here, while the application object still exists, rather than during static
    // destruction after main().
    runLab.reset();
    // With an error code, a failed clean-up neither throws nor changes the status of the tests.
    std::error_code ignored;
    std::filesystem::remove_all(runHome, ignored);
    return status;
}
