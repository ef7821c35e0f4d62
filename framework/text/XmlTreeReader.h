#pragma once

#include "framework/text/XmlNesting.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Reads an XML text into the juce::XmlElement tree JUCE's own parser would build from it, with
// expat: one pass, no recursion, work in proportion to the text whatever its shape. Elements keep
// their attributes in order; a run of text between two tags (comments inside it do not end it)
// becomes a text element when it holds a character that is not whitespace, each CDATA section one
// of its own; what follows the document element is not read.
//
// What the tree itself costs stays bounded: levels of elements (the reader's depth limit), and the
// number of different element and attribute names, which JUCE keeps in its process-wide string pool
// (a sorted array that moves its tail for each new name) for as long as the process lives. Each
// name is pooled once, before any element of it is made. A tree holds a few nodes per byte of its
// text at most: an element takes 4 bytes ("<a/>"), an attribute 5 (" a=''").
struct XmlTreeOptions
{
    size_t maxNesting = kMaxXmlNesting; // levels of elements, a reader's wrapper among them
    bool build = true;                  // false: only the checks, no tree
    bool documentTypeAllowed = false;   // a declaration that only names the type (an internal subset never)
    bool strictUtf8 = false;            // the text is known strict UTF-8: expat's bytes become strings as they stand
    // The text is as its file holds it, not mended for expat (framework/text/WrappedXml.h): what the
    // mending would have changed and expat reads without complaint (a stand-in's bytes, see
    // appendHeldXmlCharacter; a tab or line end inside a value, which expat turns into a space) stops
    // the read, with mendingNeeded set.
    bool unmended = false;
    // The text was mended (framework/text/XmlMending.h): a name written as the placeholder stands
    // for the next of these.
    const std::vector<std::string_view>* placeholderNames = nullptr;
};

// A place in a text: line and column, each from 1 (0: no place).
struct XmlTextPlace
{
    int line = 0;
    int column = 0;
};

struct XmlTreeRead
{
    std::unique_ptr<juce::XmlElement> root; // null when refused, not well-formed, or not built
    bool wellFormed = false;                // read to the end of its document element
    juce::String refusal;                   // a bound the text passes, as a message goes on; else empty
    size_t names = 0;                       // different element and attribute names met
    size_t nodes = 0;                       // elements, attributes and texts met
    size_t deepest = 0;                     // levels of elements met, up to maxNesting + 1
    bool mendingNeeded = false;             // an unmended text met what the mending changes: nothing built
    long refusedAt = -1;                    // where the tag the refusal met starts, as an offset of the text read
    juce::String parserError;               // why expat stopped, when it found the text not well-formed
    juce::String slip;                      // why a text that passes every bound is not read; else empty
    XmlTextPlace where;                     // where the refusal or the slip is, in the file's text
};

// text: UTF-8, its encoding declaration (if any) disregarded. Characters XML cannot hold (see
// heldXmlCharacter) come back as themselves.
XmlTreeRead readXmlTree (std::string_view text, const XmlTreeOptions& options = {});
// The same for a text given in pieces, one after the other.
XmlTreeRead readXmlTree (std::initializer_list<std::string_view> pieces, const XmlTreeOptions& options = {});
XmlTreeRead readXmlTree (std::span<const std::string_view> pieces, const XmlTreeOptions& options = {});

// Control characters other than tab, line feed and carriage return, which XML cannot hold but JUCE's
// writer writes as references ("&#27;") and its parser reads back, reach expat as stand-ins that
// readXmlTree turns back, the private characters U+E001 ... U+E03F; so does a plain "&" (a run of
// text then stays one run for expat), and a carriage return that is to stay one. A private
// character U+E000 ... U+E03F of the text's own goes as U+E000 followed by itself. Appends the
// stand-in for c (1 ... 63 but 32, or U+E000 ... U+E03F) to out.
void appendHeldXmlCharacter (std::string& out, juce::juce_wchar c);
// A number a character reference names that XML has no character for (U+FFFE, U+FFFF, a
// surrogate, past U+10FFFF) and JUCE's parser took as it came: U+E020, then the number's 32 bits
// in six stand-ins of six bits each, the highest first. It reads back as JUCE's parser read it: in
// a value, the bytes JUCE's strings give the number; among an element's children, what JUCE's
// parser made of those bytes there.
void appendHeldCodePoint (std::string& out, uint32_t c);
inline constexpr std::string_view kHeldXmlCharacterPrefix = "\xEE\x80"; // U+E000 ... U+E03F, in UTF-8
