#pragma once

#include "framework/presets/CmPreset.h"
#include "framework/text/WrappedXml.h"

#include <juce_core/juce_core.h>

#include <memory>

// The preset file and host state chunk, as pure functions: records in, bytes out, and text in,
// records out. Three layouts exist: XML (algorithm version 12 on, root "HarnwickPreset"), the line
// layout (up to 10, also read whenever a file is not XML) and the headed line layout (11).

struct PresetFileHeader
{
    std::string product;
    int32_t major = 0, minor = 0, patch = 0;
    std::string name;
    std::string algorithmName;
};

// The root element with its six attributes and a "Params" child holding one "Param" per entry, in
// the order given (the caller chooses which entries are stored).
std::unique_ptr<juce::XmlElement> makePresetElement (const PresetFileHeader& header,
                                                     const std::vector<CmPresetParam>& params);

// Whether a state chunk holds a parameter's entry: the crossfade's always, others' when not 0.
bool storedInState (const std::string& name, float value);

// A parameter value as the files write it: 6 significant digits, like printf's %g.
juce::String presetValueText (float value);

// The XML writer's text: CR LF line ends, two-space indent, line-wrap length 1000, only ASCII.
// With the declaration it begins with the declaration line and one empty line.
juce::String xmlDocumentText (const juce::XmlElement& root, bool withDeclaration);

// The XML layout's bytes: the document text followed by one zero byte.
juce::MemoryBlock xmlPresetChunk (const juce::XmlElement& root);

// The line layout in its 5000-byte block; empty when the text does not fit (it is never cut).
juce::MemoryBlock lineLayoutChunk (const CmPreset& preset);

// The headed line layout, ending with one zero byte.
juce::MemoryBlock headedLineLayoutChunk (const CmPreset& preset);

// Reads the line layout from a text of `length` characters. Below 10 characters error becomes
// empty and the preset has no entries. The result (named "Current") belongs to the caller.
CmPreset* readLineLayout (const std::string& text, unsigned length, std::string& error);

// Whether the loaded algorithm version reads preset files as XML (older ones read the line layouts).
inline bool presetFilesAreXml (int32_t algorithmVersion)
{
    return algorithmVersion > 11;
}

// Reads the text of a preset file (already cut at its first zero) as the loaded algorithm version
// dictates; never null. XML that has no document element is read as the line layout.
CmPreset* readPresetText (const juce::String& text, int32_t algorithmVersion);
// The same with the tree the text parses to as a document (null when it does not), for a reader
// that parsed it already.
CmPreset* readPresetText (const juce::String& text, int32_t algorithmVersion, std::unique_ptr<juce::XmlElement> root);
// The same with the tree left to the caller.
CmPreset* readPresetTree (const juce::String& text, int32_t algorithmVersion, const juce::XmlElement* root);

// Why the text of a preset file in the XML layout, read as a document, cannot be read, in words:
// text that starts as XML and gives no tree (where and why). Empty when it reads, or when it is no
// XML at all (read as the line layout).
juce::String presetTextWhyNotRead (const XmlFileRead& xml);

// Why a preset file's bytes hold too little text to be a preset (empty, its text ended by a zero
// byte, cut short), in words, for every layout; empty when they hold enough. text: the bytes as the
// reader reads them (up to the first zero).
juce::String presetBytesWhyNotRead (const juce::MemoryBlock& bytes, const juce::String& text);

// Why a preset file that was read is not one of a compound of that module name, in words: the
// preset of another program (whose), a document of another kind, text before its XML, bytes that
// are not UTF-8, text that is neither XML nor the line layout. Empty when presetAccepted takes it.
// root: the document the text parsed to, null for text read as a line layout; read: the preset the
// reader made of it.
juce::String presetRefusal (const juce::MemoryBlock& bytes, const juce::String& text, const juce::XmlElement* root,
                            const CmPreset& read, const std::string& moduleName);

// Whether a preset made for algorithmName belongs to a compound of that module name.
bool presetAccepted (const std::string& algorithmName, const std::string& moduleName);
