#pragma once

#include <cstddef>

namespace tallyhive {

// What the phone page's server allows one client and all of them (docs/phone-page.md). Past any of
// these the one client is refused or closed, and the server keeps serving everyone else.
struct PhonePageLimits {
    int helloMs = 10'000;     // from the connection's arrival to its hello (TLS and HTTP included)
    int idleMs = 120'000;     // between two messages of a phone that said hello
    int httpIdleMs = 10'000;  // between two requests of a plain HTTP connection
    int closingMs = 5'000;    // for a client to answer our close before the socket goes
    int quietMs = 20'000;     // leaving: a phone whose final log is awaited and from which nothing moves
    int maxPhones = 64;       // connections past a hello of the session at once
    int maxPending = 256;     // connections not yet past it (TLS, HTTP, WebSocket before its hello) at once; the oldest goes first
    double messagesPerSecond = 50;
    double messageBurst = 100;
    size_t textBytes = 4 * 1024;
    size_t documentBytes = 16 * 1024 * 1024;
    // Documents of one phone being decoded at once; its socket is not read meanwhile.
    int decodingPerPhone = 2;
};

}  // namespace tallyhive
