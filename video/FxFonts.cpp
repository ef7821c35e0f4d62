#include "video/FxFonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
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

// The family that draws a name: itself when installed, else fontconfig's choice, else sans-serif.
juce::String familyFor (const juce::String& family, const juce::StringArray& installed)
{
    if (installed.contains (family))
        return family;
    // fontconfig's configuration lives until the process ends; it is released then.
    static const bool releasedAtExit = (std::atexit (FcFini), true);
    juce::ignoreUnused (releasedAtExit);
    const auto match = fontconfigMatch (family);
    return installed.contains (match) ? match : juce::Font::getDefaultSansSerifFontName();
}

// A name's heavy ending ("Arial Black"): the name before it; empty when it has none.
juce::String withoutWeight (const juce::String& family)
{
    for (const char* weight : { " Black", " Heavy", " Bold" })
        if (family.endsWithIgnoreCase (weight) && family.length() > (int) std::strlen (weight))
            return family.dropLastCharacters ((int) std::strlen (weight)).trimEnd();
    return {};
}
} // namespace

InstalledFace installedFaceFor (const juce::String& family)
{
    static std::mutex lock;
    static std::map<juce::String, InstalledFace> answers;
    static const juce::StringArray installed = juce::Font::findAllTypefaceNames();

    const std::lock_guard<std::mutex> held (lock);
    if (const auto known = answers.find (family); known != answers.end())
        return known->second;
    InstalledFace answer { family, juce::Font::plain };
    if (! installed.contains (family))
    {
        if (const auto base = withoutWeight (family); base.isNotEmpty())
            answer = { familyFor (base, installed), juce::Font::bold };
        else
            answer = { familyFor (family, installed), juce::Font::plain };
    }
    answers.emplace (family, answer);
    return answer;
}
