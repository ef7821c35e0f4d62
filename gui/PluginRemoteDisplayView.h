#pragma once

#include "gui/PluginObjectView.h"

#include <atomic>
#include <vector>

class CompoundModule;

// The one-line display of the editor's left column: the value of a control while the user moves
// it (1.5 s), a preset or bank change, the status banners ("Flash:" stays until replaced,
// "Timeout:" for 1.5 s) and the tuner's lamps; otherwise the last preset, marked " *" after a
// later edit.
//
// Parameters may change on any thread: a change only records the parameter in two atomics, and a
// short timer on the message thread picks it up and shows it.
class PluginRemoteDisplayView : public PluginObjectView, public Observer, public juce::Timer
{
public:
    static constexpr int kMessageMs = 1500;
    static constexpr int kPollMs = 40;
    // Banners beyond this many characters are cut: room for a notice naming a few files, each with
    // its path and the reason it was not read, so that a click shows it whole.
    static constexpr int kMaxText = 8192;

    // Placed by the REMOTEDISP preferences; observes the root's text-view parameters.
    explicit PluginRemoteDisplayView (CompoundModule* root);
    ~PluginRemoteDisplayView() override;

    // Any thread.
    void changed (Observable*, ObsReason) override;
    // Message thread: shows the change recorded last, if it is one to show.
    void pickUpChange();
    // A banner that stays until the next one.
    void setFlashText (const juce::String& text);
    // A banner for 1.5 s; clears a "Flash:" banner.
    void setTimeoutText (const juce::String& text);
    // The message's time is up.
    void timerCallback() override;
    void paint (juce::Graphics&) override;

    // The text shown: the banner, else the message, else the preset.
    juce::String shownText() const;
    // Whether the line shows the text cut (squeezed as far as it goes, then ended with "…"). A click
    // on the line then shows the whole text in a box, so that a notice can be read after its own box
    // is gone.
    bool shownTextIsCut() const;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    // The tuner lamps lit for a banner "TUNER <step> <note>": 0..4 left of the centre (flat),
    // 5..9 right of it (sharp), inner lamps first.
    static std::vector<int> litTunerLamps (const juce::String& banner);

    juce::String flashText, messageText, presetText;
    std::vector<ADspParam*> observedParams;
    std::atomic<ADspParam*> lastChanged { nullptr };
    std::atomic<bool> lastChangedHeld { false };

private:
    struct Poll : juce::Timer
    {
        explicit Poll (PluginRemoteDisplayView& v) : view (v) {}
        void timerCallback() override { view.pickUpChange(); }
        PluginRemoteDisplayView& view;
    };
    Poll poll { *this };

    void paintTuner (juce::Graphics&);
};
