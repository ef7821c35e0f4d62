#pragma once

#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "framework/threads/Snapshot.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The channel compounds of a graph as the macro engine looks them up: compounds whose parameters
// include "OscOn" and "OscLevel", each with its parameters in list order, their names, which one is
// a DMX channel value and which are "Function" texts with their text. It is built on the message
// thread (names and texts change there) and read on the audio thread, which thus neither walks the
// graph nor reads a text that the message thread may be replacing.
class DmxChannelIndex : public Snapshot
{
public:
    // Calls visit (compound) for every channel compound below compound, depth first; the inner
    // modules of a channel compound are not searched.
    template <typename Visit>
    static void getAllDmxChannels (CompoundModule* compound, Visit&& visit);

    // The channel compounds below root as they stand (message thread).
    static std::unique_ptr<DmxChannelIndex> build (CompoundModule* root);

    // Calls visit (param) once per channel compound with a "Function" text equal to function, in
    // compound order, for its parameter named name (or, for "Value", its DMX channel value): the last
    // such parameter up to and including the "Function" text, else the first one after it.
    template <typename Visit>
    void findDmxChannelParams (std::string_view function, std::string_view name, Visit&& visit) const;

    // The parameter named name in the first channel compound whose DMX channel value is named
    // channel (the last one up to that value, else the first after it), or null.
    ADspParam* findSupportingParam (std::string_view name, std::string_view channel) const;

    int compoundCount() const noexcept { return (int) ends.size(); }
    bool operator== (const DmxChannelIndex& other) const { return entries == other.entries && ends == other.ends; }

private:
    struct Entry
    {
        ADspParam* param;
        std::string name;
        bool isValue;            // a DMX channel module's value
        bool isFunction;         // a text parameter named "Function"
        std::string function;    // its text
        bool operator== (const Entry&) const = default;
    };

    // Scans the entries [begin, end) of one compound: the target is the last entry matching up to
    // and including the first marking one, else the first matching after it; null without a mark.
    template <typename Matches, typename Marks>
    const Entry* scan (size_t begin, size_t end, Matches&& matches, Marks&& marks) const noexcept;

    std::vector<Entry> entries;
    std::vector<size_t> ends;   // one past each compound's last entry
};

//==============================================================================
template <typename Visit>
void DmxChannelIndex::getAllDmxChannels (CompoundModule* compound, Visit&& visit)
{
    for (auto* m : compound->modules)
    {
        auto* c = dynamic_cast<CompoundModule*> (m);
        if (c == nullptr)
            continue;
        bool oscOn = false, oscLevel = false;
        for (auto* p : c->params)
        {
            oscOn = oscOn || p->name == "OscOn";
            oscLevel = oscLevel || p->name == "OscLevel";
        }
        if (oscOn && oscLevel)
            visit (c);
        else
            getAllDmxChannels (c, visit);
    }
}

template <typename Matches, typename Marks>
const DmxChannelIndex::Entry* DmxChannelIndex::scan (size_t begin, size_t end, Matches&& matches, Marks&& marks) const noexcept
{
    const Entry* target = nullptr;
    bool marked = false;
    for (size_t i = begin; i < end; ++i)
    {
        const Entry& e = entries[i];
        if (matches (e))
            target = &e;
        marked = marked || marks (e);
        if (marked && target != nullptr)
            return target;
    }
    return nullptr;
}

template <typename Visit>
void DmxChannelIndex::findDmxChannelParams (std::string_view function, std::string_view name, Visit&& visit) const
{
    const bool valueToo = name == "Value";
    size_t begin = 0;
    for (const size_t end : ends)
    {
        const auto* target = scan (
            begin, end, [&] (const Entry& e) { return e.name == name || (valueToo && e.isValue); },
            [&] (const Entry& e) { return e.isFunction && e.function == function; });
        if (target != nullptr)
            visit (target->param);
        begin = end;
    }
}
