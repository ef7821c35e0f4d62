/*
 * Serves resources from the compiled-in BinaryData, an unknown name as an empty string, until a
 * replacement provider is set.
 */
#include "gui/GuiResources.h"

#include <BinaryData.h>

namespace
{
std::shared_ptr<ResourceProvider>& provider()
{
    static std::shared_ptr<ResourceProvider> current;
    return current;
}
} // namespace

std::string EmbeddedGuiResources::getNamedResource (const juce::String& name)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
    return data != nullptr && size > 0 ? std::string (data, (size_t) size) : std::string();
}

ResourceProvider& guiResources()
{
    static EmbeddedGuiResources embedded;
    auto& current = provider();
    return current != nullptr ? *current : embedded;
}

void setGuiResources (std::shared_ptr<ResourceProvider> p)
{
    // This may destroy the old provider, so no reference from guiResources may be kept across the
    // call.
    provider() = std::move (p);
}
