#include "plugin/core/PluginEngine.h"
#include "plugin/core/StartupServices.h"
#include "video/SpaceFx.h"

namespace
{
// The effects of the bundles: the engine is a SpaceFx from the start (the maker is installed
// before the universe that creates the engine is built).
class BundleEffectsHost : public EffectsHost
{
public:
    BundleEffectsHost() { installSpaceFxMaker(); }

    void startRenderer (ADspModule*) override
    {
        if (auto* engine = spaceFxInstance())
            engine->setRefreshRate (fxEngineRefresh);
    }
    void closeProjector() override {}
    void deleteEffectsEngine() override { ::deleteEffectsEngine(); }
    void stopRenderer() override {}
};
} // namespace

std::unique_ptr<EffectsHost> makeBundleEffectsHost()
{
    return std::make_unique<BundleEffectsHost>();
}
