/*
 * Creates controllers for a fixed list of the root module's parameters and arranges them in three
 * titled sections, with a button that opens the macro menu. createControls walks kRows and stores
 * one pointer per row in controls, while owned keeps the controllers alive. The index in controls
 * is what resized places them by, so layout waits until controlsReady is set.
 */
#include "editor/ControlsPanel.h"

#include "editor/MacroMenu.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "services/EditorServices.h"

namespace
{
// The order of the rows also decides their places: resized puts 0 and 1 in the channel section, 2
// to 6 in the audio section and 7 to 11 in the oscillator section. Moving a row moves its control.
struct Row
{
    const char* name;
    bool isList;
};
// In the order the main view refreshes them.
const Row kRows[] = { { "Enabled", true },  { "Invert", true },  { "Level", false },  { "Band", true },
                      { "Attack", false },  { "Release", false }, { "Dir", true },    { "Type", true },
                      { "Amount", false },  { "Offset", false },  { "Speed", true },  { "Shape", false } };
constexpr int kTitleMax = 20;
} // namespace

ControlsPanel::ControlsPanel (juce::Component* mainView, EditorServices& p)
    : PluginViewContainer (mainView, {}, false, false, 1000, 1000), processor (p)
{
    channelTitle = std::make_unique<FxTitle> ("Channel");
    audioTitle = std::make_unique<FxTitle> ("Audiotrace");
    oscillatorTitle = std::make_unique<FxTitle> ("Oscillator");
    macrosButton = std::make_unique<juce::TextButton> ("Macros");
    macrosButton->addListener (this);
    for (juce::Component* c : { (juce::Component*) channelTitle.get(), (juce::Component*) audioTitle.get(),
                                (juce::Component*) oscillatorTitle.get(), (juce::Component*) macrosButton.get() })
        addAndMakeVisible (c);
}

ControlsPanel::~ControlsPanel()
{
    macrosButton->removeListener (this);
    // The controllers were created with this panel as their parent, so they go while the panel is
    // still whole.
    owned.clear();
}

PluginEnumController* ControlsPanel::addEnumControl (const juce::String& paramName, ADspParamListener* listener)
{
    auto* root = processor.getRootModule();
    // A parameter that exists but is not an EnumParam gives null here and is treated like a
    // missing one.
    auto* list = root != nullptr ? dynamic_cast<EnumParam*> (root->getNamedParam (paramName)) : nullptr;
    if (list == nullptr)
        return nullptr;
    auto c = std::make_unique<PluginEnumController> (this, root, list, 0, 0, listener);
    c->paramListener = listener;
    owned.push_back (std::move (c));
    return static_cast<PluginEnumController*> (owned.back().get());
}

PluginKnobController* ControlsPanel::addKnobControl (const juce::String& paramName, ADspParamListener* listener)
{
    auto* root = processor.getRootModule();
    auto* param = root != nullptr ? root->getNamedParam (paramName) : nullptr;
    if (param == nullptr)
        return nullptr;
    owned.push_back (std::make_unique<PluginKnobController> (this, root, param, 0, 0, listener));
    return static_cast<PluginKnobController*> (owned.back().get());
}

void ControlsPanel::createControls (ADspParamListener* listener, ControllerRefresh& refresh)
{
    controls.clear();
    for (const auto& row : kRows)
    {
        PublishedParamController* c = row.isList ? (PublishedParamController*) addEnumControl (row.name, listener)
                                                 : (PublishedParamController*) addKnobControl (row.name, listener);
        // A null is stored too: leaving it out would shift every later control into the wrong
        // place.
        controls.push_back (c);
        if (c != nullptr)
            refresh.add (c);
    }
    controlsReady = true;
    resized();
}

void ControlsPanel::buttonClicked (juce::Button*)
{
    macro_menu::showAndRun (processor, mainView);
}

void ControlsPanel::resized()
{
    if (! controlsReady)
        return;
    const int w = getWidth() - 16, h = getHeight() - 16;
    // A missing control is skipped and its place stays empty.
    const auto place = [] (PublishedParamController* c, juce::Rectangle<int> r)
    {
        if (c != nullptr)
            c->setBounds (r);
    };

    // Channel: the two switches at the left, "Macros" beside them.
    const int d = h / 4;
    const int c = (int) (0.7 * w);
    const int t = std::min (d, kTitleMax);
    channelTitle->setBounds (14, 8, c - 12, t);
    place (controls[0], { 14, t + 14, c / 2 - 12, d - t - 12 });
    place (controls[1], { c / 2 + 14, t + 14, c - c / 2 - 12, d - t - 12 });
    macrosButton->setBounds (c + 8, 8, w - c - 6, d - 6);

    // Two sections of five columns: sound-to-light, then the oscillator.
    const int m = w / 5;
    // Lays out a title and five columns below it, starting at index first. With a panel 516 wide,
    // w is 500 and m is 100, so the columns start at 14, 114, 214, 314 and 414 and are 88 wide.
    const auto section = [&] (FxTitle& title, int y, int height, int first)
    {
        const int th = std::min (height, kTitleMax);
        title.setBounds (14, y, w - 12, th);
        for (int k = 0; k < 5; ++k)
            place (controls[(size_t) (first + k)], { 14 + k * m, y + th + 6, m - 12, height - th - 12 });
    };
    // At a panel height of 416, h is 400 and d is 100, so the audio section gets 140 from y = 108.
    // The oscillator section takes the remaining 160 from y = 248 and with it any rounding.
    const int audioHeight = std::min (h - d, (int) (0.35 * h));
    section (*audioTitle, d + 8, audioHeight, 2);
    section (*oscillatorTitle, d + audioHeight + 8, h - d - audioHeight, 7);
}
