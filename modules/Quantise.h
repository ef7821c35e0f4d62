#pragma once

#include <cstdint>

// Rounding to a grid of whole steps through a 32-bit integer: v is the value in half steps; the
// result is the nearest whole step, halves away from zero (a negative zero counts as positive),
// still in half steps. A value that is not a number gives 0, one beyond the integer's reach the
// outermost even value it holds, so the conversion is always defined.
namespace quantise
{
// The largest float below 2^31, an even number.
constexpr float halfStepLimit = 2147483520.0f;

inline int32_t toEvenHalfSteps (float v, bool negative) noexcept
{
    if (! (v == v))
        return 0;
    if (v > halfStepLimit)
        v = halfStepLimit;
    else if (v < -halfStepLimit)
        v = -halfStepLimit;
    auto t = (int32_t) v;
    if ((t & 1) != 0)
        t += negative ? -1 : 1;
    return t;
}

// x on the grid of steps 1/scale: twoScale = 2 * scale, halfStep = 0.5 / scale.
inline float toGrid (float x, float twoScale, float halfStep) noexcept
{
    return (float) toEvenHalfSteps (x * twoScale, x < 0.0f) * halfStep;
}
} // namespace quantise
