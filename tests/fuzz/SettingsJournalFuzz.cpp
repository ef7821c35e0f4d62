// libFuzzer target: any bytes as the journal of a settings save, and as the settings file beside it.
// Reading a journal never reads past it, and gives back its bytes as settings where its record does
// not add up; a file is always told apart; and what a save writes reads back whole: its settings,
// the file it went over, and every file the save can leave of it counted as no change.
#include "services/SettingsJournal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
using settings_journal::FileState;

void check (bool holds)
{
    if (! holds)
        __builtin_trap();
}

// Whether the blocks hold the same bytes (JUCE's comparison hands memcmp a null pointer where a
// block is empty).
bool same (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where the journal ends and the file begins.
    const size_t rest = size - 1, split = rest * data[0] / 255;
    const juce::MemoryBlock journal (data + 1, split), file (data + 1 + split, rest - split);

    const auto read = settings_journal::read (journal);
    if (read.hasRecord)
        check (read.settings.getSize() + read.recordBytes == journal.getSize()
               && (read.settings.isEmpty() || std::memcmp (read.settings.getData(), journal.getData(), read.settings.getSize()) == 0));
    else
        check (same (read.settings, journal));
    for (const bool reads : { false, true })
        (void) settings_journal::stateOf (read, file, 1, reads);

    // The file's bytes written over the journal's, as a save of them would record it.
    const auto made = settings_journal::read (settings_journal::make (file, journal, 7));
    check (made.hasRecord && same (made.settings, file) && same (made.over, journal) && made.overInode == 7);
    check (settings_journal::stateOf (made, file, 8, true) == FileState::whole);
    check (settings_journal::stateOf (made, journal, 8, true) == (same (journal, file) ? FileState::whole : FileState::changed));
    const auto n = file.getSize(), m = journal.getSize();
    for (size_t k : { (size_t) 0, n / 3, n / 2, n })
    {
        juce::MemoryBlock left (file.getData(), k);
        if (k < m)
            left.append (static_cast<const char*> (journal.getData()) + k, m - k);
        check (settings_journal::stateOf (made, left, 7, true) != FileState::changed);
    }
    return 0;
}
