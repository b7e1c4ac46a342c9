// The load of a live session on one machine: the desk model hosts a session of 15,000 events and 20
// tallyhive-phone processes, on three hosts of a private network, log 500 events a second between
// them for 10 seconds, so that the session grows to 20,000. Prints the time from an event being logged
// on one phone to its arrival on every other phone (50th and 99th percentile), the host's CPU time per
// event and peak memory, and how many events are missing anywhere at the end; the goal is p99 <=
// 250 ms with none missing. Then the same rate while the connections of the phones of one host are
// cut twice mid-stream (they connect again): nothing may be missing. Then the rate goes up or down
// step by step (doubling or halving, then halving the gap twice), with 20 fresh phones each time, and
// the capacity is the highest rate across the shoot at which the goal still holds.
//
// bench_peer [--phones N] [--events N] [--rate R] [--seconds S] [--step-seconds S] [--no-steps]
//            [--no-reconnect]
// Needs root (network namespaces); other arguments are ignored, as scripts/bench passes its own.

#include <QCoreApplication>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desk/desk_model.h"
#include "live/master_clock.h"
#include "live/peer_link.h"
#include "live/phone_links.h"
#include "live/platform.h"
#include "media/media_reader.h"
#include "os/atomic_write.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "session/session_link.h"
#include "support/desk_stand_ins.h"
#include "support/run_home.h"

namespace tallyhive {
namespace {

namespace fs = std::filesystem;
using lab::PeerLab;
using lab::PhoneProcess;
using lab::waitUntil;

constexpr double goalMs = 250;

double wallNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct Settings {
    int phones = 20;
    int events = 15000;
    double rate = 500;  // events per second across the shoot
    double seconds = 10;
    double stepSeconds = 10;
    bool steps = true;
    bool reconnect = true;
};

// A session that has been running for a while: 8 cameras, `events` events, owned by this laptop.
SessionDoc runningSession(int events) {
    SessionDoc doc = SessionDoc::create("LOAD", FrameRate::pal, wallNow() - 3600);
    doc.ownerID = Platform::deviceID().toStdString();
    for (int i = 0; i < 8; ++i) {
        Camera camera = Camera::create("CAM " + std::string(1, static_cast<char>('A' + i)), Camera::Link::bluetooth);
        camera.updatedAt = doc.startedAt;
        doc.cameras.push_back(camera);
    }
    for (int i = 0; i < events; ++i) {
        const Camera& camera = doc.cameras[static_cast<size_t>(i % 8)];
        auto kind = i % 3 == 2 ? SyncEvent::Kind::tcScan : (i / 8 % 2 == 0 ? SyncEvent::Kind::recStart : SyncEvent::Kind::recStop);
        std::optional<std::string> timecode;
        if (kind == SyncEvent::Kind::tcScan) timecode = "10:00:00:00";
        doc.events.push_back(SyncEvent::create(kind, doc.startedAt + i * 0.5, camera.id, timecode));
    }
    return doc;
}

struct Round {
    double rate = 0;  // events per second across the shoot
    size_t logged = 0;
    size_t missing = 0;
    std::vector<double> latencies;  // ms, one per event that reached every other phone
    double hostCpu = 0;
    double seconds = 0;
    int cut = 0;  // connections cut mid-stream
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    size_t at = static_cast<size_t>(std::ceil(p / 100 * static_cast<double>(values.size()))) ;
    return values[std::min(values.size() - 1, at == 0 ? 0 : at - 1)];
}

// Cuts every connection of the laptop (this process) to `host` at once, as a drop of the phones'
// Wi-Fi would: both ends see the connection end, and the phones there connect again. The laptop's
// sockets are this process's own descriptors; a shutdown of each ends it under the link's feet.
int cutConnections(const PeerLab& network, int host) {
    in_addr target{};
    ::inet_pton(AF_INET, network.address(host).c_str(), &target);
    int cut = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int type = 0;
        socklen_t typeSize = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) continue;
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) continue;
        bool match = false;
        if (peer.ss_family == AF_INET)
            match = reinterpret_cast<const sockaddr_in&>(peer).sin_addr.s_addr == target.s_addr;
        else if (peer.ss_family == AF_INET6) {
            const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
            match = IN6_IS_ADDR_V4MAPPED(&address) && std::memcmp(&address.s6_addr[12], &target, 4) == 0;
        }
        if (match && ::shutdown(fd, SHUT_RDWR) == 0) ++cut;
    }
    return cut;
}

