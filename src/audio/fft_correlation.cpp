/*
 * Correlates two signals by multiplying their spectra, which replaces a sum per lag with three
 * transforms. One signal is reversed, both are zero-padded to a common length, and the inverse
 * transform of the product holds every lag in order. Buffers and plans belong to each call; the
 * planner lock is the only state that calls share.
 */
#include "audio/fft_correlation.h"

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>

namespace tallyhive::Audio {
namespace {

// FFTW's planner is not reentrant; executing a plan on fresh arrays is.
std::mutex& plannerLock() {
    static std::mutex lock;
    return lock;
}

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <class T>
FftwBuffer<T> allocate(size_t count) {
    return FftwBuffer<T>(static_cast<T*>(fftw_malloc(sizeof(T) * count)));
}

// The smallest size at least `n` whose only prime factors are 2, 3 and 5: FFTW is fastest there.
size_t transformSize(size_t n) {
    // For 7 the loop rejects 7, whose remainder stays 7, and returns 8, which divides down to 1.
    for (size_t size = std::max<size_t>(n, 2);; ++size) {
        size_t rest = size;
        for (size_t p : {2u, 3u, 5u})
            while (rest % p == 0) rest /= p;
        if (rest == 1) return size;
    }
}

class Plans {
public:
    Plans(size_t size, double* real, fftw_complex* spectrum) {
        std::lock_guard lock(plannerLock());
        const int n = static_cast<int>(size);
        forward_ = fftw_plan_dft_r2c_1d(n, real, spectrum, FFTW_ESTIMATE);
        inverse_ = fftw_plan_dft_c2r_1d(n, spectrum, real, FFTW_ESTIMATE);
    }
    ~Plans() {
        std::lock_guard lock(plannerLock());
        fftw_destroy_plan(forward_);
        fftw_destroy_plan(inverse_);
    }
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;

    // Running a plan on arrays other than those it was made with needs the same alignment, which
    // fftw_malloc gives each buffer.
    void forward(double* real, fftw_complex* spectrum) const { fftw_execute_dft_r2c(forward_, real, spectrum); }
    void inverse(fftw_complex* spectrum, double* real) const { fftw_execute_dft_c2r(inverse_, spectrum, real); }

private:
    fftw_plan forward_{};
    fftw_plan inverse_{};
};

}  // namespace

std::vector<double> crossCorrelation(std::span<const float> x, std::span<const float> y) {
    if (x.empty() || y.empty()) return {};
    const size_t n = x.size();
    const size_t m = y.size();
    // A transform shorter than n + m - 1 would wrap the last lags onto the first.
    const size_t size = transformSize(n + m - 1);
    // Real input has a conjugate-symmetric spectrum, so FFTW stores just this half.
    const size_t bins = size / 2 + 1;

    auto real = allocate<double>(size);
    auto a = allocate<fftw_complex>(bins);
    auto b = allocate<fftw_complex>(bins);
    Plans plans(size, real.get(), a.get());

    // x reversed, so that the product of the spectra is the correlation rather than the convolution.
    std::fill(real.get(), real.get() + size, 0.0);
    // x[i] lands at n - 1 - i, so its product with y[i + k] adds to entry n - 1 + k.
    for (size_t i = 0; i < n; ++i) real[i] = x[n - 1 - i];
    plans.forward(real.get(), a.get());
    std::fill(real.get(), real.get() + size, 0.0);
    std::copy(y.begin(), y.end(), real.get());
    plans.forward(real.get(), b.get());
    for (size_t i = 0; i < bins; ++i) {
        const double re = a[i][0] * b[i][0] - a[i][1] * b[i][1];
        const double im = a[i][0] * b[i][1] + a[i][1] * b[i][0];
        a[i][0] = re;
        a[i][1] = im;
    }
    // The inverse may overwrite its input spectrum, so a is spent after this.
    plans.inverse(a.get(), real.get());

    // FFTW leaves a forward and inverse pair scaled up by size.
    const double scale = 1.0 / static_cast<double>(size);
    std::vector<double> result(n + m - 1);
    for (size_t j = 0; j < result.size(); ++j) result[j] = real[j] * scale;
    return result;
}

}  // namespace tallyhive::Audio
