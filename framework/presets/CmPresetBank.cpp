/*
 * Keeps a bank's presets in order and turns that order into the bank file and back. Saving builds
 * the document with makeBankElement and compares it with the file on disk before replacing it;
 * reading goes through readBankFileTree to a BankFileContents, which applyBankFile imposes on the
 * bank. Loaded presets and those not read live in two lists: presetsByPlace merges them into one
 * row, with null for each one not read, and arrangeByPlace splits such a row again. The merge
 * relies on presetsNotRead being sorted by place.
 */
#include "framework/presets/CmPresetBank.h"

#include "framework/files/BoundedRead.h"
#include "framework/graph/FilesNotRead.h"
#include "framework/text/NumberText.h"
#include "framework/presets/PresetFile.h"
#include "framework/files/SafeFiles.h"
#include "framework/files/SetAside.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlBytes.h"
#include "framework/text/XmlLists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

// The bank owns its presets through raw pointers, so a preset may stand in one bank only.
CmPresetBank::~CmPresetBank()
{
    for (auto* p : bankPresets)
        delete p;
}

void CmPresetBank::add (CmPreset* preset)
{
    // A second entry for the same pointer would make the destructor delete the preset twice.
    if (std::find (bankPresets.begin(), bankPresets.end(), preset) == bankPresets.end())
        bankPresets.push_back (preset);
    preset->bank = this;
}

void CmPresetBank::setName (const std::string& newName)
{
    name = newName;
    for (auto* p : bankPresets)
        p->bankName = newName;
}

