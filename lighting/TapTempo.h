#pragma once

#include <algorithm>
#include <cstdint>

// The running mean of tapped beats: a tap less than 150 ms after the last one is ignored, taps up to
// 1.5 s apart add their tempo to the mean (kept within 60..360 bpm), and a longer pause begins a
// new series.
struct TapTempo
{
    enum class Tap { ignored, pause, tempo };

    explicit TapTempo (double startTempo = 0.0) : average (startTempo) {}

    Tap tap (uint32_t nowMs)
    {
        const uint32_t d = nowMs - lastTapMs;
        if (d < 150)
            return Tap::ignored;
        lastTapMs = nowMs;
        if (d > 1500)
        {
            count = 0.0;
            return Tap::pause;
        }
        const float beats = 60000.0f / (float) d;
        average = count == 0.0 ? beats : (float) ((average * count + beats) / (count + 1.0));
        count += 1.0;
        average = std::clamp (average, 60.0, 360.0);
        return Tap::tempo;
    }

    uint32_t lastTapMs = 0;
    double average;
    double count = 0.0;
};
