#include "kstool/audio_analysis.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double peak_share = 0.9; // a peak this close to the strongest counts as as strong
constexpr int refine_reach = 6;    // full-rate lags searched around a decimated peak, per side

// Normalised autocorrelation of x at lag t.
double correlation(const std::vector<double>& x, int t)
{
    double xy = 0, xx = 0, yy = 0;
    size_t n = x.size() - size_t(t);
    for (size_t i = 0; i < n; i++) {
        double a = x[i], b = x[i + size_t(t)];
        xy += a * b;
        xx += a * a;
        yy += b * b;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// In-place radix-2 transform of re/im (size a power of two); inverse when
// sign is +1, unscaled.
void transform(std::vector<double>& re, std::vector<double>& im, int sign)
{
    size_t n = re.size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        double angle = sign * 2 * M_PI / double(length);
        double wr = std::cos(angle), wi = std::sin(angle);
        for (size_t i = 0; i < n; i += length) {
            double cr = 1, ci = 0;
            for (size_t k = 0; k < length / 2; k++) {
                size_t a = i + k, b = a + length / 2;
                double tr = re[b] * cr - im[b] * ci, ti = re[b] * ci + im[b] * cr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
                double next = cr * wr - ci * wi;
                ci = cr * wi + ci * wr;
                cr = next;
            }
        }
    }
}

// Normalised autocorrelation of x at every lag 0 .. hi, through the
// transform: the lags of a 10 Hz search are too many to sum one by one.
std::vector<double> correlations(const std::vector<double>& x, int hi)
{
    size_t n = x.size(), size = 1;
    while (size < 2 * n)
        size <<= 1;
    std::vector<double> re(size, 0.0), im(size, 0.0);
    std::copy(x.begin(), x.end(), re.begin());
    transform(re, im, -1);
    for (size_t i = 0; i < size; i++) {
        re[i] = re[i] * re[i] + im[i] * im[i];
        im[i] = 0;
    }
    transform(re, im, 1);
    // Energy of the first n - t samples and of the last n - t.
    std::vector<double> head(n + 1, 0.0);
    for (size_t i = 0; i < n; i++)
        head[i + 1] = head[i] + x[i] * x[i];
    std::vector<double> r(size_t(hi) + 1, 0.0);
    for (int t = 0; t <= hi && size_t(t) < n; t++) {
        double xx = head[n - size_t(t)], yy = head[n] - head[size_t(t)];
        r[size_t(t)] = xx > 0 && yy > 0 ? re[size_t(t)] / double(size) / std::sqrt(xx * yy) : 0;
    }
    return r;
}

// The shortest lag among the peaks within peak_share of the strongest, in
// lo .. hi (both inside the signal); the strongest lag when none stands out
// (noise); 0 when the range is empty.
int best_lag(const std::vector<double>& x, int lo, int hi)
{
    if (hi <= lo + 1 || size_t(hi) >= x.size())
        return 0;
    std::vector<double> all = correlations(x, hi);
    const double* r = all.data() + lo;
    double strongest = *std::max_element(r, r + (hi - lo + 1));
    for (int t = lo + 1; strongest > 0 && t < hi; t++) {
        double v = r[t - lo];
        if (v >= peak_share * strongest && v >= r[t - lo - 1] && v >= r[t - lo + 1])
            return t;
    }
    return int(std::max_element(r, r + (hi - lo + 1)) - r) + lo;
}

} // namespace

audio_window audio_analyse(const int16_t* samples, size_t count, int rate)
{
    audio_window w;
    if (count == 0 || rate <= 0)
        return w;
    double sum = 0, squares = 0;
    for (size_t i = 0; i < count; i++) {
        sum += samples[i];
        squares += double(samples[i]) * samples[i];
    }
    w.rms = std::sqrt(squares / double(count)) / 32768;
    if (w.rms < analysis_silence)
        return w;
    double mean = sum / double(count);
    std::vector<double> x(count);
    for (size_t i = 0; i < count; i++)
        x[i] = samples[i] - mean;

    // The search runs on a copy averaged down to about 22 kHz, which still
    // holds 2 kHz well; the lag found is then refined at the full rate.
    int factor = std::max(1, rate / 22050);
    std::vector<double> coarse(count / size_t(factor));
    for (size_t i = 0; i < coarse.size(); i++) {
        double s = 0;
        for (int k = 0; k < factor; k++)
            s += x[i * size_t(factor) + size_t(k)];
        coarse[i] = s / factor;
    }
    double coarse_rate = double(rate) / factor;
    int lo = int(std::floor(coarse_rate / analysis_f0_highest));
    int hi = std::min(int(std::ceil(coarse_rate / analysis_f0_lowest)), int(coarse.size()) / 2);
    int lag = best_lag(coarse, std::max(lo, 1), hi);
    if (lag == 0)
        return w;
    // Refined within the searched range, so that f0 stays within 10 .. 2,000 Hz.
    int full_lo = std::max(std::max(lo, 1) * factor, lag * factor - refine_reach);
    int full_hi = std::min(hi * factor, lag * factor + refine_reach);
    if (size_t(full_hi + 1) >= x.size())
        return w;
    int best = full_lo;
    double best_r = -2, r_at[2 * refine_reach + 3];
    for (int t = full_lo - 1; t <= full_hi + 1; t++) {
        double r = t >= 1 ? correlation(x, t) : -1;
        r_at[t - full_lo + 1] = r;
        if (t >= full_lo && t <= full_hi && r > best_r) {
            best_r = r;
            best = t;
        }
    }
    // A parabola through the peak and its neighbours places it between samples.
    double a = r_at[best - full_lo], b = r_at[best - full_lo + 1], c = r_at[best - full_lo + 2];
    double bend = a - 2 * b + c;
    double shift = bend < 0 ? std::clamp(0.5 * (a - c) / bend, -0.5, 0.5) : 0;
    double period = best + shift;
    double f0 = rate / period;
    w.f0 = f0;
    return w;
}
