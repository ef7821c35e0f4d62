#pragma once

// The way this system's XML texts were read before expat, kept as the reference the reader's trees
// are compared with: JUCE's own parser, given the text as valid UTF-8 (bytes that are not read as
// Latin-1), with its processing instructions taken out, every "&" that starts no reference written
// as "&amp;", wrapped in "<ROOT>" for the
// wrapped form; a whole document holding a document type declaration was never given to it.
#include "framework/text/TextBytes.h"
#include "framework/text/XmlMending.h"
#include "framework/text/WrappedXml.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace earlier_xml
{
inline std::string withoutInstructions (std::string_view bytes)
{
    std::string body;
    body.reserve (bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const bool opens = bytes[i] == '<' && i + 1 < bytes.size() && bytes[i + 1] == '?';
        const bool joins = bytes[i] == '?' && ! body.empty() && body.back() == '<';
        if (! opens && ! joins)
        {
            body += bytes[i++];
            continue;
        }
        if (joins)
            body.pop_back();
        const size_t end = bytes.find ("?>", i + (opens ? 2 : 1));
        i = end == std::string::npos ? bytes.size() : end + 2;
    }
    return body;
}

inline std::string withStrayAmpersandsEscaped (std::string_view bytes)
{
    std::string out;
    out.reserve (bytes.size() + 16);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (bytes[i] != '&')
            out += bytes[i];
        else if (const size_t end = endOfXmlReference (bytes, i); end != std::string::npos)
            out.append (bytes.substr (i, end - i)), i = end - 1;
        else
            out += "&amp;";
    }
    return out;
}

// The text as JUCE's parser was given it (empty for a whole document it was never given).
inline juce::String preparedText (const juce::String& text, XmlForm form)
{
    const std::string_view raw (text.toRawUTF8());
    const auto valid = isStrictUtf8 (raw) ? text : textFromBytes (raw.data(), raw.size());
    if (form == XmlForm::document && valid.contains ("<!DOCTYPE"))
        return {};
    const auto body = withStrayAmpersandsEscaped (withoutInstructions (valid.toRawUTF8()));
    const auto prepared = juce::String::fromUTF8 (body.data(), (int) body.size());
    return form == XmlForm::wrapped ? "<ROOT>" + prepared + "</ROOT>" : prepared;
}

// JUCE's parser's tree, or null; lastError: what it noted last (also when it read the text).
inline std::unique_ptr<juce::XmlElement> read (const juce::String& text, XmlForm form, juce::String* lastError = nullptr)
{
    const auto prepared = preparedText (text, form);
    if (prepared.isEmpty())
        return nullptr;
    juce::XmlDocument document (prepared);
    auto tree = document.getDocumentElement();
    if (lastError != nullptr)
        *lastError = document.getLastParseError();
    return tree;
}

// Where the reader differs from JUCE's parser given the text that way, on purpose: a whole
// document cut short in its start tag or in an end tag is not read (JUCE's parser took it as
// whole); a plain "&" in a CDATA section stays as it stands (it was given "&amp;"); and a letter
// beyond ASCII that XML takes in a name, which JUCE's parser took for no name character in the C
// locale, where that made a difference: after a slip JUCE's parser then forgot (an unknown entity
// or an overlong reference after it), or in a tag where the text had run out (a comment never
// closed), which JUCE's parser ended there.
inline bool readerDiffersOnPurpose (const juce::String& text, const XmlTreeRead& now, const juce::String& lastError)
{
    if (now.slip.startsWith ("the text ends inside the tag ") || now.slip.startsWith ("the text ends inside the end tag "))
        return true;
    const std::string_view bytes (text.toRawUTF8());
    if (bytes.find ("<![CDATA[") != std::string_view::npos && hasStrayAmpersand (bytes))
        return true;
    if (lastError.isEmpty() && ! now.slip.startsWith ("a comment starts here and is never closed"))
        return false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = (uint32_t) p.getAndAdvance(); c >= 0x80 && isXmlNameLetter (c) && ! juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) c))
            return true;
    return false;
}
} // namespace earlier_xml
