#include "syncmap/align.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace tallyhive::SyncMap {
namespace {

constexpr double kSkip = 4.0;

// Hands out storage without value-initializing it.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
};

// 2% of the logged length, but never less than 1.5 s: the phone's start and stop lag the camera's.
bool pairable(double d, double logged) {
    double tolerance = 0.02 * logged;
    if (!(tolerance >= 1.5)) tolerance = 1.5;
    return d <= tolerance;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> align(const std::vector<double>& files, const std::vector<double>& logged) {
    std::vector<std::pair<size_t, size_t>> pairs;
    const size_t n = files.size();
    const size_t m = logged.size();
    if (n == 0 || m == 0) return pairs;

    // Every cell is written below, so the table skips the zero fill.
    const size_t width = m + 1;
    std::vector<double, UninitializedAllocator<double>> cost((n + 1) * width);
    auto C = [&](size_t i, size_t j) -> double { return cost[i * width + j]; };
    for (size_t j = 0; j <= m; ++j) cost[j] = kSkip * static_cast<double>(j);

    for (size_t i = 1; i <= n; ++i) {
        const double file = files[i - 1];
        const double* above = &cost[(i - 1) * width];
        double* row = &cost[i * width];
        double left = row[0] = kSkip * static_cast<double>(i);
        // min(above, left) + 4 is min(above + 4, left + 4) to the last bit, since rounding is monotonic,
        // and taking the pairing when it is cheaper is taking the smaller of the two. So all but one
        // addition and one minimum is independent of the cell to the left, and the row runs at the
        // speed of that short chain.
        for (size_t j = 1; j <= m; ++j) {
            double d = std::fabs(file - logged[j - 1]);
            double fromAbove = above[j] + kSkip;
            double candidate = pairable(d, logged[j - 1]) ? std::min(d + above[j - 1], fromAbove) : fromAbove;
            left = std::min(left + kSkip, candidate);
            row[j] = left;
        }
    }

    // Ties go to a pairing first, then to skipping the file. The sums are formed exactly as above, so
    // equal paths compare equal.
    size_t i = n;
    size_t j = m;
    while (i >= 1 && j >= 1) {
        double d = std::fabs(files[i - 1] - logged[j - 1]);
        if (pairable(d, logged[j - 1]) && C(i, j) == d + C(i - 1, j - 1)) {
            pairs.emplace_back(i - 1, j - 1);
            --i;
            --j;
        } else if (C(i, j) == C(i - 1, j) + kSkip) {
            --i;
        } else {
            --j;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace tallyhive::SyncMap
