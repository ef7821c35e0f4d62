#pragma once

#include "framework/presets/CmPreset.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct BoundedRead;

class CompoundModule;

// A bank of presets: a sub-folder of the show folder holding one preset file per preset and the
// bank file "bank.xml" (preset order, crossfade times, tempo and position among the banks).
class CmPresetBank
{
public:
    static constexpr int32_t kUnsortedOrder = 1000000;

    CmPresetBank() = default;
    CmPresetBank (const CmPresetBank&) = delete;
    CmPresetBank& operator= (const CmPresetBank&) = delete;
    // Destroys every preset of the bank.
    ~CmPresetBank();

    // Appends the preset unless the bank holds it already, and points the preset at this bank.
    void add (CmPreset* preset);
    // Renames the bank and every preset's bankName; the folder on disk keeps its name.
    void setName (const std::string& newName);
    // Writes "bank.xml" into the bank folder (temporary file renamed over the old one). A file there
    // that cannot be read is set aside first (framework/files/SetAside.h); false, and nothing written,
    // when it cannot be. False when the file could not be written (the old one stays as it was):
    // whyNot then says why, as a notice goes on ("the bank file <path> could not be written (No space
    // left on device)"). Every caller says so where it matters, and keeps memory and disk together.
    [[nodiscard]] bool saveConfigFile (juce::String* whyNot = nullptr) const;
    // The most bytes the bank file can take for the bank as it stands (crossfade times at their
    // longest), and what one preset of that name adds to it.
    size_t fileBytesAtMost() const;
    static size_t presetEntryBytesAtMost (const std::string& presetName);
    // Empty when adding that many bytes keeps the bank file within what its reader takes; otherwise
    // the message that refuses the step (a new preset, a longer name).
    juce::String fileRoomRefusal (size_t added) const;

    int32_t bankOrder = kUnsortedOrder;
    std::string name;
    std::string folder;
    std::vector<CmPreset*> bankPresets;
    bool bankSelected = false;
    double bankTempo = 120.0;
    // The show load found the bank file unreadable and set it aside, or found only a copy set aside
    // earlier: that load writes no new one, and places the bank after the banks whose files it read.
    bool fileSetAsideAtLoad = false;
    // The compound that holds the bank (told of a bank file set aside); null until it is added.
    CompoundModule* owner = nullptr;

    // A preset file of the bank that the show load could not read (framework/presets/PresetFile.h):
    // it stays where it is, and keeps its place among the bank's presets, and its entry in the bank
    // file with the crossfade that gave it (none when the bank file did not name it), so that it
    // comes back there once mended; MIDI preset notes count its place.
    struct PresetNotRead
    {
        std::string name;
        std::optional<double> crossfade;
        size_t place = 0;
        std::string why; // why the load could not read it, in words (UTF-8)
    };
    std::vector<PresetNotRead> presetsNotRead; // by place
    // A preset's place is one number everywhere (the editor's row, MIDI preset notes, program
    // changes, the host's "Preset" value): its position among the bank's presets and those not read.
    int placeCount() const { return (int) (bankPresets.size() + presetsNotRead.size()); }
    // The bank's presets by place, null where one not read stands.
    std::vector<CmPreset*> presetsByPlace() const;
    // The name at each place, those not read included.
    std::vector<std::string> namesByPlace() const;
    // The place of that preset of the bank; -1 when the bank does not hold it.
    int placeOf (const CmPreset* preset) const;
    // The preset not read at that place, or null.
    const PresetNotRead* notReadAt (int place) const;
    // Puts the bank in the order given by place: each entry one of its presets, or null for the next
    // of those not read in their present order (which a move of presets never changes).
    void arrangeByPlace (const std::vector<CmPreset*>& byPlace);
    // Takes a preset out of the bank; the places after it close up, those not read with them.
    void remove (const CmPreset* preset);
};

// True when a's bankOrder is less than b's.
bool compBanks (CmPresetBank* a, CmPresetBank* b);

// One "Preset" entry of a bank file's "Order".
struct BankFileEntry
{
    std::string name;
    double crossfade = 0.0;
};

// What a bank file says.
struct BankFileContents
{
    double tempo = 120.0;
    int32_t order = 0;
    std::vector<BankFileEntry> presetOrder;
    bool readable = true;   // false: the text is no bank file (it reads as a missing file)
};

// The bank file's document element for the bank as it stands.
std::unique_ptr<juce::XmlElement> makeBankElement (const CmPresetBank& bank);

// What a text that parses but is no bank file lacks, in words.
inline constexpr const char* kNoBankElement = "bank: no CmPresetBank element, nor an Order, Tempo or BankOrder";

// Why the bank file at that path is not read, in words (where and why its text is not read, or
// what it lacks); empty when it reads.
juce::String bankFileWhyNotRead (const juce::File& file);
// The same for a file already read (the read turns refused where its text is not read).
juce::String bankFileWhyNotRead (BoundedRead& read, const juce::File& file);

// Reads the text of a bank file. Text that is no bank file (empty, plain text, another document, or
// one that does not parse) is not readable and reads as a missing file: order 0, tempo 120.
BankFileContents readBankFileText (const juce::String& text);
// The same for the tree a bank file's text parses to, wrapped (null when it does not parse).
BankFileContents readBankFileTree (std::unique_ptr<juce::XmlElement> root);

// Orders the bank's presets: those the file names, in its order (each once, with the file's
// crossfade time written into its "Crossfade" entry), then the others in their current order.
void applyBankFile (CmPresetBank& bank, const BankFileContents& contents);
