/*
 * Holds align() to hand-picked rows and to two yardsticks on random lists. The first, cheapest,
 * tries the matchings by recursion and checks the cost alone, since several matchings may share
 * the lowest one. The second, alignInFullTable, fills a table and walks it back, so it checks the
 * exact pairs, ties included. Both charge 4 for an unpaired entry and the difference in seconds
 * for a pair, and both ask pairable what may go together. A change to the penalty or the tolerance
 * in align() therefore has to be repeated here.
 */
#include "syncmap/align.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace tallyhive::SyncMap {
namespace {

using Pairs = std::vector<std::pair<size_t, size_t>>;

TEST(Align, WorkedExampleLeavesTheShortFileOut) {
    // Pairing 60 with 60 and 120 with 120 costs nothing and the 30 left over costs 4. Pairs hold
    // positions in files and logged, counted from 0.
    EXPECT_EQ(align({60, 30, 120}, {60, 120}), (Pairs{{0, 0}, {2, 1}}));
}

TEST(Align, Cases) {
    struct Row {
        std::vector<double> files;
        std::vector<double> logged;
        Pairs expected;
        const char* why;
    };
    // The tolerance is 1.5 s or 2% of the recording, whichever is larger, so the percentage takes
    // over above 75 s. In the last row, pairing 12.8 with 12.7 and pairing 11 with 10.9 both leave
    // four entries unpaired, so either comes to about 16.1 and rounding decides whether they tie.
    const Row rows[] = {
        {{}, {10}, {}, "no files"},
        {{10}, {}, {}, "no recordings"},
        {{}, {}, {}, "neither"},
        {{100}, {101.5}, {{0, 0}}, "within 2% of the recording (2.03 s)"},
        {{100}, {97.9}, {}, "2.1 s off, tolerance 1.958 s"},
        {{10}, {11.5}, {{0, 0}}, "short recordings get 1.5 s"},
        {{10}, {11.6}, {}, "beyond 1.5 s"},
        {{408}, {400}, {{0, 0}}, "difference exactly the tolerance, and pairing ties with skipping both"},
        {{30, 60, 90, 120}, {30, 60, 90, 120}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, "equal lists"},
        {{30.4, 60, 45, 90, 120}, {30, 60, 90, 120}, {{0, 0}, {1, 1}, {3, 2}, {4, 3}}, "extra file in the middle"},
        {{30, 60, 90, 120}, {30, 60, 45, 90, 120}, {{0, 0}, {1, 1}, {2, 3}, {3, 4}}, "unfiled recording in the middle"},
        {{10, 10}, {10}, {{1, 0}}, "two equal files: the pairing found first from the end wins"},
        {{10}, {10, 10}, {{0, 1}}, "two equal recordings likewise"},
        {{100, 10}, {10, 100}, {{0, 1}}, "equal cost either way: skipping the file is tried before the recording"},
        {{std::nan(""), 20}, {20, std::nan("")}, {{1, 0}}, "durations that are not numbers never pair"},
        {{std::numeric_limits<double>::infinity()}, {std::numeric_limits<double>::infinity()}, {}, "nor infinite ones"},
        {{12.800000000000001, 11},
         {10.199999999999999, 10.9, 10.800000000000001, 12.699999999999999},
         {{0, 3}},
         "skips from the left and from above that only the rounding of the sum makes equal go by the file"},
    };
    for (const Row& row : rows) EXPECT_EQ(align(row.files, row.logged), row.expected) << row.why;
}

TEST(Align, EqualCostsGoToTheNearestCreationTimes) {
    struct Row {
        std::vector<double> files;
        std::vector<double> logged;
        std::vector<std::optional<double>> created;
        std::vector<double> starts;
        Pairs expected;
        const char* why;
    };
    // Two 30 s files against three 30 s takes cost 4 whichever take is left out, so the lengths
    // leave the choice open and the times have to settle it.
    const std::vector<double> threeTakes{30, 30, 30};
    const std::vector<double> takeStarts{0, 100, 200};
    // For files made at 2 and 203, the first and last takes are 2 + 3 = 5 s away in sum, against
    // 105 for the first two takes and 101 for the last two.
    const Row rows[] = {
        {{30, 30}, threeTakes, {0, 100}, takeStarts, {{0, 0}, {1, 1}}, "files made at the first two takes' starts"},
        {{30, 30}, threeTakes, {2, 203}, takeStarts, {{0, 0}, {1, 2}}, "the first and the last take"},
        {{30, 30}, threeTakes, {100, 200}, takeStarts, {{0, 1}, {1, 2}}, "the last two"},
        {{30, 30}, threeTakes, {std::nullopt, std::nullopt}, takeStarts, {{0, 1}, {1, 2}},
         "no creation times: the pairing found first from the end"},
        {{30, 30}, threeTakes, {}, {}, {{0, 1}, {1, 2}}, "no times given at all, likewise"},
        {{30, 30}, threeTakes, {std::nullopt, 0}, takeStarts, {{0, 0}, {1, 1}},
         "an undated file speaks for no take; the dated one decides"},
        {{30, 30}, {30}, {0, std::nullopt}, {0}, {{0, 0}}, "a file made at the take beats one without a time"},
        {{30, 30}, {30}, {std::nullopt, 3600}, {0}, {{1, 0}}, "however far its time: undated speaks for nothing"},
        {{30}, {30.5, 30}, {0}, {0, 100}, {{0, 1}}, "a closer length wins over a nearer time: times only settle ties"},
        {{30, 30}, threeTakes, {std::nan(""), 100}, takeStarts, {{0, 0}, {1, 1}}, "a time that is not a number counts as none"},
    };
    for (const Row& row : rows) EXPECT_EQ(align(row.files, row.logged, row.created, row.starts), row.expected) << row.why;
}

// The total cost of an alignment: every unpaired entry costs 4, every pair its difference.
double costOf(const std::vector<double>& files, const std::vector<double>& logged, const Pairs& pairs) {
    // A pair takes one entry out of both lists, hence the 2: three files, two recordings and two
    // pairs leave 3 + 2 - 4 = 1 entry unpaired.
    double cost = 4.0 * static_cast<double>(files.size() + logged.size() - 2 * pairs.size());
    for (auto [f, l] : pairs) cost += std::fabs(files[f] - logged[l]);
    return cost;
}

// The bound itself is allowed: 408 against 400 differs by 8, exactly 2% of 400. A difference that
// is not a number compares false, which refuses NaN lengths and infinity against infinity.
bool pairable(double file, double logged) { return std::fabs(file - logged) <= std::max(1.5, 0.02 * logged); }

// The cheapest cost over every non-crossing matching, by trying them all.
double cheapest(const std::vector<double>& files, const std::vector<double>& logged) {
    // best(i, j) is the cheapest cost of what remains from files[i] and logged[j] on. -1 marks a
    // cell not worked out yet; real costs are sums of penalties and absolute differences, so they
    // cannot be negative.
    std::vector<std::vector<double>> memo(files.size() + 1, std::vector<double>(logged.size() + 1, -1));
    std::function<double(size_t, size_t)> best = [&](size_t i, size_t j) -> double {
        // Once one list is used up, the rest of the other stays unpaired at 4 apiece.
        if (i == files.size() || j == logged.size())
            return 4.0 * static_cast<double>(files.size() - i + logged.size() - j);
        if (memo[i][j] >= 0) return memo[i][j];
        // Leave out the file, leave out the recording, or pair the two. Pairing moves both
        // positions on, so later pairs lie further along in both lists and cannot cross it.
        double result = std::min(best(i + 1, j), best(i, j + 1)) + 4.0;
        if (pairable(files[i], logged[j]))
            result = std::min(result, std::fabs(files[i] - logged[j]) + best(i + 1, j + 1));
        return memo[i][j] = result;
    };
    return best(0, 0);
}

TEST(Align, FindsACheapestNonCrossingMatching) {
    std::mt19937 random(7);
    // Quarter seconds keep every sum exact, so costs compare without tolerance.
    std::uniform_int_distribution<int> quarterSeconds(4 * 5, 4 * 40);
    // Zero is in the range, so empty lists come up too; at most six entries keep the memo table
    // within 7 by 7.
    std::uniform_int_distribution<size_t> count(0, 6);
    for (int round = 0; round < 300; ++round) {
        std::vector<double> files(count(random));
        std::vector<double> logged(count(random));
        for (double& d : files) d = quarterSeconds(random) / 4.0;
        for (double& d : logged) d = quarterSeconds(random) / 4.0;
        Pairs pairs = align(files, logged);
        for (size_t k = 0; k < pairs.size(); ++k) {
            ASSERT_LT(pairs[k].first, files.size());
            ASSERT_LT(pairs[k].second, logged.size());
            ASSERT_TRUE(pairable(files[pairs[k].first], logged[pairs[k].second]));
            // Both positions must rise strictly from pair to pair, which rules out crossings as
            // well as using an entry twice.
            if (k > 0) {
                ASSERT_LT(pairs[k - 1].first, pairs[k].first);
                ASSERT_LT(pairs[k - 1].second, pairs[k].second);
            }
        }
        ASSERT_EQ(costOf(files, logged, pairs), cheapest(files, logged)) << "round " << round;

        // Creation times choose among the cheapest; they never make an alignment dearer.
        std::vector<std::optional<double>> created;
        std::vector<double> starts;
        // About one file in four is undated. The draws are not divided by 4 here, so the times are
        // whole numbers from 20 to 160 and often coincide.
        for (size_t f = 0; f < files.size(); ++f) created.push_back(random() % 4 ? std::optional<double>(quarterSeconds(random)) : std::nullopt);
        for (size_t l = 0; l < logged.size(); ++l) starts.push_back(quarterSeconds(random));
        ASSERT_EQ(costOf(files, logged, align(files, logged, created, starts)), cheapest(files, logged)) << "round " << round;
    }
}

// The alignment as it stood with a full table of costs and a byte of back-trace a cell, kept to hold
// the compact table to the same pairs and the same tie-breaks.
struct TableCost {
    // Compared first; the two fields below matter only when this one is exactly equal.
    double mismatch = 0;
    int64_t datedPairs = 0;
    double distance = 0;

