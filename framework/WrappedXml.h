#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Parses "<ROOT>" + text + "</ROOT>", the way bank files and the universe configuration are read,
// so that a leading XML declaration becomes part of the wrapper's content. Processing instructions
// ("<?...?>", the declaration among them) are dropped first: the XML parser would otherwise loop
// forever on one that is followed by text. Null when the text does not parse.
std::unique_ptr<juce::XmlElement> parseWrappedXml (const juce::String& text);
