#pragma once

#include <string>

namespace tallyhive {

// A phone whose final log the laptop that hosted the session stopped waiting for before it came, as
// that laptop saved it: its log may miss what the phone logged last, which that phone still holds.
struct MissingLog {
    std::string name;    // the phone as the laptop listed it
    std::string device;  // its device id, or the first characters of it that its connection named
    bool page = false;   // it joined on the phone page (else as a native peer)
    double at = 0;       // when the laptop stopped waiting for it
    bool operator==(const MissingLog&) const = default;
    // The same phone, whenever it was given up.
    bool samePhone(const MissingLog& other) const {
        return name == other.name && device == other.device && page == other.page;
    }
};

}  // namespace tallyhive
