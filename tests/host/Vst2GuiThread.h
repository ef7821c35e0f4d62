#pragma once
// A host's GUI thread as Ardour runs one for Linux VST2 instruments: it idles the instruments
// given (effEditIdle) again and again until it ends, and between two idle calls it runs the steps
// the test hands it (opening and closing editors, X requests on the host's windows), each in turn.
// For translation units compiled alone: fst's types at file scope.

#include "plugin/vst2/Vst2Opcodes.h"
#include "support/Eventually.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hosttest
{
class Vst2GuiThread
{
public:
    explicit Vst2GuiThread (std::vector<AEffect*> idled) : effects (std::move (idled)), thread ([this] { loop(); }) {}
    ~Vst2GuiThread()
    {
        stop = true;
        thread.join();
    }

    // The step, run on this thread between two idle calls; returns once it has run.
    void run (std::function<void()> step)
    {
        std::unique_lock<std::mutex> held (m);
        pending = std::move (step);
        ran.wait (held, [this] { return ! pending; });
    }

    // Within a step: one idle call on every instrument.
    void idle()
    {
        for (auto* e : effects)
            e->dispatcher (e, effEditIdle, 0, 0, nullptr, 0);
    }

    // Within a step: idles until the condition holds (bounded); whether it holds.
    template <class Condition>
    bool idleUntil (Condition condition, std::chrono::milliseconds bound = test_wait::generousBound)
    {
        return test_wait::eventually (
            [&] {
                idle();
                return condition();
            },
            bound);
    }

private:
    void loop()
    {
        while (! stop)
        {
            std::function<void()> step;
            {
                const std::lock_guard<std::mutex> held (m);
                step = pending;
            }
            if (step)
            {
                step();
                const std::lock_guard<std::mutex> held (m);
                pending = nullptr;
                ran.notify_all();
            }
            idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    }

    std::vector<AEffect*> effects;
    std::mutex m;
    std::condition_variable ran;
    std::function<void()> pending;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace hosttest
