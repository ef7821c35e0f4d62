/*
 * Turns presets into file or state bytes and text back into presets, and words the reasons when a
 * file cannot be used. On the way in, readPresetTree picks the layout from the loaded algorithm's
 * version, and text of an XML version that gave no tree falls back to the line layout. The readers
 * return a new preset even for text too short to hold one, so whether it is usable is judged
 * separately: presetBytesWhyNotRead and presetTextWhyNotRead look at the input, presetRefusal at
 * the algorithm name that was read. Nothing is shared between calls.
 */
#include "framework/presets/PresetFile.h"

#include "framework/text/NumberText.h"
#include "framework/text/WrappedXml.h"

#include <cstring>

namespace
{
constexpr size_t kLineLayoutBlock = 5000;
constexpr size_t kMaxLine = 9999;

// Cuts a text into lines (LF ends a line, one trailing CR is dropped); each line at most kMaxLine
// characters, longer ones continue on the next read as the fixed line buffer did.
class LineReader
{
public:
    // Only a reference is kept, so the text must outlive the reader. A start beyond the text is
    // pulled back to its end, which next() relies on, since substr throws for a position past the
    // end.
    explicit LineReader (const std::string& t, size_t start = 0) : text (t), pos (std::min (start, t.size())) {}

    bool atEnd() const { return pos >= text.size(); }

