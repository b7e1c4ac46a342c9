#include "audio/sound_match.h"

#include "audio/fft_correlation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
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

// Overlaps longer than this are followed for drift. Over less, even clocks 250 millionths apart
// move the offset by less than the onsets' spread, so the peak alone says it all.
constexpr double kLongOverlap = 120.0;
// The peaks of long overlaps that are followed, and the best lags they are picked from.
constexpr size_t kFollowed = 4;
constexpr std::ptrdiff_t kLongCandidates = 4096;
// Following goes in pieces this long (steps): at 200 millionths a piece drifts 5 ms, well inside the
// spread, and its own correlation is still well clear of chance.
constexpr int64_t kFollowPiece = 25 * SoundSignature::envelopeRate;
// Where along the overlap the peak's own offset holds is searched this many steps either side of it;
// each next piece, this many either side of where the pieces so far put it.
constexpr int64_t kAnchorSearch = 3;
constexpr int64_t kFollowSearch = 6;
// The pieces nearest a new one that predict its offset, so that the line may bend a little as a
// clock warms up.
constexpr size_t kPredictFrom = 8;
// A followed piece counts when its onsets correlate this well: pieces of different sounds reach
// about half of it by chance.
constexpr double kLeastFollowedPiece = 0.25;
// Pieces further than this from the line through the others (steps) are dropped from it, and a line
// needs this many pieces on it.
constexpr double kOffLine = 1.5;
constexpr size_t kLeastOnLine = 3;
// No two clocks that place anything run further apart than this (a fraction of one's speed).
constexpr double kMostDrift = 0.005;
// A refined piece further than this from a followed peak's line found something else (seconds).
constexpr double kOffFollowedLine = 0.02;
// A refined piece of a followed peak further than this from the line through the others (seconds).
constexpr double kOffRefinedLine = 0.001;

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

double dot(const float* a, const float* b, int64_t n) {
    // Four sums, so that the compiler may keep them in one vector register.
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const int64_t whole = n - n % 4;
    int64_t i = 0;
    for (; i < whole; i += 4) {
        s0 += double(a[i]) * b[i];
        s1 += double(a[i + 1]) * b[i + 1];
        s2 += double(a[i + 2]) * b[i + 2];
        s3 += double(a[i + 3]) * b[i + 3];
    }
    for (; i < n; ++i) s0 += double(a[i]) * b[i];
    return (s0 + s1) + (s2 + s3);
}

// The spread, centred onset envelopes of a clip (x) and a reference (y), and y's running sums and
// sums of squares.
struct Envelopes {
    const std::vector<float>& x;
    const std::vector<float>& y;
    const std::vector<double>& sy;
    std::vector<double> y1;
};

std::vector<double> runningSums(const std::vector<float>& values) {
    std::vector<double> sums(values.size() + 1, 0.0);
    for (size_t i = 0; i < values.size(); ++i) sums[i + 1] = sums[i] + values[i];
    return sums;
}

// A piece of the clip's envelope with its own sums: pieces are correlated about their own means,
// since a stretch of room tone sits below the recording's mean and would otherwise match itself at
// every lag.
struct ClipPiece {
    int64_t start = 0;
    double sum = 0;
    double variance = 0;  // sum of squares about the mean
};

// Where one piece of the clip lies in the reference, on the envelopes.
struct PieceLag {
    double at;   // clip step of the piece's middle
    double lag;  // steps, to a fraction of one
    double r;
};

// A straight line through pieces' lags: lag = a + b × clip step.
struct Line {
    double a = 0;
    double b = 0;
    double at(double step) const { return a + b * step; }
};

// The best lag of the clip's piece from `start` within `half` steps of `centre`; absent when the best
// lies at the window's edge (the peak is beyond it) or the piece leaves the reference.
std::optional<PieceLag> pieceLag(const Envelopes& e, const ClipPiece& piece, double centre, int64_t half) {
    const auto m = static_cast<int64_t>(e.y.size());
    const int64_t start = piece.start;
    const int64_t middle = std::llround(centre);
    constexpr auto length = static_cast<double>(kFollowPiece);
    std::vector<double> r(static_cast<size_t>(2 * half + 1), -2.0);
    for (int64_t d = -half; d <= half; ++d) {
        const int64_t from = start + middle + d;
        if (from < 0 || from + kFollowPiece > m) continue;
        const double sum = energy(e.y1, from, from + kFollowPiece);
        const double variance = energy(e.sy, from, from + kFollowPiece) - sum * sum / length;
        if (variance <= 0) continue;
        const double covariance =
            dot(&e.x[static_cast<size_t>(start)], &e.y[static_cast<size_t>(from)], kFollowPiece) -
            piece.sum * sum / length;
        r[static_cast<size_t>(d + half)] = covariance / std::sqrt(piece.variance * variance);
    }
    const auto best = static_cast<size_t>(std::max_element(r.begin(), r.end()) - r.begin());
    if (best == 0 || best + 1 == r.size() || r[best - 1] < -1 || r[best + 1] < -1) return std::nullopt;
    const double shift = parabolicShift(r[best - 1], r[best], r[best + 1]);
    return PieceLag{static_cast<double>(start) + static_cast<double>(kFollowPiece) / 2,
                    static_cast<double>(middle - half + static_cast<int64_t>(best)) + shift, r[best]};
}

