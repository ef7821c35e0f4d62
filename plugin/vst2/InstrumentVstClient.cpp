// JUCE's VST2 client, compiled for the instrument bundle in place of the client's own translation
// unit. JUCE's entry points ("VSTPluginMain" and the legacy "main") create the effect through a
// file-local function and return its record straight away; the instrument also hands every record
// the controller-host function table in its `user` field. So that function is renamed here and each
// call of it is wrapped in that step, while the exported entry points stay JUCE's own. The client is
// given the host's callback through the gate (plugin/vst2/HostCallGate.h), so that what it tells the
// host reaches the host on the host's own thread.
#if ! PELLARO_INSTRUMENT_BUILD
#error "only the instrument bundle publishes the controller-host table"
#endif

#include "plugin/vst2/HostCallGate.h"
#include "services/ControllerHostApi.h"

namespace
{
// Registers the record with the gate and puts the table into its `user` field; passes the record
// (or null) on.
void* withControllerTable (void* effect);

// The host's callback through the gate, as the client's type.
template <class Callback>
Callback gated (Callback host)
{
    return reinterpret_cast<Callback> (vst2gate::gated (reinterpret_cast<vst2gate::HostCallback> (host)));
}
} // namespace

// The client declares "pluginEntryPoint (Vst2::audioMasterCallback audioMaster)" and calls
// "pluginEntryPoint (audioMaster)": the first token of the argument tells the declaration from a call.
#define pluginEntryPoint(...) PELLARO_VST_ENTRY_##__VA_ARGS__)
#define PELLARO_VST_ENTRY_Vst2 juceVstEntryPoint (Vst2
#define PELLARO_VST_ENTRY_audioMaster \
    static_cast<Vst2::AEffect*> (withControllerTable (juceVstEntryPoint (gated (audioMaster)))

#include <juce_audio_plugin_client/VST/juce_VST_Wrapper.cpp>

#undef pluginEntryPoint
#undef PELLARO_VST_ENTRY_Vst2
#undef PELLARO_VST_ENTRY_audioMaster

namespace
{
void* withControllerTable (void* effect)
{
    vst2gate::opened (effect);
    if (effect != nullptr)
        static_cast<Vst2::AEffect*> (effect)->user = controllerHostTable();
    return effect;
}
} // namespace
