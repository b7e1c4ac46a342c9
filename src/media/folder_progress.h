#pragma once

#include <cstdint>

namespace tallyhive {

// How far the reading of one folder has come: files read of the files found.
struct FolderProgress {
    int64_t done = 0;
    int64_t total = 0;
    bool operator==(const FolderProgress&) const = default;
};

}  // namespace tallyhive