    TableCost operator+(const TableCost& more) const {
        return {mismatch + more.mismatch, datedPairs + more.datedPairs, distance + more.distance};
    }
    // Less means better, so the dated pairs are compared the other way round: {4, 1, 3600} comes
    // before {4, 0, 0}, and a dated pair wins however far its time. There is no tolerance, so sums
    // that differ by rounding are not ties.
    bool operator<(const TableCost& other) const {
        if (mismatch != other.mismatch) return mismatch < other.mismatch;
        if (datedPairs != other.datedPairs) return datedPairs > other.datedPairs;
        return distance < other.distance;
    }
    bool operator==(const TableCost&) const = default;
};

Pairs alignInFullTable(const std::vector<double>& files, const std::vector<double>& logged,
                       const std::vector<std::optional<double>>& created, const std::vector<double>& starts) {
    const size_t n = files.size(), m = logged.size();
    if (n == 0 || m == 0) return {};
    // Unless both lists of times match their counterparts in length, all times are ignored; the
    // calls that pass {} for both rely on this.
    const bool timed = created.size() == n && starts.size() == m;
    const TableCost skipCost{4.0, 0, 0};
    // Takes list positions, one less than the table's row and column. A missing, NaN or infinite
    // time adds nothing, so the pair stays possible but has no say in a tie.
    auto evidence = [&](size_t i, size_t j) -> TableCost {
        if (!timed || !created[i]) return {};
        double d = std::fabs(*created[i] - starts[j]);
        if (!std::isfinite(d)) return {};
        return {0, 1, d};
    };
    enum class Step : unsigned char { pair, skipFile, skipRecording };
    // cost[i][j] is the cheapest alignment of the first i files with the first j recordings. Row 0
    // and column 0 stand for an empty list, where the other list is skipped entirely.
    std::vector<std::vector<TableCost>> cost(n + 1, std::vector<TableCost>(m + 1));
    // The border cells keep their default step, which is not read because the walk back stops on
    // reaching them.
    std::vector<std::vector<Step>> steps(n + 1, std::vector<Step>(m + 1));
    for (size_t j = 1; j <= m; ++j) cost[0][j] = {4.0 * static_cast<double>(j), 0, 0};
    for (size_t i = 1; i <= n; ++i) {
        cost[i][0] = {4.0 * static_cast<double>(i), 0, 0};
        for (size_t j = 1; j <= m; ++j) {
            const double d = std::fabs(files[i - 1] - logged[j - 1]);
            const TableCost skip = std::min(cost[i - 1][j], cost[i][j - 1]) + skipCost;
            TableCost best = skip;
            bool backByPair = false;
            if (pairable(files[i - 1], logged[j - 1])) {
                // Floating-point sums depend on their order, so regrouping these additions could
                // change which costs tie.
                const TableCost pairing = cost[i - 1][j - 1] + TableCost{d, 0, 0} + evidence(i - 1, j - 1);
                // A pairing that costs the same leaves best as it is but still sets backByPair, so
                // pairing wins the tie. With 408 against 400, both ways come to 8 and the two are
                // paired.
                if (pairing < skip) best = pairing;
                backByPair = pairing == best;
            }
            cost[i][j] = best;
            // Compares the sums after the penalty, not the neighbours themselves: two neighbours a
            // rounding step apart can give the same sum, and then the file is skipped even if the
            // other neighbour was the smaller.
            steps[i][j] = backByPair                          ? Step::pair
                          : best == cost[i - 1][j] + skipCost ? Step::skipFile
                                                              : Step::skipRecording;
        }
    }
    Pairs pairs;
    size_t i = n, j = m;
    // Walks from the ends of both lists, so ties are settled there first. For files 10, 10 and one
    // recording 10, pairing at (2, 1) costs 4 + 0 and skipping the file 0 + 4; the tie goes to the
    // pair, giving {1, 0}. Whatever is left when one list runs out stays unpaired.
    while (i >= 1 && j >= 1) {
        switch (steps[i][j]) {
            case Step::pair:
                pairs.emplace_back(i - 1, j - 1);
                --i, --j;
                break;
            case Step::skipFile: --i; break;
            case Step::skipRecording: --j; break;
        }
    }
    // The walk gathered the pairs last to first; reversing them gives rising positions.
    return {pairs.rbegin(), pairs.rend()};
}

// Durations of several kinds: quarter seconds, whose sums are exact and tie often; tenths, whose sums
// round and come within a bit of each other; any fraction; and takes of one length.
double someDuration(std::mt19937& random) {
    // The quarters run from 5 to 44.75 s and the tenths from 1 to 40.9 s. The fixed 30 makes equal
    // lengths common, and with them ties.
    switch (random() % 4) {
        case 0: return static_cast<double>(random() % 160 + 20) / 4.0;
        case 1: return static_cast<double>(random() % 400 + 10) / 10.0;
        case 2: return std::uniform_real_distribution<double>(1, 300)(random);
        default: return 30.0;
    }
}

TEST(Align, AgreesWithTheFullTable) {
    std::mt19937 random(11);
    // A file's length against its take's: any fraction, none, or whole tenths, whose sums of
    // differences come within a bit of each other.
    auto offBy = [jitter = std::uniform_real_distribution<double>(-2.5, 2.5)](std::mt19937& bits) mutable {
        switch (bits() % 3) {
            case 0: return jitter(bits);
            case 1: return 0.0;
            // The cast to int comes before the subtraction because bits() is unsigned: 3 - 10
            // would wrap to a huge number instead of giving -0.7 s in the end.
            default: return static_cast<double>(static_cast<int>(bits() % 21) - 10) / 10.0;
        }
    };
    for (int round = 0; round < 6000; ++round) {
        // Mostly short lists; some long enough to fill several words of a row's steps.
        const size_t most = round % 10 == 0 ? 200 : 40;
        std::vector<double> logged(random() % (most + 1)), files;
        for (double& d : logged) d = someDuration(random);
        // About one take in five gets no file, and about one file in seven gets a length unrelated
        // to its take. Offsets reach 2.5 s, beyond the 1.5 s tolerance of short takes, so some
        // files made from a take still cannot pair with it.
        for (double d : logged)
            if (random() % 5) files.push_back(random() % 7 ? d + offBy(random) : someDuration(random));
        // Creation times often equally near two takes, sometimes missing, not a number or endless.
        std::vector<std::optional<double>> created;
        std::vector<double> starts;
        // Starts are multiples of 10 and creation times below multiples of 5, so a file made at 25
        // is 5 s from takes at 20 and 30 alike.
        for (size_t l = 0; l < logged.size(); ++l) starts.push_back(static_cast<double>(random() % 50) * 10);
        for (size_t f = 0; f < files.size(); ++f) {
            switch (random() % 8) {
                case 0: created.emplace_back(std::nullopt); break;
                case 1: created.emplace_back(std::nan("")); break;
                case 2: created.emplace_back(std::numeric_limits<double>::infinity()); break;
                default: created.emplace_back(static_cast<double>(random() % 50) * 5);
            }
        }
        // Every fifth round drops all the times but keeps the list at full length, which differs
        // from passing no list: timed stays true and the evidence is empty throughout.
        if (round % 5 == 0) created.assign(files.size(), std::nullopt);
        // Pairs are compared here, not costs, so a different choice among equally cheap alignments
        // fails too.
        ASSERT_EQ(align(files, logged), alignInFullTable(files, logged, {}, {})) << "round " << round;
        ASSERT_EQ(align(files, logged, created, starts), alignInFullTable(files, logged, created, starts))
            << "round " << round;
    }
}

}  // namespace
}  // namespace tallyhive::SyncMap
