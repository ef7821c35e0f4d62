/*
 * Ties six strips of parameters to a sliding window of graph channels. postLoad finds the meters
 * and their sources, then refresh binds each strip by name and copies values from the graph into
 * it. After that, changed carries strip edits the other way, through the references table. Scroll
 * presses move the window and rebind, at once or later from backgroundTasks.
 */
#include "modules/Multitracker.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "modules/GraphicalModule.h"
#include "modules/RecorderLabels.h"

#include <algorithm>

namespace
{
// Name patterns of one kind of control. Graph names have a hyphen or space before the number and
// strip names do not ("Solo 1" against "Solo1"), so a search for graph controls never picks up a
// strip parameter.
struct Family
{
    const char* strip;   // the strip parameter, with the strip number
    const char* graph;   // the graph control, with the channel number
};

// In the order a graph control is tested against them; the first that matches is taken.
constexpr Family kFamilies[QrMultitracker::kFamilies] {
    { "Level%d", "L-%d" },      { "Pan%d", "P-%d" },         { "Mute%d", "Mute-%d" },  { "Solo%d", "Solo %d" },
    { "Eq%d", "Eq-%d" },        { "Lo%d", "Lo-%d" },         { "Mid%d", "Mid-%d" },    { "Freq%d", "Freq-%d" },
    { "Hi%d", "Hi-%d" },        { "AuxSend%d", "AuxSend-%d" }, { "Post%d", "Post-%d" }, { "Trim%d", "Trim-%d" },
    { "phantom%d", "48V-%d" },  { "rec%d", "RecEnable-%d" }, { "Mix%d", "Mix-%d" },    { "Suba%d", "1-2-%d" },
    { "Subb%d", "3-4-%d" },     { "Subc%d", "5-6-%d" },      { "Subd%d", "7-8-%d" },
};
// Index of the "Eq%d" row above; it must follow that row if the table is reordered.
constexpr int kEqFamily = 4;

juce::String named (const char* format, int number)
{
    return juce::String (format).replace ("%d", juce::String (number));
}
} // namespace

QrMultitracker::QrMultitracker (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    addParam (scrollLeft = new IntegerParam (this, "ScrollLeft", 0.0f, 1.0f, 0.0f, false));
    addParam (scrollRight = new IntegerParam (this, "ScrollRight", 0.0f, 1.0f, 0.0f, false));
    for (int f = 0; f < kFamilies; ++f)
        for (int k = 0; k < kStrips; ++k)
        {
            // ::kFamilies is the name table, plain kFamilies the class's row count. The wide range
            // holds only until bindStrip gives the strip the range of its control.
            auto* param = new ADspParam (this, named (::kFamilies[f].strip, k + 1), -1000000.0f, 1000000.0f, 0.0f, false, true);
            addParam (param);
            strips[(size_t) f][(size_t) k] = param;
        }
    for (int k = 0; k < kStrips; ++k)
    {
        const auto labelName = "Top" + juce::String (k + 1);
        addParam (top[(size_t) k] = new QrLabel (this, labelName, labelName));
    }
    for (int k = 0; k < kStrips; ++k)
    {
        const auto labelName = "Bottom" + juce::String (k + 1);
        addParam (bottom[(size_t) k] = new QrLabel (this, labelName, labelName));
    }
    // Runs after the last addParam, so the scroll buttons and every strip parameter report to
    // changed.
    for (auto* q : params)
        q->addObs (this);
}

QrMultitracker::~QrMultitracker()
{
    for (auto* q : params)
        q->removeObs (this);
}

void QrMultitracker::postLoad()
{
    auto* root = getRoot();
    if (root == nullptr)
        return;
    // Only the root's own module list is searched. If a name occurs twice, the later one replaces
    // the earlier.
    for (auto* m : root->modules)
    {
        if (auto* meter = dynamic_cast<VuMeter*> (m); meter != nullptr && ! meter->params.empty())
            for (int k = 1; k <= kStrips; ++k)
                if (meter->params.front()->name == named ("VU-%d", k))
                    meters[(size_t) k - 1] = meter->params.front();
        for (auto* out : m->monoOutputs)
            for (int l = 1; l <= kMeterSources; ++l)
                if (out->name == named ("VuOut%d", l))
                    meterSources[(size_t) l - 1] = out;
    }
    refresh();
}

