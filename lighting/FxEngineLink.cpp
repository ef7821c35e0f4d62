/*
 * Holds the process-wide effects engine and the function that makes it, creating the engine on
 * first request, and supplies the render size table and the default scene copy. If the maker is
 * missing or returns null, the next request tries again.
 */
#include "lighting/FxEngineLink.h"

#include <algorithm>

FxVideoSize fxVideoSize (int index)
{
    static constexpr FxVideoSize sizes[] = { { 640, 480 },  { 640, 480 },  { 640, 480 },
                                             { 640, 480 },  { 800, 600 },  { 1024, 768 },
                                             { 1280, 800 }, { 1280, 720 }, { 1920, 1080 } };
    return sizes[std::clamp (index, 0, (int) std::size (sizes) - 1)];
}

std::shared_ptr<const CustomDataCopy> FxEngineLink::copyScene()
{
    return writtenNow ([this] (juce::XmlElement& holder) { writeScene (holder); });
}

namespace
{
// A function-local static is constructed at first use, so a maker can be installed even during
// static initialisation of another source file.
std::function<std::unique_ptr<FxEngineLink>()>& engineMaker()
{
    static std::function<std::unique_ptr<FxEngineLink>()> maker;
    return maker;
}

std::unique_ptr<FxEngineLink>& engine()
{
    static std::unique_ptr<FxEngineLink> instance;
    return instance;
}
} // namespace

FxEngineLink* fxEngineInstance()
{
    auto& e = engine();
    if (e == nullptr && engineMaker())
        e = engineMaker()();
    return e.get();
}

void setFxEngineMaker (std::function<std::unique_ptr<FxEngineLink>()> maker)
{
    engineMaker() = std::move (maker);
}

void deleteEffectsEngine()
{
    engine().reset();
}
