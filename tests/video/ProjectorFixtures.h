#pragma once

// What the projector tests and benchmark show: the process-wide effects engine with a universe, and
// a video image of four coloured quarters.
#include "lighting/DmxModules.h"
#include "video/FxFrames.h"
#include "video/SpaceFx.h"

#include <memory>

// The process-wide effects engine (a SpaceFx) with a universe showing its whole video image at full
// opacity; the engine and the grab images go with it.
struct ProjectedUniverse
{
    ProjectedUniverse()
    {
        installSpaceFxMaker();
        universe = std::make_unique<DmxUniverse> (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root,
                                                  DmxUniverseServices { &arrays, nullptr, spaceFxInstance() });
        arrays.grandMaster = 1.0f;
    }
    ~ProjectedUniverse()
    {
        universe.reset();
        deleteEffectsEngine();
        setFxEngineMaker (nullptr);
        clearFrames();
    }
    ProjectedUniverse (const ProjectedUniverse&) = delete;
    ProjectedUniverse& operator= (const ProjectedUniverse&) = delete;

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 1 };
    std::unique_ptr<DmxUniverse> universe;
};

// A video image of four quarters: red, green / blue, white.
inline juce::Image quarteredVideo (int width, int height)
{
    juce::Image video (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (video);
    const juce::Colour quarters[] = { juce::Colours::red, juce::Colour (0xff00ff00u), juce::Colours::blue, juce::Colours::white };
    for (int k = 0; k < 4; ++k)
    {
        g.setColour (quarters[k]);
        g.fillRect ((k % 2) * width / 2, (k / 2) * height / 2, width / 2, height / 2);
    }
    return video;
}
