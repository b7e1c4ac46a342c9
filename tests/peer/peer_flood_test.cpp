// The peer link under a network that misbehaves: hundreds of connections abandoned before TLS, held
// open without a word, or stopped in the middle of a handshake, and more peers than any crew, while
// real phones join and log.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "live/peer_frame_reader.h"
#include "peer/peer_fixtures.h"
#include "peer/peer_lab.h"
#include "peer/phone_process.h"
#include "peer/raw_peer.h"

namespace tallyhive::lab {
namespace {

using namespace std::string_literals;

constexpr int soon = 20000;

PeerEndpoint ipv4Endpoint(const PeerService& service) {
    for (const PeerEndpoint& endpoint : service.endpoints)
        if (endpoint.address.protocol() == QAbstractSocket::IPv4Protocol) return endpoint;
    return service.endpoints.front();
}

// A plain TCP connection made by hand, closed with the object. Gives up connecting after a few
// seconds: a link that no longer accepts must fail the test, not hang it.
class TcpClient {
public:
    explicit TcpClient(const PeerEndpoint& to) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        timeval limit{.tv_sec = 5, .tv_usec = 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(to.port);
        address.sin_addr.s_addr = htonl(to.address.toIPv4Address());
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) close();
    }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    void send(std::string_view bytes) {
        if (fd_ >= 0) (void)!::write(fd_, bytes.data(), bytes.size());
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Connections of this network namespace on `port` in the given state of /proc/net/tcp ("08": the
// other side has closed and we have not).
int socketsInState(quint16 port, const std::string& state) {
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, st;
            fields >> slot >> local >> remote >> st;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos) continue;
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port && st == state) ++count;
        }
    }
    return count;
}

int openDescriptors() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

TEST(PeerLinkUnderFlood, KeepsAcceptingWhileHundredsOfConnectionsAreAbandonedOrIdle) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    std::optional<PeerService> service = findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon);
    ASSERT_TRUE(service) << "the link is not announced";
    const PeerEndpoint endpoint = ipv4Endpoint(*service);
    const int descriptorsBefore = openDescriptors();

    // Hang up before TLS, again and again, letting the link run between the waves.
    for (int wave = 0; wave < 6; ++wave) {
        for (int i = 0; i < 50; ++i) {
            TcpClient abandoned(endpoint);
            ASSERT_TRUE(abandoned.connected()) << "wave " << wave << ", connection " << i;
        }
        QCoreApplication::processEvents();  // let the link take in the wave
    }
    // Then hold hundreds open: saying nothing, or stopping inside the TLS client hello.
    std::vector<std::unique_ptr<TcpClient>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<TcpClient>(endpoint));
        if (i % 2 == 1) idle.back()->send("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s);
        if (i % 50 == 49) QCoreApplication::processEvents();  // let the link take in the wave
    }

    // Phones still join and log, both ways round, and a newcomer's TLS goes through at once.
    PhoneProcess anna(
        lab(), 1,
        phoneArguments(host.doc->id, "anna", {"--camera", "CAM A", "--steps", "1 start; 1 stop; 1 marker"}));
    PhoneProcess bob(
        lab(), 1, phoneArguments(host.doc->id, "abe", {"--camera", "CAM B", "--steps", "1 start; 1 stop"}));
    EXPECT_TRUE(waitUntil(
        [&] { return eventsOf(host.combined, "CAM A") == 3 && eventsOf(host.combined, "CAM B") == 2; }, soon))
        << host.link.connected().join(',').toStdString();
    EXPECT_TRUE(anna.waitForLine("RECEIVED \"DAY 1\"", soon));
    EXPECT_TRUE(bob.waitForLine("RECEIVED \"DAY 1\"", soon));
    RawPeer newcomer(endpoint);
    EXPECT_TRUE(newcomer.waitEncrypted(soon)) << "a fresh TLS client is served while the idle ones wait";

    // What the others hung up on is closed here too, not left half-closed.
    EXPECT_TRUE(waitUntil([&] { return socketsInState(endpoint.port, "08") == 0; }, soon))
        << socketsInState(endpoint.port, "08") << " connections the clients closed are still open here";
    // The idle ones go when they hang up, and nothing of them stays.
    idle.clear();
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= descriptorsBefore + 16; }, soon))
        << openDescriptors() - descriptorsBefore << " descriptors more than before";
    EXPECT_TRUE(waitUntil([&] { return socketsInState(endpoint.port, "08") == 0; }, soon));
    QStringList phones = host.link.connected();
    phones.sort();
    EXPECT_EQ(phones.join(',').toStdString(), "ABE,ANNA") << "and the phones stay";
}

