#include "plugin/PluginProcessor.h"

#include "gui/JuceDisplay.h"
#include "gui/PluginWindows.h"
#include "services/ControllerHostApi.h"
#include "services/PublicFolders.h"
#include "services/UserSettings.h"

#include <BinaryData.h>

#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"

#include <atomic>
#include <cstdio>

namespace
{
// Guards the host-interface calls.
juce::CriticalSection critSect;

// Live instances of this bundle; each bundle is a module of its own and keeps its own count. Hosts
// create and delete instances on threads of their own, more than one at a time.
std::atomic<int> zirconelOpenCount { 0 };

// The resources compiled into the bundle.
class EmbeddedResources : public ResourceProvider
{
public:
    std::string getNamedResource (const juce::String& name) override
    {
        int size = 0;
        const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        return data != nullptr && size > 0 ? std::string (data, (size_t) size) : std::string();
    }
};

StartupServices bundleServices()
{
    StartupServices services;
    services.resources = std::make_unique<EmbeddedResources>();
    services.scripts = makeBundleScriptHost();
    services.effects = makeBundleEffectsHost();
    return services;
}

constexpr float kBuiltInContrast = 1.4f;
constexpr juce::uint32 kBuiltInMainColour = 0xFF303848;
} // namespace

PluginAudioProcessor::PluginAudioProcessor() : PluginAudioProcessor (bundleServices()) {}

PluginAudioProcessor::PluginAudioProcessor (StartupServices services)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The host may create the plug-in on a thread of its own while the message thread runs: no
    // periodic work (the universe's pass starts with the universe, before the show is loaded)
    // reads the engine while it is built.
    const PeriodicWorkPause startUp;
    keepJuceDisplayFromOtherWindows();
    user_settings::open();
    lookAndFeel.install (user_settings::readGuiContrast (kBuiltInContrast),
                         user_settings::readGuiColour (kBuiltInMainColour));

    firstInstance = zirconelOpenCount++ == 0;
    if (! firstInstance)
        return;
    // One engine per public folder: whichever instance takes the folder's lock first.
    folderHold = std::make_unique<PublicFolderHold> (public_folders::installFolder().toStdString(), JucePlugin_Name);
    notice = juce::String::fromUTF8 (folderHold->notice().c_str());
    if (notice.isNotEmpty())
        std::printf ("Pellaro: %s\n", notice.toRawUTF8());
    if (! folderHold->mayWork())
    {
        folderHold.reset();
        firstInstance = false;
        return;
    }

    // Its windows open only while the editor is open; what it tells meanwhile waits for the editor,
    // from the engine's start on.
    notificationWindows = UserNotificationWindows::forAnEditor();
    UserNotifications::install (notificationWindows.get());
    engine = std::make_unique<PluginEngine> (std::move (services), folderHold.get());
    engine->start();
    starting = false;
    if (engine->root() != nullptr)
    {
        notificationWindows->keepFor (engine->root()->errorParam);
        publishHostParameters();
        stateCopies.publish (*engine->root(), hostParams);
        if (notice.isNotEmpty() && engine->root()->errorParam != nullptr)
            engine->root()->errorParam->setValueX ("Flash:" + notice, true);
        background.start (20, [this] { backgroundPass(); });
    }
    engine->releaseOutput();
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    // Nor while it is taken apart. What was posted for the host does not reach it any more.
    hostCalls.cancel();
    const PeriodicWorkPause shutDown;
    if (firstInstance)
    {
        // A pass under way ends first; none starts afterwards. Nothing is kept for the editor any
        // more, nor shown: what was posted for the instance finds it ended.
        background.stop();
        notificationWindows->end();
        stateCopies.clear();
        hostParams = HostParamTable(); // its entries point into the graph
        engine.reset();
        // Only now may another instance drive the show.
        folderHold.reset();
        UserNotifications::install (nullptr);
        endOnMessageThread (std::move (notificationWindows));
        // Windows of ours still open (a host that ends the instance before its editor, a message
        // that opened as the instance ended) go with the instance, unanswered.
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            plugin_windows::closeAll();
        else
            juce::MessageManager::callAsync ([] { plugin_windows::closeAll(); });
    }
    // Settings changed within the save delay are written by the last instance; the settings object
    // (its save delay is a timer) goes on the message thread, or with JUCE's shutdown, which follows
    // the last instance (its message thread stopped first), before JUCE's timers go.
    if (--zirconelOpenCount == 0)
    {
        user_settings::flush();
        endOnMessageThread (std::unique_ptr<SettingsFile> (appProperties));
        appProperties = nullptr;
    }
}

const juce::String PluginAudioProcessor::getName() const { return JucePlugin_Name; }

void PluginAudioProcessor::workingEditorOpened()
{
    if (notificationWindows != nullptr)
        notificationWindows->editorOpened();
}

void PluginAudioProcessor::workingEditorClosed()
{
    if (notificationWindows != nullptr)
        notificationWindows->editorClosed();
}

