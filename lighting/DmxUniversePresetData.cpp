#include "lighting/DmxUniverse.h"

#include "framework/threads/Fingerprint.h"
#include "framework/text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace
{
constexpr int maxOscType = 5;   // shapes 0..4, plus 0 for off
constexpr int maxOscSpeed = (int) std::size (bar16ths) - 1;

// The framework's text of a float, or 9 significant digits where its six would not read back as
// the same float, so that a preset reproduces every setting exactly.
juce::String floatText (float v)
{
    const juce::String shortText (v);
    if ((float) shortText.getDoubleValue() == v)
        return shortText;
    char text[32];
    const auto r = std::to_chars (text, text + sizeof (text), v, std::chars_format::general, 9);
    return juce::String (text, (size_t) (r.ptr - text));
}

void setParamEnabled (ADspParam& p, bool on)
{
    if (p.enabled == on)
        return;
    p.enabled = on;
    p.notify (obsDisplayRefresh);
}
} // namespace

namespace
{
// What getCustomData writes: every channel's settings, those of channels above the universe count
// and the scene's elements.
class ChannelSettingsCopy final : public CustomDataCopy
{
public:
    struct Channel
    {
        int32_t type, speed, invert, enabled, direction, band;
        float amount, phase, freeRate, shape, attack, release, gain;
    };

    void write (juce::XmlElement& parent) const override
    {
        auto* element = new juce::XmlElement ("DmxUniverse");
        // Built from the last channel: prepending is at once, appending walks the list (8,192 channels).
        for (int i = (int) channels.size() - 1; i >= 0; --i)
        {
            const auto& s = channels[(size_t) i];
            juce::XmlElement c ("c");
            const auto addInt = [&c] (const char* name, int32_t v, int32_t def) {
                if (v != def)
                    c.setAttribute (name, juce::String (v));
            };
            const auto addFloat = [&c] (const char* name, float v, float def) {
                if (v != def)
                    c.setAttribute (name, floatText (v));
            };
            addInt ("t", s.type, 0);
            addFloat ("a", s.amount, 0.5f);
            addFloat ("p", s.phase, 0.0f);
            addInt ("s", s.speed, 7);
            addFloat ("tm", s.freeRate, 10.0f);
            addFloat ("sh", s.shape, 0.5f);
            addInt ("i", s.invert, 0);
            addInt ("en", s.enabled, 1);
            addFloat ("fa", s.attack, 1.0f);
            addFloat ("fr", s.release, 50.0f);
            addFloat ("fg", s.gain, 0.0f);
            addInt ("fd", s.direction, 0);
            addInt ("ff", s.band, 0);
            if (c.getNumAttributes() == 0)
                continue;
            auto* written = new juce::XmlElement ("c");
            element->prependChildElement (written);
            written->setAttribute ("n", juce::String (i));
            for (int a = 0; a < c.getNumAttributes(); ++a)
                written->setAttribute (c.getAttributeName (a), c.getAttributeValue (a));
        }
        for (const auto& h : hidden)
            element->addChildElement (new juce::XmlElement (h));
        parent.addChildElement (element);
        if (scene != nullptr)
            scene->write (*element);
    }

    std::vector<Channel> channels;
    std::vector<juce::XmlElement> hidden;
    std::shared_ptr<const CustomDataCopy> scene; // null without effects
};
} // namespace

std::shared_ptr<const CustomDataCopy> DmxUniverse::copyCustomData()
{
    auto copy = std::make_shared<ChannelSettingsCopy>();
    const auto n = (size_t) numChannels();
    copy->channels.reserve (n);
    for (size_t k = 0; k < n; ++k)
    {
        const auto& f = followers[k];
        copy->channels.push_back ({ oscType[k], oscSpeed[k], invert[k], enabled[k], f.direction, f.band, oscAmount[k],
                                    oscPhase[k], oscFreeRate[k], oscShape[k], f.attack, f.release, f.gain });
    }
    copy->hidden = hiddenChannelSettings;
    if (fx != nullptr)
        copy->scene = fx->copyScene();
    return copy;
}

void DmxUniverse::getCustomData (juce::XmlElement* parent)
{
    copyCustomData()->write (*parent);
}

uint64_t DmxUniverse::customDataFingerprint()
{
    const auto n = (size_t) numChannels();
    uint64_t h = fingerprintBytes (0, oscType.data(), n);
    h = fingerprintBytes (h, oscAmount.data(), n);
    h = fingerprintBytes (h, oscPhase.data(), n);
    h = fingerprintBytes (h, oscSpeed.data(), n);
    h = fingerprintBytes (h, oscFreeRate.data(), n);
    h = fingerprintBytes (h, oscShape.data(), n);
    h = fingerprintBytes (h, invert.data(), n);
    h = fingerprintBytes (h, enabled.data(), n);
    for (size_t k = 0; k < n; ++k)
    {
        const auto& f = followers[k];
        uint32_t a, r, g;
        std::memcpy (&a, &f.attack, 4);
        std::memcpy (&r, &f.release, 4);
        std::memcpy (&g, &f.gain, 4);
        h = fingerprintMix (h, (uint64_t) a << 32 | r);
        h = fingerprintMix (h, (uint64_t) g << 32 | (uint64_t) (uint16_t) f.direction << 16 | (uint16_t) f.band);
    }
    return fx != nullptr ? fingerprintMix (h, fx->sceneFingerprint()) : h;
}

