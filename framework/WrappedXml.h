#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the XML texts of this system's files. Processing instructions ("<?...?>", the
// declaration among them) are dropped first: the XML parser loops forever on one that is followed
// by text.

// Parses "<ROOT>" + text + "</ROOT>", the way bank files and the universe configuration are read,
// so that the file's elements become the wrapper's children. Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text);

// Parses a whole document (preset files, their custom data). A document type declaration, which
// none of our files has, makes the text unreadable: its entities could expand without bound.
// Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);
