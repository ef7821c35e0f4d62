#include "framework/WrappedXml.h"

std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text)
{
    juce::String body;
    int from = 0;
    for (int at = text.indexOf ("<?"); at >= 0; at = text.indexOf (from, "<?"))
    {
        body += text.substring (from, at);
        const int end = text.indexOf (at + 2, "?>");
        from = end < 0 ? text.length() : end + 2;
    }
    body += text.substring (from);
    return juce::XmlDocument::parse ("<ROOT>" + body + "</ROOT>");
}
