// A host that hands the VST3 a state while it holds a lock of its own, which its restart handler
// takes too (Ardour 7.3 does so when it loads one of its own presets of the plug-in): the plug-in
// tells it that the parameter values changed after its call, never inside it, where the host would
// wait for itself for good.
#include <gtest/gtest.h>

#include "host/Vst3Instance.h"
#include "host/Vst3States.h"
#include "support/Eventually.h"

#include <atomic>
#include <mutex>
#include <thread>

using namespace hosttest;

namespace
{
class PresetLoadingHost : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::Vst::IComponentHandler::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the test's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }

    // Reads the values again under its lock; on the thread that holds the lock for a load it counts
    // where it would wait for itself instead.
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override
    {
        if ((flags & Steinberg::Vst::kParamValuesChanged) == 0)
            return Steinberg::kResultOk;
        if (loadingThread.load() == std::this_thread::get_id())
        {
            ++insideItsLoad;
            return Steinberg::kResultOk;
        }
        const std::lock_guard<std::mutex> held (lock);
        ++afterItsLoad;
        return Steinberg::kResultOk;
    }

    // The state handed to the component and then to its controller under the host's lock, as the
    // host loads a preset.
    void load (Vst3Instance& plugin, const Bytes& state)
    {
        const std::lock_guard<std::mutex> held (lock);
        loadingThread = std::this_thread::get_id();
        ByteStream forComponent (state);
        ByteStream forController (state);
        plugin.audioComponent().setState (&forComponent);
        plugin.editController()->setComponentState (&forController);
        loadingThread = std::thread::id();
    }

    std::atomic<int> insideItsLoad { 0 };
    std::atomic<int> afterItsLoad { 0 };

private:
    std::mutex lock;
    std::atomic<std::thread::id> loadingThread {};
};
} // namespace

TEST (HostTest, Vst3AsksAHostToReadItsValuesAgainAfterTheHostsStateCallNeverInsideIt)
{
    Vst3Instance plugin;
    ASSERT_TRUE (plugin.loaded()) << plugin.error;
    ASSERT_NE (plugin.editController(), nullptr);
    PresetLoadingHost host;
    plugin.editController()->setComponentHandler (&host);
    const auto state = stateOf (plugin.audioComponent());
    ASSERT_FALSE (state.empty());

    for (int load = 1; load <= 3; ++load)
    {
        const int heardBefore = host.afterItsLoad;
        host.load (plugin, state);
        ASSERT_EQ (host.insideItsLoad, 0) << "load " << load << ": asked inside the host's call, where it waits for itself";
        ASSERT_TRUE (test_wait::eventually ([&] { return host.afterItsLoad > heardBefore; }))
            << "load " << load << ": the host is asked to read the values again once its call has returned";
    }
}