void PluginAudioProcessor::publishHostParameters()
{
    hostParams.build (engine->root()->params, engine->paramOrderNames(), engine->hiddenParamNames());
    for (int i = 0; i < hostParams.size(); ++i)
        addParameter (new OruAudioParameterFloat (*this, i, hostParams.param (i)->name));
    stateCopies.setParameterCount (hostParams.size());
}

float PluginAudioProcessor::getHostParameter (int index)
{
    return stateCopies.parameterValue (index);
}

void PluginAudioProcessor::setHostParameter (int index, float value)
{
    const juce::ScopedLock sl (critSect);
    if (auto* p = hostParams.param (index))
    {
        const float v = HostParamTable::fromNormalised (*p, value);
        p->setVal (v, obsValueChanged);
        // The host reads back what it set; a save holds what the parameter took of it.
        stateCopies.noteParameterSet (index, HostParamTable::toNormalised (*p, v), p->getUnmodulatedVal());
    }
}

juce::String PluginAudioProcessor::getHostParameterText (int index)
{
    // The message thread owns the show and reads it; every other thread the copy, where a number the
    // host set since the copy reads through the parameter's texts the copy holds.
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* p = hostParams.param (index))
        {
            const juce::ScopedLock sl (critSect);
            return p->getDispVal (false);
        }
    return stateCopies.parameterText (index);
}

float PluginAudioProcessor::getHostParameterValueForText (int index, const juce::String& text)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto* p = hostParams.param (index))
        {
            const juce::ScopedLock sl (critSect);
            return HostParamTable::normalisedForText (*p, text);
        }
    return stateCopies.parameterValueForText (index, text);
}

void PluginAudioProcessor::beginValueChanged (ADspParam* p)
{
    if (const int index = hostParams.indexOf (p); index >= 0)
        beginParameterChangeGesture (index);
}

void PluginAudioProcessor::valueChanged (ADspParam* p)
{
    if (const int index = hostParams.indexOf (p); index >= 0)
    {
        setParameterNotifyingHost (index, HostParamTable::toNormalised (*p));
        programs.clearCurrent();
    }
}

void PluginAudioProcessor::endValueChanged (ADspParam* p)
{
    if (const int index = hostParams.indexOf (p); index >= 0)
        endParameterChangeGesture (index);
}

int PluginAudioProcessor::getNumPrograms()
{
    return stateCopies.programCount();
}

void PluginAudioProcessor::setCurrentProgram (int index)
{
    if (auto* root = getRootModule())
        programs.select (*root, index);
}

const juce::String PluginAudioProcessor::getProgramName (int index)
{
    return stateCopies.programName (index);
}

void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& block)
{
    stateCopies.appendChunk (block);
}

int PluginAudioProcessor::openInstanceCount()
{
    return zirconelOpenCount;
}

void PluginAudioProcessor::backgroundPass()
{
    if (auto text = midiStage.takeStatusText(); text.isNotEmpty())
        getRootModule()->errorParam->setValueX (text, false);
    // Shown after the MIDI text, which it outweighs.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (auto text = silencedNotice.poll (audioPass.takeSilencedBlocks(), now); text.isNotEmpty())
        getRootModule()->errorParam->setValueX (text, false);
    // A copy after each show or preset load of the controlling host: a queue of them never holds
    // the host's copy back for longer than one load.
    auto& root = *getRootModule();
    engine->backgroundTasks ([this, &root] { stateCopies.publishIfChanged (root, hostParams); });
    stateCopies.publishIfChanged (root, hostParams);
    // A latency the audio thread found while playing reaches the host from here, in a message of its
    // own: JUCE's clients pass it on (VST3: the component's restart; VST2: "I/O changed").
    if (int latency = 0; audioPass.takeNewLatency (latency))
        hostCalls.post ([this, latency] { setLatencySamples (latency); });
}

void PluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    controller_host::endAudioSession();
    if (auto* root = getRootModule())
        setLatencySamples (audioPass.prepare (*root, sampleRate, samplesPerBlock));
}

void PluginAudioProcessor::releaseResources()
{
    controller_host::endAudioSession();
    if (auto* root = getRootModule())
        audioPass.release (*root);
}

void PluginAudioProcessor::reset()
{
    const juce::ScopedLock sl (critSect);
    if (auto* root = getRootModule())
        root->reset();
}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Stereo in, stereo out, nothing else: hosts that are offered any layout have crashed on it.
    return layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    controller_host::markAudioThread();
    auto* root = getRootModule();
    if (root == nullptr)
        return; // an inert instance passes audio and MIDI through

    auto* playHead = getPlayHead();
    applyTransport (*root->hostInfo, playHead != nullptr ? playHead->getPosition() : juce::nullopt, getSampleRate());
    if (! starting)
        audioPass.process (*root, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    midiStage.process (*root, midi, buffer.getNumSamples(), starting, midiSettings);
}

OruAudioParameterFloat::OruAudioParameterFloat (PluginAudioProcessor& owner, int hostIndex, const juce::String& name)
    : juce::AudioParameterFloat (juce::ParameterID (juce::String (hostIndex), 1), name,
                                 juce::NormalisableRange<float> (0.0f, 1.0f, 0.01f), 0.0f),
      processor (owner),
      index (hostIndex)
{
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
