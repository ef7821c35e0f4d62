#pragma once

#include <juce_core/juce_core.h>

// The time the video shapes' threads play their frames by, in milliseconds, and their waits on it.
// The system's high-resolution counter unless another clock is set (a test's, which moves only
// when the test moves it).
class FxVideoClock
{
public:
    virtual ~FxVideoClock() = default;

    virtual double nowMs() = 0;
    // Waits on thread's own event (the calling thread is thread) until the clock reaches momentMs;
    // a negative moment waits until thread.notify(). May return early, as juce::Thread::wait does:
    // callers check what they wait for again.
    virtual void waitUntil (const juce::Thread& thread, double momentMs) = 0;
};

// The clock in use.
FxVideoClock& fxVideoClock();
// Sets the clock (nullptr: the system's again). Only while no video shape plays.
void setFxVideoClock (FxVideoClock* clock);
