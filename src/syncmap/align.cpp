#include "syncmap/align.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tallyhive::SyncMap {
namespace {

constexpr double kSkip = 4.0;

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

constexpr Cost kSkipCost{kSkip, 0, 0};

// The step the back-trace takes out of a cell.
enum class Step : uint64_t { pair, skipFile, skipRecording };

// The step out of each cell (i, j), 1 ≤ i ≤ files and 1 ≤ j ≤ logged, in two bits, since the table
// grows with the product of the two counts: whether it pairs, and else whether it skips the recording.
// A row's cells go 64 to a pair of words, the first cell in the highest bit.
class Steps {
public:
    Steps(size_t files, size_t logged) : wordsPerRow_(2 * ((logged + 63) / 64)), words_(files * wordsPerRow_) {}

    // Writes a row's steps as they are decided, one cell after another from (i, 1).
    class RowWriter {
    public:
        explicit RowWriter(uint64_t* words) : words_(words) {}
        void add(bool pair, bool skipRecording) {
            pairs_ = pairs_ << 1 | static_cast<uint64_t>(pair);
            skips_ = skips_ << 1 | static_cast<uint64_t>(skipRecording);
            if (++count_ == 64) flush();
        }
        void add(Step step) { add(step == Step::pair, step == Step::skipRecording); }
        void flush() {
            if (count_ == 0) return;
            *words_++ = pairs_ << (64 - count_);
            *words_++ = skips_ << (64 - count_);
            count_ = 0;
        }

    private:
        uint64_t* words_;
        uint64_t pairs_ = 0;
        uint64_t skips_ = 0;
        unsigned count_ = 0;
    };

    RowWriter row(size_t i) { return RowWriter(&words_[(i - 1) * wordsPerRow_]); }
    Step at(size_t i, size_t j) const {
        const size_t word = (i - 1) * wordsPerRow_ + 2 * ((j - 1) / 64);
        const unsigned bit = 63 - (j - 1) % 64;
        if (words_[word] >> bit & 1) return Step::pair;
        return words_[word + 1] >> bit & 1 ? Step::skipRecording : Step::skipFile;
    }

private:
    size_t wordsPerRow_;
    std::vector<uint64_t> words_;
};

// 2% of the logged length, but never less than 1.5 s: the phone's start and stop lag the camera's.
double tolerance(double logged) {
    double tolerance = 0.02 * logged;
    if (!(tolerance >= 1.5)) tolerance = 1.5;
    return tolerance;
}

// What the table is filled from.
struct Inputs {
    const std::vector<double>& files;
    const std::vector<double>& logged;
    const std::vector<std::optional<double>>& created;
    const std::vector<double>& starts;
    bool timed;  // whether creation times and starts are given beside the durations
    std::vector<double> tolerances;  // beside `logged`

