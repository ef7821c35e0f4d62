/*
 * Turns filter specifications into digital biquad coefficients. designPoleZero() takes normalised
 * analogue poles from prototypePoles(), moves them to the wanted band, groups them into sections,
 * maps each through the bilinear transform and finally scales the first section to the intended
 * gain. That last step measures the unscaled cascade with Cascade::response(), so every section
 * must be in place by then. designRbj() skips this path and computes one section from closed
 * formulas. Unusable numbers are clamped or replaced, not reported, and the only lasting data is a
 * table of Bessel poles built on first use.
 */
#include "platform/filterdesign/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace filterdesign
{
namespace
{
using cd = std::complex<double>;

constexpr double pi = std::numbers::pi;

// A finite value is clamped, while a NaN or an infinity takes the fallback, so an infinite
// frequency becomes the default and not the upper limit.
double sane(double v, double lo, double hi, double fallback)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}

// Analogue frequency of a digital one, for the bilinear transform z = (1 + s) / (1 - s).
double prewarp(double hz, double fs)
{
    // The scale matches the transform above, without a factor for the sample period: fs / 4 gives
    // tan(pi / 4) = 1. The tangent grows without bound towards fs / 2, so callers must stay below
    // it.
    return std::tan(pi * hz / fs);
}

// Maps the left half-plane into the unit circle, which keeps stable poles stable: s = -1 goes to
// 0, s = 0 to 1, and s = j to j.
cd bilinear(cd s)
{
    return (1.0 + s) / (1.0 - s);
}

// Roots of the reverse Bessel polynomial of each order, scaled to be -3 dB at 1 rad/s. Computed
// once (Durand-Kerner on the monic polynomial, then bisection for the -3 dB frequency).
struct BesselTable
{
    // Indexed by order, then by pole; row 0 stays unused.
    std::array<std::array<cd, maxOrder>, maxOrder + 1> poles {};

    BesselTable()
    {
        for (int n = 1; n <= maxOrder; ++n)
        {
            std::array<double, maxOrder + 1> a {}; // a[k]: coefficient of s^k, a[n] = 1
            // tgamma(m + 1) is m factorial. For n = 2 this gives 3, 3, 1, the polynomial s^2 + 3s
            // + 3.
            for (int k = 0; k <= n; ++k)
                a[size_t(k)] = std::tgamma(2 * n - k + 1) / (std::pow(2.0, n - k) * std::tgamma(k + 1) * std::tgamma(n - k + 1));

            auto eval = [&](cd s) {
                cd v = 0.0;
                for (int k = n; k >= 0; --k)
                    v = v * s + a[size_t(k)];
                return v;
            };

            std::array<cd, maxOrder> r {};
            // The starting points must all differ, because each update divides by the differences
            // between them; powers of one complex number also avoid symmetry about the real axis.
            for (int i = 0; i < n; ++i)
                r[size_t(i)] = std::pow(cd(0.4, 0.9), i);
            // A fixed number of sweeps with no convergence test. Each root is updated in place, so
            // the later ones in a sweep already use the new values.
            for (int iter = 0; iter < 500; ++iter)
                for (int i = 0; i < n; ++i)
                {
                    cd d = 1.0;
                    for (int j = 0; j < n; ++j)
                        if (j != i)
                            d *= r[size_t(i)] - r[size_t(j)];
                    r[size_t(i)] -= eval(r[size_t(i)]) / d;
                }

            double lo = 0.01, hi = 100.0; // |H(jw)|^2 = a0^2 / |theta(jw)|^2 falls monotonically
            for (int iter = 0; iter < 200; ++iter)
            {
                const double mid = 0.5 * (lo + hi);
                const double m2 = std::norm(a[0] / eval(cd(0.0, mid)));
                (m2 > 0.5 ? lo : hi) = mid;
            }
            const double w3 = 0.5 * (lo + hi);
            // Dividing by the -3 dB frequency moves that point to 1 rad/s. For n = 2 it lies near
            // 1.3617, so the roots -1.5 +- 0.866j become about -1.1016 +- 0.636j.
            for (int i = 0; i < n; ++i)
                poles[size_t(n)][size_t(i)] = r[size_t(i)] / w3;
        }
    }
};

const BesselTable& besselTable()
{
    // A local static is built once, on the first call, even with several threads; the first Bessel
    // design therefore bears the cost of all the iterations.
    static const BesselTable table;
    return table;
}

// Analogue poles grouped into sections: a conjugate pair (given by one pole), a pair of real
// poles, or a single real pole.
struct AnalogSection
{
    cd p1, p2;
    int numPoles = 2;
};

// Multiplies out (1 - p1/z)(1 - p2/z), and the zeros likewise: poles 0.5 +- 0.5j give a1 = -1 and
// a2 = 0.5. Each pair must be conjugate or real, so that taking the real part discards only
// rounding error. Coefficients not assigned here keep Biquad's defaults.
Biquad sectionFromDigital(cd p1, cd p2, int numPoles, cd z1, cd z2)
{
    Biquad b;
    if (numPoles == 1)
    {
        b.a1 = -p1.real();
        b.b1 = -z1.real();
        return b;
    }
    b.a1 = -(p1 + p2).real();
    b.a2 = (p1 * p2).real();
    b.b1 = -(z1 + z2).real();
    b.b2 = (z1 * z2).real();
    return b;
}
} // namespace

