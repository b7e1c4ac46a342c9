#include "syncmap/align.h"

#include <algorithm>
#include <cmath>

namespace tallyhive::SyncMap {
namespace {

constexpr double kSkip = 4.0;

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

    const size_t width = m + 1;
    std::vector<double> cost((n + 1) * width);
    auto C = [&](size_t i, size_t j) -> double& { return cost[i * width + j]; };
    for (size_t i = 1; i <= n; ++i) C(i, 0) = kSkip * static_cast<double>(i);
    for (size_t j = 1; j <= m; ++j) C(0, j) = kSkip * static_cast<double>(j);

    for (size_t i = 1; i <= n; ++i) {
        const double file = files[i - 1];
        const double* above = &cost[(i - 1) * width];
        double* row = &cost[i * width];
        for (size_t j = 1; j <= m; ++j) {
            double skip = std::min(above[j], row[j - 1]) + kSkip;
            double d = std::fabs(file - logged[j - 1]);
            double paired = d + above[j - 1];
            row[j] = pairable(d, logged[j - 1]) && paired < skip ? paired : skip;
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