// One shoot: `phones` fresh phones join, each logs one event every `interval` seconds for `seconds`,
// staggered so that the events are evenly spread; then everything is counted. With `cuts`, the
// connections to the last host are cut that many times, spread over the logging.
Round shoot(PeerLab& network, DeskModel& desk, const Settings& settings, double interval, double seconds, int round,
            const fs::path& folder, int cuts = 0) {
    const SessionDoc& doc = *desk.doc();
    const int perPhone = std::max(1, static_cast<int>(std::lround(seconds / interval)));
    const double startup = 10;
    const double limit = startup + interval * (perPhone + 1) + 5;
    // The link the laptop shows, with the session's join secret; half the phones join without it,
    // by the id and the secret.
    const SessionLink joinLink = *desk.joinLink();
    const std::string link = joinLink.url();
    const std::string secret = joinLink.secret->text();

    std::vector<std::unique_ptr<PhoneProcess>> phones;
    std::vector<fs::path> traces;
    for (int i = 0; i < settings.phones; ++i) {
        std::ostringstream steps;
        // The first step waits for the others to be in; then one every interval.
        steps << startup + interval * i / settings.phones << " marker R" << round << "P" << i << "E0";
        for (int k = 1; k < perPhone; ++k) steps << "; " << interval << " marker R" << round << "P" << i << "E" << k;
        fs::path trace = folder / ("round" + std::to_string(round) + "-phone" + std::to_string(i) + ".trace");
        traces.push_back(trace);
        char name[32];
        // Half sort before LAPTOP and invite it, half after and are invited.
        std::snprintf(name, sizeof name, "%s %02d", i % 2 ? "CREW" : "PHONE", i);
        QStringList arguments{QStringLiteral("--operator"), QString::fromLatin1(name), QStringLiteral("--camera"),
                              QStringLiteral("LOAD %1").arg(i), QStringLiteral("--steps"),
                              QString::fromStdString(steps.str()), QStringLiteral("--limit"), QString::number(limit),
                              QStringLiteral("--trace"), QString::fromStdString(trace.string())};
        if (i % 2)
            arguments << QStringLiteral("--join") << QString::fromStdString(link);
        else
            arguments << QStringLiteral("--session") << QString::fromStdString(doc.id.string())
                      << QStringLiteral("--secret") << QString::fromStdString(secret);
        phones.push_back(std::make_unique<PhoneProcess>(network, 1 + i % (network.hosts() - 1), arguments));
    }

    Round result;
    const double cpuBefore = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<QTimer>> cutters;
    for (int c = 1; c <= cuts; ++c) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, [&network, &result] { result.cut += cutConnections(network, network.hosts() - 1); });
        timer->start(static_cast<int>((startup + interval * perPhone * c / (cuts + 1)) * 1000));
        cutters.push_back(std::move(timer));
    }
    for (auto& phone : phones) phone->waitForExit(static_cast<int>((limit + 30) * 1000));
    // What the last phones sent before leaving reaches the laptop.
    waitUntil([] { return false; }, 2000);

    result.rate = settings.phones / interval;
    result.hostCpu = cpuSeconds() - cpuBefore;
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Trace lines: "L <id> <time>" for an event logged there, "R <id> <time>" when one first arrived.
    std::unordered_map<std::string, std::pair<size_t, double>> logged;
    std::vector<std::unordered_map<std::string, double>> arrived(phones.size());
    for (size_t p = 0; p < traces.size(); ++p) {
        std::ifstream in(traces[p]);
        std::string kind, id;
        double at = 0;
        while (in >> kind >> id >> at) {
            if (kind == "L")
                logged[id] = {p, at};
            else
                arrived[p][id] = at;
        }
    }
    std::unordered_set<std::string> atHost;
    for (const SyncEvent& event : desk.doc()->events) atHost.insert(event.id.string());
    for (const auto& [id, origin] : logged) {
        ++result.logged;
        bool everywhere = atHost.count(id) > 0;
        double last = origin.second;
        for (size_t p = 0; p < phones.size(); ++p) {
            if (p == origin.first) continue;
            auto it = arrived[p].find(id);
            if (it == arrived[p].end())
                everywhere = false;
            else
                last = std::max(last, it->second);
        }
        if (everywhere)
            result.latencies.push_back((last - origin.second) * 1000);
        else
            ++result.missing;
    }
    return result;
}

void print(const char* what, const Round& r, size_t documentEvents) {
    std::printf("%-10s %7.1f ev/s %6zu events  p50 %7.1f ms  p99 %7.1f ms (goal %.0f: %.2f)  missing %zu  host CPU %.1f s"
                " (%.2f ms an event)  session now %zu events\n",
                what, r.rate, r.logged, percentile(r.latencies, 50), percentile(r.latencies, 99), goalMs,
                percentile(r.latencies, 99) / goalMs, r.missing, r.hostCpu,
                r.logged ? r.hostCpu * 1000 / static_cast<double>(r.logged) : NAN, documentEvents);
    std::fflush(stdout);
}