std::complex<double> Biquad::response(std::complex<double> z) const
{
    const cd zi = 1.0 / z;
    return (b0 + zi * (b1 + zi * b2)) / (1.0 + zi * (a1 + zi * a2));
}

std::complex<double> Cascade::response(std::complex<double> z) const
{
    // A cascade without sections has a response of 1.
    cd h = 1.0;
    for (int i = 0; i < numStages; ++i)
        h *= stages[size_t(i)].response(z);
    return h;
}

double Cascade::magnitude(double hz, double fs) const
{
    return std::abs(response(std::polar(1.0, 2.0 * pi * hz / fs)));
}

bool Cascade::isStable() const
{
    for (int i = 0; i < numStages; ++i)
    {
        const Biquad& s = stages[size_t(i)];
        // Both poles lie inside the unit circle exactly when these two conditions hold: a1 = -1,
        // a2 = 0.5 passes with 0.5 < 1 and 1 < 1.5. Negating the whole test makes a NaN
        // coefficient count as unstable.
        if (!(std::abs(s.a2) < 1.0 && std::abs(s.a1) < 1.0 + s.a2))
            return false;
    }
    return true;
}

// Returns the clamped order, which is the number of entries written; the rest of poles is left
// alone.
int prototypePoles(Family family, int order, double rippleDb, std::array<std::complex<double>, maxOrder>& poles)
{
    const int n = std::clamp(order, 1, maxOrder);
    switch (family)
    {
    case Family::bessel:
        for (int k = 0; k < n; ++k)
            poles[size_t(k)] = besselTable().poles[size_t(n)][size_t(k)];
        break;
    case Family::butterworth:
        // Evenly spaced on the left half of the unit circle: 135 and 225 degrees for n = 2.
        for (int k = 0; k < n; ++k)
            poles[size_t(k)] = std::polar(1.0, pi * (2.0 * k + n + 1.0) / (2.0 * n));
        break;
    case Family::chebyshev1:
    {
        const double r = sane(rippleDb, 1e-4, 100.0, 1.0);
        // The ripple factor: 1 dB gives about 0.509. The lower limit on r keeps it above zero,
        // since it is divided by next.
        const double eps = std::sqrt(std::pow(10.0, r / 10.0) - 1.0);
        const double v0 = std::asinh(1.0 / eps) / n;
        for (int k = 0; k < n; ++k)
        {
            const double theta = pi * (2.0 * k + 1.0) / (2.0 * n);
            // theta stays between 0 and pi, so the sine is positive and every pole falls in the
            // left half-plane.
            poles[size_t(k)] = cd(-std::sinh(v0) * std::sin(theta), std::cosh(v0) * std::cos(theta));
        }
        break;
    }
    }
    return n;
}

