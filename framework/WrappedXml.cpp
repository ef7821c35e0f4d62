#include "framework/WrappedXml.h"

namespace
{
juce::String withoutProcessingInstructions (const juce::String& text)
{
    if (! text.contains ("<?"))
        return text;
    juce::String body;
    int from = 0;
    for (int at = text.indexOf ("<?"); at >= 0; at = text.indexOf (from, "<?"))
    {
        body += text.substring (from, at);
        const int end = text.indexOf (at + 2, "?>");
        from = end < 0 ? text.length() : end + 2;
    }
    body += text.substring (from);
    return body;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text)
{
    return juce::XmlDocument::parse ("<ROOT>" + withoutProcessingInstructions (text) + "</ROOT>");
}

std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text)
{
    if (text.contains ("<!DOCTYPE"))
        return nullptr;
    return juce::XmlDocument::parse (withoutProcessingInstructions (text));
}
