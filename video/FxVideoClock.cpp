/*
 * Holds the clock in use, an atomic pointer that starts at the system clock and returns to it on
 * nullptr.
 */
#include "video/FxVideoClock.h"

#include <algorithm>
#include <atomic>

namespace
{
class SystemVideoClock final : public FxVideoClock
{
public:
    double nowMs() override { return juce::Time::getMillisecondCounterHiRes(); }

    void waitUntil (const juce::Thread& thread, double momentMs) override
    {
        if (momentMs < 0.0)
        {
            thread.wait (-1);
            return;
        }
        const double left = momentMs - nowMs();
        // The wait takes whole milliseconds: 0.4 left becomes 1 instead of a zero wait, and 5.7
        // becomes 5, so it can end early.
        if (left > 0.0)
            thread.wait ((int) std::max (left, 1.0));
    }
};

SystemVideoClock systemClock;
std::atomic<FxVideoClock*> clockInUse { &systemClock };
} // namespace

FxVideoClock& fxVideoClock()
{
    return *clockInUse.load();
}

void setFxVideoClock (FxVideoClock* clock)
{
    clockInUse = clock != nullptr ? clock : &systemClock;
}
