#include "audio/sound_match.h"

#include "audio/fft_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <span>

namespace tallyhive::Audio {
namespace {

constexpr double kStep = 1.0 / SoundSignature::envelopeRate;
constexpr double kLeastOverlap = 10.0;
constexpr double kShortestOverlap = 2.0;
constexpr double kPeakSeparation = 0.5;
constexpr double kPiece = 2.0;
constexpr int kMostPieces = 32;
constexpr double kPieceSearch = 0.5;
// A piece counts when it correlates at least this well, and at least half as well as the best.
constexpr double kLeastPieceCorrelation = 0.1;
// Pieces that move less than this are the noise of the estimate, not two clocks.
constexpr double kLeastDrift = 0.002;

// Onsets spread over this many steps either side, so that two clocks that drift apart by a few
// hundredths of a second over a long overlap still line up their onsets.
constexpr int kSpread = 3;

std::vector<float> spread(std::span<const float> values) {
    std::vector<float> out(values.size(), 0.0f);
    const auto n = static_cast<int64_t>(values.size());
    for (int64_t i = 0; i < n; ++i) {
        if (values[static_cast<size_t>(i)] == 0) continue;
        for (int64_t d = -kSpread; d <= kSpread; ++d)
            if (i + d >= 0 && i + d < n)
                out[static_cast<size_t>(i + d)] += values[static_cast<size_t>(i)] * float(kSpread + 1 - std::llabs(d));
    }
    return out;
}

std::vector<float> centred(std::span<const float> values) {
    std::vector<float> out(values.begin(), values.end());
    if (out.empty()) return out;
    const double mean = std::accumulate(out.begin(), out.end(), 0.0) / static_cast<double>(out.size());
    for (float& v : out) v = static_cast<float>(v - mean);
    return out;
}

// Sums of squares of the first i values, for the energy of any stretch in one subtraction.
std::vector<double> squareSums(const std::vector<float>& values) {
    std::vector<double> sums(values.size() + 1, 0.0);
    for (size_t i = 0; i < values.size(); ++i) sums[i + 1] = sums[i] + double(values[i]) * values[i];
    return sums;
}

double energy(const std::vector<double>& sums, int64_t from, int64_t to) {
    return sums[static_cast<size_t>(to)] - sums[static_cast<size_t>(from)];
}

// The vertex of the parabola through three neighbouring values, as a shift from the middle one.
double parabolicShift(double before, double at, double after) {
    const double denominator = before - 2 * at + after;
    if (denominator >= 0) return 0;
    return std::clamp(0.5 * (before - after) / denominator, -0.5, 0.5);
}

}  // namespace

std::vector<OnsetPeak> onsetPeaks(const SoundSignature& clip, const SoundSignature& reference, OffsetRange range,
                                  size_t count) {
    if (clip.flat() || reference.flat() || count == 0) return {};
    const std::vector<float> x = centred(spread(clip.onsets));
    const std::vector<float> y = centred(spread(reference.onsets));
    const auto n = static_cast<int64_t>(x.size());
    const auto m = static_cast<int64_t>(y.size());
    const std::vector<double> sx = squareSums(x);
    const std::vector<double> sy = squareSums(y);
    const std::vector<double> c = crossCorrelation(x, y);

    const double shorter = static_cast<double>(std::min(n, m)) * kStep;
    const double least = std::max(kShortestOverlap, std::min(kLeastOverlap, shorter));
    const auto leastSteps = static_cast<int64_t>(std::ceil(least / kStep - 1e-9));

    // Correlation at each lag k (clip step i against reference step i + k), or none.
    struct Candidate {
        int64_t lag;
        double r;
        int64_t overlap;
    };
    std::vector<Candidate> candidates;
    const auto lo = std::max<int64_t>(-(n - 1), static_cast<int64_t>(std::ceil(range.lo / kStep - 1e-9)));
    const auto hi = std::min<int64_t>(m - 1, static_cast<int64_t>(std::floor(range.hi / kStep + 1e-9)));
    std::vector<double> r(c.size(), 0.0);
    for (int64_t k = lo; k <= hi; ++k) {
        const int64_t from = std::max<int64_t>(0, -k);
        const int64_t to = std::min(n, m - k);
        if (to - from < leastSteps) continue;
        const double ex = energy(sx, from, to);
        const double ey = energy(sy, from + k, to + k);
        if (ex <= 0 || ey <= 0) continue;
        const double value = c[static_cast<size_t>(k + n - 1)] / std::sqrt(ex * ey);
        r[static_cast<size_t>(k + n - 1)] = value;
        candidates.push_back({k, value, to - from});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.r > b.r; });

    std::vector<OnsetPeak> peaks;
    const auto separation = static_cast<int64_t>(kPeakSeparation / kStep);
    for (const Candidate& candidate : candidates) {
        if (peaks.size() == count) break;
        const bool near = std::any_of(peaks.begin(), peaks.end(), [&](const OnsetPeak& p) {
            return std::llabs(std::llround(p.offset / kStep) - candidate.lag) < separation;
        });
        if (near) continue;
        // A lag beside a better one belongs to that one's peak, not a peak of its own.
        const auto j = static_cast<size_t>(candidate.lag + n - 1);
        const double before = candidate.lag > lo ? r[j - 1] : -1.0;
        const double after = candidate.lag < hi ? r[j + 1] : -1.0;
        if (before > candidate.r || after > candidate.r) continue;
        const double shift = before > -1.0 && after > -1.0 ? parabolicShift(before, candidate.r, after) : 0.0;
        peaks.push_back({(static_cast<double>(candidate.lag) + shift) * kStep, candidate.r,
                         static_cast<double>(candidate.overlap) * kStep});
    }
    return peaks;
}

