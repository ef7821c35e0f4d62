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

// Magnitude in dB of the discrete-time Fourier transform of h at frequency hz.
inline double dftDb(const std::vector<float>& h, double hz, double fs)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += double(h[n]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(n) / fs);
    return dB(std::abs(sum));
}
} // namespace measure
