/*
 * Flattens the channel compounds below a root into one entry list, with ends marking where each
 * compound stops, and answers lookups from it. build copies names and texts, so a lookup compares
 * no string of the graph itself; the entries still point to the graph's parameters.
 */
#include "lighting/DmxChannelIndex.h"

#include "framework/graph/TypedParams.h"
#include "lighting/DmxChannel.h"

std::unique_ptr<DmxChannelIndex> DmxChannelIndex::build (CompoundModule* root)
{
    auto index = std::make_unique<DmxChannelIndex>();
    if (root == nullptr)
        return index;
    getAllDmxChannels (root, [&index] (CompoundModule* c) {
        for (auto* p : c->params)
        {
            auto* text = p->name == "Function" ? dynamic_cast<StringParam*> (p) : nullptr;
            index->entries.push_back ({ p, p->name.toStdString(), p->paramTag == DmxChannel::valueTag, text != nullptr,
                                        text != nullptr ? text->text.toStdString() : std::string() });
        }
        index->ends.push_back (index->entries.size());
    });
    return index;
}

ADspParam* DmxChannelIndex::findSupportingParam (std::string_view name, std::string_view channel) const
{
    size_t begin = 0;
    for (const size_t end : ends)
    {
        // With the entries Level, channel value, Level, the first Level is returned, since the
        // mark is reached with a target already set.
        const auto* target = scan (
            begin, end, [&] (const Entry& e) { return e.name == name; },
            [&] (const Entry& e) { return e.isValue && e.name == channel; });
        if (target != nullptr)
            return target->param;
        begin = end;
    }
    return nullptr;
}