bool meetsGoal(const Round& r) { return r.missing == 0 && r.logged > 0 && percentile(r.latencies, 99) <= goalMs; }

}  // namespace
}  // namespace tallyhive

int main(int argc, char** argv) {
    using namespace tallyhive;
    Settings settings;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string flag = argv[i];
        auto value = [&] { return std::atof(argv[++i]); };
        if (flag == "--phones") settings.phones = std::max(2, static_cast<int>(value()));
        else if (flag == "--events") settings.events = std::max(0, static_cast<int>(value()));
        else if (flag == "--rate") settings.rate = std::max(0.1, value());
        else if (flag == "--seconds") settings.seconds = std::max(1.0, value());
        else if (flag == "--step-seconds") settings.stepSeconds = std::max(1.0, value());
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-steps") settings.steps = false;
        if (std::string(argv[i]) == "--no-reconnect") settings.reconnect = false;
    }

    if (std::string why = lab::PeerLab::isolate(); !why.empty()) {
        std::fprintf(stderr, "bench_peer: %s\n", why.c_str());
        return 1;
    }
    lab::PeerLab network(3);
    if (!network.ready()) {
        std::fprintf(stderr, "bench_peer: cannot build the private network: %s\n", network.error().c_str());
        return 1;
    }
    const tallyhive::testing::RunHome runHome("bench-peer");
    const fs::path& home = runHome.path();
    QCoreApplication app(argc, argv);
    tallyhive::testing::useRunHomeSettings(home);

    SessionDoc session = runningSession(settings.events);
    const std::string bytes = session.encoded();
    auto decodeStart = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) (void)SessionDoc::decode(bytes);
    double decodeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - decodeStart).count() / 20;
    std::printf("host: desk model, %d phones on %d hosts, session of %d events (%.0f KB); decoding it takes %.2f ms here\n",
                settings.phones, network.hosts() - 1, settings.events, static_cast<double>(bytes.size()) / 1024, decodeMs);

    NoPorts ports;
    PeerLink peers(PeerLink::Options{{}, {}, [] { return MasterClock::shared().now(); }});
    PhoneLinks phones({&peers});
    DeskModel desk(ports, phones, MasterClock::shared(), &MediaReader::scan);
    const fs::path log = home / "load.tallyhive";
    writeFileAtomically(log, bytes);
    desk.open({log});
    if (!desk.isLive()) {
        std::fprintf(stderr, "bench_peer: the desk model did not go live with the session\n");
        return 1;
    }

    const double cpuStart = cpuSeconds();
    const double interval = settings.phones / settings.rate;
    Round main = shoot(network, desk, settings, interval, settings.seconds, 0, home);
    print("shoot", main, desk.doc()->events.size());
    std::printf("host: %.1f CPU seconds over %.0f s, peak memory %.1f MB\n", cpuSeconds() - cpuStart, main.seconds,
                static_cast<double>(peakKilobytes()) / 1024);
    int round = 0;
    if (settings.reconnect) {
        // Judged on nothing missing: an event logged while its phone is cut off waits for the
        // connection to come back, and that wait is the reconnection's, not the link's.
        Round cut = shoot(network, desk, settings, interval, settings.seconds, ++round, home, 2);
        print("reconnect", cut, desk.doc()->events.size());
        std::printf("reconnect: %d connections cut mid-stream, %zu events missing\n", cut.cut, cut.missing);
    }

    if (settings.steps) {
        // Double (or halve) the rate until the goal fails (or holds), then halve the gap twice.
        double passed = meetsGoal(main) ? main.rate : 0;
        double failed = meetsGoal(main) ? 0 : main.rate;
        auto tryRate = [&](double rate) {
            Round step = shoot(network, desk, settings, settings.phones / rate, settings.stepSeconds, ++round, home);
            print("step", step, desk.doc()->events.size());
            (meetsGoal(step) ? passed : failed) = rate;
        };
        while (failed == 0 && round < 8) tryRate(passed * 2);
        while (passed == 0 && failed > 0.5 && round < 8) tryRate(failed / 2);
        for (int i = 0; i < 2 && passed > 0 && failed > passed; ++i) tryRate((passed + failed) / 2);
        std::printf("capacity: %.1f events/s across the shoot with p99 <= %.0f ms and nothing missing\n", passed, goalMs);
    }
    std::printf("host peak memory %.1f MB; the document grew to %zu events, %zu cameras\n",
                static_cast<double>(peakKilobytes()) / 1024, desk.doc()->events.size(), desk.doc()->cameras.size());
    return 0;
}
