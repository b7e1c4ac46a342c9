/*
 * Prepares one malformed byte sequence when the link is constructed and sends that same sequence
 * to each greeted connection. The normal greeting goes out first, then a single-shot timer
 * delivers the bytes and reports the peer's name.
 */
#include "tools/phone/misbehaving_link.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <span>
#include <string>

#include "live/peer_frame_reader.h"
#include "live/peer_name.h"
#include "os/random_bytes.h"

namespace tallyhive::phone {
namespace {

// After the current document, so that the peer has taken us in before we misbehave.
constexpr int misbehaveAfterMs = 300;

QByteArray badBytes(Misbehaviour how) {
    switch (how) {
        case Misbehaviour::garbage: {
            std::string noise(4096, '\0');
            fillRandom(std::as_writable_bytes(std::span(noise)));
            noise[0] = '\x01';  // never the "{" of a document
            return QByteArray::fromStdString(peerFrame(noise));
        }
        case Misbehaviour::oversize: {
            std::array<char, 4> header = peerFrameHeader(static_cast<uint32_t>(peerFrameLimit + 1));
            return QByteArray(header.data(), 4) + QByteArray(1024, 'x');
        }
        // The header announces 1 << 20 = 1,048,576 bytes but only 524,288 follow, so the frame
        // stays incomplete for as long as nothing more is sent.
        case Misbehaviour::halfFrame: {
            std::array<char, 4> header = peerFrameHeader(uint32_t{1} << 20);
            return QByteArray(header.data(), 4) + QByteArray(512 * 1024, '{');
        }
    }
    return {};
}

}  // namespace

MisbehavingLink::MisbehavingLink(Misbehaviour how, Options options)
    : PeerLink(std::move(options)), bytes_(badBytes(how)) {}

void MisbehavingLink::greet(PeerConnection& connection) {
    PeerLink::greet(connection);
    // The connection may be destroyed during the pause, hence the QPointer instead of a plain
    // reference. Passing `this` as context drops the timer if the link itself goes first.
    QTimer::singleShot(misbehaveAfterMs, this, [this, peer = QPointer<PeerConnection>(&connection)] {
        if (!peer || !peer->isOpen()) return;
        peer->send(bytes_);
        if (onMisbehaved) onMisbehaved(connectedName(peer->peerName()));
    });
}

}  // namespace tallyhive::phone
