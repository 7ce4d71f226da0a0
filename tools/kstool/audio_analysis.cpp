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

// The shortest lag among the peaks within peak_share of the strongest, in
// lo .. hi (both inside the signal), or 0.
int best_lag(const std::vector<double>& x, int lo, int hi)
{
    if (hi <= lo + 1 || size_t(hi) >= x.size())
        return 0;
    std::vector<double> r(size_t(hi - lo + 1));
    double strongest = 0;
    for (int t = lo; t <= hi; t++) {
        r[size_t(t - lo)] = correlation(x, t);
        strongest = std::max(strongest, r[size_t(t - lo)]);
    }
    if (strongest <= 0)
        return 0;
    for (int t = lo + 1; t < hi; t++) {
        double v = r[size_t(t - lo)];
        if (v >= peak_share * strongest && v >= r[size_t(t - lo - 1)] && v >= r[size_t(t - lo + 1)])
            return t;
    }
    return int(std::max_element(r.begin(), r.end()) - r.begin()) + lo;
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
    int full_lo = std::max(1, lag * factor - refine_reach), full_hi = lag * factor + refine_reach;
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
    w.f0 = f0 >= analysis_f0_lowest * 0.95 && f0 <= analysis_f0_highest * 1.05 ? f0 : 0;
    return w;
}
