#include "framework/WrappedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String fromBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
} // namespace

// Text that is not valid UTF-8 (an older 8-bit file, or bytes cut short) is read one character per
// byte instead of being handed to the parser, which reads past the end of such text.
TEST (WrappedXml, TextThatIsNotUtf8IsReadAsLatin1)
{
    struct Case
    {
        std::string bytes;
        juce::String name;
    };
    const Case cases[] = {
        { "<P name=\"Caf\xC3\xA9\"/>", juce::String::fromUTF8 ("Caf\xC3\xA9") },       // UTF-8 stays as it is
        { "<P name=\"Caf\xE9\"/>", juce::String::fromUTF8 ("Caf\xC3\xA9") },           // Latin-1 e acute
        { "<P name=\"\xF4\xF4\xF4\"/>", juce::String::fromUTF8 ("\xC3\xB4\xC3\xB4\xC3\xB4") }, // lead bytes only
        { "<P name=\"x\xFF\"/>", juce::String::fromUTF8 ("x\xC3\xBF") },               // never a UTF-8 byte
        { "<P name=\"\xE0\xDF\"/>", juce::String::fromUTF8 ("\xC3\xA0\xC3\x9F") },      // a lead byte with a wrong second byte
    };
    for (const auto& c : cases)
    {
        const auto xml = parseXmlText (fromBytes (c.bytes));
        ASSERT_NE (xml, nullptr) << c.bytes;
        EXPECT_EQ (xml->getStringAttribute ("name"), c.name) << c.bytes;
        const auto wrapped = parseWrappedXml (fromBytes (c.bytes));
        ASSERT_NE (wrapped, nullptr);
        ASSERT_NE (wrapped->getFirstChildElement(), nullptr);
        EXPECT_EQ (wrapped->getFirstChildElement()->getStringAttribute ("name"), c.name);
    }
    // A multi-byte sequence cut off by the end of the text.
    const auto cut = parseXmlText (fromBytes ("<P/>\xE2\x82"));
    if (cut != nullptr)
        EXPECT_TRUE (cut->hasTagName ("P"));
}
