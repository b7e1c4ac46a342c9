#pragma once

#include <QTest>

#include <string>

#include "desk/desk_model.h"
#include "desk_fixtures.h"
#include "scripted_ports.h"

namespace tallyhive::fixtures {

// How long a test waits for the model's background work: generous, for a busy machine.
inline constexpr int waitMs = 20000;

// A model on a clock that stands still, with scripted ports, the recording phone link and a scan the
// test can replace; the logs it opens are written to a folder of its own.
struct Desk {
    StillClock time;
    MasterClock clock{time};
    ScriptedPorts ports;
    RecordingPhoneLink phones;
    ReplaceableScan scans;
    DeskModel model{ports, phones, clock, scans.scan()};
    TempFolder folder;

    void open(const SessionDoc& doc) {
        static int n = 0;
        model.open({writeLog(folder / ("log" + std::to_string(++n) + ".tallyhive"), doc)});
    }
    // Until no folder is being read.
    bool settle() {
        return QTest::qWaitFor([this] { return model.reading().empty(); }, waitMs);
    }
};

}  // namespace tallyhive::fixtures
