#pragma once

#include <QObject>

#include <functional>
#include <optional>

#include "live/sntp_packet.h"
#include "live/sntp_server.h"

namespace tallyhive {

class MasterClockEnvironment;
class SntpExchange;

// One check of the time server: four exchanges strictly one after another, keeping the one with the
// smallest round-trip delay (the earlier wins a tie). `done` is called exactly once, from the event loop,
// with the best sample or with nothing when no exchange gave one (or `server` is absent). The check
// deletes itself once `done` has run; destroying its parent first cancels it without a call.
class SntpCheck : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(std::optional<SntpSample>)>;
    static constexpr int samples = 4;

    SntpCheck(std::optional<SntpServer> server, const MasterClockEnvironment& environment, Done done,
              QObject* parent = nullptr);

    void start();

private:
    void next();
    void finish();

    std::optional<SntpServer> server_;
    const MasterClockEnvironment& environment_;
    Done done_;
    std::optional<SntpSample> best_;
    int taken_ = 0;
    SntpExchange* current_ = nullptr;
};

}  // namespace tallyhive