std::optional<Line> lineThrough(std::span<const PieceLag> pieces) {
    if (pieces.size() < 2) return std::nullopt;
    double mt = 0, ml = 0;
    for (const PieceLag& p : pieces) {
        mt += p.at;
        ml += p.lag;
    }
    mt /= static_cast<double>(pieces.size());
    ml /= static_cast<double>(pieces.size());
    double stt = 0, stl = 0;
    for (const PieceLag& p : pieces) {
        stt += (p.at - mt) * (p.at - mt);
        stl += (p.at - mt) * (p.lag - ml);
    }
    if (stt <= 0) return std::nullopt;
    const double b = stl / stt;
    return Line{ml - b * mt, b};
}

// The line the offset takes along the overlap, followed piece by piece outward from the piece where
// `seedLag` holds; absent when too few pieces agree on one.
std::optional<Line> followedLine(const Envelopes& e, double seedLag) {
    const auto pieces = static_cast<int64_t>(e.x.size()) / kFollowPiece;
    if (pieces < static_cast<int64_t>(kLeastOnLine)) return std::nullopt;
    std::vector<ClipPiece> clipPieces(static_cast<size_t>(pieces));
    for (int64_t j = 0; j < pieces; ++j) {
        ClipPiece& piece = clipPieces[static_cast<size_t>(j)];
        piece.start = j * kFollowPiece;
        const float* x = &e.x[static_cast<size_t>(piece.start)];
        for (int64_t i = 0; i < kFollowPiece; ++i) piece.sum += x[i];
        piece.variance = dot(x, x, kFollowPiece) - piece.sum * piece.sum / static_cast<double>(kFollowPiece);
    }
    auto lagOf = [&](int64_t j, double centre, int64_t half) -> std::optional<PieceLag> {
        const ClipPiece& piece = clipPieces[static_cast<size_t>(j)];
        if (piece.variance <= 0) return std::nullopt;
        auto found = pieceLag(e, piece, centre, half);
        if (!found || found->r < kLeastFollowedPiece) return std::nullopt;
        return found;
    };

    int64_t anchor = -1;
    PieceLag anchorLag{};
    for (int64_t j = 0; j < pieces; ++j)
        if (auto found = lagOf(j, seedLag, kAnchorSearch); found && (anchor < 0 || found->r > anchorLag.r)) {
            anchor = j;
            anchorLag = *found;
        }
    if (anchor < 0) return std::nullopt;

    // Sorted by place along the clip; each new piece is searched where its nearest neighbours put it.
    std::vector<PieceLag> found{anchorLag};
    auto predicted = [&](double at, bool after) {
        const size_t k = std::min(kPredictFrom, found.size());
        const std::span<const PieceLag> near =
            after ? std::span<const PieceLag>(found).last(k) : std::span<const PieceLag>(found).first(k);
        const std::optional<Line> line = lineThrough(near);
        return line ? line->at(at) : near.front().lag;
    };
    const double middle = static_cast<double>(kFollowPiece) / 2;
    for (int64_t j = anchor + 1; j < pieces; ++j)
        if (auto next =
                lagOf(j, predicted(static_cast<double>(j * kFollowPiece) + middle, true), kFollowSearch))
            found.push_back(*next);
    for (int64_t j = anchor - 1; j >= 0; --j)
        if (auto next =
                lagOf(j, predicted(static_cast<double>(j * kFollowPiece) + middle, false), kFollowSearch))
            found.insert(found.begin(), *next);

    // Pieces that followed something else leave the line one by one, the furthest first.
    for (;;) {
        const std::optional<Line> line = lineThrough(found);
        if (!line || found.size() < kLeastOnLine) return std::nullopt;
        auto worst = std::max_element(found.begin(), found.end(), [&](const PieceLag& p, const PieceLag& q) {
            return std::fabs(p.lag - line->at(p.at)) < std::fabs(q.lag - line->at(q.at));
        });
        if (std::fabs(worst->lag - line->at(worst->at)) <= kOffLine)
            return std::fabs(line->b) <= kMostDrift ? line : std::nullopt;
        found.erase(worst);
    }
}

