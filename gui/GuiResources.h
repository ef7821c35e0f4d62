#pragma once

#include "services/StartupServices.h"

#include <memory>

// Where the controls find their pictures and graphics by resource name: the resources embedded in
// the bundle, unless another provider was set (tests put their own pictures in front).
ResourceProvider& guiResources();
// Replaces the provider; null returns to the embedded resources.
void setGuiResources (std::shared_ptr<ResourceProvider> provider);

// The embedded resources of the build.
class EmbeddedGuiResources : public ResourceProvider
{
public:
    std::string getNamedResource (const juce::String& name) override;
};