    // How far file i was created from recording j's start, where a creation time speaks for the pair.
    std::optional<double> apart(size_t i, size_t j) const {
        if (!timed || !created[i]) return std::nullopt;
        double d = std::fabs(*created[i] - starts[j]);
        if (!std::isfinite(d)) return std::nullopt;
        return d;
    }
};

// Fills the table cell by cell, each cell the cheaper of skipping (from above or from the left, above
// on a tie) and pairing; ties go to a pairing first, then to skipping the file. The sums are formed
// exactly as the cells themselves were, so equal paths compare equal. Two rows of costs suffice.
void fillInFull(const Inputs& in, Steps& steps) {
    const size_t n = in.files.size();
    const size_t m = in.logged.size();
    std::vector<Cost> above(m + 1);
    std::vector<Cost> row(m + 1);
    for (size_t j = 1; j <= m; ++j) above[j] = {kSkip * static_cast<double>(j), 0, 0};
    for (size_t i = 1; i <= n; ++i) {
        Steps::RowWriter out = steps.row(i);
        row[0] = {kSkip * static_cast<double>(i), 0, 0};
        for (size_t j = 1; j <= m; ++j) {
            const double d = std::fabs(in.files[i - 1] - in.logged[j - 1]);
            const Cost skip = std::min(above[j], row[j - 1]) + kSkipCost;
            Cost best = skip;
            bool backByPair = false;
            if (d <= in.tolerances[j - 1]) {
                Cost pairing = above[j - 1] + Cost{d, 0, 0};
                if (auto apart = in.apart(i - 1, j - 1)) pairing = pairing + Cost{0, 1, *apart};
                if (pairing < skip) best = pairing;
                backByPair = pairing == best;
            }
            row[j] = best;
            out.add(backByPair                     ? Step::pair
                    : best == above[j] + kSkipCost ? Step::skipFile
                                                   : Step::skipRecording);
        }
        out.flush();
        std::swap(above, row);
    }
}

// One row of the table compared by mismatch alone, cell after cell from (i, 1), which decides a cell
// wherever the tie-breaks of equal candidates are equal. Instead of its tie-break each cell carries
// its origin: the cell of the last pair on its path that a creation time spoke for (0 for none), so
// that candidates of one origin break ties alike. Where two candidates of equal mismatch have
// different origins the tie-breaks would have to be weighed, and the row is left undecided for the
// full fill. Without any creation time (kDated false) every tie-break is equal and origins are left
// out. The cheaper skip is taken as min(left + 4, above + 4), which is min(left, above) + 4 to the
// last bit since rounding is monotonic. bench_syncmap's BM_Align at 2000 took 1.6 to 2.4 times as
// long filling in full, and BM_Plan at 2000 1.2 to 1.6 times. Equal skips are rare (under 1.5% of
// the cells in bench_syncmap's BM_Plan), so their origins are compared only then: BM_Plan at 2000
// took 1.1 times as long comparing them in every cell.
template <bool kDated>
class RowByMismatch {
public:
    RowByMismatch(const Inputs& in, size_t i, Steps& steps, const double* aboveMismatch, const uint64_t* aboveOrigin,
                  double* rowMismatch, uint64_t* rowOrigin)
        : in_(in), i_(i), m_(in.logged.size()), file_(in.files[i - 1]), out_(steps.row(i)),
          aboveMismatch_(aboveMismatch), aboveOrigin_(aboveOrigin), rowMismatch_(rowMismatch), rowOrigin_(rowOrigin) {
        left_ = rowMismatch_[0] = kSkip * static_cast<double>(i);
        if constexpr (kDated) rowOrigin_[0] = 0;
    }

    // Cell (i, j); the row above must hold j - 1 and j, this row j - 1.
    [[gnu::always_inline]] void cell(size_t j) {
        const double up = aboveMismatch_[j];
        const double leftSkip = left_ + kSkip;
        const double upSkip = up + kSkip;
        const double skip = std::min(leftSkip, upSkip);
        // The recording is skipped only where the left stays cheaper after the skip; on a tie the file.
        const bool skipsRecording = leftSkip < upSkip;
        uint64_t origin = 0;
        if constexpr (kDated) {
            const uint64_t upOrigin = aboveOrigin_[j];
            origin = skipsRecording ? leftOrigin_ : upOrigin;
            if (leftSkip == upSkip) [[unlikely]] undecided_ |= leftOrigin_ != upOrigin;
        }
        double best = skip;
        bool pairs = false;

        const double d = std::fabs(file_ - in_.logged[j - 1]);
        if (d <= in_.tolerances[j - 1]) [[unlikely]] {
            const double pairing = aboveMismatch_[j - 1] + d;
            uint64_t pairOrigin = 0;
            if constexpr (kDated) {
                pairOrigin = in_.apart(i_ - 1, j - 1) ? (i_ - 1) * m_ + j : aboveOrigin_[j - 1];
                undecided_ |= pairing == skip && pairOrigin != origin;
            }
            if (pairing <= skip) {
                best = pairing;
                origin = pairOrigin;
                pairs = true;
            }
        }
        rowMismatch_[j] = left_ = best;
        if constexpr (kDated) rowOrigin_[j] = leftOrigin_ = origin;
        out_.add(pairs, skipsRecording);
    }