bool CmPresetBank::saveConfigFile (juce::String* whyNot) const
{
    // Returns false so that each failure below is a single return statement; the reason is dropped
    // when the caller passed no string.
    const auto notWritten = [whyNot] (const juce::String& why) {
        if (whyNot != nullptr)
            *whyNot = why;
        return false;
    };
    if (folder.empty() || ! juce::File::isAbsolutePath (folder))
        return notWritten ("the bank '" + juce::String::fromUTF8 (name.c_str()) + "' has no folder its file could be written to");
    const auto text = xmlDocumentText (*makeBankElement (*this), true);
    const auto target = juce::File (folder).getChildFile ("bank.xml");
    const auto path = "the bank file " + target.getFullPathName();
    // A file that already holds these bytes is left alone (a show load rewrites every bank file).
    auto old = readBoundedFile (target, file_kinds::bankFile);
    // The sizes are compared first, so memcmp never reads past the end of the shorter text.
    if (old.ok() && old.bytes.getSize() == text.getNumBytesAsUTF8()
        && std::memcmp (old.bytes.getData(), text.toRawUTF8(), old.bytes.getSize()) == 0)
        return true;
    // Only presets copied into the folder by hand make more than a new preset may (fileRoomRefusal).
    if ((size_t) text.getNumBytesAsUTF8() > file_kinds::bankFile.maxBytes)
    {
        std::printf ("The bank file %s was not written: it would list more presets than its reader takes.\n",
                     target.getFullPathName().toRawUTF8());
        return notWritten (path + " was not written: it would list more presets than its reader takes");
    }
    // Comes after the size check, so a document too large to write leaves the unreadable file
    // where it is. Bytes that were read but do not form a bank file count as unreadable too.
    if (old.outcome == BoundedRead::Outcome::refused || (old.ok() && ! readBankFileText (old.text()).readable))
    {
        const auto why = bankFileWhyNotRead (old, target);
        juce::String whyNotAside;
        const auto keptAs = setAsideUnreadFile (target, whyNotAside);
        tellFileSetAside (owner, "The bank file that could not be read (" + why + "): " + setAsideText (target, keptAs, whyNotAside) + ".");
        // An empty File means that nothing was set aside; going on would overwrite the only copy
        // of the unreadable file.
        if (keptAs == juce::File())
            return notWritten (path + " was not written: the file there could not be read, nor set aside");
    }
    if (writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return true;
    const juce::String error (std::strerror (errno));
    return notWritten (path + " could not be written (" + error + ")");
}

// Measures the name as escaped, since a character such as "&" takes more bytes in the file than in
// memory, and takes the crossfade at its longest.
size_t CmPresetBank::presetEntryBytesAtMost (const std::string& presetName)
{
    return xml_bytes::ElementStart (4, "Preset")
        .attribute ("name", xml_bytes::escapedUtf8 (presetName))
        .attribute ("crossfade", xml_bytes::longestReal)
        .empty();
}

// Adds up the same elements that makeBankElement writes. Each preset counts with a crossfade even
// where the writer would leave the attribute or the whole entry out, so the sum errs on the high
// side. A new element in the writer needs its share here.
size_t CmPresetBank::fileBytesAtMost() const
{
    using xml_bytes::ElementStart;
    const auto declaration = std::strlen ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + 2 * xml_bytes::newLine;
    size_t presets = 0;
    for (auto* p : bankPresets)
        presets += presetEntryBytesAtMost (p->name);
    for (const auto& p : presetsNotRead)
        presets += presetEntryBytesAtMost (p.name);
    const auto order = ElementStart (2, "Order").withChildren (presets);
    const auto tempo = ElementStart (2, "Tempo").attribute ("val", xml_bytes::longestReal).empty();
    const auto bankOrderLine = ElementStart (2, "BankOrder").attribute ("val", xml_bytes::longestInt).empty();
    return declaration + ElementStart (0, "CmPresetBank").withChildren (order + tempo + bankOrderLine);
}

// Works from the upper bound rather than the present file size, so that a later change of
// crossfade or tempo cannot push an accepted bank over the limit.
juce::String CmPresetBank::fileRoomRefusal (size_t added) const
{
    if (fileBytesAtMost() + added <= file_kinds::bankFile.maxBytes)
        return {};
    return "The bank '" + juce::String::fromUTF8 (name.c_str()) + "' holds as many presets as its bank file can list: "
           "delete a preset or give the new one a shorter name, or use another bank.";
}

// A strict comparison, as std::sort requires; banks with equal bankOrder have no order between
// them.
bool compBanks (CmPresetBank* a, CmPresetBank* b)
{
    return a->bankOrder < b->bankOrder;
}

// Merges the two lists by giving each preset not read its place as soon as the row has grown to
// it. With presets A, B, C and others not read at places 1 and 9, the row becomes A, null, B, C,
// null: the last one closes up to place 4 because the presets have run out.
std::vector<CmPreset*> CmPresetBank::presetsByPlace() const
{
    std::vector<CmPreset*> places;
    places.reserve ((size_t) placeCount());
    auto notRead = presetsNotRead.begin();
    size_t next = 0;
    // Those not read stand at their places; one past the end stands at the end.
    while (next < bankPresets.size() || notRead != presetsNotRead.end())
    {
        if (notRead != presetsNotRead.end() && (notRead->place <= places.size() || next == bankPresets.size()))
        {
            places.push_back (nullptr);
            ++notRead;
        }
        else
            places.push_back (bankPresets[next++]);
    }
    return places;
}

std::vector<std::string> CmPresetBank::namesByPlace() const
{
    std::vector<std::string> names;
    auto notRead = presetsNotRead.begin();
    // The nth null of the row belongs to the nth element of presetsNotRead, so the iterator moves
    // on only at a null.
    for (auto* p : presetsByPlace())
        names.push_back (p != nullptr ? p->name : (notRead++)->name);
    return names;
}

int CmPresetBank::placeOf (const CmPreset* preset) const
{
    const auto places = presetsByPlace();
    // Null is ruled out before the search because it would match the first preset not read.
    const auto it = preset != nullptr ? std::find (places.begin(), places.end(), preset) : places.end();
    return it == places.end() ? -1 : (int) (it - places.begin());
}

const CmPresetBank::PresetNotRead* CmPresetBank::notReadAt (int place) const
{
    const auto places = presetsByPlace();
    if (place < 0 || place >= (int) places.size() || places[(size_t) place] != nullptr)
        return nullptr;
    // The number of nulls before the place is the index into presetsNotRead. The pointer returned
    // holds only until that vector changes.
    const auto before = std::count (places.begin(), places.begin() + place, nullptr);
    return &presetsNotRead[(size_t) before];
}

// Rebuilds bankPresets from the row and renumbers those not read. The row B, null, A leaves the
// presets B, A and puts the first one not read at place 1. A preset left out of the row leaves the
// bank but is not deleted.
void CmPresetBank::arrangeByPlace (const std::vector<CmPreset*>& byPlace)
{
    std::vector<CmPreset*> presets;
    size_t notRead = 0;
    for (size_t place = 0; place < byPlace.size(); ++place)
    {
        if (byPlace[place] != nullptr)
            presets.push_back (byPlace[place]);
        else if (notRead < presetsNotRead.size())
            presetsNotRead[notRead++].place = place;
    }
    bankPresets = std::move (presets);
}

// Takes the preset out of the merged row, so those not read behind it move up by one: removing A
// from A, null, B puts the null at place 0. The preset is not destroyed; from here on the caller
// has to see to that.
void CmPresetBank::remove (const CmPreset* preset)
{
    auto places = presetsByPlace();
    std::erase (places, preset);
    arrangeByPlace (places);
}

std::unique_ptr<juce::XmlElement> makeBankElement (const CmPresetBank& bank)
{
    auto root = std::make_unique<juce::XmlElement> ("CmPresetBank");
    auto* order = root->createNewChildElement ("Order");
    XmlChildAppender presets (*order);
    const auto entry = [&presets] (const std::string& name) -> juce::XmlElement& {
        auto& e = presets.create ("Preset");
        e.setAttribute ("name", juce::String::fromUTF8 (name.c_str()));
        return e;
    };
    // The presets not read stand at their places (past the end, at the end).
    auto notRead = bank.presetsNotRead.begin();
    for (auto* p : bank.presetsByPlace())
    {
        if (p == nullptr)
        {
            // Without a crossfade the bank file never named this preset, so it gets no entry now
            // either. The iterator still advances below, to stay in step with the nulls.
            if (notRead->crossfade.has_value())
                entry (notRead->name).setAttribute ("crossfade", *notRead->crossfade);
            ++notRead;
            continue;
        }
        auto& e = entry (p->name);
        const CmPresetParam* crossfade = nullptr;
        for (auto& param : p->presetParams)
            if (param.name == "Crossfade")
                crossfade = &param;
        // A preset without a "Crossfade" entry is still listed, by name alone, so that it keeps
        // its position.
        if (crossfade != nullptr)
            e.setAttribute ("crossfade", (double) crossfade->value);
    }
    presets.finish();
    root->createNewChildElement ("Tempo")->setAttribute ("val", bank.bankTempo);
    root->createNewChildElement ("BankOrder")->setAttribute ("val", bank.bankOrder);
    return root;
}

namespace
{
// Looks at direct children only and returns the first match, or null.
juce::XmlElement* childIgnoringCase (const juce::XmlElement& parent, const char* tag)
{
    for (auto* c : parent.getChildIterator())
        if (c->getTagName().equalsIgnoreCase (tag))
            return c;
    return nullptr;
}
} // namespace

juce::String bankFileWhyNotRead (const juce::File& file)
{
    auto read = readBoundedFile (file, file_kinds::bankFile);
    return bankFileWhyNotRead (read, file);
}

juce::String bankFileWhyNotRead (BoundedRead& read, const juce::File& file)
{
    // This call can itself turn the read to refused, when the bytes arrived but the text does not
    // parse, so the outcome is tested after it.
    auto xml = readXmlOfFile (read, file, file_kinds::bankFile, XmlForm::wrapped);
    if (read.outcome == BoundedRead::Outcome::refused)
        return read.reason;
    return readBankFileTree (std::move (xml.root)).readable ? juce::String() : xmlFileNotOfItsKind (xml, kNoBankElement);
}

BankFileContents readBankFileText (const juce::String& text)
{
    return readBankFileTree (parseWrappedXml (text));
}

// Fills the contents step by step over their defaults, so whatever the document lacks keeps its
// default value.
BankFileContents readBankFileTree (std::unique_ptr<juce::XmlElement> root)
{
    BankFileContents contents;
    if (root == nullptr)
    {
        contents.readable = false;
        root = std::make_unique<juce::XmlElement> ("ROOT");
    }
    const juce::XmlElement* e = childIgnoringCase (*root, "CmPresetBank");
    // A bank file is a "CmPresetBank" document, or holds one of its elements at the top (an early
    // form); plain text, an empty file or another document is not one.
    if (e == nullptr && childIgnoringCase (*root, "Order") == nullptr && childIgnoringCase (*root, "Tempo") == nullptr
        && childIgnoringCase (*root, "BankOrder") == nullptr)
        contents.readable = false;
    // In the early form the elements sit directly under the wrapping root, so the root takes the
    // part of the bank element.
    if (e == nullptr)
        e = root.get();
    // An empty "CmPresetBank" element is still a readable bank file, with tempo 120, order 0 and
    // no presets listed.
    if (e->getNumChildElements() == 0)
        return contents;
    if (auto* tempo = childIgnoringCase (*e, "Tempo"))
        contents.tempo = realAttribute (*tempo, "val");
    if (auto* order = childIgnoringCase (*e, "BankOrder"))
        contents.order = intAttribute (*order, "val");
    // Entries are taken as they come, with repeated names and names the bank does not hold;
    // applyBankFile sorts those out.
    if (auto* order = childIgnoringCase (*e, "Order"))
        for (auto* p : order->getChildIterator())
            if (p->getTagName().equalsIgnoreCase ("Preset"))
                contents.presetOrder.push_back ({ p->getStringAttribute ("name").toStdString(),
                                                  textToFloat (p->getStringAttribute ("crossfade").toRawUTF8()) });
    return contents;
}

// Reorders without losing a preset. If the bank holds A, B, C and a second B, and the file lists
// B, X, B, A, the result is both Bs, A, then C: X matches nothing, and the repeated B finds its
// name already used up. Tempo and order are overwritten even when the contents hold only defaults.
void applyBankFile (CmPresetBank& bank, const BankFileContents& contents)
{
    bank.bankTempo = contents.tempo;
    bank.bankOrder = contents.order;
    // The bank's presets by name, each list in bank order, found once: the first entry of a name
    // takes every preset of that name (a bank file may list thousands of entries).
    std::unordered_map<std::string, std::vector<CmPreset*>> byName;
    for (auto* p : bank.bankPresets)
        byName[p->name].push_back (p);
    std::vector<CmPreset*> ordered;
    std::unordered_set<CmPreset*> taken;
    std::unordered_set<std::string> namesTaken;
    for (auto& entry : contents.presetOrder)
    {
        const auto found = byName.find (entry.name);
        if (found == byName.end())
            continue;
        for (auto* p : found->second)
            if (taken.insert (p).second)
            {
                ordered.push_back (p);
                // Changes an existing "Crossfade" entry only; a preset without one takes its
                // position but not the time.
                p->setParamVal ("Crossfade", (float) entry.crossfade);
            }
        namesTaken.insert (entry.name);
        // Erasing the name makes a later entry of the same name a miss, so the first entry's
        // crossfade stands.
        byName.erase (found);
    }
    // Walks the old list, so presets the file does not name keep their order among themselves.
    for (auto* p : bank.bankPresets)
        if (! namesTaken.contains (p->name))
            ordered.push_back (p);
    bank.bankPresets = ordered;
}
