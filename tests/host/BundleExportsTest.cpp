// What each built bundle offers a host's dynamic linker: its entry points and nothing else, so no
// engine, JUCE or standard-library symbol of ours can bind to (or be replaced by) another library's.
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

// The names of the defined global and weak symbols in a 64-bit ELF file's dynamic symbol table.
std::set<std::string> exportedSymbols (const std::string& path)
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
            if (sym.st_shndx != SHN_UNDEF && (bind == STB_GLOBAL || bind == STB_WEAK || bind == STB_GNU_UNIQUE)
                && sym.st_name < text.size())
                names.insert (text.c_str() + sym.st_name);
        }
    }
    return names;
}
} // namespace

TEST (BundleExports, OnlyTheEntryPoints)
{
    const std::string vst3 = std::string (PELLARO_VST3_BUNDLE) + "/Contents/x86_64-linux/Pellaro.so";
    EXPECT_EQ (exportedSymbols (vst3), (std::set<std::string> { "GetPluginFactory", "ModuleEntry", "ModuleExit" }));
    EXPECT_EQ (exportedSymbols (PELLARO_VST2_SO), (std::set<std::string> { "VSTPluginMain", "main" }));
}