Cascade designPoleZero(const PoleZeroDesign& setup)
{
    const double fs = sane(setup.sampleRate, 1.0, 1e7, 44100.0);
    const double fMin = 1e-5 * fs, fMax = 0.4999 * fs;

    std::array<cd, maxOrder> proto {};
    const int n = prototypePoles(setup.family, setup.order, setup.rippleDb, proto);
    // A Chebyshev response of even order starts at the bottom of its ripple, so the reference gain
    // is lowered to keep the peaks at 1: 1 dB of ripple gives about 0.891.
    const bool evenChebyshev = setup.family == Family::chebyshev1 && n % 2 == 0;
    const double normalGain = evenChebyshev ? std::pow(10.0, -sane(setup.rippleDb, 1e-4, 100.0, 1.0) / 20.0) : 1.0;

    const double fc = sane(setup.frequency, fMin, fMax, 1000.0);
    const double wc = prewarp(fc, fs);

    // Band edges, prewarped each on its own.
    const double bw = std::isfinite(setup.bandwidth) && setup.bandwidth > 0.0 ? setup.bandwidth : 1e-4 * fs;
    double f1 = std::clamp(fc - 0.5 * bw, fMin, fMax);
    double f2 = std::clamp(fc + 0.5 * bw, fMin, fMax);
    // Too narrow a band is widened to 1e-4 of the sample rate, which keeps w2 - w1 above zero. At
    // 48000 Hz, a 1 Hz band around 1000 becomes 997.1 to 1001.9.
    if (f2 - f1 < 1e-4 * fs)
    {
        f1 = std::max(fMin, f1 - 0.5e-4 * fs);
        f2 = std::min(fMax, f1 + 1e-4 * fs);
    }
    const double w1 = prewarp(f1, fs), w2 = prewarp(f2, fs);
    const double w0sq = w1 * w2, b = w2 - w1;

    std::array<AnalogSection, maxStages> analog {};
    int numSections = 0;
    auto add = [&](cd p1, cd p2, int numPoles) { analog[size_t(numSections++)] = { p1, p2, numPoles }; };

    for (int k = 0; k < n; ++k)
    {
        const cd p = proto[size_t(k)];
        if (p.imag() < -1e-12)
            continue; // the conjugate of an upper-half pole: covered by its partner
        // The tolerance is needed because a pole meant to be real can carry a tiny imaginary part:
        // the cosine of pi / 2 does not come out as exactly zero.
        const bool real = std::abs(p.imag()) <= 1e-12;
        switch (setup.response)
        {
        case Response::lowPass:
        case Response::highPass:
        {
            // A high-pass inverts the prototype, which swaps low and high frequencies and keeps
            // the poles in the left half-plane.
            const cd s = setup.response == Response::lowPass ? p * wc : wc / p;
            if (real)
                add(s.real(), 0.0, 1);
            else
                add(s, std::conj(s), 2);
            break;
        }
        case Response::bandPass:
        case Response::bandStop:
        default:
        {
            // Roots of s^2 - p b s + w0^2 (band-pass) or of s^2 - (b / p) s + w0^2 (band-stop):
            // the larger one directly, the smaller one from the product w0^2, which avoids
            // cancellation for extreme bands.
            const cd sum = setup.response == Response::bandStop ? b / p : p * b;
            const cd root = std::sqrt(sum * sum - 4.0 * w0sq);
            const cd q1 = std::abs(sum + root) >= std::abs(sum - root) ? (sum + root) / 2.0 : (sum - root) / 2.0;
            const cd q2 = w0sq / q1;
            if (real)
                add(q1, q2, 2); // a real pair, or a conjugate pair
            else
            {
                // For a complex p the two roots are not each other's conjugates, so each gets a
                // section with its own conjugate. Those conjugates are the roots that the skipped
                // lower-half pole would have given.
                add(q1, std::conj(q1), 2);
                add(q2, std::conj(q2), 2);
            }
            break;
        }
        }
    }

    const cd zBandStop = bilinear(cd(0.0, std::sqrt(w0sq)));
    Cascade c;
    c.numStages = numSections;
    for (int i = 0; i < numSections; ++i)
    {
        const AnalogSection& a = analog[size_t(i)];
        const cd p1 = bilinear(a.p1), p2 = a.numPoles == 2 ? bilinear(a.p2) : cd(0.0);
        // Zeros at -1 silence half the sample rate and zeros at 1 silence DC; a band-pass takes
        // one of each, and a band-stop a conjugate pair on the unit circle at its centre.
        cd z1 = -1.0, z2 = -1.0;
        if (setup.response == Response::highPass)
            z1 = z2 = 1.0;
        else if (setup.response == Response::bandPass)
            z1 = 1.0;
        else if (setup.response == Response::bandStop)
            z1 = zBandStop, z2 = std::conj(zBandStop);
        c.stages[size_t(i)] = sectionFromDigital(p1, p2, a.numPoles, z1, z2);
    }

    // The gain is measured where the band passes fully: at DC for low-pass and band-stop, at half
    // the sample rate for high-pass, at the prewarped centre for band-pass.
    cd ref = 1.0;
    if (setup.response == Response::highPass)
        ref = -1.0;
    else if (setup.response == Response::bandPass)
        ref = bilinear(cd(0.0, std::sqrt(w0sq)));
    const double scale = normalGain / std::abs(c.response(ref));
    // The first section carries the whole correction. It always exists, because the order is at
    // least 1.
    Biquad& first = c.stages[0];
    first.b0 *= scale;
    first.b1 *= scale;
    first.b2 *= scale;
    return c;
}

Biquad designRbj(Response response, double sampleRate, double frequency, double q)
{
    const double fs = sane(sampleRate, 1.0, 1e7, 44100.0);
    const double f = sane(frequency, 1e-5 * fs, 0.4999 * fs, 1000.0);
    const double w0 = 2.0 * pi * f / fs;
    const double cs = std::cos(w0), sn = std::sin(w0);
    const double alpha = sn / (2.0 * sane(q, 1e-3, 1e3, 0.7071));
    // Everything is divided by a0 at the end. At a quarter of the sample rate with q = 0.7071, cs
    // is 0 and a0 about 1.7071, so a low-pass gets b0 = b2 = 0.2929, b1 = 0.5858, a1 = 0 and a2 =
    // 0.1716, a gain of 1 at DC.
    const double a0 = 1.0 + alpha;

    double b0, b1, b2;
    switch (response)
    {
    case Response::lowPass:
        b0 = b2 = 0.5 * (1.0 - cs);
        b1 = 1.0 - cs;
        break;
    case Response::highPass:
        b0 = b2 = 0.5 * (1.0 + cs);
        b1 = -(1.0 + cs);
        break;
    // The numerator mirrors the denominator, so the magnitude is 1 at every frequency and only the
    // phase changes.
    case Response::allPass:
        b0 = 1.0 - alpha;
        b1 = -2.0 * cs;
        b2 = 1.0 + alpha;
        break;
    default:
        // Any other response yields a default Biquad.
        return {};
    }
    return { b0 / a0, b1 / a0, b2 / a0, -2.0 * cs / a0, (1.0 - alpha) / a0 };
}
} // namespace filterdesign
