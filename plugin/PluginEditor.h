#pragma once

#include "gui/PluginWindows.h"
#include "gui/WaitingXEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class LumorV2View;
class PluginAudioProcessor;

// The editor window: a thin frame around the main view, sized from the "width" and "height" user
// settings (at least 800 x 600) and storing its size back there. The plug-in's windows belong to it
// and end with it, and while its host hides it (a host may hide the editor's window on close and
// show the same editor again later) none of them stays: the working instance's editor then takes
// the engine's messages no more, as when it is closed, until it shows again.
class PluginAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer,
                                   public juce::DragAndDropContainer
{
public:
    static constexpr int kMinWidth = 800, kMinHeight = 600;
    static constexpr int kMaxSide = 8192;

    explicit PluginAudioProcessorEditor (PluginAudioProcessor& processor);
    ~PluginAudioProcessorEditor() override;

    // A stored side: below min + 1 gives min, above 8192 gives 8192.
    static int sideFromSetting (int stored, int minimum);

    void paint (juce::Graphics&) override {}
    void resized() override;

    LumorV2View* view() const noexcept { return mainView.get(); }

    // How often the editor looks whether its host shows it.
    static constexpr int kShownLookMs = 250;
    // One look now, as the timer takes it (tests call it without a message loop).
    void lookWhetherShown();

private:
    void timerCallback() override { lookWhetherShown(); }
    void hostShows (bool shown);

    PluginAudioProcessor& owner;
    std::unique_ptr<LumorV2View> mainView;
    // Editor-wide services while this is the working instance's editor.
    struct Services;
    std::unique_ptr<Services> services;
    std::unique_ptr<plugin_windows::Owner> windows;
    enum class Shown { notYet, shown, hidden } shown = Shown::notYet;
    // Keys and clicks that JUCE read ahead are handled at once, not when the mouse next moves.
    WaitingXEvents waitingXEvents { *this };
};
