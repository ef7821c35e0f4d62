// JUCE's VST2 client, compiled for the instrument bundle in place of the client's own translation
// unit. JUCE's entry points ("VSTPluginMain" and the legacy "main") create the effect through a
// file-local function and return its record straight away; the instrument also hands every record
// the controller-host function table in its `user` field. So that function is renamed here and each
// call of it is wrapped in that step, while the exported entry points stay JUCE's own. The client is
// given the host's callback through the gate (plugin/vst2/HostCallGate.h), so that what it tells the
// host reaches the host on the host's own thread. In front of the client's dispatcher stand the
// steps that let a host always close the editor and the effect (endingsFirst below).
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

// The client defines Component as a macro for its own code; ours names JUCE's class in full.
#pragma push_macro ("Component")
#undef Component

#include "gui/PluginWindows.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
// The dispatcher the steps below hand each call on to (the gate's, then the client's).
std::atomic<Vst2::AEffectDispatcherProc> dispatchOn { nullptr };

// The client's own members that closing one instance's editor needs, reached as the language
// allows it through a template's explicit instantiation (the client offers no accessor).
template <typename Member, Member JuceVSTWrapper::*member>
struct WrapperMember
{
    friend Member JuceVSTWrapper::*memberOf (Member*) { return member; }
};
std::unique_ptr<JuceVSTWrapper::EditorCompWrapper> JuceVSTWrapper::*memberOf (std::unique_ptr<JuceVSTWrapper::EditorCompWrapper>*);
std::unique_ptr<juce::AudioProcessor> JuceVSTWrapper::*memberOf (std::unique_ptr<juce::AudioProcessor>*);
template struct WrapperMember<std::unique_ptr<JuceVSTWrapper::EditorCompWrapper>, &JuceVSTWrapper::editorComp>;
template struct WrapperMember<std::unique_ptr<juce::AudioProcessor>, &JuceVSTWrapper::processor>;

JuceVSTWrapper& wrapperOf (Vst2::AEffect* effect)
{
    return *static_cast<JuceVSTWrapper*> (effect->object);
}

// The instance's open editor, or null.
juce::AudioProcessorEditor* editorOf (Vst2::AEffect* effect)
{
    auto& processor = wrapperOf (effect).*memberOf (static_cast<std::unique_ptr<juce::AudioProcessor>*> (nullptr));
    return processor != nullptr ? processor->getActiveEditor() : nullptr;
}

// Before the client closes an editor: no window of that editor's may be modal then. The client
// keeps an editor while any modal component exists, and with it the host's idle calls as the only
// message loop; a host that stops idling once the editor is closed (Ardour) would wait for good in
// the effect's close. The editor's windows end with it anyway; here they end just before the client
// looks. Those of another instance's editor stay. On the thread that drives the editor, which is
// the message thread then, or one that holds the message thread.
void endWindowsBeforeTheEditorCloses (Vst2::AEffect* effect)
{
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
        return;
    if (auto* editor = editorOf (effect))
        plugin_windows::closeAllOf (*editor);
}

// The client's close of an editor ends whatever modal component is in front, whoever's it is, and
// keeps the editor while one is left. With a window of another instance's editor in front (a
// question waiting for its answer there), this editor is taken down here as the client takes it
// down, and that window is left alone. True where it was.
bool closeBesideAnotherEditorsWindow (Vst2::AEffect* effect)
{
    if (! juce::MessageManager::existsAndIsLockedByCurrentThread())
        return false;
    auto* editor = editorOf (effect);
    if (editor == nullptr || ! plugin_windows::ofAnotherEditor (juce::Component::getCurrentlyModalComponent(), *editor))
        return false;
    auto& wrapper = wrapperOf (effect);
    auto& shown = wrapper.*memberOf (static_cast<std::unique_ptr<JuceVSTWrapper::EditorCompWrapper>*> (nullptr));
    auto& processor = wrapper.*memberOf (static_cast<std::unique_ptr<juce::AudioProcessor>*> (nullptr));
    if (shown == nullptr || processor == nullptr)
        return false;
    shown->detachHostWindow();
    if (auto* editor = shown->getEditorComp())
        processor->editorBeingDeleted (editor);
    shown = nullptr;
    return true;
}

// The host's close of the editor: its windows first.
Vst2::VstIntPtr closeEditor (Vst2::AEffect* effect, Vst2::VstInt32 index, Vst2::VstIntPtr value, void* ptr, float opt)
{
    endWindowsBeforeTheEditorCloses (effect);
    if (closeBesideAnotherEditorsWindow (effect))
        return 0;
    return dispatchOn.load() (effect, Vst2::effEditClose, index, value, ptr, opt);
}

