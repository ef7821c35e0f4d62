// What each built bundle offers a host's dynamic linker: its entry points and nothing else, so no
// engine, JUCE or standard-library symbol of ours can bind to (or be replaced by) another library's.
// And what it asks of it: none of the C library's calls that start or become another program.
#include <gtest/gtest.h>

#include <elf.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
template <typename T>
bool readAt (std::ifstream& file, uint64_t offset, T* to, size_t count = 1)
{
    file.seekg ((std::streamoff) offset);
    return (bool) file.read (reinterpret_cast<char*> (to), (std::streamsize) (sizeof (T) * count));
}

enum class Symbols
{
    exported, // defined global and weak symbols
    imported  // undefined ones, which the dynamic linker binds to another library's
};

// The names of a 64-bit ELF file's dynamic symbols of one kind.
std::set<std::string> dynamicSymbols (const std::string& path, Symbols which)
{
    std::ifstream file (path, std::ios::binary);
    Elf64_Ehdr header {};
    if (! readAt (file, 0, &header) || header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    std::vector<Elf64_Shdr> sections (header.e_shnum);
    if (! readAt (file, header.e_shoff, sections.data(), sections.size()))
        return {};

    std::set<std::string> names;
    for (const auto& s : sections)
    {
        if (s.sh_type != SHT_DYNSYM || s.sh_link >= sections.size())
            continue;
        std::vector<Elf64_Sym> symbols (s.sh_size / sizeof (Elf64_Sym));
        const auto& strings = sections[s.sh_link];
        std::string text (strings.sh_size, '\0');
        if (! readAt (file, s.sh_offset, symbols.data(), symbols.size()) || ! readAt (file, strings.sh_offset, text.data(), text.size()))
            return {};
        for (const auto& sym : symbols)
        {
            const int bind = ELF64_ST_BIND (sym.st_info);
            const bool global = bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE;
            if (global && (sym.st_shndx == SHN_UNDEF) == (which == Symbols::imported) && sym.st_name > 0
                && sym.st_name < text.size())
                names.insert (text.c_str() + sym.st_name);
        }
    }
    return names;
}

// The shared object inside a VST3 bundle.
std::string vst3SharedObject (const char* bundle)
{
    return std::string (bundle) + "/Contents/x86_64-linux/Pellaro.so";
}
} // namespace

TEST (BundleExports, OnlyTheEntryPoints)
{
    EXPECT_EQ (dynamicSymbols (vst3SharedObject (PELLARO_VST3_BUNDLE), Symbols::exported),
               (std::set<std::string> { "GetPluginFactory", "ModuleEntry", "ModuleExit" }));
    EXPECT_EQ (dynamicSymbols (PELLARO_VST2_SO, Symbols::exported), (std::set<std::string> { "VSTPluginMain", "main" }));
}

// The bundle's own calls that would start a program (JUCE's desktop probes, its file dialogs and
// openers, a later JUCE's child processes) bind to the bundle's refusals at link time: the host's
// dynamic linker is asked for none of them, whichever linker made the bundle.
TEST (BundleExports, NoCallThatStartsAProgramIsImported)
{
    const std::set<std::string> startsAProgram { "fork", "_Fork", "vfork", "clone", "system", "popen", "posix_spawn",
                                                 "posix_spawnp", "execl", "execle", "execlp", "execv", "execve", "execvp",
                                                 "execvpe", "fexecve", "forkpty", "daemon" };
    for (const auto& bundle : { vst3SharedObject (PELLARO_VST3_BUNDLE), std::string (PELLARO_VST2_SO),
                                vst3SharedObject (PELLARO_COMPRESSOR_VST3_BUNDLE), std::string (PELLARO_COMPRESSOR_VST2_SO) })
    {
        SCOPED_TRACE (bundle);
        const auto imported = dynamicSymbols (bundle, Symbols::imported);
        ASSERT_EQ (imported.count ("malloc"), 1u) << "the bundle's imports were read";
        std::set<std::string> found;
        for (const auto& name : imported)
            if (startsAProgram.count (name) != 0)
                found.insert (name);
        EXPECT_EQ (found, std::set<std::string> {});
    }
}
