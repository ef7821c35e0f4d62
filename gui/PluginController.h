#pragma once

#include "framework/graph/ADspParam.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <vector>

// Sets the parameter's enabled flag; a change is told to its controls with obsDisplayRefresh.
void setEnabledNotifying (ADspParam* p, bool on);

// The controller of a control: bound to one published parameter (none for the X-Y pad) and to the
// editor's listener of user edits. It does not own its views: they belong to the panel they were
// added to.
class PluginController
{
public:
    PluginController (ADspParam* param, ADspParamListener* paramListener);
    virtual ~PluginController() = default;
    PluginController (const PluginController&) = delete;
    PluginController& operator= (const PluginController&) = delete;

    // Invisible controllers are left out of the periodic refresh.
    virtual void setVisible (bool shouldBeVisible) { visible = shouldBeVisible; }
    // Brings the views up to date with the parameter (every 100 ms while visible).
    virtual void refreshGraphics() = 0;
    // The slower part of the refresh (every 500 ms).
    virtual void refreshGraphicsSlower() {}
    // Lays the views out in the rectangle (panel coordinates).
    virtual void setBounds (juce::Rectangle<int>) {}

    ADspParam* param;                  // not owned; null once the parameter is gone
    ADspParamListener* paramListener;  // not owned
    bool visible = true;
};

// A controller that watches its parameter. A notification may come from any thread (the audio
// thread through MIDI or host automation): it only marks the controller dirty for the next
// refresh on the message thread. When the parameter is destroyed the controller forgets it.
class ObservingController : public PluginController, public Observer
{
public:
    ObservingController (ADspParam* param, ADspParamListener* paramListener);
    ~ObservingController() override;

    void changed (Observable* source, ObsReason reason) override;

    // Reads and clears the dirty mark.
    bool takeDirty() { return dirty.exchange (false); }

    std::atomic<bool> dirty { false };

protected:
    // Whether a notification marks the controller now (a knob ignores those of its own gesture).
    virtual bool marksDirty() const { return true; }
    // The parameter is being destroyed; views that hold it drop it here too.
    virtual void forgetParam() { param = nullptr; }
};

// The main view's periodic refresh of its controllers, in the order they were added: every tick
// refreshes the visible ones, and every fifth tick then runs their slower refresh.
class ControllerRefresh
{
public:
    static constexpr int kIntervalMs = 100;
    static constexpr int kSlowEvery = 5;

    // Visits controllers that come before the added ones; it is asked afresh on every pass, so the
    // list it walks (the faders, which a refresh may rebuild) can change between passes.
    using Visit = std::function<void (PluginController&)>;
    std::function<void (const Visit&)> leading;

    void add (PluginController* c) { controllers.push_back (c); }
    void remove (PluginController* c);
    // One pass: the fast refresh of every visible controller, and on every fifth pass the slower one.
    void tick();
    void fastPass();
    void slowPass();

private:
    std::vector<PluginController*> controllers;
    int ticks = 0;
};
