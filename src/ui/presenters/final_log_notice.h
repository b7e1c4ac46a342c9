#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/presenters/dialog_texts.h"

namespace tallyhive {

// A phone whose final log the laptop waits for as it leaves a session that ended for everyone, or
// waited for in vain.
struct FinalLogPhone {
    std::string name;
    bool page = false;      // joined on the phone page; else a native peer
    int64_t received = 0;   // bytes taken from it since the leaving began
    bool missing = false;   // the waiting stopped before its final log was in
    bool operator==(const FinalLogPhone&) const = default;
};

// "1.2 MB", "640 KB", "12 bytes".
std::string byteCount(int64_t bytes);

// Host mode's line while it waits: who it still waits for, what came from each so far, the bound
// and how to stop. Empty when it waits for nobody.
std::string finalLogsWaitingLine(const std::vector<FinalLogPhone>& phones, int boundSeconds);

// The window's alert while it waits, with the button that stops waiting; empty texts when it
// waits for nobody.
AlertText finalLogsWaiting(const std::vector<FinalLogPhone>& phones, int boundSeconds);

// What the laptop says of a phone whose final log did not arrive: whom, and what to collect from
// that phone (DOWNLOAD LOG on the page, or the log a native phone keeps).
std::string missingFinalLogText(const FinalLogPhone& phone);

// The window's alert once it has stopped waiting with final logs missing, each said as above; empty
// texts when none is missing.
AlertText finalLogsMissing(const std::vector<FinalLogPhone>& phones);

}  // namespace tallyhive