void QrMultitracker::refresh()
{
    // Binding sets strip values, which this object observes; the flag makes changed ignore them
    // instead of writing them back to the graph.
    refreshing = true;
    if (auto* root = getRoot())
        for (int k = 0; k < kStrips; ++k)
            bindStrip (*root, k, scrollOffset + k + 1);
    refreshing = false;
    refreshedOnce = true;
}

void QrMultitracker::bindStrip (CompoundModule& root, int k, int channel)
{
    // A missing meter or meter source is skipped.
    auto* meter = meters[(size_t) k];
    auto* source = channel <= kMeterSources ? meterSources[(size_t) channel - 1] : nullptr;
    if (meter != nullptr && source != nullptr)
    {
        // Held only while connecting. std::mutex is not recursive, so refresh must not be called
        // by a thread that already holds the graph mutex.
        const OruLock lock (&root.graphMutex);
        source->connectTo (meter);
    }

    // Cleared first, so a control the new channel lacks does not leave the strip writing to the
    // previous channel.
    for (auto& family : references)
        family[(size_t) k] = nullptr;
    juce::String graphNames[kFamilies];
    for (int f = 0; f < kFamilies; ++f)
        graphNames[f] = named (::kFamilies[f].graph, channel);
    const auto topName = named ("Top-%d", channel), bottomName = named ("Bottom-%d", channel);

    // A copy, like the parameter list below, so the walk does not depend on the live lists while
    // values are set and labels notified.
    const auto modules = root.modules;
    for (auto* m : modules)
    {
        const auto moduleParams = m->params;
        for (auto* q : moduleParams)
        {
            if (q->name == topName || q->name == bottomName)
            {
                if (auto* label = dynamic_cast<QrLabel*> (q))
                {
                    auto* shown = q->name == topName ? top[(size_t) k] : bottom[(size_t) k];
                    shown->label = label->label;
                    shown->notify (obsReload);
                }
                continue;
            }
            // A failed search ends at std::end, which gives the index kFamilies.
            const auto f = (int) (std::find (std::begin (graphNames), std::end (graphNames), q->name) - std::begin (graphNames));
            if (f == kFamilies)
                continue;
            auto* shown = strips[(size_t) f][(size_t) k];
            references[(size_t) f][(size_t) k] = q;
            // The range goes in before the value, which belongs to the new control's range and not
            // the previous one's.
            shown->setRange (q->min, q->max);
            const float v = q->getUnmodulatedVal();
            shown->setVal (v, obsValueChanged);
            if (f == kEqFamily)
            {
                // The graph's Eq control is flipped and put back: a value of 1 goes to 0 and then
                // to 1, so it ends where it began.
                q->setVal (1.0f - v, obsValueChanged);
                q->setVal (v, obsValueChanged);
            }
        }
    }
}

void QrMultitracker::changed (Observable* source, ObsReason reason)
{
    if (refreshing || reason != obsValueChanged)
        return;
    if (source == scrollLeft || source == scrollRight)
    {
        // A refresh takes the graph mutex, which an audio block holds: a press from there waits
        // for the background pass.
        if (lateChanges.arrive (source, reason, [this] (Observable* s, ObsReason) { react (s); }))
            react (source);
        return;
    }
    if (! refreshedOnce)
        return;
    for (size_t f = 0; f < strips.size(); ++f)
        for (size_t k = 0; k < strips[f].size(); ++k)
            if (strips[f][k] == source)
            {
                // Null when the channel has no such control; the edit then stays in the strip.
                if (auto* target = references[f][k])
                    target->setVal (strips[f][k]->getUnmodulatedVal(), obsValueChanged);
                return;
            }
}

void QrMultitracker::backgroundTasks()
{
    lateChanges.replay ([this] (Observable* s, ObsReason) { react (s); });
}

void QrMultitracker::react (Observable* source)
{
    // Only a value of 1 counts as a press; the return to 0 does nothing.
    if (source == scrollLeft && scrollLeft->getUnmodulatedVal() == 1.0f)
    {
        scrollOffset = std::max (0, scrollOffset - 1);
        refresh();
    }
    else if (source == scrollRight && scrollRight->getUnmodulatedVal() == 1.0f)
    {
        // Clamped at the ends: a press at offset 10 stays at 10 but still rebinds, rereading the
        // graph's values.
        scrollOffset = std::min (kMaxOffset, scrollOffset + 1);
        refresh();
    }
}