std::optional<RefinedOffset> refine(const SoundSignature& clip, const SoundSignature& reference, const OnsetPeak& peak) {
    constexpr double rate = SoundSignature::sampleRate;
    const auto n = static_cast<int64_t>(clip.samples.size());
    const auto m = static_cast<int64_t>(reference.samples.size());
    const auto lag = static_cast<int64_t>(std::llround(peak.offset * rate));
    const auto search = static_cast<int64_t>(kPieceSearch * rate);
    // The overlap in the clip's samples, at the peak's lag.
    const int64_t from = std::max<int64_t>(0, -lag);
    const int64_t to = std::min(n, m - lag);
    if (to - from < SoundSignature::samplesPerStep) return std::nullopt;

    const int64_t length = std::min<int64_t>(to - from, static_cast<int64_t>(kPiece * rate));
    const int64_t pieces = std::clamp<int64_t>((to - from) / length, 1, kMostPieces);
    struct Piece {
        double at;      // seconds into the clip, the piece's middle
        double offset;  // seconds
        double r;
    };
    std::vector<Piece> found;
    std::vector<float> x(static_cast<size_t>(length));
    for (int64_t p = 0; p < pieces; ++p) {
        const int64_t start = pieces == 1 ? from : from + p * (to - from - length) / (pieces - 1);
        for (int64_t i = 0; i < length; ++i) x[static_cast<size_t>(i)] = clip.samples[static_cast<size_t>(start + i)];
        x = centred(x);
        const int64_t yFrom = std::max<int64_t>(0, start + lag - search);
        const int64_t yTo = std::min(m, start + lag + length + search);
        if (yTo - yFrom < length) continue;
        std::vector<float> y(static_cast<size_t>(yTo - yFrom));
        for (int64_t i = yFrom; i < yTo; ++i) y[static_cast<size_t>(i - yFrom)] = reference.samples[static_cast<size_t>(i)];
        y = centred(y);
        const std::vector<double> sy = squareSums(y);
        const double ex = squareSums(x).back();
        if (ex <= 0) continue;
        const std::vector<double> c = crossCorrelation(x, y);
        // Only shifts where the whole piece lies within the reference's stretch.
        const int64_t shifts = static_cast<int64_t>(y.size()) - length + 1;
        std::vector<double> r(static_cast<size_t>(shifts), 0.0);
        for (int64_t k = 0; k < shifts; ++k) {
            const double ey = energy(sy, k, k + length);
            if (ey > 0) r[static_cast<size_t>(k)] = c[static_cast<size_t>(k + length - 1)] / std::sqrt(ex * ey);
        }
        const auto best = static_cast<int64_t>(std::max_element(r.begin(), r.end()) - r.begin());
        const double shift = best > 0 && best + 1 < shifts
                                 ? parabolicShift(r[static_cast<size_t>(best - 1)], r[static_cast<size_t>(best)],
                                                  r[static_cast<size_t>(best + 1)])
                                 : 0.0;
        const double samplesLag = static_cast<double>(yFrom + best - start) + shift;
        found.push_back({(static_cast<double>(start) + static_cast<double>(length) / 2) / rate, samplesLag / rate,
                         r[static_cast<size_t>(best)]});
    }
    if (found.empty()) return std::nullopt;

    const double bestR = std::max_element(found.begin(), found.end(), [](auto& a, auto& b) { return a.r < b.r; })->r;
    std::vector<Piece> good;
    for (const Piece& piece : found)
        if (piece.r >= kLeastPieceCorrelation && piece.r >= bestR / 2) good.push_back(piece);
    if (good.empty()) return std::nullopt;

    RefinedOffset result;
    result.correlation = bestR;
    result.pieces = static_cast<int>(good.size());
    std::vector<double> offsets;
    for (const Piece& piece : good) offsets.push_back(piece.offset);
    std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2), offsets.end());
    result.offset = offsets[offsets.size() / 2];
    if (good.size() >= 3) {
        // A straight line through the pieces' offsets: its slope is the clocks' difference in speed.
        double mt = 0, mo = 0;
        for (const Piece& piece : good) {
            mt += piece.at;
            mo += piece.offset;
        }
        mt /= static_cast<double>(good.size());
        mo /= static_cast<double>(good.size());
        double stt = 0, sto = 0;
        for (const Piece& piece : good) {
            stt += (piece.at - mt) * (piece.at - mt);
            sto += (piece.at - mt) * (piece.offset - mo);
        }
        if (stt > 0) {
            const double slope = sto / stt;
            const double span = static_cast<double>(to - from) / rate;
            const double drift = slope * span;
            // When the clocks drift, the clip's first sample is where the line starts.
            if (std::fabs(drift) > kLeastDrift) {
                result.drift = drift;
                result.driftSpan = span;
                result.offset = mo - slope * mt;
            }
        }
    }
    return result;
}

}  // namespace tallyhive::Audio
