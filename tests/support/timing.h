#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace tallyhive::testing {

// Wall-clock seconds that `work` takes.
inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle of `values` (the upper one of an even count): one slow run on a busy machine moves it
// no further. `values` must not be empty.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace tallyhive::testing
