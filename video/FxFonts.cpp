#include "video/FxFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace
{
// The family fontconfig's best match for a family name belongs to (empty when it has none).
juce::String fontconfigMatch (const juce::String& family)
{
    juce::String found;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return found;
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch (nullptr, pattern, &result))
    {
        FcChar8* name = nullptr;
        if (FcPatternGetString (match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr)
            found = juce::String::fromUTF8 (reinterpret_cast<const char*> (name));
        FcPatternDestroy (match);
    }
    FcPatternDestroy (pattern);
    return found;
}
} // namespace

juce::String installedFamilyFor (const juce::String& family)
{
    static std::mutex lock;
    static std::map<juce::String, juce::String> answers;
    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();

    const std::lock_guard<std::mutex> held (lock);
    if (const auto known = answers.find (family); known != answers.end())
        return known->second;
    juce::String answer = family;
    if (! installed.contains (family))
    {
        // fontconfig's configuration lives until the process ends; it is released then.
        static const bool releasedAtExit = (std::atexit (FcFini), true);
        juce::ignoreUnused (releasedAtExit);
        answer = fontconfigMatch (family);
        if (! installed.contains (answer))
            answer = juce::Font::getDefaultSansSerifFontName();
    }
    answers.emplace (family, answer);
    return answer;
}