void DmxUniverse::setCustomData (juce::XmlElement* element)
{
    if (element == nullptr)
        return;
    juce::XmlElement* data = nullptr;
    for (auto* child : element->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("DmxUniverse"))
        {
            data = child;
            break;
        }
    if (data == nullptr)
        return;

    const int n = numChannels();
    // Settings of channels on universes above the count stay with the state, so that saving it
    // keeps them for a larger count.
    hiddenChannelSettings.clear();
    for (auto* c : data->getChildIterator())
        if (c->getTagName().equalsIgnoreCase ("c"))
            if (const int i = intAttribute (*c, "n"); i >= n && i < maxChannels)
                hiddenChannelSettings.push_back (*c);
    for (int i = 0; i < n; ++i)
    {
        if (enabled[(size_t) i] == 1)
            continue;
        enabled[(size_t) i] = 1;
        setParamEnabled (*channels[(size_t) i], true);
    }

    for (auto* c : data->getChildIterator())
    {
        if (! c->getTagName().equalsIgnoreCase ("c") || ! c->hasAttribute ("en"))
            continue;
        const int i = intAttribute (*c, "n");
        const int en = intAttribute (*c, "en");
        if (i < 0 || i >= n || enabled[(size_t) i] == en)
            continue;
        enabled[(size_t) i] = en;
        setParamEnabled (*channels[(size_t) i], en != 0);
    }

    // Crossfades of every enabled channel: the values applied after this call become the fades'
    // targets; the oscillator set below fades in over the one running now.
    // The engine lock is taken in short pieces, each channel whole within one.
    const float seconds = dmxGlobals.dmxCrossfadeTime;
    forEachInPieces (arrays->engineLock, 0, n, [&] (int i) {
        if (enabled[(size_t) i] == 0)
            return;
        if (seconds > 0.0f)
            channels[(size_t) i]->armFade (seconds);
        auto& r = *oscillators[(size_t) i];
        r.current->phase = oscillatorPhase (i);
        std::swap (r.current, r.previous);
        r.xfadeActive = true;
        r.xfadeLength = r.sampleRate * seconds;
        r.xfadeProgress = 0.0f;
        r.xfadeCounter = 0;
        refreshTickOscillator (i);
    });

    resetControlData();
    for (auto* c : data->getChildIterator())
        if (c->getTagName().equalsIgnoreCase ("c"))
            applyChannelSettings (*c);
    applyInvertSettings();

    // Table rebuilds may free a table the engine tick reads, so each channel's tuning holds the
    // engine lock (one channel at a time, so the audio thread never waits long).
    for (int i = 0; i < n; ++i)
    {
        const auto k = (size_t) i;
        if (enabled[k] == 0)
            continue;
        const MeteredLock::ScopedHold sl (arrays->engineLock);
        changeOscillator (i, [this, i, k] (Modulator2& m) {
            if (oscType[k] > 0)
            {
                retuneOscillator (m, i);
                m.setShape (oscType[k] - 1);
                m.setDepth (oscAmount[k]);
                m.setWidth (std::clamp (oscShape[k], 0.0f, 1.0f));
                m.setPhaseOffset (oscPhase[k]);
                m.resetPhase();
            }
            else if (m.depth != 0.0f)
            {
                m.setDepth (0.0f);
            }
        });
    }

    if (fx != nullptr)
    {
        const juce::XmlElement* scene = nullptr;
        for (const auto* child : data->getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("SpaceFx"))
            {
                scene = child;
                break;
            }
        fx->loadScene (scene, seconds);
    }

    // One engine tick starts the oscillator crossfades. It runs on the audio thread, before its
    // next sub-block: run here, it would hold the engine lock over every channel at once.
    auto* root = getRoot();
    tickRequest.store (root != nullptr && root->applyingPreset ? tickHoldsFades : tickStepsFades,
                       std::memory_order_release);
}

void DmxUniverse::applyChannelSettings (const juce::XmlElement& c)
{
    const int i = intAttribute (c, "n");
    if (i < 0 || i >= numChannels() || enabled[(size_t) i] == 0)
        return;
    const auto k = (size_t) i;
    const auto readInt = [&c] (const char* name, int32_t& v) {
        v = intAttribute (c, name, v);
    };
    const auto readFloat = [&c] (const char* name, float& v) {
        if (c.hasAttribute (name))
            v = textToFloat (c.getStringAttribute (name).toRawUTF8());
    };

    const MeteredLock::ScopedHold sl (arrays->engineLock);
    readInt ("t", oscType[k]);
    readFloat ("a", oscAmount[k]);
    readFloat ("p", oscPhase[k]);
    readInt ("s", oscSpeed[k]);
    readFloat ("tm", oscFreeRate[k]);
    readFloat ("sh", oscShape[k]);
    // Both index tables (oscillator shapes, speed steps): out-of-range values from a file take
    // the nearest entry.
    oscType[k] = std::clamp (oscType[k], 0, maxOscType);
    oscSpeed[k] = std::clamp (oscSpeed[k], 0, maxOscSpeed);

    if (c.hasAttribute ("i"))
        invert[k] = intAttribute (c, "i");

    changeFollower (i, [&] (StlFollower& f) {
        if (c.hasAttribute ("fa"))
            f.setAttack (textToFloat (c.getStringAttribute ("fa").toRawUTF8()));
        if (c.hasAttribute ("fr"))
            f.setRelease (textToFloat (c.getStringAttribute ("fr").toRawUTF8()));
        readFloat ("fg", f.gain);
        readInt ("fd", f.direction);
        readInt ("ff", f.band);
    });
}