    // After the row's last cell; false where the full fill must decide.
    bool finish() {
        out_.flush();
        return !undecided_;
    }

private:
    const Inputs& in_;
    size_t i_;
    size_t m_;
    double file_;
    Steps::RowWriter out_;
    const double* aboveMismatch_;
    const uint64_t* aboveOrigin_;
    double* rowMismatch_;
    uint64_t* rowOrigin_;
    double left_ = 0;
    uint64_t leftOrigin_ = 0;
    bool undecided_ = false;
};

// The table by mismatch alone. Without origins it goes two rows at a time, the lower one a cell
// behind: each cell waits on the one to its left, and two rows give the processor two such chains to
// run side by side; bench_syncmap's BM_Align at 250 took 1.2 times as long a row at a time. With
// origins two rows' state no longer fits the registers and BM_Plan at 2000 took 1.07 times as long,
// so that table goes a row at a time.
template <bool kDated>
bool fillByMismatch(const Inputs& in, Steps& steps) {
    const size_t n = in.files.size();
    const size_t m = in.logged.size();
    // Three rows of costs in turn: the one above a pair of rows, then the pair's.
    std::vector<double> mismatch[3] = {std::vector<double>(m + 1), std::vector<double>(m + 1),
                                       std::vector<double>(m + 1)};
    const size_t originWidth = kDated ? m + 1 : 1;
    std::vector<uint64_t> origin[3] = {std::vector<uint64_t>(originWidth), std::vector<uint64_t>(originWidth),
                                       std::vector<uint64_t>(originWidth)};
    for (size_t j = 1; j <= m; ++j) mismatch[0][j] = kSkip * static_cast<double>(j);
    size_t above = 0;
    size_t i = 1;
    for (; !kDated && i + 1 <= n; i += 2) {
        const size_t mid = (above + 1) % 3, below = (above + 2) % 3;
        RowByMismatch<kDated> upper(in, i, steps, mismatch[above].data(), origin[above].data(), mismatch[mid].data(),
                                    origin[mid].data());
        RowByMismatch<kDated> lower(in, i + 1, steps, mismatch[mid].data(), origin[mid].data(), mismatch[below].data(),
                                    origin[below].data());
        upper.cell(1);
        for (size_t j = 2; j <= m; ++j) {
            upper.cell(j);
            lower.cell(j - 1);
        }
        lower.cell(m);
        if (!upper.finish() || !lower.finish()) return false;
        above = below;
    }
    for (; i <= n; ++i) {
        const size_t mid = (above + 1) % 3;
        RowByMismatch<kDated> row(in, i, steps, mismatch[above].data(), origin[above].data(), mismatch[mid].data(),
                                   origin[mid].data());
        for (size_t j = 1; j <= m; ++j) row.cell(j);
        if (!row.finish()) return false;
        above = mid;
    }
    return true;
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

    Inputs in{files, logged, created, starts, created.size() == n && starts.size() == m, {}};
    in.tolerances.reserve(m);
    for (double recording : logged) in.tolerances.push_back(tolerance(recording));

    // Each cell keeps the step the back-trace takes from it, decided as the cell is filled.
    Steps steps(n, m);
    const bool dated = in.timed && std::any_of(created.begin(), created.end(), [](auto& t) { return t.has_value(); });
    if (!(dated ? fillByMismatch<true>(in, steps) : fillByMismatch<false>(in, steps))) fillInFull(in, steps);

    size_t i = n;
    size_t j = m;
    while (i >= 1 && j >= 1) {
        switch (steps.at(i, j)) {
            case Step::pair:
                pairs.emplace_back(i - 1, j - 1);
                --i;
                --j;
                break;
            case Step::skipFile: --i; break;
            default: --j; break;
        }
    }
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace tallyhive::SyncMap
