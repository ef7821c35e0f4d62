// libFuzzer target: any bytes as the bank files of a show. The bytes up to the first zero byte are
// bank A's "bank.xml", the rest bank B's (no zero byte: B has no bank file); bank C never has one.
// The show load reads them, orders the banks and rewrites the bank files it read. Afterwards the
// banks are the show's visible folders, each once, inside the show folder, numbered by their rows
// 0, 1, 2 (also when a bank file was set aside); every preset file is in its own bank exactly once
// with a finite crossfade time; and a second load gives the same banks, rows, presets, crossfade
// times and tempos.
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetFile.h"
#include "framework/files/SafeFiles.h"
#include "FuzzScratch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
const std::map<std::string, std::vector<std::string>> kBanks = {
    { "A", { "Intro", "Outro", "Verse" } },
    { "B", { "One", "Two" } },
    { "C", { "Solo" } },
};

// A show folder of our own, removed when the run ends: the banks above with preset files written by
// the preset writer, and a hidden folder that is no bank.
struct Show
{
    Show()
    {
        for (const auto& [bank, presets] : kBanks)
            for (const auto& name : presets)
            {
                auto element = makePresetElement ({ "Pellaro", 2, 3, 1, name, "Pellaro" },
                                                  { CmPresetParam (name == "Intro" ? "Crossfade" : "Level", 2.5f, -1, -1, -1) });
                const auto bytes = xmlPresetChunk (*element);
                folder.getChildFile (bank).createDirectory();
                folder.getChildFile (bank).getChildFile (name + ".prt").replaceWithData (bytes.getData(), bytes.getSize());
            }
        folder.getChildFile (".hidden").createDirectory();
        folder.getChildFile (".hidden/bank.xml").replaceWithText ("<CmPresetBank/>");
    }
    ~Show() { folder.deleteRecursively(); }

    juce::File bankFile (const char* bank) const { return folder.getChildFile (bank).getChildFile ("bank.xml"); }

    // Each input starts from the same show: no copy a load before set aside.
    void removeCopiesSetAside() const
    {
        for (const auto& [bank, presets] : kBanks)
            for (const auto& copy : folder.getChildFile (bank).findChildFiles (juce::File::findFiles, false, "bank.xml.bak*"))
                copy.deleteFile();
    }

    juce::File folder = fuzzProcessFolder ("pellaro-bank-fuzz");
};

struct BankState
{
    std::string name;
    int32_t order;
    double tempo;
    std::vector<std::pair<std::string, float>> presets;   // name, crossfade time

    // The bank file keeps a tempo to 15 significant digits.
    bool operator== (const BankState& o) const
    {
        return name == o.name && order == o.order && presets == o.presets
            && std::abs (tempo - o.tempo) <= 1.0e-14 * std::max (std::abs (tempo), std::abs (o.tempo));
    }
};

float crossfadeOf (const CmPreset& p)
{
    float v = 0.0f;
    for (const auto& e : p.presetParams)
        if (e.name == "Crossfade")
            v = e.value;
    return v;
}

// The banks of a loaded show, after checking what must hold of them.
std::vector<BankState> loadAndCheck (const Show& show)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    root.product = "Pellaro";
    const auto showPath = show.folder.getFullPathName().toStdString();
    root.loadBanksAndPresets (showPath);

    std::vector<BankState> banks;
    std::set<std::string> bankNames;
    std::set<CmPreset*> seen;
    for (size_t i = 0; i < root.presetBanks.size(); ++i)
    {
        const auto* bank = root.presetBanks[i];
        const bool ordered = bank->bankOrder == (int32_t) i;
        const auto expected = kBanks.find (bank->name);
        if (expected == kBanks.end() || ! bankNames.insert (bank->name).second || ! isSafeName (bank->name)
            || ! isInsideFolder (bank->folder, showPath) || ! ordered || ! std::isfinite (bank->bankTempo)
            || bank->bankPresets.size() != expected->second.size())
            __builtin_trap();
        BankState state { bank->name, bank->bankOrder, bank->bankTempo, {} };
        for (auto* p : bank->bankPresets)
        {
            if (! seen.insert (p).second || p->bank != bank || p->bankName != bank->name || ! isSafeName (p->name)
                || ! std::isfinite (crossfadeOf (*p)))
                __builtin_trap();
            state.presets.emplace_back (p->name, crossfadeOf (*p));
        }
        banks.push_back (state);
    }
    if (banks.size() != kBanks.size() || seen.size() != root.allPresets.size())
        __builtin_trap();
    return banks;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const Show show;
    show.removeCopiesSetAside();
    const auto* zero = static_cast<const uint8_t*> (std::memchr (data, 0, size));
    const size_t firstSize = zero != nullptr ? (size_t) (zero - data) : size;
    show.bankFile ("A").replaceWithData (data, firstSize);
    if (zero != nullptr)
        show.bankFile ("B").replaceWithData (zero + 1, size - firstSize - 1);
    else
        show.bankFile ("B").deleteFile();
    show.bankFile ("C").deleteFile();

    const auto first = loadAndCheck (show);
    if (loadAndCheck (show) != first)
        __builtin_trap();
    return 0;
}