// The correlation of the clip's envelope with the reference's read along `line`, and over how many
// steps the line keeps the clip within the reference.
struct LineScore {
    double r = 0;
    int64_t overlap = 0;
};

LineScore scoreAlong(const Envelopes& e, const Line& line) {
    const auto n = static_cast<int64_t>(e.x.size());
    const auto m = static_cast<int64_t>(e.y.size());
    double xx = 0, yy = 0, xy = 0, sx = 0, sy = 0;
    int64_t overlap = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double at = static_cast<double>(i) + line.at(static_cast<double>(i));
        if (at < 0 || at > static_cast<double>(m - 1)) continue;
        const auto j = static_cast<size_t>(at);
        const double f = at - static_cast<double>(j);
        const double y = j + 1 < e.y.size() ? e.y[j] + f * (e.y[j + 1] - e.y[j]) : e.y[j];
        const double x = e.x[static_cast<size_t>(i)];
        xx += x * x;
        yy += y * y;
        xy += x * y;
        sx += x;
        sy += y;
        ++overlap;
    }
    if (overlap == 0) return {};
    const auto count = static_cast<double>(overlap);
    const double vx = xx - sx * sx / count, vy = yy - sy * sy / count;
    if (vx <= 0 || vy <= 0) return {0, overlap};
    return {(xy - sx * sy / count) / std::sqrt(vx * vy), overlap};
}

// Whether `peak` is a place `better` already stands for: near its offset or, for a followed peak,
// anywhere along its line over the overlap.
bool samePlace(const OnsetPeak& better, const OnsetPeak& peak, double clipSeconds) {
    auto onLine = [&](const OnsetPeak& line, double offset) {
        const double first = line.offset, last = line.offset + line.slope * clipSeconds;
        return offset >= std::min(first, last) - kPeakSeparation &&
               offset <= std::max(first, last) + kPeakSeparation;
    };
    if (better.followed == peak.followed) return std::fabs(better.offset - peak.offset) < kPeakSeparation;
    return better.followed ? onLine(better, peak.offset) : onLine(peak, better.offset);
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

    // The best distinct peaks of the candidates from `first` to `last`, best first: at most `limit`.
    const auto separation = static_cast<int64_t>(kPeakSeparation / kStep);
    auto pick = [&](size_t limit, auto first, auto last) {
        std::vector<OnsetPeak> picked;
        for (auto it = first; it != last; ++it) {
            const Candidate& candidate = *it;
            if (picked.size() == limit) break;
            const bool near = std::any_of(picked.begin(), picked.end(), [&](const OnsetPeak& p) {
                return std::llabs(std::llround(p.offset / kStep) - candidate.lag) < separation;
            });
            if (near) continue;
            // A lag beside a better one belongs to that one's peak, not a peak of its own.
            const auto j = static_cast<size_t>(candidate.lag + n - 1);
            const double before = candidate.lag > lo ? r[j - 1] : -1.0;
            const double after = candidate.lag < hi ? r[j + 1] : -1.0;
            if (before > candidate.r || after > candidate.r) continue;
            const double shift =
                before > -1.0 && after > -1.0 ? parabolicShift(before, candidate.r, after) : 0.0;
            picked.push_back({(static_cast<double>(candidate.lag) + shift) * kStep, candidate.r,
                              static_cast<double>(candidate.overlap) * kStep});
        }
        return picked;
    };
    std::vector<OnsetPeak> peaks = pick(count, candidates.begin(), candidates.end());
    // Drift spreads a long overlap's peak over many lags, each of them lower than chance takes a
    // shorter overlap: the peaks of long overlaps are looked for on their own, by how far they stand
    // above chance over their overlap (which falls with its square root).
    const auto longSteps = static_cast<int64_t>(std::ceil(kLongOverlap / kStep));
    const auto longEnd = std::partition(candidates.begin(), candidates.end(),
                                        [&](const Candidate& one) { return one.overlap >= longSteps; });
    if (longEnd == candidates.begin()) return peaks;
    const auto ranked = std::min<std::ptrdiff_t>(longEnd - candidates.begin(), kLongCandidates);
    std::partial_sort(candidates.begin(), candidates.begin() + ranked, longEnd,
                      [](const Candidate& a, const Candidate& b) {
                          return a.r * std::sqrt(static_cast<double>(a.overlap)) >
                                 b.r * std::sqrt(static_cast<double>(b.overlap));
                      });
    const std::vector<OnsetPeak> longPeaks = pick(kFollowed, candidates.begin(), candidates.begin() + ranked);
    for (const OnsetPeak& peak : longPeaks)
        if (std::find(peaks.begin(), peaks.end(), peak) == peaks.end()) peaks.push_back(peak);

    const Envelopes envelopes{x, y, sy, runningSums(y)};
    for (OnsetPeak& peak : peaks) {
        if (peak.overlap < kLongOverlap) continue;
        const std::optional<Line> line = followedLine(envelopes, peak.offset / kStep);
        if (!line) continue;
        const LineScore score = scoreAlong(envelopes, *line);
        // A line that explains the sound less well than the peak's own offset followed something else.
        const double offset = line->a * kStep;
        if (score.r < peak.correlation || offset < range.lo || offset > range.hi) continue;
        peak = {offset, score.r, static_cast<double>(score.overlap) * kStep, line->b, true};
    }
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const OnsetPeak& a, const OnsetPeak& b) { return a.correlation > b.correlation; });
    std::vector<OnsetPeak> distinct;
    for (const OnsetPeak& peak : peaks) {
        if (distinct.size() == count) break;
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](const OnsetPeak& better) { return samePlace(better, peak, clip.seconds()); }))
            distinct.push_back(peak);
    }
    return distinct;
}

