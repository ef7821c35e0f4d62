#pragma once

// Filter design: analogue prototypes (Bessel, Butterworth, Chebyshev type I), the low-pass,
// high-pass, band-pass and band-stop frequency transforms and the bilinear transform, giving a
// cascade of biquad sections; and the RBJ cookbook biquads.
//
// Conventions of these designs:
// - Frequencies are prewarped: an edge f maps to the analogue frequency W = tan(pi f / fs), and the
//   bilinear transform z = (1 + s) / (1 - s) maps W back onto f exactly.
// - Low- and high-pass: the cut-off is the -3 dB point (Butterworth, Bessel) or the edge of the
//   ripple band, where the gain is -ripple dB (Chebyshev I).
// - Band-pass and band-stop take a centre fc and a bandwidth bw in Hz. The band edges are
//   f1 = fc - bw/2 and f2 = fc + bw/2, each prewarped on its own; the analogue centre is
//   W0 = sqrt(W1 W2) and the analogue bandwidth W2 - W1. So the digital band edges (-3 dB, or
//   -ripple dB for Chebyshev I) fall exactly on f1 and f2, while the peak of a band-pass (the
//   image of W0) lies at fs/pi atan(sqrt(W1 W2)), a little below the arithmetic centre fc.
// - Bessel prototypes are normalised in magnitude, not in delay: the reverse Bessel polynomial is
//   scaled so that the prototype is -3 dB at 1 rad/s. A Bessel cut-off or band edge therefore
//   means the same as a Butterworth one, and the flat group delay is kept.
// - Gain: the largest passband gain is 1 (0 dB). For Chebyshev I of even order this means a gain
//   of -ripple dB at DC (low-pass), at Nyquist (high-pass) and at the centre (band-pass, band-stop
//   at DC).
// - Band designs of order n have 2n poles.
// - Out-of-range inputs are pulled into range so no design produces a NaN: frequencies and band
//   edges into [1e-5 fs, 0.4999 fs], the ripple into [1e-4, 100] dB, Q into [1e-3, 1e3], the
//   order into [1, maxOrder]; a bandwidth of 0 or below becomes a narrow band of 1e-4 fs.

#include <array>
#include <complex>

namespace filterdesign
{
constexpr int maxOrder = 4;
constexpr int maxStages = maxOrder; // a band design of order 4 has 8 poles: 4 sections

enum class Family { bessel, butterworth, chebyshev1 };
enum class Response { lowPass, highPass, bandPass, bandStop, allPass };

// One second-order section, normalised so that a0 = 1. A first-order section has b2 = a2 = 0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    std::complex<double> response(std::complex<double> z) const;
};

struct Cascade
{
    int numStages = 0;
    std::array<Biquad, maxStages> stages {};

    std::complex<double> response(std::complex<double> z) const;
    // Magnitude (linear) at frequency hz for sample rate fs.
    double magnitude(double hz, double fs) const;
    // True when every pole lies strictly inside the unit circle.
    bool isStable() const;
};

struct PoleZeroDesign
{
    Family family = Family::butterworth;
    Response response = Response::lowPass; // low-, high-, band-pass or band-stop
    int order = 2;
    double sampleRate = 44100.0;
    double frequency = 1000.0; // cut-off, or centre of a band
    double bandwidth = 1000.0; // Hz, band designs only
    double rippleDb = 1.0;     // Chebyshev I only
};

Cascade designPoleZero(const PoleZeroDesign& setup);

// RBJ cookbook biquad: low-pass, high-pass or all-pass (other responses give a pass-through).
Biquad designRbj(Response response, double sampleRate, double frequency, double q);

// The analogue low-pass prototype with its cut-off at 1 rad/s (see the conventions above):
// fills poles and returns their number (the order, clamped into [1, maxOrder]).
int prototypePoles(Family family, int order, double rippleDb, std::array<std::complex<double>, maxOrder>& poles);
} // namespace filterdesign