    // At the end of the text this gives an empty line and stays there, so a caller may read the
    // remaining fields of an entry without testing atEnd() before each.
    std::string next()
    {
        auto end = text.find ('\n', pos);
        // A line of 9999 characters and its LF are taken in one read. One of 12000 comes as 9999
        // and then 2001, and only the second read steps over the LF; skipping a character after
        // the first would lose text.
        const bool newline = end != std::string::npos && end - pos <= kMaxLine;
        if (end == std::string::npos || end - pos > kMaxLine)
            end = std::min (text.size(), pos + kMaxLine);
        auto line = text.substr (pos, end - pos);
        pos = newline ? end + 1 : end;
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    const std::string& text;
    size_t pos;
};

int8_t firstByte (const std::string& line)
{
    // An empty line stands for controller 0, and indexing it is avoided.
    return line.empty() ? 0 : (int8_t) line[0];
}

// The parameter lines of both line layouts: a count, then name, value and MIDI controller byte per
// parameter. A count beyond the text's lines stops at the end of the text.
void readParamLines (LineReader& lines, CmPreset& preset)
{
    const int count = textToInt (lines.next());
    // The count comes from the file, so the end of the text bounds the loop as well; a negative
    // count reads nothing. An entry whose name was the last line is still added, its other two
    // fields read from empty lines.
    for (int i = 0; i < count && ! lines.atEnd(); ++i)
    {
        auto name = lines.next();
        const float v = textToFloat (lines.next());
        const int8_t cc = firstByte (lines.next());
        // The arguments after the value are channel, controller and NRPN. The line layouts store
        // only the controller, so the other two are set to -1.
        preset.addCmPresetParam (name, v, -1, cc, -1);
    }
}

std::string lineText (const CmPreset& preset, bool headed)
{
    // The order of lines here must match readParamLines and what its callers read next: the
    // algorithm alone, or with headed the preset's name and then the algorithm. One entry without
    // a heading gives five lines: 1, name, value, controller byte, algorithm.
    std::string t = std::to_string (preset.presetParams.size()) + "\n";
    for (auto& p : preset.presetParams)
    {
        t += p.name + "\n" + presetValueText (p.value).toStdString() + "\n";
        t += (char) p.midiController;
        t += "\n";
    }
    if (headed)
        t += preset.name + "\n";
    t += preset.algorithmName + "\n";
    if (headed)
        t += "\n";
    return t;
}

bool isTag (const juce::XmlElement& e, const char* tag)
{
    // Case is ignored for the Params and Param elements, whereas the root's tag is compared
    // exactly where it is checked.
    return e.getTagName().equalsIgnoreCase (tag);
}

CmPreset* readHeadedLineLayout (const std::string& text, size_t length)
{
    auto* preset = new CmPreset ("Current");
    // Length counts characters and text.size() bytes; the second test keeps the four header bytes
    // read below within the text.
    if (length < 10 || text.size() < 4)
        return preset;
    const auto* b = reinterpret_cast<const unsigned char*> (text.data());
    // The first four bytes, high byte first, say how many further bytes to pass over: 0, 0, 1, 2
    // give 258, so the lines start at byte 262. The sum is made in 64 bits so that a large skip
    // cannot wrap before it is cut to the text's size.
    const uint64_t skip = ((uint64_t) b[0] << 24) | ((uint64_t) b[1] << 16) | ((uint64_t) b[2] << 8) | b[3];
    LineReader lines (text, (size_t) std::min<uint64_t> (text.size(), 4 + skip));
    readParamLines (lines, *preset);
    if (! lines.atEnd())
    {
        preset->name = lines.next();
        if (! lines.atEnd())
            preset->algorithmName = lines.next();
    }
    return preset;
}

void readParams (const juce::XmlElement& root, CmPreset& preset)
{
    bool hasCrossfade = false;
    for (auto* params : root.getChildIterator())
    {
        if (! isTag (*params, "Params"))
            continue;
        for (auto* p : params->getChildIterator())
        {
            if (! isTag (*p, "Param") || ! p->hasAttribute ("nm"))
                continue;
            const auto name = p->getStringAttribute ("nm").toStdString();
            hasCrossfade = hasCrossfade || name == "Crossfade";
            // An entry lacking one of the four attributes is passed over instead of being added
            // with made-up values.
            if (p->hasAttribute ("v") && p->hasAttribute ("cc") && p->hasAttribute ("ch") && p->hasAttribute ("nrpn"))
                preset.addCmPresetParam (name, textToFloat (p->getStringAttribute ("v").toRawUTF8()), (int8_t) intAttribute (*p, "ch"),
                                         (int8_t) intAttribute (*p, "cc"), (int16_t) intAttribute (*p, "nrpn"));
        }
        // Only the first Params element is read; later ones are ignored.
        break;
    }
    // A file that names no Crossfade still yields a preset with that entry, at 0 and with no MIDI
    // assignment.
    if (! hasCrossfade)
        preset.addCmPresetParam ("Crossfade", 0.0f, -1, -1, -1);
}
} // namespace

std::unique_ptr<juce::XmlElement> makePresetElement (const PresetFileHeader& header,
                                                     const std::vector<CmPresetParam>& params)
{
    auto root = std::make_unique<juce::XmlElement> ("HarnwickPreset");
    root->setAttribute ("product", juce::String::fromUTF8 (header.product.c_str()));
    root->setAttribute ("major", header.major);
    root->setAttribute ("minor", header.minor);
    root->setAttribute ("patch", header.patch);
    root->setAttribute ("name", juce::String::fromUTF8 (header.name.c_str()));
    root->setAttribute ("algoname", juce::String::fromUTF8 (header.algorithmName.c_str()));
    auto* list = root->createNewChildElement ("Params");
    // Built from the end: prepending is at once, appending walks the list (thousands of entries).
    for (auto it = params.rbegin(); it != params.rend(); ++it)
    {
        const auto& p = *it;
        auto* e = new juce::XmlElement ("Param");
        // The list owns the element from here on, and the pointer stays usable for setting the
        // attributes.
        list->prependChildElement (e);
        e->setAttribute ("nm", juce::String::fromUTF8 (p.name.c_str()));
        e->setAttribute ("v", presetValueText (p.value));
        e->setAttribute ("cc", (int) p.midiController);
        e->setAttribute ("nrpn", (int) p.nrpn);
        e->setAttribute ("ch", (int) p.midiChannel);
    }
    return root;
}

bool storedInState (const std::string& name, float value)
{
    // The comparison is exact: 0.0001 is stored, while -0.0 counts as zero and is left out.
    return value != 0.0f || name == "Crossfade";
}

juce::String presetValueText (float value)
{
    return juce::String (value);
}

juce::String xmlDocumentText (const juce::XmlElement& root, bool withDeclaration)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 1000;
    format.newLineChars = "\r\n";
    format.addDefaultHeader = withDeclaration;
    format.customEncoding = "UTF-8";
    return root.toString (format);
}

juce::MemoryBlock xmlPresetChunk (const juce::XmlElement& root)
{
    const auto text = xmlDocumentText (root, true);
    juce::MemoryBlock block (text.toRawUTF8(), text.getNumBytesAsUTF8());
    // Appends the terminator of the empty literal, since getNumBytesAsUTF8 does not count one.
    // presetBytesWhyNotRead treats a zero in this last position as the normal end of a file.
    block.append ("", 1);
    return block;
}

