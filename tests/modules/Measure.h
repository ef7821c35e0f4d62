#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Magnitude measurements on recorded responses.
namespace measure
{
inline double dB(double linear)
{
    return 20.0 * std::log10(linear);
}

// The discrete-time Fourier transform of h at frequency hz.
inline std::complex<double> dft(const std::vector<float>& h, double hz, double fs)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += double(h[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(n) / fs);
    return sum;
}

// Magnitude in dB of the discrete-time Fourier transform of h at frequency hz.
inline double dftDb(const std::vector<float>& h, double hz, double fs)
{
    return dB(std::abs(dft(h, hz, fs)));
}

// The delay in samples that a sine at hz meets in the response h (its phase delay), taken as the
// one nearest `near` among those its phase allows.
inline double phaseDelay(const std::vector<float>& h, double hz, double fs, double near)
{
    const double w = 2.0 * std::numbers::pi * hz / fs;
    const double lag = -std::arg(dft(h, hz, fs)) / w, period = 2.0 * std::numbers::pi / w;
    return lag + period * std::round((near - lag) / period);
}
} // namespace measure
