/*
 * Maps a numeric module id to a filter, crossover or equaliser module through one constant table.
 * Both public functions look the id up with the same search, so an id that has a default name here
 * is also one that can be created. The table row supplies the mono or stereo form and the kind,
 * and the kind selects the class to construct. Nothing here holds mutable state.
 */
#include "modules/FilterModuleFactory.h"

#include "modules/EQ.h"
#include "modules/FilterModules.h"
#include "modules/crossover.h"

namespace
{
enum class Kind { lowPass, highPass, bandPass, notch, allPass, multimode, dc, crossover, lowShelf, highShelf, peak };

struct Entry
{
    int32_t id;
    bool stereo;
    Kind kind;
    const char* name;
};

// Each kind has two rows, one mono and one stereo, that differ only in id and flag. For example,
// id 34 finds the stereo high-pass row and so yields an HpModule built with stereo set to true.
// Ids must stay unique, because the search stops at the first match.
constexpr Entry table[] = {
    { 7, false, Kind::lowPass, "Low Pass" },          { 33, true, Kind::lowPass, "Low Pass" },
    { 8, false, Kind::highPass, "High Pass" },        { 34, true, Kind::highPass, "High Pass" },
    { 23, false, Kind::bandPass, "Band Pass" },       { 35, true, Kind::bandPass, "Band Pass" },
    { 24, false, Kind::notch, "Notch" },              { 36, true, Kind::notch, "Notch" },
    { 186, false, Kind::allPass, "Allpass RBJ" },     { 187, true, Kind::allPass, "Allpass RBJ" },
    { 118, false, Kind::multimode, "Multimode Filt" }, { 119, true, Kind::multimode, "Multimode Filt" },
    { 100, false, Kind::dc, "DC filter" },            { 101, true, Kind::dc, "DC filter" },
    { 9, false, Kind::crossover, "3-way Crossover" }, { 39, true, Kind::crossover, "3-way Crossover" },
    { 59, false, Kind::lowShelf, "Low shelf" },       { 60, true, Kind::lowShelf, "Low shelf" },
    { 57, false, Kind::highShelf, "High shelf" },     { 58, true, Kind::highShelf, "High shelf" },
    { 61, false, Kind::peak, "Peak filter" },         { 62, true, Kind::peak, "Peak filter" },
};

const Entry* find(int32_t id)
{
    for (const Entry& e : table)
        if (e.id == id)
            return &e;
    return nullptr;
}
} // namespace

const char* filterModuleDefaultName(int32_t id)
{
    const Entry* e = find(id);
    return e != nullptr ? e->name : nullptr;
}

// The module gets the name passed in, not the default name from the table. The three equaliser
// kinds share one class and differ only in the shape constant handed to it.
ADspModule* createFilterModule(int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent)
{
    const Entry* e = find(id);
    if (e == nullptr)
        return nullptr;
    const float sr = float(sampleRate);
    switch (e->kind)
    {
    case Kind::lowPass: return new LpModule(id, name, sr, e->stereo, parent);
    case Kind::highPass: return new HpModule(id, name, sr, e->stereo, parent);
    case Kind::bandPass: return new BpModule(id, name, sr, e->stereo, parent);
    case Kind::notch: return new BsModule(id, name, sr, e->stereo, parent);
    case Kind::allPass: return new ApModule(id, name, sr, e->stereo, parent);
    case Kind::multimode: return new MultimodeModule(id, name, sr, e->stereo, parent);
    case Kind::dc: return new DcFilter(id, name, sr, e->stereo, parent);
    case Kind::crossover: return new Crossover3Module(id, name, sr, e->stereo, parent);
    case Kind::lowShelf: return new EqFilter(id, name, sr, e->stereo, eqLowShelf, parent);
    case Kind::highShelf: return new EqFilter(id, name, sr, e->stereo, eqHighShelf, parent);
    case Kind::peak: return new EqFilter(id, name, sr, e->stereo, eqPeak, parent);
    }
    // Reached only by a kind without a case above. A new kind added to the table but not to the
    // switch would have a default name yet create nothing.
    return nullptr;
}
