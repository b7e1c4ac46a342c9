#include "syncmap/align.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tallyhive::SyncMap {
namespace {

// A path through the table: what its skips and length differences cost; then, to settle a tie
// between paths of equal cost, how many of its pairs a creation time speaks for (more is better: a
// file without one must not win by having nothing against it), and how far those files were created
// from their recordings' starts.
struct Cost {
    double mismatch = 0;
    int64_t datedPairs = 0;
    double distance = 0;

    Cost operator+(const Cost& more) const {
        return {mismatch + more.mismatch, datedPairs + more.datedPairs, distance + more.distance};
    }
    bool operator<(const Cost& other) const {
        if (mismatch != other.mismatch) return mismatch < other.mismatch;
        if (datedPairs != other.datedPairs) return datedPairs > other.datedPairs;
        return distance < other.distance;
    }
    bool operator==(const Cost&) const = default;
};

constexpr Cost kSkip{4.0, 0, 0};

// 2% of the logged length, but never less than 1.5 s: the phone's start and stop lag the camera's.
bool pairable(double d, double logged) {
    double tolerance = 0.02 * logged;
    if (!(tolerance >= 1.5)) tolerance = 1.5;
    return d <= tolerance;
}

}  // namespace

std::vector<std::pair<size_t, size_t>> align(const std::vector<double>& files, const std::vector<double>& logged) {
    return align(files, logged, {}, {});
}

std::vector<std::pair<size_t, size_t>> align(const std::vector<double>& files, const std::vector<double>& logged,
                                             const std::vector<std::optional<double>>& created,
                                             const std::vector<double>& starts) {
    std::vector<std::pair<size_t, size_t>> pairs;
    const size_t n = files.size();
    const size_t m = logged.size();
    if (n == 0 || m == 0) return pairs;

    // What pairing file i with recording j adds besides its length difference.
    const bool timed = created.size() == n && starts.size() == m;
    auto evidence = [&](size_t i, size_t j) -> Cost {
        if (!timed || !created[i]) return {};
        double d = std::fabs(*created[i] - starts[j]);
        if (!std::isfinite(d)) return {};
        return {0, 1, d};
    };

    // Each cell keeps the step the back-trace takes from it, decided as the cell is filled, so two rows
    // of costs suffice. A full table of costs misses BM_AlignScaling's growth goal: even at two doubles
    // a cell it grew elevenfold from 1000 to 2000 entries a side, once 64 MB no longer fit the cache.
    enum class Step : unsigned char { pair, skipFile, skipRecording };
    std::vector<Step> steps((n + 1) * (m + 1));
    std::vector<Cost> above(m + 1);
    std::vector<Cost> row(m + 1);
    for (size_t j = 1; j <= m; ++j) above[j] = {kSkip.mismatch * static_cast<double>(j), 0, 0};
    for (size_t i = 1; i <= n; ++i) {
        row[0] = {kSkip.mismatch * static_cast<double>(i), 0, 0};
        for (size_t j = 1; j <= m; ++j) {
            const double d = std::fabs(files[i - 1] - logged[j - 1]);
            const Cost skip = std::min(above[j], row[j - 1]) + kSkip;
            Cost best = skip;
            bool backByPair = false;
            if (pairable(d, logged[j - 1])) {
                const Cost pairing = above[j - 1] + Cost{d, 0, 0} + evidence(i - 1, j - 1);
                if (pairing < skip) best = pairing;
                backByPair = pairing == best;
            }
            row[j] = best;
            // Ties go to a pairing first, then to skipping the file. The sums are formed exactly as
            // above, so equal paths compare equal.
            steps[i * (m + 1) + j] = backByPair                   ? Step::pair
                                     : best == above[j] + kSkip   ? Step::skipFile
                                                                  : Step::skipRecording;
        }
        std::swap(above, row);
    }

    size_t i = n;
    size_t j = m;
    while (i >= 1 && j >= 1) {
        switch (steps[i * (m + 1) + j]) {
            case Step::pair:
                pairs.emplace_back(i - 1, j - 1);
                --i;
                --j;
                break;
            case Step::skipFile: --i; break;
            case Step::skipRecording: --j; break;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace tallyhive::SyncMap