std::optional<RefinedOffset> refine(const SoundSignature& clip, const SoundSignature& reference, const OnsetPeak& peak) {
    constexpr double rate = SoundSignature::sampleRate;
    const auto n = static_cast<int64_t>(clip.samples.size());
    const auto m = static_cast<int64_t>(reference.samples.size());
    const auto lag = static_cast<int64_t>(std::llround(peak.offset * rate));
    const auto search = static_cast<int64_t>(kPieceSearch * rate);
    // The overlap in the clip's samples, at the peak's lag or along its line.
    int64_t from = std::max<int64_t>(0, -lag);
    int64_t to = std::min(n, m - lag);
    if (peak.followed) {
        const double stretch = 1 + peak.slope;
        if (stretch <= 0) return std::nullopt;
        from = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(static_cast<double>(-lag) / stretch)));
        to = std::min<int64_t>(n, static_cast<int64_t>(std::floor(static_cast<double>(m - lag) / stretch)));
    }
    // Where in the reference the clip's sample `i` was heard, by the peak.
    auto lagAt = [&](int64_t i) {
        return peak.followed ? static_cast<int64_t>(std::llround(static_cast<double>(lag) +
                                                                 peak.slope * static_cast<double>(i)))
                             : lag;
    };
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
        const int64_t pieceLag = lagAt(start);
        const int64_t yFrom = std::max<int64_t>(0, start + pieceLag - search);
        const int64_t yTo = std::min(m, start + pieceLag + length + search);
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
        if (piece.r >= kLeastPieceCorrelation && piece.r >= bestR / 2 &&
            (!peak.followed ||
             std::fabs(piece.offset - (peak.offset + peak.slope * piece.at)) <= kOffFollowedLine))
            good.push_back(piece);
    if (good.empty()) return std::nullopt;

    RefinedOffset result;
    result.correlation = bestR;
    result.pieces = static_cast<int>(good.size());
    std::vector<double> offsets;
    for (const Piece& piece : good) offsets.push_back(piece.offset);
    std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2), offsets.end());
    result.offset = offsets[offsets.size() / 2];
    if (peak.followed) {
        // Speech correlates at its pitch period too: a piece caught by such a side lobe leaves the
        // line before it bends it, the furthest first.
        while (good.size() > kLeastOnLine) {
            std::vector<PieceLag> points;
            for (const Piece& piece : good) points.push_back({piece.at, piece.offset, piece.r});
            const std::optional<Line> line = lineThrough(points);
            if (!line) break;
            auto off = [&](const Piece& piece) { return std::fabs(piece.offset - line->at(piece.at)); };
            auto worst = std::max_element(good.begin(), good.end(),
                                          [&](const Piece& a, const Piece& b) { return off(a) < off(b); });
            if (off(*worst) <= kOffRefinedLine) break;
            good.erase(worst);
        }
        result.pieces = static_cast<int>(good.size());
    }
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
