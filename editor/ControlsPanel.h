#pragma once

#include "gui/PluginEnumController.h"
#include "gui/PluginKnobController.h"
#include "gui/PluginViewContainer.h"
#include "video/panels/FxWidgets.h"

#include <memory>
#include <vector>

class EditorServices;

// The "Controls" page of the settings tabs: the channel, sound-to-light and oscillator settings of
// the selected channels, bound to the parameters of those names, and the "Macros" button. The page
// keeps its controllers; it lays them out once the main view has added all twelve.
class ControlsPanel : public PluginViewContainer, private juce::Button::Listener
{
public:
    ControlsPanel (juce::Component* mainView, EditorServices& processor);
    ~ControlsPanel() override;

    // A list control of the root's parameter of that name, or null when there is no such list.
    PluginEnumController* addEnumControl (const juce::String& paramName, ADspParamListener* listener);
    // A knob of the root's parameter of that name, or null when there is none.
    PluginKnobController* addKnobControl (const juce::String& paramName, ADspParamListener* listener);
    // The twelve controls in the order of the refresh, each added to it; then the layout runs.
    void createControls (ADspParamListener* listener, ControllerRefresh& refresh);

    void resized() override;

    bool controlsReady = false;
    // Enabled, Invert, Level, Band, Attack, Release, Dir, Type, Amount, Offset, Speed, Shape.
    std::vector<PublishedParamController*> controls;
    std::unique_ptr<FxTitle> channelTitle, audioTitle, oscillatorTitle;
    std::unique_ptr<juce::TextButton> macrosButton;

private:
    void buttonClicked (juce::Button*) override;

    EditorServices& processor;
    std::vector<std::unique_ptr<PublishedParamController>> owned;
};
