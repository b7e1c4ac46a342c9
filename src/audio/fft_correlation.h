#pragma once

#include <span>
#include <vector>

namespace tallyhive::Audio {

// Every lag of the cross-correlation of `x` against `y`: entry j holds the sum over i of
// x[i] · y[i + k] for k = j − (x.size() − 1), so k runs from −(x.size() − 1) to y.size() − 1. Found
// by FFT (FFTW), so its cost grows as (n + m) log(n + m). Empty when either input is. Safe to call
// from several threads at once.
std::vector<double> crossCorrelation(std::span<const float> x, std::span<const float> y);

}  // namespace tallyhive::Audio