juce::MemoryBlock lineLayoutChunk (const CmPreset& preset)
{
    const auto text = lineText (preset, false);
    // A text of exactly 5000 bytes is refused too: at most 4999 fit, so that at least one zero of
    // the cleared block follows the text and ends it.
    if (text.size() >= kLineLayoutBlock)
        return {};
    juce::MemoryBlock block (kLineLayoutBlock, true);
    block.copyFrom (text.data(), 0, text.size());
    return block;
}

juce::MemoryBlock headedLineLayoutChunk (const CmPreset& preset)
{
    const auto text = lineText (preset, true);
    // Four zero bytes are a header with a skip of 0, which puts the first line at byte 4.
    juce::MemoryBlock block (4, true);
    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

CmPreset* readLineLayout (const std::string& text, unsigned length, std::string& error)
{
    auto* preset = new CmPreset ("Current");
    if (length < 10)
    {
        // The error is touched only on this path; after a longer text it holds whatever the caller
        // put there.
        error.clear();
        return preset;
    }
    LineReader lines (text);
    readParamLines (lines, *preset);
    if (! lines.atEnd())
        preset->algorithmName = lines.next();
    return preset;
}

CmPreset* readPresetText (const juce::String& text, int32_t algorithmVersion)
{
    // The parse is spared where the tree would not be looked at: for the older layouts, and for
    // texts under 10 characters, which readPresetTree returns from before it tests the root.
    const bool parsed = presetFilesAreXml (algorithmVersion) && text.length() >= 10;
    return readPresetText (text, algorithmVersion, parsed ? parseXmlText (text) : nullptr);
}

CmPreset* readPresetText (const juce::String& text, int32_t algorithmVersion, std::unique_ptr<juce::XmlElement> root)
{
    // The tree is freed when this returns; callers that need it afterwards, for instance for
    // presetRefusal, use readPresetTree.
    return readPresetTree (text, algorithmVersion, root.get());
}

CmPreset* readPresetTree (const juce::String& text, int32_t algorithmVersion, const juce::XmlElement* root)
{
    const auto n = (unsigned) text.length();
    const auto bytes = text.toStdString();
    std::string error;
    // Version 10 reads the line layout, 11 the headed one, and 12 goes on to the XML below.
    if (algorithmVersion <= 10)
        return readLineLayout (bytes, n, error);
    if (algorithmVersion == 11)
        return readHeadedLineLayout (bytes, n);

    auto* preset = new CmPreset ("Current");
    // The whole text is kept with the preset, even when it is too short to be parsed. The
    // line-layout fallback below makes a fresh preset, on which this is not set.
    preset->customData = bytes;
    if (n < 10)
        return preset;
    if (root == nullptr)
    {
        delete preset;
        return readLineLayout (bytes, n, error);
    }
    // Under another root element the preset keeps the name it was created with and gets no
    // algorithm name here, though its parameters are still read. presetRefusal then names the
    // foreign root.
    if (root->getTagName() == "HarnwickPreset")
    {
        preset->name = root->getStringAttribute ("name").toStdString();
        preset->algorithmName = root->getStringAttribute ("algoname").toStdString();
    }
    readParams (*root, *preset);
    return preset;
}

juce::String presetTextWhyNotRead (const XmlFileRead& xml)
{
    // The leading '<' tells broken XML from a line layout, which starts with its count; the latter
    // gives no reason here.
    if (xml.root != nullptr || ! xml.text.trimStart().startsWithChar ('<'))
        return {};
    return xmlFileNotOfItsKind (xml, "preset");
}

juce::String presetBytesWhyNotRead (const juce::MemoryBlock& bytes, const juce::String& text)
{
    const auto n = text.length();
    if (bytes.isEmpty())
        return "it is empty";
    // The same limit of 10 characters as in the readers, so a file that passes here is not turned
    // away by them as too short.
    if (n >= 10)
        return {};
    // The writer ends a file with one zero byte: a zero before the last byte ends the text early.
    const auto* b = static_cast<const char*> (bytes.getData());
    const auto zero = std::memchr (b, 0, bytes.getSize());
    // With bytes "abc", zero, "defgh", zero, the first zero is at 3, before the last index 9, so
    // the text ended early after 3 characters. With "abc" and one zero it is the last byte, and
    // the file is told as cut short.
    const bool endedEarly = zero != nullptr && static_cast<const char*> (zero) < b + bytes.getSize() - 1;
    const auto count = juce::String (n) + (n == 1 ? " character" : " characters");
    if (endedEarly)
        return n == 0 ? juce::String ("it starts with a zero byte, which ends its text") : "a zero byte ends its text after " + count;
    return n == 0 ? juce::String ("it holds no text") : "it is cut short: it holds " + count;
}

namespace
{
// A piece of text a message quotes: its first line, its control characters as spaces, cut to a length
// a status line shows.
juce::String quoted (const juce::String& text)
{
    // The second trim removes the CR that a CR LF line end leaves behind.
    auto line = text.trim().upToFirstOccurrenceOf ("\n", false, false).trim();
    juce::String shown;
    for (auto c : line)
        shown += (c < 32 || c == 127) ? (juce::juce_wchar) ' ' : c;
    if (shown.length() > 40)
        shown = shown.substring (0, 40) + "...";
    return "\"" + shown + "\"";
}

// The line layout's shape: a first line of digits only (the number of entries), then as many lines
// as its entries take and an algorithm line (which the reader took as read.algorithmName).
bool isLineLayout (const juce::String& text, const CmPreset& read)
{
    const auto count = text.upToFirstOccurrenceOf ("\n", false, false).trimCharactersAtEnd ("\r");
    // The test for an empty count is needed because containsOnly is true of an empty string. A
    // first line of "2" and CR passes as "2"; "-1" does not.
    return count.isNotEmpty() && count.containsOnly ("0123456789") && ! read.algorithmName.empty();
}

bool isUtf8 (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const char*> (bytes.getData());
    const auto* zero = static_cast<const char*> (std::memchr (b, 0, bytes.getSize()));
    // Only the bytes before the first zero are judged, as the reader takes no more than those.
    const auto size = (int) (zero != nullptr ? zero - b : (ptrdiff_t) bytes.getSize());
    // A text after a UTF-16 byte order mark is read as UTF-16.
    const auto* u = reinterpret_cast<const unsigned char*> (b);
    if (bytes.getSize() >= 2 && ((u[0] == 0xff && u[1] == 0xfe) || (u[0] == 0xfe && u[1] == 0xff)))
        return true;
    return juce::CharPointer_UTF8::isValidString (b, size);
}
} // namespace

juce::String presetRefusal (const juce::MemoryBlock& bytes, const juce::String& text, const juce::XmlElement* root,
                            const CmPreset& read, const std::string& moduleName)
{
    // The order of the checks matters from here on: each message presumes that the earlier ones
    // did not apply.
    if (presetAccepted (read.algorithmName, moduleName))
        return {};
    if (root != nullptr)
    {
        if (root->getTagName() != "HarnwickPreset")
            return "it is no preset of this program: its root element is <" + root->getTagName().substring (0, 40)
                   + ">, where a preset has <HarnwickPreset>";
        if (! root->hasAttribute ("algoname"))
            return "it does not say which program it was made for: its root element has no algoname";
        const auto product = root->getStringAttribute ("product");
        return "it is the preset of another program: its algoname is " + quoted (root->getStringAttribute ("algoname"))
               + (product.isNotEmpty() ? ", its product " + quoted (product) : juce::String());
    }
    // No tree was given from here on. That can also mean a failed parse, so the next message holds
    // only if presetTextWhyNotRead has already been asked about XML that does not parse.
    const auto start = text.trimStart();
    if (start.startsWithChar ('<'))
        return "it is in the XML layout, which presets of the loaded algorithm's version do not use";
    // Text above the declaration, or a letter slipped in before it.
    if (const auto at = start.indexOfChar ('<'); at > 0 && parseXmlText (start.substring (at)) != nullptr)
        return "text stands before its XML" + juce::String (start.substring (at).startsWith ("<?xml") ? " declaration" : "") + ": "
               + quoted (start.substring (0, at));
    if (isLineLayout (text, read))
        return "it is the preset of another program in the old line layout: its algorithm is " + quoted (juce::String::fromUTF8 (read.algorithmName.c_str()));
    if (! isUtf8 (bytes))
        return "it is not UTF-8 text, nor XML, nor a preset in the old line layout";
    return "it is neither XML nor a preset in the old line layout: it begins " + quoted (start);
}

bool presetAccepted (const std::string& algorithmName, const std::string& moduleName)
{
    if (algorithmName == moduleName)
        return true;
    // This works one way only: the two names are taken by this one module name, and elsewhere the
    // names must be equal, case included.
    return (algorithmName == "LUMOR" || algorithmName == "LUMOR Zirconel") && moduleName == "Pellaro";
}