TEST(PeerLinkUnderFlood, ClosesHandshakesThatNeverFinish) {
    PeerTiming quick;
    // Short, but far beyond a TLS handshake on a busy machine: the test's own client must finish its
    // handshake before the link gives up on it.
    quick.invitationMs = 5000;
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"), quick);
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    std::optional<PeerService> service = findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon);
    ASSERT_TRUE(service);
    const PeerEndpoint endpoint = ipv4Endpoint(*service);
    const int descriptorsBefore = openDescriptors();
    // Connected, and silent; or encrypted, and never inviting.
    std::vector<std::unique_ptr<TcpClient>> silent;
    for (int i = 0; i < 40; ++i) silent.push_back(std::make_unique<TcpClient>(endpoint));
    RawPeer mute(endpoint);
    ASSERT_TRUE(mute.waitEncrypted(soon));
    EXPECT_TRUE(mute.waitClosed(soon)) << "no invitation within the deadline";
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= descriptorsBefore + 41 + 4; }, soon))
        << "the link let go of its side of every silent connection";
    EXPECT_TRUE(host.link.connected().isEmpty());
}

TEST(PeerLinkUnderFlood, RefusesPeersBeyondItsLimitWithTheConnectionClosed) {
    LinkUnderTest host(QStringLiteral("LAPTOP#1A2B"));
    host.doc = sampleSession("DAY 1", 1, 1);
    host.start();
    std::optional<PeerService> service = findService(QStringLiteral("LAPTOP#1A2B"), host.doc->id, host.secret, soon);
    ASSERT_TRUE(service);
    const PeerEndpoint endpoint = ipv4Endpoint(*service);
    auto join = [&] {
        auto peer = std::make_unique<RawPeer>(endpoint);
        if (peer->waitEncrypted(soon)) peer->send(peer->invitation("ZZ#0001", host.doc->id, host.secret));
        return peer;
    };

    std::vector<std::unique_ptr<RawPeer>> crew;
    for (int i = 0; i < PeerLink::peerLimit; ++i) {
        crew.push_back(join());
        ASSERT_TRUE(crew.back()->waitFrames(2, soon))
            << "peer " << i << " is accepted and handed the document";
    }
    EXPECT_EQ(host.link.connected().size(), PeerLink::peerLimit);

    for (int i = 0; i < 5; ++i) {
        std::unique_ptr<RawPeer> extra = join();
        EXPECT_TRUE(extra->waitClosed(soon)) << "one more than the limit";
        EXPECT_TRUE(extra->frames.empty() || !extra->frames.front().starts_with("A"))
            << "and never accepted";
    }
    EXPECT_EQ(host.link.connected().size(), PeerLink::peerLimit);

    // A place that frees is taken again.
    crew.pop_back();
    ASSERT_TRUE(waitUntil([&] { return host.link.connected().size() == PeerLink::peerLimit - 1; }, soon));
    std::unique_ptr<RawPeer> late = join();
    EXPECT_TRUE(late->waitFrames(2, soon));
    EXPECT_EQ(host.link.connected().size(), PeerLink::peerLimit);
}

}  // namespace
}  // namespace tallyhive::lab