// The host's calls on the editor (opening, idling, closing it) under way now, on any thread: each
// of them drives JUCE's messages while it runs (the client makes its thread the message thread).
std::atomic<int> editorCallsUnderWay { 0 };

bool isEditorCall (Vst2::VstInt32 opcode)
{
    switch (opcode)
    {
        case Vst2::effEditGetRect: case Vst2::effEditOpen: case Vst2::effEditClose: case Vst2::effEditIdle:
        case Vst2::effEditTop:
            return true;
        default:
            return false;
    }
}

// Whether the message thread takes the lock; while it returns true the lock is held, by this
// thread. A host still driving the editor answers within the bound; after it, the wait goes on only
// while an editor call of the host's is under way (it answers, or ends, as it goes on: a paint on a
// busy machine may take longer than the bound), so that nothing of JUCE's runs on two threads at
// once once this thread takes over.
bool takeMessageThreadWithin (juce::MessageManager::Lock& lock, std::chrono::milliseconds bound)
{
    std::mutex m;
    std::condition_variable answered;
    bool done = false;
    std::thread giveUp ([&] {
        std::unique_lock<std::mutex> held (m);
        if (answered.wait_for (held, bound, [&] { return done; }))
            return;
        // Looked at again every few milliseconds: the calls under way only end.
        while (! answered.wait_for (held, std::chrono::milliseconds (5), [&] { return done || editorCallsUnderWay.load() == 0; }))
        {
        }
        if (! done)
            lock.abort();
    });
    const bool taken = lock.tryEnter();
    {
        const std::lock_guard<std::mutex> held (m);
        done = true;
    }
    answered.notify_one();
    giveUp.join();
    return taken;
}

// The editor closed as a host closes it, on the message thread (or one that holds it), our
// windows first. The client's own close deletes an open editor too, but without holding the
// host-driven loop meanwhile: JUCE's own message thread then starts while the editor's window is
// still being taken apart here, and paints it.
void closeTheEditor (Vst2::AEffect* effect)
{
    closeEditor (effect, 0, 0, nullptr, 0.0f);
}

// The effect's close. The client's close waits for the message thread. Without an editor, that is
// JUCE's own thread, which always answers. With one, it is the thread that drives the editor, the
// host's: a host may end the effect with the editor still open, from another thread, with its idle
// calls stopped. The editor is closed first, where this thread holds the message thread: at once
// on the message thread; else when the host's thread answers within a second, while it waits;
// else, once no editor call of the host's is under way, this thread becomes the message thread
// (the host's stays quiet). Closing the last editor
// gives the message thread back to JUCE's own thread, which the client's close then waits for.
void closeWithTheMessageThread (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                                void* ptr, float opt)
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    const auto passOn = [&] { dispatchOn.load() (effect, opcode, index, value, ptr, opt); };
    if (messages == nullptr || juce::SharedResourcePointer<juce::MessageThread>()->isRunning())
        return passOn(); // no editor is open
    if (! messages->currentThreadHasLockedMessageManager())
    {
        juce::MessageManager::Lock lock;
        if (takeMessageThreadWithin (lock, std::chrono::milliseconds (1000)))
        {
            closeTheEditor (effect);
            lock.exit();
            return passOn();
        }
        messages->setCurrentThreadAsMessageThread();
    }
    closeTheEditor (effect);
    passOn();
}

Vst2::VstIntPtr endingsFirst (Vst2::AEffect* effect, Vst2::VstInt32 opcode, Vst2::VstInt32 index, Vst2::VstIntPtr value,
                              void* ptr, float opt)
{
    if (opcode == Vst2::effClose)
    {
        closeWithTheMessageThread (effect, opcode, index, value, ptr, opt);
        return 1;
    }
    if (! isEditorCall (opcode))
        return dispatchOn.load() (effect, opcode, index, value, ptr, opt);
    ++editorCallsUnderWay;
    const auto result = opcode == Vst2::effEditClose ? closeEditor (effect, index, value, ptr, opt)
                                                     : dispatchOn.load() (effect, opcode, index, value, ptr, opt);
    --editorCallsUnderWay;
    return result;
}

void* withControllerTable (void* effect)
{
    vst2gate::opened (effect);
    if (effect == nullptr)
        return effect;
    auto* record = static_cast<Vst2::AEffect*> (effect);
    record->user = controllerHostTable();
    dispatchOn.store (record->dispatcher);
    record->dispatcher = &endingsFirst;
    return effect;
}
} // namespace

#pragma pop_macro ("Component")
